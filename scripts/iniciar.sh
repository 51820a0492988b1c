#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo station folder (SQLite station
# database, settings, the REST gate server) and runs the station service on its
# embedded defaults until interrupted (Ctrl+C). The concentrator is the simulator's
# stand-in of the vendor BRIMO_CONCENTRADOR names (COMPANYTEC by default) in demo mode.
set -euo pipefail

# Per vendor: its index in ConfigGeral.ini and how it numbers the nozzles of BICOS.
case "${BRIMO_CONCENTRADOR:-COMPANYTEC}" in
  COMPANYTEC) concentrador=0 codigo_bico="printf('%02X', POSICAO_ST_CONCENTRADOR)" ;;
  HIRO)       concentrador=3 codigo_bico="printf('%d', POSICAO_ST_CONCENTRADOR)" ;;
  VLTECH)     concentrador=4 codigo_bico="printf('%02d', POSICAO_ST_CONCENTRADOR)" ;;
  *) echo "BRIMO_CONCENTRADOR desconhecido: $BRIMO_CONCENTRADOR (COMPANYTEC, HIRO ou VLTECH)" >&2; exit 2 ;;
esac

raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$raiz/build}
pasta=${PASTA_POSTO:-$raiz/posto-demo}
porta_rest=${PORTA_REST:-18080}
"$raiz/scripts/configurar.sh" "$build"
bin="$build/bin"

mkdir -p "$pasta"
if [ ! -f "$pasta/posto.db" ]; then
  sqlite3 "$pasta/posto.db" < "$raiz/station/sqlite/esquema.sql"
  sqlite3 "$pasta/posto.db" < "$raiz/station/sqlite/demonstracao.sql"
fi
sqlite3 "$pasta/posto.db" "UPDATE BICOS SET NRBICO_CONCENTRADOR = $codigo_bico"
# The simulated pumps sell at the prices this database gives each nozzle.
export BRIMO_SIMULADOR_BANCO="$pasta/posto.db"
# The REST gate's password is made once per station folder and kept there, readable by root only.
if [ ! -f "$pasta/.senha-rest" ]; then
  (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pasta/.senha-rest")
fi
BRIMO_REST_SENHA=$(cat "$pasta/.senha-rest")
export BRIMO_REST_SENHA
"$bin/brimo-dados" --pasta "$pasta" \
  --rest-servidor 127.0.0.1 --rest-porta "$porta_rest" --rest-usuario posto \
  --banco-servidor sqlite:posto.db --banco-porta 0 --banco-nome BRIMO --banco-usuario posto
if [ ! -f "$pasta/ConfigGeral.ini" ] || ! grep -q '^\[POSTO\]' "$pasta/ConfigGeral.ini"; then
  printf '[POSTO]\r\nCONCENTRADOR=%s\r\nCOMUNICACAO=0\r\nPORTACOM=\r\nIP=127.0.0.1\r\nUSB=\r\nDECIMAL=3\r\nIDENTFID=N\r\nAUTOINICIA=S\r\n' \
    "$concentrador" >> "$pasta/ConfigGeral.ini"
fi
# A folder made for another vendor follows the one asked for now.
sed -i "s/^CONCENTRADOR=[0-9]*/CONCENTRADOR=$concentrador/" "$pasta/ConfigGeral.ini"

"$bin/brimo-rest" --porta "$porta_rest" --banco "$pasta/posto.db" --usuario posto &
rest=$!
trap 'kill $rest 2>/dev/null || true' EXIT
# BRIMO_CENTRAL=1: the central update server and its FTP server (posto-demo/central/)
# beside the station, which is set up to check them; the demo's publisher key is
# posto-demo/publicador.chave (public key in publicador.pub).
if [ "${BRIMO_CENTRAL:-0}" = 1 ]; then
  if [ ! -f "$pasta/publicador.chave" ]; then
    "$bin/brimo-assinar" --gerar-chaves --chave "$pasta/publicador.chave" | tail -n 1 > "$pasta/publicador.pub"
  fi
  mkdir -p "$pasta/central"
  bash "$raiz/scripts/servidor-central.sh" "$pasta/central" > "$pasta/central/servidor.log" 2>&1 &
  central=$!
  trap 'kill $rest $central 2>/dev/null || true' EXIT
  until grep -q 'Servidor central pronto' "$pasta/central/servidor.log"; do
    kill -0 $central 2>/dev/null || { cat "$pasta/central/servidor.log" >&2; exit 1; }
    sleep 0.2
  done
  cat "$pasta/central/servidor.log"
  BRIMO_ATUALIZACAO_SENHA=$(cat "$pasta/central/.senha-rest") "$bin/brimo-dados" --pasta "$pasta" \
    --atualizacao-servidor 127.0.0.1 --atualizacao-porta "${BRIMO_CENTRAL_PORTA:-8083}" --atualizacao-usuario posto \
    --atualizacao-chave "$(cat "$pasta/publicador.pub")"
fi
# Ctrl+C or SIGTERM to this script goes on to the service, which stops in order (port
# 5088 freed); the script waits for it, so no orphan keeps running. The program runs
# supervised: after installing an update it ends with code 75 and is started again
# here, with the same arguments (this script's own ones are passed on to it).
posto=
parar=0
trap 'parar=1; [ -z "$posto" ] || kill -TERM "$posto" 2>/dev/null || true' INT TERM
while :; do
  "$bin/BrimoPosto" --pasta "$pasta" --supervisionado "$@" &
  posto=$!
  while :; do
    wait "$posto" && status=0 || status=$?
    kill -0 "$posto" 2>/dev/null || break
  done
  [ "$status" -eq 75 ] && [ "$parar" -eq 0 ] || break
  echo "Atualização instalada: iniciando o Brimo Posto de novo..."
done
exit "$status"
