#!/usr/bin/env bash
# The station's Debian packages installed with apt into a fresh Debian 12 root (debootstrap,
# minbase): no build or test tool comes in with them, and the service, run as its own
# user as its boot unit runs it, captures the fuelings of the demo package's stand-in.
# Usage (as root): posto-debian.sh PACOTES CACHE
#   PACOTES  folder with brimo-posto_*.deb and brimo-posto-demonstracao_*.deb
#   CACHE    the build folder's cache of the Debian root and the downloaded packages,
#            so only the first run downloads them
# BRIMO_ESPELHO_DEBIAN names the Debian mirror (default http://deb.debian.org/debian).
set -euo pipefail
if [ "${BRIMO_POSTO_DEBIAN_NS:-}" != 1 ]; then
  # Mounts made here stay in a namespace of their own and end with it.
  exec env BRIMO_POSTO_DEBIAN_NS=1 unshare -m --propagation private "$0" "$@"
fi
pacotes=$(realpath "$1")
cache=$(realpath -m "$2")
espelho=${BRIMO_ESPELHO_DEBIAN:-http://deb.debian.org/debian}
mkdir -p "$cache/arquivos"
raiz=$(mktemp -d)
trap 'umount -R "$raiz/proc" "$raiz/dev" 2>/dev/null || true; rm -rf --one-file-system "$raiz"' EXIT

# The Debian root, made once and kept as a tar file (one test at a time makes it).
base=$cache/debian12-minbase.tar
(
  flock 9
  if [ ! -f "$base" ]; then
    novo=$(mktemp -d)
    debootstrap --variant=minbase bookworm "$novo" "$espelho" > "$cache/debootstrap.log" 2>&1 \
      || { tail -20 "$cache/debootstrap.log" >&2; rm -rf --one-file-system "$novo"; exit 1; }
    tar -C "$novo" -cf "$base.novo" .
    rm -rf --one-file-system "$novo"
    mv "$base.novo" "$base"
  fi
) 9> "$cache/.trava"
tar -C "$raiz" -xf "$base"
chmod 755 "$raiz"   # the root of a system: apt's and the service's users must reach it
cp /etc/resolv.conf "$raiz/etc/resolv.conf"
mount -t proc proc "$raiz/proc"
mount --rbind /dev "$raiz/dev"
no_posto() { chroot "$raiz" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

# As the README says: apt install ./<file>.deb (without the syncs a throwaway root needs
# not). Packages downloaded by an earlier run are used again; the package lists are
# fetched when apt has none or they are out of date.
cp "$pacotes"/brimo-posto_*.deb "$pacotes"/brimo-posto-demonstracao_*.deb "$raiz/tmp/"
find "$cache/arquivos" -name '*.deb' -exec cp -t "$raiz/var/cache/apt/archives/" {} +
debs=()
for f in "$raiz"/tmp/*.deb; do debs+=("/tmp/${f##*/}"); done
instalar() {
  no_posto env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o Dpkg::Options::=--force-unsafe-io "${debs[@]}" > "$raiz/tmp/apt.log" 2>&1
}
if ! instalar; then
  no_posto apt-get update -q > /dev/null
  instalar || { tail -30 "$raiz/tmp/apt.log" >&2; exit 1; }
fi
cp -u "$raiz"/var/cache/apt/archives/*.deb "$cache/arquivos/" 2>/dev/null || true

falhas=0
for ferramenta in cc gcc g++ c++ cmake make ld node npm chromium; do
  if no_posto sh -c "command -v $ferramenta" >/dev/null; then
    echo "ferramenta de compilação ou de teste no posto: $ferramenta"; falhas=1
  fi
done
for pacote in brimo-posto brimo-posto-demonstracao; do
  estado=$(no_posto dpkg-query -W -f='${Status}' "$pacote" 2>/dev/null || true)
  [ "$estado" = "install ok installed" ] || { echo "$pacote não instalado: $estado"; falhas=1; }
done
[ -x "$raiz/lib/systemd/system/brimo-posto.service" ] || [ -f "$raiz/lib/systemd/system/brimo-posto.service" ] \
  || { echo "unidade do systemd não instalada"; falhas=1; }
[ "$(no_posto stat -c %U /var/lib/brimo-posto)" = brimo-posto ] || { echo "pasta do posto não é do usuário brimo-posto"; falhas=1; }
[ "$falhas" = 0 ] || exit 1

# The demo station, set up by the service's user in the station folder, and run in a
# network of its own (loopback only) as the unit runs it.
cat > "$raiz/tmp/demonstracao.sh" <<'FIM'
set -euo pipefail
cd /var/lib/brimo-posto
sqlite3 posto.db < /usr/share/brimo-posto/demonstracao/esquema.sql
sqlite3 posto.db < /usr/share/brimo-posto/demonstracao/demonstracao.sql
sqlite3 posto.db "UPDATE BICOS SET NRBICO_CONCENTRADOR = printf('%02X', POSICAO_ST_CONCENTRADOR)"
export BRIMO_REST_SENHA=senha-do-teste
/opt/brimo-posto/brimo-dados --pasta /var/lib/brimo-posto \
  --rest-servidor 127.0.0.1 --rest-porta 18080 --rest-usuario posto \
  --banco-servidor sqlite:posto.db --banco-porta 0 --banco-nome BRIMO --banco-usuario posto
printf '[POSTO]\r\nCONCENTRADOR=0\r\nCOMUNICACAO=0\r\nIP=127.0.0.1\r\nAUTOINICIA=S\r\n' >> ConfigGeral.ini
/opt/brimo-posto/brimo-rest --porta 18080 --banco posto.db --usuario posto > rest.log 2>&1 &
export BRIMO_SIMULADOR_BANCO=/var/lib/brimo-posto/posto.db BRIMO_PRIMEIRO_CICLO_MS=300 BRIMO_INTERVALO_CICLO_MS=300
/opt/brimo-posto/BrimoPosto --pasta /var/lib/brimo-posto --supervisionado > servico.log 2>&1 &
posto=$!
for _ in $(seq 240); do
  [ "$(sqlite3 -readonly posto.db 'select count(*) from BICOSABAST' 2>/dev/null || echo 0)" -ge 2 ] && break
  kill -0 $posto 2>/dev/null || break
  sleep 0.5
done
n=$(sqlite3 -readonly posto.db 'select count(*) from BICOSABAST')
kill -TERM $posto
wait $posto && status=0 || status=$?
kill %1
echo "abastecimentos gravados: $n; código de saída do serviço: $status"
[ "$n" -ge 2 ] && [ "$status" = 0 ] || { tail -30 servico.log; exit 1; }
FIM
unshare -n sh -c 'ip link set lo up 2>/dev/null || true
  exec chroot --userspec=brimo-posto:brimo-posto "$0" /usr/bin/env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 HOME=/var/lib/brimo-posto bash /tmp/demonstracao.sh' "$raiz"
