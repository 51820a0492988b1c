#!/usr/bin/env bash
# Installs the Debian packages the project needs (only the missing ones) and builds it.
# Usage: scripts/configurar.sh [build folder] [CMake options...]   (default: build)
# e.g.   scripts/configurar.sh build -DBRIMO_CHAVE_CRYPT=...
# CMake and the build run only when something they read changed since the last build
# made here (sources, CMake files, package lists, the options, the CMake cache).
set -euo pipefail
# Physical paths: a checkout reached through a symbolic link is still the tree CMake knows.
raiz=$(cd -P "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$raiz/build}")
shift || true

# The package lists: run time, build, and the developer's tools (tests, benchmarks). A
# station build (-DBUILD_TESTING=OFF) installs the first two only.
listas=(execucao compilacao desenvolvimento)
case " $* " in *" -DBUILD_TESTING=OFF "*) listas=(execucao compilacao) ;; esac
# One dpkg-query for the whole list: a package it does not know is simply not listed.
mapfile -t pacotes < <(for l in "${listas[@]}"; do grep -v '^[[:space:]]*$' "$raiz/scripts/pacotes-$l.txt"; done)
declare -A instalado=()
while read -r pacote estado; do
  [ "$estado" = "install ok installed" ] && instalado[$pacote]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pacotes[@]}" 2>/dev/null || true)
faltando=()
for pacote in "${pacotes[@]}"; do
  [ -n "${instalado[$pacote]:-}" ] || faltando+=("$pacote")
done
# npm comes with some builds of Node.js, and is a package of its own in Debian's.
if [[ " ${listas[*]} " == *" desenvolvimento "* ]] && ! command -v npm >/dev/null; then
  faltando+=(npm)
fi
if [ ${#faltando[@]} -gt 0 ]; then
  echo "Instalando: ${faltando[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${faltando[@]}"
fi

# What the build reads, by name, size and time, with the options and the cache: the
# source folders (those with a CMakeLists.txt), packaging/, scripts/ and the top-level
# CMake files. Anything else at the top (build folders, demo stations, a publisher's
# files and folders) is not a source.
estado() {
  {
    printf '%s\n' "$build" "$@"
    bash "$raiz/scripts/estado-fontes.sh" "$raiz"
    find "$build/CMakeCache.txt" -printf '%s %T@\n' 2>/dev/null || true
  } | sort | sha256sum | cut -d' ' -f1
}
marca="$build/.configurado"
if [ -f "$marca" ] && [ "$(cat "$marca")" = "$(estado "$@")" ]; then
  exit 0
fi
rm -f "$marca"
cmake -S "$raiz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "${BRIMO_JOBS:-$(nproc)}"
estado "$@" > "$marca"
