#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$raiz/build}
"$raiz/scripts/configurar.sh" "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
