#!/usr/bin/env bash
# The boot unit as the brimo-posto package installs it: its program in place (the package
# unpacked over an empty /opt, in a private mount namespace, so the machine is not
# touched), the unit checked by systemd-analyze verify, the supervisor's and the
# sandbox's settings present, and its exposure under systemd-analyze security low.
# Usage: unshare -r -m servico-linux.sh PACOTES
set -euo pipefail
pacote=$(ls "$1"/brimo-posto_*.deb)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$pacote" "$tmp"
mount -t tmpfs tmpfs /opt
cp -a "$tmp/opt/brimo-posto" /opt/
unidade=$(find "$tmp" -name brimo-posto.service)
[ -n "$unidade" ] || { echo "o pacote não tem a unidade brimo-posto.service"; exit 1; }

falhas=0
# systemd only warns about a misspelt setting and goes on without it: any warning fails.
avisos=$(systemd-analyze verify "$unidade" 2>&1) || true
[ -z "$avisos" ] || { echo "systemd-analyze verify: $avisos"; falhas=1; }
# The supervisor's side of the program's life (restart on "restart me", 75; stop in order)
# and the sandbox: its own user, the station folder as its state directory.
while read -r linha; do
  grep -qxF "$linha" "$unidade" || { echo "falta na unidade: $linha"; falhas=1; }
done <<'FIM'
ExecStart=/opt/brimo-posto/BrimoPosto --pasta /var/lib/brimo-posto --supervisionado
WorkingDirectory=/var/lib/brimo-posto
Restart=on-failure
RestartForceExitStatus=75
KillSignal=SIGTERM
TimeoutStopSec=40
WantedBy=multi-user.target
User=brimo-posto
StateDirectory=brimo-posto
ProtectSystem=strict
NoNewPrivileges=yes
CapabilityBoundingSet=
FIM
# Exposure 0 (locked down) to 10 (none): the unit keeps it at 2.0 or below.
if ! systemd-analyze security --offline=true --threshold=20 "$unidade" > "$tmp/seguranca.txt" 2>&1; then
  echo "exposição acima de 2,0:"; grep -v '✓' "$tmp/seguranca.txt"; falhas=1
fi
tail -n 1 "$tmp/seguranca.txt"
exit $falhas
