#!/usr/bin/env bash
# Installs Brimo Posto as a systemd service that starts at boot: the program in
# /opt/brimo-posto, the unit packaging/linux/brimo-posto.service pointed at the station
# folder, enabled, and started when systemd runs this machine.
# Usage (as root, after scripts/configurar.sh): scripts/instalar-servico.sh [--substitutas] [PASTA_DO_POSTO]
#   --substitutas  also installs the simulated concentrator libraries (trial and demo only)
#   PASTA_DO_POSTO defaults to /var/lib/brimo-posto; its settings files are made with brimo-dados
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$raiz/build}
programa=/opt/brimo-posto
unidade=/etc/systemd/system/brimo-posto.service

substitutas=0
if [ "${1:-}" = "--substitutas" ]; then substitutas=1; shift; fi
pasta=${1:-/var/lib/brimo-posto}
# The folder goes into the unit's command line, where a blank would split it.
if ! [[ "$pasta" =~ ^/[A-Za-z0-9._/-]+$ ]]; then
  echo "Pasta do posto inválida: $pasta (caminho completo, começando por /, sem espaços nem acentos)" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "Rode como root." >&2; exit 2; }
[ -x "$build/bin/BrimoPosto" ] || { echo "Programa não compilado em $build/bin: rode antes bash scripts/configurar.sh" >&2; exit 2; }

# install(1) replaces a file by a new one, so a running program's file is never overwritten in place.
install -d -m 755 "$programa"
install -m 755 "$build/bin/BrimoPosto" "$build/bin/brimo-dados" "$programa/"
if [ $substitutas = 1 ]; then
  install -m 755 "$build"/bin/lib*.so "$programa/"
fi
install -d -m 700 "$pasta"

novo=$(mktemp -d)
trap 'rm -rf "$novo"' EXIT
sed "s#/var/lib/brimo-posto#$pasta#g" "$raiz/packaging/linux/brimo-posto.service" > "$novo/brimo-posto.service"
# systemd only warns about a misspelt setting and goes on without it: any warning stops here.
avisos=$(systemd-analyze verify "$novo/brimo-posto.service" 2>&1) || true
if [ -n "$avisos" ]; then
  echo "A unidade do systemd não passou na verificação:" >&2
  echo "$avisos" >&2
  exit 1
fi
install -m 644 "$novo/brimo-posto.service" "$unidade"
systemctl enable brimo-posto.service

if [ -d /run/systemd/system ]; then
  systemctl daemon-reload
  systemctl restart brimo-posto.service
  echo "Serviço brimo-posto iniciado. Estado: systemctl status brimo-posto; log: journalctl -u brimo-posto"
else
  echo "Serviço brimo-posto instalado; o systemd não roda nesta máquina agora, então ele inicia no próximo boot."
fi
echo "Programa em $programa, pasta do posto em $pasta"
