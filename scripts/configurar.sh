#!/usr/bin/env bash
# Installs the Debian packages the project needs (only the missing ones) and builds it.
# Usage: scripts/configurar.sh [build folder]   (default: build)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}

faltando=()
while read -r pacote; do
  [ -n "$pacote" ] || continue
  dpkg-query -W -f='${Status}' "$pacote" 2>/dev/null | grep -q 'install ok installed' || faltando+=("$pacote")
done < "$raiz/scripts/pacotes.txt"
# Node.js runs the Transact-SQL parser of the SQL Server schema test.
command -v npm >/dev/null || faltando+=(nodejs npm)
if [ ${#faltando[@]} -gt 0 ]; then
  echo "Instalando: ${faltando[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${faltando[@]}"
fi

# The parser's version is pinned by tests/sqlserver/package-lock.json.
npm_pasta="$raiz/tests/sqlserver"
if [ ! "$npm_pasta/node_modules/.package-lock.json" -nt "$npm_pasta/package-lock.json" ]; then
  (cd "$npm_pasta" && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake -S "$raiz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
