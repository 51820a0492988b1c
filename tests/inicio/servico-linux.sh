#!/usr/bin/env bash
# Runs scripts/instalar-servico.sh in a private mount namespace (unshare -m), over empty
# /opt, /etc/systemd/system, /var/lib and /run/systemd, so the machine itself is not
# touched, then checks what it installed.
# Usage: unshare -r -m servico-linux.sh RAIZ BUILD
set -euo pipefail
raiz=$1 build=$2
for d in /opt /etc/systemd/system /var/lib; do
  mount -t tmpfs tmpfs "$d"
done
# Without /run/systemd/system the script takes systemd as not running and starts nothing.
[ ! -d /run/systemd ] || mount -t tmpfs tmpfs /run/systemd

# As the README gives it.
BUILD_DIR=$build bash "$raiz/scripts/instalar-servico.sh" /var/lib/brimo-posto

unidade=/etc/systemd/system/brimo-posto.service
falhas=0
# The supervisor's side of the program's life: restart on "restart me" (75), stop in order.
while read -r linha; do
  grep -qxF "$linha" "$unidade" || { echo "falta na unidade instalada: $linha"; falhas=1; }
done <<'FIM'
ExecStart=/opt/brimo-posto/BrimoPosto --pasta /var/lib/brimo-posto --supervisionado
WorkingDirectory=/var/lib/brimo-posto
Restart=on-failure
RestartForceExitStatus=75
KillSignal=SIGTERM
TimeoutStopSec=40
WantedBy=multi-user.target
FIM
[ -L /etc/systemd/system/multi-user.target.wants/brimo-posto.service ] || { echo "serviço não habilitado no boot"; falhas=1; }
[ -d /var/lib/brimo-posto ] || { echo "pasta do posto não criada"; falhas=1; }
[ -x /opt/brimo-posto/brimo-dados ] || { echo "brimo-dados não instalado"; falhas=1; }
exit $falhas
