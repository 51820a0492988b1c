#!/usr/bin/env bash
# What the running service costs, measured on the real program: two builds side by side
# (before and after a change), each station with its own folder, SQLite database,
# brimo-rest gate and stand-in concentrator, on the same machine at the same time.
#
# Cases: a still Companytec station (no sales: a scenario without fuelings), the
# Companytec demo with the status page closed, the same again measured first with the
# page closed and then open (headless Chromium), and the Hiro and VLTech demos. For each case and build it prints the CPU of the whole process
# (every thread's scheduler time, /proc/<pid>/task/*/schedstat, cross-checked with
# /proc/<pid>/stat) per case and per 2 s tick, then attaches strace -c -f for a while
# and prints the system calls per tick by kind: locks (fcntl, flock), connects, file
# opens, syncs (fsync, fdatasync), and all of them.
#
# Usage: bash bench/custo-ocioso.sh [SECONDS] [BEFORE_BIN] [AFTER_BIN] [CASES...]
#   SECONDS     measured per case (default 60; a shorter run is only for trying it out)
#   BEFORE_BIN  bin folder of the build before (default build-antes/obj/bin)
#   AFTER_BIN   bin folder of the build after (default build/bin)
#   CASES       any of companytec-parado companytec-demo companytec-painel hiro-demo
#               vltech-demo (default all)
# Not part of the test command. Needs sqlite3, strace (ptrace allowed) and chromium.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
segundos=${1:-60}
antes=$(realpath "${2:-$raiz/build-antes/obj/bin}")
depois=$(realpath "${3:-$raiz/build/bin}")
shift $(( $# < 3 ? $# : 3 ))
casos=("$@")
[ ${#casos[@]} -gt 0 ] || casos=(companytec-parado companytec-demo companytec-painel hiro-demo vltech-demo)
segundos_strace=$(( segundos < 30 ? segundos : 30 ))
intervalo_s=2   # the poll cycle's interval
aquecimento_s=${BRIMO_BENCH_AQUECIMENTO:-16}   # the first cycle comes 10 s after the start

for ferramenta in sqlite3 strace python3; do
  command -v "$ferramenta" >/dev/null || { echo "falta $ferramenta" >&2; exit 2; }
done
for bin in "$antes" "$depois"; do
  [ -x "$bin/BrimoPosto" ] && [ -x "$bin/brimo-rest" ] && [ -x "$bin/brimo-dados" ] \
    || { echo "build incompleta em $bin (BrimoPosto, brimo-rest, brimo-dados)" >&2; exit 2; }
done

trabalho=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$trabalho"
}
trap cleanup EXIT

porta_livre() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts one station of build $1 for case $2 in folder $3: the service's pid goes to
# $3/pid, its page's address to $3/url.
iniciar_posto() {
  local bin=$1 caso=$2 pasta=$3
  local concentrador codigo
  case "$caso" in
    companytec-*) concentrador=0 codigo="printf('%02X', POSICAO_ST_CONCENTRADOR)" ;;
    hiro-*)       concentrador=3 codigo="printf('%d', POSICAO_ST_CONCENTRADOR)" ;;
    vltech-*)     concentrador=4 codigo="printf('%02d', POSICAO_ST_CONCENTRADOR)" ;;
  esac
  mkdir -p "$pasta"
  sqlite3 "$pasta/posto.db" < "$raiz/station/sqlite/esquema.sql"
  sqlite3 "$pasta/posto.db" < "$raiz/station/sqlite/demonstracao.sql"
  sqlite3 "$pasta/posto.db" "UPDATE BICOS SET NRBICO_CONCENTRADOR = $codigo"
  local senha porta_rest porta_painel porta_comandos
  senha=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  porta_rest=$(porta_livre); porta_painel=$(porta_livre); porta_comandos=$(porta_livre)
  BRIMO_REST_SENHA=$senha "$bin/brimo-dados" --pasta "$pasta" \
    --rest-servidor 127.0.0.1 --rest-porta "$porta_rest" --rest-usuario posto \
    --banco-servidor sqlite:posto.db --banco-porta 0 --banco-nome BRIMO --banco-usuario posto >/dev/null
  printf '[POSTO]\r\nCONCENTRADOR=%s\r\nCOMUNICACAO=0\r\nPORTACOM=\r\nIP=127.0.0.1\r\nUSB=\r\nDECIMAL=3\r\nIDENTFID=N\r\nAUTOINICIA=S\r\n[PAINEL]\r\nPORTA=%s\r\n' \
    "$concentrador" "$porta_painel" >> "$pasta/ConfigGeral.ini"
  BRIMO_REST_SENHA=$senha "$bin/brimo-rest" --porta "$porta_rest" --banco "$pasta/posto.db" --usuario posto \
    >"$pasta/rest.log" 2>&1 &
  pids+=($!)
  local ambiente=(QT_QPA_PLATFORM=offscreen BRIMO_PORTA_COMANDOS="$porta_comandos" BRIMO_GUARDA="$pasta/guarda.lock")
  if [ "$caso" = companytec-parado ]; then
    # A still station: the link open, no fuelings, every position free, no journal.
    printf '{"diario": false, "linkAberto": true}' > "$pasta/cenario.json"
    ambiente+=(BRIMO_SIMULADOR="$pasta/cenario.json")
  else
    ambiente+=(BRIMO_SIMULADOR_BANCO="$pasta/posto.db")
  fi
  env -u BRIMO_SIMULADOR "${ambiente[@]}" "$bin/BrimoPosto" --pasta "$pasta" >"$pasta/saida.log" 2>&1 &
  pids+=($!)
  echo $! > "$pasta/pid"
  echo "http://127.0.0.1:$porta_painel/" > "$pasta/url"
}

