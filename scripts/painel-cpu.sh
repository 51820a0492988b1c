#!/usr/bin/env bash
# CPU of the station service with the status page closed and open in a headless
# Chromium: the demo station (scripts/iniciar.sh) runs in a network namespace of its
# own, and the service's user+system time is sampled over alternating periods of
# PERIODO seconds (default 60), RODADAS times each (default 2). Not part of the test
# command. Usage (as root): bash scripts/painel-cpu.sh [PERIODO] [RODADAS]
set -euo pipefail
if [ "${BRIMO_PAINEL_CPU_NS:-}" != 1 ]; then
  exec env BRIMO_PAINEL_CPU_NS=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
periodo=${1:-60}
rodadas=${2:-2}
raiz=$(cd "$(dirname "$0")/.." && pwd)
pasta=$(mktemp -d)
navegador_perfil=$(mktemp -d)
inicio=""
navegador=""
cleanup() {
  [ -n "$navegador" ] && kill "$navegador" 2>/dev/null || true
  [ -n "$inicio" ] && kill -TERM "$inicio" 2>/dev/null && wait "$inicio" 2>/dev/null || true
  rm -rf "$pasta" "$pasta.saida" "$navegador_perfil"
}
trap cleanup EXIT

PASTA_POSTO="$pasta" QT_QPA_PLATFORM=offscreen bash "$raiz/scripts/iniciar.sh" >"$pasta.saida" 2>&1 &
inicio=$!
for _ in $(seq 1 600); do
  grep -q "Painel de status em" "$pasta.saida" 2>/dev/null && break
  sleep 1
done
url=$(grep -o 'http://[0-9.]*:[0-9]*/' "$pasta.saida" | head -1)
posto=$(pgrep -n -f "BrimoPosto --pasta $pasta") || { echo "o serviço não iniciou" >&2; cat "$pasta.saida" >&2; exit 1; }
sleep 10   # the first cycles after the start are slower

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$posto/stat"; }
medir() {   # percent of one core over the period
  local a b
  a=$(cpu); sleep "$periodo"; b=$(cpu)
  awk -v d=$((b - a)) -v t="$ticks" -v p="$periodo" 'BEGIN { printf "%.3f", d / t / p * 100 }'
}

fechado=0; aberto=0
for r in $(seq 1 "$rodadas"); do
  f=$(medir)
  chromium --headless=new --no-sandbox --disable-gpu --user-data-dir="$navegador_perfil" "$url" >/dev/null 2>&1 &
  navegador=$!
  sleep 5
  a=$(medir)
  kill "$navegador"; wait "$navegador" 2>/dev/null || true; navegador=""
  echo "rodada $r: painel fechado ${f} %, painel aberto ${a} % de um núcleo"
  fechado=$(awk -v x="$fechado" -v y="$f" 'BEGIN { print x + y }')
  aberto=$(awk -v x="$aberto" -v y="$a" 'BEGIN { print x + y }')
done
awk -v f="$fechado" -v a="$aberto" -v n="$rodadas" 'BEGIN {
  printf "média: painel fechado %.3f %%, painel aberto %.3f %%, diferença %+.3f pontos percentuais\n", f / n, a / n, (a - f) / n }'
