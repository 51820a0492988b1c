#!/bin/sh
# Runs a test in a network namespace of its own, with only the loopback up: the fixed
# ports it needs (the command port's default 5088, the demo's) are then its own while
# other tests run. Unprivileged, the namespace comes with a user namespace.
set -eu
if [ "${BRIMO_REDE_PROPRIA:-}" != 1 ]; then
  export BRIMO_REDE_PROPRIA=1
  if [ "$(id -u)" -eq 0 ]; then exec unshare -n "$0" "$@"; fi
  exec unshare -r -n "$0" "$@"
fi
ip link set lo up
exec "$@"
