#!/usr/bin/env bash
# Publishes a version of BrimoPosto: packs the executable of a build folder into the
# update archive BrimoPosto.rar (a gzip tar; the station unpacks any format libarchive
# reads, whatever the name), signs it for VERSAO with brimo-assinar and says what goes
# where. With --ftp and --central (a central server on this machine) it also puts the
# files in the FTP folder and publishes the version in the central database.
# Usage: scripts/publicar-versao.sh VERSAO [--build PASTA] [--chave ARQUIVO] [--saida PASTA]
#                                         [--ftp PASTA_FTP] [--central central.db]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
uso() { echo "uso: $0 VERSAO [--build PASTA] [--chave ARQUIVO] [--saida PASTA] [--ftp PASTA_FTP] [--central central.db]" >&2; exit 2; }

[ $# -ge 1 ] || uso
versao=$1
shift
build=$raiz/build
chave=publicador.chave
saida=
ftp=
central=
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || uso
  case "$1" in
    --build) build=$2 ;;
    --chave) chave=$2 ;;
    --saida) saida=$2 ;;
    --ftp) ftp=$2 ;;
    --central) central=$2 ;;
    *) uso ;;
  esac
  shift 2
done
# Numbers joined by dots, at most 9 digits in all: what every station reads as a version
# (anything else counts as 0 there, and would never be offered).
if ! [[ $versao =~ ^[0-9]+(\.[0-9]+)*$ ]] || [ "$(tr -d . <<<"$versao" | wc -c)" -gt 10 ]; then
  echo "versão inválida: $versao (números separados por pontos, como 1.0.0.2, até 9 dígitos)" >&2
  exit 2
fi
[ -f "$chave" ] || { echo "chave do publicador não encontrada: $chave (crie com brimo-assinar --gerar-chaves)" >&2; exit 2; }
[ -n "$central" ] && [ ! -f "$central" ] && { echo "banco central não encontrado: $central" >&2; exit 2; }
[ -n "$ftp" ] && [ ! -d "$ftp" ] && { echo "pasta FTP não encontrada: $ftp" >&2; exit 2; }

exe=
for nome in BrimoPosto.exe BrimoPosto; do
  [ -f "$build/bin/$nome" ] && { exe=$nome; break; }
done
[ -n "$exe" ] || { echo "nenhum executável BrimoPosto em $build/bin (compile antes)" >&2; exit 2; }
[ -x "$build/bin/brimo-assinar" ] || [ -x "$build/bin/brimo-assinar.exe" ] \
  || { echo "brimo-assinar não encontrado em $build/bin" >&2; exit 2; }

saida=${saida:-publicacao/$versao}
mkdir -p "$saida"
arquivo=$saida/BrimoPosto.rar
tar -C "$build/bin" -czf "$arquivo" "$exe"
"$build/bin/brimo-assinar" --chave "$chave" --versao "$versao" "$arquivo" >/dev/null
publicar="update VERSOES set VERSAO = '$versao' where APP = 'BrimoPosto'"

echo "Versão $versao: $arquivo ($exe) e $arquivo.sig, assinados com $chave."
if [ -n "$ftp" ]; then
  mkdir -p "$ftp/atualizacao"
  # Copied under a temporary name and renamed, so a station never downloads half a file.
  for f in BrimoPosto.rar.sig BrimoPosto.rar; do
    cp "$saida/$f" "$ftp/atualizacao/.$f.novo"
    mv "$ftp/atualizacao/.$f.novo" "$ftp/atualizacao/$f"
  done
  echo "Copiados para $ftp/atualizacao/."
else
  echo "1. Envie $arquivo e $arquivo.sig para a pasta atualizacao/ da conta FTP (a da tabela FTP do banco central)."
fi
if [ -n "$central" ]; then
  sqlite3 "$central" "INSERT INTO VERSOES (APP, VERSAO) VALUES ('BrimoPosto', '$versao')
                      ON CONFLICT (APP) DO UPDATE SET VERSAO = excluded.VERSAO"
  echo "Versão $versao publicada em $central: cada posto a oferece no próximo início do serviço."
else
  echo "2. Só depois dos dois arquivos, publique a versão no banco central:"
  echo "   $publicar"
fi
