#!/usr/bin/env bash
# Lists what the build reads under RAIZ, one "path size time" line per file: the top-level
# folders that hold a CMakeLists.txt, packaging/ and scripts/, and the top-level CMake
# and JSON files. scripts/configurar.sh rebuilds only when this list changes.
# Usage: scripts/estado-fontes.sh RAIZ
set -euo pipefail
cd "$1"
pastas=(packaging scripts)
for d in */; do
  d=${d%/}
  [ -L "$d" ] || [ ! -f "$d/CMakeLists.txt" ] || pastas+=("$d")
done
find "${pastas[@]}" -maxdepth 0 -type d 2>/dev/null | sort -u |
  xargs -r -I{} find {} -name node_modules -prune -o -type f -printf '%p %s %T@\n'
find . -maxdepth 1 -type f \( -name CMakeLists.txt -o -name '*.json' \) -printf '%p %s %T@\n'
