#!/usr/bin/env bash
# A second central server (the README's, left running in another terminal) says in one
# line that the ports are taken and starts nothing, instead of a server's traceback.
# Usage: central-ocupado.sh RAIZ BUILD
set -euo pipefail
raiz=$1 build=$2
tmp=$(mktemp -d)
ocupante=
trap '[ -z "$ocupante" ] || kill "$ocupante" 2>/dev/null || true; rm -rf "$tmp"' EXIT
# A listener on a free port, held until the test ends.
exec {ocupada}< <(exec python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
print(s.getsockname()[1], flush=True); time.sleep(300)')
ocupante=$!
read -r porta <&"$ocupada"
status=0
BUILD_DIR=$build BRIMO_CENTRAL_PORTA=$porta BRIMO_FTP_PORTA=$porta \
  timeout 60 bash "$raiz/scripts/servidor-central.sh" "$tmp/central" > "$tmp/saida" 2>&1 || status=$?
falhas=0
[ "$status" = 1 ] || { echo "código de saída $status, esperado 1"; falhas=1; }
grep -q "A porta $porta de 127.0.0.1 já está em uso" "$tmp/saida" || { echo "sem o motivo na saída"; falhas=1; }
! grep -q Traceback "$tmp/saida" || { echo "traceback na saída"; falhas=1; }
[ ! -e "$tmp/central" ] || { echo "a pasta do servidor central foi criada"; falhas=1; }
[ "$falhas" = 0 ] || cat "$tmp/saida"
exit $falhas
