#!/usr/bin/env bash
# The central update server in a folder of its own, run until interrupted (Ctrl+C):
# brimo-rest over the central database (tables VERSOES and FTP) and an FTP server
# (pyftpdlib, run by Debian's /usr/bin/python3, which python3-pyftpdlib installs for)
# whose account holds the update archive in atualizacao/.
# Usage: scripts/servidor-central.sh PASTA
# The first run creates in PASTA the central database (station/sqlite/central.sql, with
# BrimoPosto at 1.0.0.0 and the FTP account), the FTP folder ftp/atualizacao/ and the two
# passwords (.senha-rest, .senha-ftp, readable by the owner only). Environment:
#   BRIMO_CENTRAL_ENDERECO  address both servers listen on (default 127.0.0.1)
#   BRIMO_CENTRAL_PORTA     brimo-rest port (default 8083)
#   BRIMO_FTP_PORTA         FTP port (default 2121)
#   BRIMO_FTP_ENDERECO      FTP address the stations are given (default ENDERECO:FTP_PORTA)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$raiz/build}/bin
[ $# -eq 1 ] || { echo "uso: $0 PASTA" >&2; exit 2; }
pasta=$(realpath -m "$1")
endereco=${BRIMO_CENTRAL_ENDERECO:-127.0.0.1}
porta=${BRIMO_CENTRAL_PORTA:-8083}
porta_ftp=${BRIMO_FTP_PORTA:-2121}
endereco_ftp=${BRIMO_FTP_ENDERECO:-$endereco:$porta_ftp}
usuario=posto
usuario_ftp=atualizacao

# A central server already running (another terminal) holds the ports: say so plainly.
for p in "$porta" "$porta_ftp"; do
  if (exec 3<>"/dev/tcp/$endereco/$p") 2>/dev/null; then
    echo "A porta $p de $endereco já está em uso: outro servidor central roda (pare-o com Ctrl+C no terminal dele)" \
         "ou escolha outras portas com BRIMO_CENTRAL_PORTA e BRIMO_FTP_PORTA." >&2
    exit 1
  fi
done

mkdir -p "$pasta/ftp/atualizacao"
for s in .senha-rest .senha-ftp; do
  [ -f "$pasta/$s" ] || (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pasta/$s")
done
if [ ! -f "$pasta/central.db" ]; then
  # Made aside and moved in, so a half-made database never stays behind.
  sqlite3 "$pasta/central.db.novo" < "$raiz/station/sqlite/central.sql"
  sqlite3 "$pasta/central.db.novo" "INSERT INTO VERSOES (APP, VERSAO) VALUES ('BrimoPosto', '1.0.0.0');
    INSERT INTO FTP (ENDERECO, USUARIO, SENHA) VALUES ('$endereco_ftp', '$usuario_ftp', '$(cat "$pasta/.senha-ftp")');"
  mv "$pasta/central.db.novo" "$pasta/central.db"
fi

pids=()
: > "$pasta/rest.log"
: > "$pasta/ftp.log"
encerrar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap encerrar EXIT
trap 'exit 0' INT TERM

BRIMO_REST_SENHA=$(cat "$pasta/.senha-rest") "$bin/brimo-rest" --porta "$porta" --endereco "$endereco" \
  --banco "$pasta/central.db" --usuario "$usuario" > "$pasta/rest.log" 2>&1 &
pids+=($!)
BRIMO_FTP_SENHA=$(cat "$pasta/.senha-ftp") /usr/bin/python3 "$raiz/scripts/servidor_ftp.py" "$pasta/ftp" "$usuario_ftp" \
  "$porta_ftp" "$endereco" > "$pasta/ftp.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q escutando "$pasta/rest.log" && grep -q escutando "$pasta/ftp.log" && break
  for p in "${pids[@]}"; do
    kill -0 "$p" 2>/dev/null || { cat "$pasta/rest.log" "$pasta/ftp.log" >&2; exit 1; }
  done
  sleep 0.1
done
grep -q escutando "$pasta/rest.log" && grep -q escutando "$pasta/ftp.log" \
  || { echo "servidor central não iniciou" >&2; cat "$pasta/rest.log" "$pasta/ftp.log" >&2; exit 1; }

cat <<FIM
Servidor central pronto:
  atualização (brimo-rest): $endereco:$porta, usuário $usuario, senha em $pasta/.senha-rest
  FTP: $endereco_ftp, usuário $usuario_ftp, arquivos em $pasta/ftp/atualizacao/
  banco central: $pasta/central.db
FIM
wait