esperar_inicio() {   # folder
  for _ in $(seq 1 300); do
    grep -q "Serviço do Posto Inicializado" "$1/saida.log" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "o serviço em $1 não iniciou:" >&2; cat "$1/saida.log" >&2; exit 1
}

# Scheduler time of every live thread of a process, in ns.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }
# utime + stime of the whole process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

declare -A resultado
medir_caso() {
  local caso=$1
  local -A posto url pasta
  for lado in antes depois; do
    local bin; [ "$lado" = antes ] && bin=$antes || bin=$depois
    pasta[$lado]="$trabalho/$caso-$lado"
    iniciar_posto "$bin" "$caso" "${pasta[$lado]}"
    posto[$lado]=$(cat "${pasta[$lado]}/pid")
    url[$lado]=$(cat "${pasta[$lado]}/url")
  done
  for lado in antes depois; do esperar_inicio "${pasta[$lado]}"; done
  sleep "$aquecimento_s"
  local hz; hz=$(getconf CLK_TCK)
  # Both stations over the same window: percent of a core, ms per tick, and /proc/<pid>/stat's percent.
  janela() {   # prefix of the result keys
    local -A ns0 tk0
    for lado in antes depois; do ns0[$lado]=$(cpu_ns "${posto[$lado]}"); tk0[$lado]=$(cpu_ticks "${posto[$lado]}"); done
    sleep "$segundos"
    for lado in antes depois; do
      local ns tk
      ns=$(( $(cpu_ns "${posto[$lado]}") - ns0[$lado] ))
      tk=$(( $(cpu_ticks "${posto[$lado]}") - tk0[$lado] ))
      resultado[$caso,$lado,$1cpu]=$(awk -v n="$ns" -v s="$segundos" 'BEGIN { printf "%.3f", n / 1e9 / s * 100 }')
      resultado[$caso,$lado,$1tick]=$(awk -v n="$ns" -v s="$segundos" -v i="$intervalo_s" 'BEGIN { printf "%.3f", n / 1e6 / (s / i) }')
      resultado[$caso,$lado,$1stat]=$(awk -v t="$tk" -v h="$hz" -v s="$segundos" 'BEGIN { printf "%.3f", t / h / s * 100 }')
    done
  }
  if [ "$caso" = companytec-painel ]; then
    # The same stations with the page closed, then open: what the page adds.
    janela fechado-
    for lado in antes depois; do
      mkdir -p "$trabalho/chromium-$caso-$lado"
      chromium --headless=new --no-sandbox --disable-gpu --user-data-dir="$trabalho/chromium-$caso-$lado" \
        "${url[$lado]}" >/dev/null 2>&1 &
      pids+=($!)
    done
    sleep 5
  fi
  janela ""
  # System calls of the same stations, afterwards (strace slows what it watches).
  local -A rastro
  for lado in antes depois; do
    rastro[$lado]="$trabalho/$caso-$lado.strace"
    timeout -s INT "$segundos_strace" strace -c -f -p "${posto[$lado]}" -o "${rastro[$lado]}" >/dev/null 2>&1 &
  done
  sleep "$segundos_strace"; sleep 1
  for lado in antes depois; do
    for tipo in fcntl,flock connect open,openat fsync,fdatasync total; do
      resultado[$caso,$lado,$tipo]=$(awk -v tipos="$tipo" -v s="$segundos_strace" -v i="$intervalo_s" '
        BEGIN { n = split(tipos, t, ","); for (k = 1; k <= n; k++) quer[t[k]] = 1 }
        $1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
          if (tipos == "total" || ($NF in quer)) soma += $4
        }
        END { printf "%.1f", soma / (s / i) }' "${rastro[$lado]}" 2>/dev/null || echo "?")
    done
  done
  for lado in antes depois; do kill -TERM "${posto[$lado]}" 2>/dev/null || true; done
  for lado in antes depois; do wait "${posto[$lado]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
  printf '%-18s antes %6s %% (stat %6s %%) %7s ms/tick | depois %6s %% (stat %6s %%) %7s ms/tick\n' "$caso" \
    "${resultado[$caso,antes,cpu]}" "${resultado[$caso,antes,stat]}" "${resultado[$caso,antes,tick]}" \
    "${resultado[$caso,depois,cpu]}" "${resultado[$caso,depois,stat]}" "${resultado[$caso,depois,tick]}"
}

