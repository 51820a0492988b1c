#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo station folder and runs the
# station service on its embedded defaults until interrupted (Ctrl+C).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$raiz/build}
pasta=${PASTA_POSTO:-$raiz/posto-demo}
"$raiz/scripts/configurar.sh" "$build"
mkdir -p "$pasta"
exec "$build/bin/BrimoPosto" --pasta "$pasta"
