#!/usr/bin/env bash
# Makes the station's packages from the build (cpack, as the README says) into PACOTES,
# and checks that their dependencies hold no build or test tool and that the service
# package holds no stand-in.
# Usage: fazer-pacotes.sh BUILD PACOTES
set -euo pipefail
build=$1 pacotes=$2
rm -rf "$pacotes"
cpack -G DEB -B "$pacotes" --config "$build/CPackConfig.cmake" > "$pacotes.log" 2>&1 \
  || { cat "$pacotes.log"; exit 1; }
falhas=0
for deb in "$pacotes"/brimo-posto_*.deb "$pacotes"/brimo-posto-demonstracao_*.deb; do
  [ -f "$deb" ] || { echo "pacote não feito: $deb"; cat "$pacotes.log"; exit 1; }
  dependencias=$(dpkg-deb -f "$deb" Depends)
  echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KB; Depends: $dependencias"
  for proibido in -dev build-essential gcc g++ cmake make mingw node npm chromium xvfb benchmark prometheus debootstrap; do
    if tr ',' '\n' <<<"$dependencias" | sed 's/[ (].*//; s/^ *//' | grep -qE -- "(^|[a-z0-9])$proibido([^a-z]|$)"; then
      echo "dependência de ferramenta em $(basename "$deb"): $proibido"; falhas=1
    fi
  done
done
if dpkg-deb -c "$pacotes"/brimo-posto_*.deb | grep -E 'lib(COMPANYTEC|HIRO|VLOne)\.so|brimo-rest'; then
  echo "o pacote do serviço leva uma substituta ou o servidor de demonstração"; falhas=1
fi
exit $falhas
