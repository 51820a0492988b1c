#!/usr/bin/env bash
# Load and abuse runs, loopback only and bounded in count and time (a few minutes):
# the command port with 64 clients sending 10,000 commands, hostile lines and 1,000 idle
# connections under a 1,024 descriptor limit; then brimo-rest under the same limit with
# hostile requests and 1,000 idle connections. Prints each server's memory (VmRSS now,
# VmHWM the peak) after each run. Needs a build (scripts/testar.sh or cmake). brimo-rest
# runs with a 2 s query limit here, as its selects run one at a time.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$raiz/build}
abuso=$build/bench/abuso_porta
tmp=$(mktemp -d)
pids=()
encerrar() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap encerrar EXIT

memoria() {
    awk -v nome="$2" '/^VmRSS|^VmHWM/ {m = m " " $1 " " int($2 / 1024) " MB"} END {print "  " nome ":" m}' "/proc/$1/status"
}

echo "== porta de comandos (limite de 1024 descritores)"
exec {entrada}> >(exec prlimit --nofile=1024 "$abuso" servidor > "$tmp/servidor.txt")
pid_cmd=$!
pids+=("$pid_cmd")
for _ in $(seq 100); do grep -q porta "$tmp/servidor.txt" 2>/dev/null && break; sleep 0.1; done
porta=$(awk '/porta/ {print $2}' "$tmp/servidor.txt")
falhas=0
"$abuso" carga "$porta" 64 10000 || falhas=$((falhas + 1))
memoria "$pid_cmd" "servidor de comandos"
"$abuso" lixo "$porta" 2000 || falhas=$((falhas + 1))
memoria "$pid_cmd" "servidor de comandos"
"$abuso" ociosas "$porta" 1000 10 || falhas=$((falhas + 1))
memoria "$pid_cmd" "servidor de comandos"
"$abuso" carga "$porta" 64 2000 || falhas=$((falhas + 1))
memoria "$pid_cmd" "servidor de comandos"
exec {entrada}>&-

echo "== brimo-rest (limite de 1024 descritores)"
: > "$tmp/gate.db"
senha=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
BRIMO_REST_SENHA=$senha prlimit --nofile=1024 "$build/bin/brimo-rest" --porta 0 --banco "$tmp/gate.db" \
    --usuario abuso --limite-ms 2000 > "$tmp/rest.txt" 2> "$tmp/rest.err" &
pid_rest=$!
pids+=("$pid_rest")
for _ in $(seq 100); do grep -q escutando "$tmp/rest.txt" 2>/dev/null && break; sleep 0.1; done
porta=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/rest.txt")
memoria "$pid_rest" "brimo-rest"
"$abuso" rest "$porta" "abuso:$senha" 80 || falhas=$((falhas + 1))
memoria "$pid_rest" "brimo-rest"
"$abuso" ociosas "$porta" 1000 10 "abuso:$senha" || falhas=$((falhas + 1))
memoria "$pid_rest" "brimo-rest"

echo "== $falhas execuções com falha"
[ "$falhas" -eq 0 ]
