#!/usr/bin/env bash
# Installs the Debian packages the project needs (only the missing ones) and builds it.
# Usage: scripts/configurar.sh [build folder] [CMake options...]   (default: build)
# e.g.   scripts/configurar.sh build -DBRIMO_CHAVE_CRYPT=...
# CMake and the build run only when something they read changed since the last build
# made here (sources, CMake files, package list, the options, the CMake cache).
set -euo pipefail
# Physical paths: a checkout reached through a symbolic link is still the tree CMake knows.
raiz=$(cd -P "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$raiz/build}")
shift || true

# One dpkg-query for the whole list: a package it does not know is simply not listed.
mapfile -t pacotes < <(grep -v '^[[:space:]]*$' "$raiz/scripts/pacotes.txt")
declare -A instalado=()
while read -r pacote estado; do
  [ "$estado" = "install ok installed" ] && instalado[$pacote]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pacotes[@]}" 2>/dev/null || true)
faltando=()
for pacote in "${pacotes[@]}"; do
  [ -n "${instalado[$pacote]:-}" ] || faltando+=("$pacote")
done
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

# What the build reads: every source folder and the top-level CMake files (not the
# build folders, demo stations, installed npm modules or files a publisher leaves at
# the top), by name, size and time, with the options and the cache.
estado() {
  local dentro=./build
  case "$build" in "$raiz"/*) dentro=./${build#"$raiz"/} ;; esac
  {
    printf '%s\n' "$build" "$@"
    (cd "$raiz" && find . -mindepth 1 \( -path ./.git -o -path './build*' -o -path './posto-*' -o -path "$dentro" -o -name node_modules \) -prune \
      -o -type f \( -path './*/*' -o -name CMakeLists.txt -o -name '*.json' \) -printf '%p %s %T@\n')
    find "$build/CMakeCache.txt" -printf '%s %T@\n' 2>/dev/null || true
  } | sort | sha256sum | cut -d' ' -f1
}
marca="$build/.configurado"
if [ -f "$marca" ] && [ "$(cat "$marca")" = "$(estado "$@")" ]; then
  exit 0
fi
rm -f "$marca"
cmake -S "$raiz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
estado "$@" > "$marca"
