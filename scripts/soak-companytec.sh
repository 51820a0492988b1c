#!/usr/bin/env bash
# Soak of the Companytec poll cycle: CICLOS cycles (default 20000) of the real adapter
# on the stand-in library and a station SQLite database, resident memory and open
# descriptors sampled every AMOSTRA cycles, stopped after LIMITE seconds at most.
# Not part of the test command. Usage: scripts/soak-companytec.sh [CICLOS] [AMOSTRA] [LIMITE]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$raiz/build}
ciclos=${1:-20000}
amostra=${2:-1000}
limite=${3:-900}

cmake --build "$build" --target soak_companytec BrimoPosto COMPANYTEC -j "$(nproc)" >/dev/null
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
status=0
timeout $((limite + 60)) "$build/tests/soak_companytec" "$ciclos" "$amostra" "$limite" 2>/dev/null | tee "$saida" || status=$?

# First and last sample: cycle;seconds;rss_kb;descriptors;rows;pending
primeira=$(grep -E '^[0-9]+;' "$saida" | head -1)
ultima=$(grep -E '^[0-9]+;' "$saida" | tail -1)
IFS=';' read -r c0 _ r0 d0 _ _ <<<"$primeira"
IFS=';' read -r c1 s1 r1 d1 l1 p1 <<<"$ultima"
echo "ciclos ${c0}..${c1} em ${s1} s: RSS ${r0} -> ${r1} kB, descritores ${d0} -> ${d1}, linhas ${l1}, pendentes ${p1}"
if [ "$status" -ne 0 ]; then
  echo "soak falhou (código $status): abastecimentos perdidos, repetidos ou pendentes" >&2
fi
exit "$status"
