#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$raiz/build}
"$raiz/scripts/configurar.sh" "$build"
# The Transact-SQL parser of the SQL Server schema test, the only user of Node.js; its
# version is pinned by tests/sqlserver/package-lock.json.
if grep -q '^BRIMO_TESTE_TSQL:BOOL=ON' "$build/CMakeCache.txt"; then
  npm_pasta="$raiz/tests/sqlserver"
  if [ ! "$npm_pasta/node_modules/.package-lock.json" -nt "$npm_pasta/package-lock.json" ]; then
    (cd "$npm_pasta" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
cd "$build"
ctest --output-on-failure -j "$(nproc)"
