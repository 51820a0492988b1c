#!/usr/bin/env bash
# Compiles, syntax-only, every product unit with Windows code: its own, or in a project
# header it includes, however deep.
# Usage: sintaxe-mingw.sh COMPILADOR ARQUIVO_DE_OPCOES RAIZ
set -uo pipefail
compilador=$1 opcoes=$2 raiz=$3
cd "$raiz"
pastas=(app base service station command update adapters simulator tools)
windows='_WIN32|Q_OS_WIN|_MSC_VER|#include <win'

# Lines "file" of the given extension that name one of the files on standard input.
que_incluem() {
  local padrao
  padrao=$(sed 's/.*/#include "&"/' | paste -sd'|')
  [ -n "$padrao" ] && grep -rlE --include="*.$1" "$padrao" "${pastas[@]}"
}

cabecalhos=$(grep -rlE --include='*.h' "$windows" "${pastas[@]}" | sort -u)
while :; do
  mais=$( (echo "$cabecalhos"; que_incluem h <<<"$cabecalhos") | sed '/^$/d' | sort -u)
  [ "$mais" = "$cabecalhos" ] && break
  cabecalhos=$mais
done
# The Hiro COM server's stand-in and its Linux client are not part of the Windows build.
mapfile -t unidades < <( (grep -rlE --include='*.cpp' "$windows" "${pastas[@]}"; que_incluem cpp <<<"$cabecalhos") |
  grep -v '^simulator/hiro/\|/ComunicacaoDelphiBiblioteca\.cpp$' | sort -u)
[ ${#unidades[@]} -gt 0 ] || { echo "nenhuma unidade com código Windows em $raiz"; exit 1; }

printf '%s\n' "${unidades[@]}" |
  xargs -P "$(nproc)" -I{} sh -c '"$0" @"$1" "$2" || { echo "FALHOU: $2"; exit 1; }' "$compilador" "$opcoes" {}
rc=$?
echo "${#unidades[@]} unidades com código Windows verificadas para Windows 32 bits: $([ $rc = 0 ] && echo ok || echo com erros)"
exit $rc