echo "antes: $antes"
echo "depois: $depois"
echo "$segundos s de CPU e $segundos_strace s de strace por caso; um tick a cada $intervalo_s s"
for caso in "${casos[@]}"; do
  medir_caso "$caso"
done

echo
echo "CPU de um núcleo (%), tempo do escalonador de todas as threads; ms de CPU por tick de ${intervalo_s} s"
printf '| %-18s | %-14s | %-14s | %-14s | %-14s |\n' caso "antes %" "depois %" "antes ms/tick" "depois ms/tick"
for caso in "${casos[@]}"; do
  printf '| %-18s | %-14s | %-14s | %-14s | %-14s |\n' "$caso" "${resultado[$caso,antes,cpu]}" \
    "${resultado[$caso,depois,cpu]}" "${resultado[$caso,antes,tick]}" "${resultado[$caso,depois,tick]}"
done
echo
echo "Chamadas ao sistema por tick (strace -c -f), antes -> depois"
printf '| %-18s | %-16s | %-16s | %-16s | %-16s | %-16s |\n' caso "travas (fcntl)" connect "open(at)" "fsync" total
for caso in "${casos[@]}"; do
  linha="| $(printf '%-18s' "$caso") |"
  for tipo in fcntl,flock connect open,openat fsync,fdatasync total; do
    linha+=" $(printf '%-16s' "${resultado[$caso,antes,$tipo]} -> ${resultado[$caso,depois,$tipo]}") |"
  done
  echo "$linha"
done
if [ -n "${resultado[companytec-painel,depois,cpu]:-}" ]; then
  awk -v a="${resultado[companytec-painel,antes,cpu]}" -v b="${resultado[companytec-painel,antes,fechado-cpu]}" \
      -v c="${resultado[companytec-painel,depois,cpu]}" -v d="${resultado[companytec-painel,depois,fechado-cpu]}" \
      'BEGIN { printf "\nCompanytec demo, mesmo posto com o painel fechado e depois aberto:\n  antes  %.3f %% -> %.3f %% (%+.3f pontos)\n  depois %.3f %% -> %.3f %% (%+.3f pontos)\n", b, a, a - b, d, c, c - d }'
fi
