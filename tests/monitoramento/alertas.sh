#!/usr/bin/env bash
# Each alert of monitoramento/alertas.yml fires on the series of a station with that fault
# (one "instance" per fault, scraped every minute) and stays quiet on a healthy station;
# every series the rules read is one the status page exports, and the dashboard's too.
# Usage: alertas.sh PROMTOOL RAIZ
set -euo pipefail
promtool=$1 raiz=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
regras=$raiz/monitoramento/alertas.yml
"$promtool" check rules "$regras"

# Names the page exports (the metrics document) against the names the rules and the
# dashboard read.
exportadas=$(grep -o '"brimo_[a-z_]*"' "$raiz/painel/DocumentoPainel.cpp" | tr -d '"' | sort -u)
lidas=$(cat "$regras" "$raiz/monitoramento/painel-grafana.json" | grep -o 'brimo_[a-z_]*' | sort -u)
faltam=$(comm -13 <(printf "%s\n" "$exportadas") - <<<"$lidas")
[ -z "$faltam" ] || { echo "séries que o painel não exporta: $faltam"; exit 1; }

# The rules as they are, less their annotations (texts for people, checked above):
# promtool compares an alert's labels and annotations alike.
grep -vE '^ +(annotations|resumo|acao):' "$regras" > "$tmp/alertas.yml"
cat > "$tmp/teste.yml" <<FIM
rule_files: [$tmp/alertas.yml]
evaluation_interval: 1m
tests:
  - interval: 1m
    input_series:
      # a healthy station: cycles going on, everything up, nothing waiting
      - {series: 'up{job="brimo-posto",instance="bom"}', values: '1x40'}
      - {series: 'brimo_servico_rodando{job="brimo-posto",instance="bom"}', values: '1x40'}
      - {series: 'brimo_ciclos_total{job="brimo-posto",instance="bom"}', values: '0+30x40'}
      - {series: 'brimo_ativo{job="brimo-posto",instance="bom",tipo="enlace"}', values: '1x40'}
      - {series: 'brimo_ativo{job="brimo-posto",instance="bom",tipo="banco"}', values: '1x40'}
      - {series: 'brimo_ativo{job="brimo-posto",instance="bom",tipo="portao"}', values: '1x40'}
      - {series: 'brimo_abastecimentos_quarentena{job="brimo-posto",instance="bom"}', values: '0x40'}
      - {series: 'brimo_abastecimentos_pendentes{job="brimo-posto",instance="bom"}', values: '0 1 0 2 0x37'}
      - {series: 'brimo_comandos_retirados_total{job="brimo-posto",instance="bom"}', values: '0x40'}
      # the page stopped answering after 10 minutes
      - {series: 'up{job="brimo-posto",instance="mudo"}', values: '1x10 0x30'}
      # the service stopped after 10 minutes (the page still answers)
      - {series: 'brimo_servico_rodando{job="brimo-posto",instance="parado"}', values: '1x10 0x30'}
      - {series: 'brimo_ciclos_total{job="brimo-posto",instance="parado"}', values: '0+30x10 300x30'}
      # running, but the gate holds the cycle back after 10 minutes
      - {series: 'brimo_servico_rodando{job="brimo-posto",instance="travado"}', values: '1x40'}
      - {series: 'brimo_ciclos_total{job="brimo-posto",instance="travado"}', values: '0+30x10 300x30'}
      - {series: 'brimo_ativo{job="brimo-posto",instance="travado",tipo="portao"}', values: '1x10 0x30'}
      # the station database and the concentrator down after 10 minutes
      - {series: 'brimo_ativo{job="brimo-posto",instance="sembanco",tipo="banco"}', values: '1x10 0x30'}
      - {series: 'brimo_ativo{job="brimo-posto",instance="semenlace",tipo="enlace"}', values: '1x10 0x30'}
      # one fueling quarantined at minute 10
      - {series: 'brimo_abastecimentos_quarentena{job="brimo-posto",instance="quarentena"}', values: '0x10 1x30'}
      # the spool grows by one fueling a minute from minute 10 on
      - {series: 'brimo_abastecimentos_pendentes{job="brimo-posto",instance="espera"}', values: '0x10 1+1x30'}
      # a command withdrawn at minute 25
      - {series: 'brimo_comandos_retirados_total{job="brimo-posto",instance="retirado"}', values: '0x25 1x15'}
      # restarted at minute 25: the cycle counter starts again
      - {series: 'brimo_ciclos_total{job="brimo-posto",instance="reiniciado"}', values: '0+30x25 0+30x15'}
    alert_rule_test:
FIM
# Per alert, the stations it fires for at minute 30 (their labels besides job and the
# alert's name, ";" between stations); at minute 9 none fires.
while IFS='|' read -r alerta estacoes; do
  for minuto in 9 30; do
    echo "      - eval_time: ${minuto}m"
    echo "        alertname: $alerta"
    if [ "$minuto" = 9 ]; then
      echo "        exp_alerts: []"
      continue
    fi
    echo "        exp_alerts:"
    IFS=';' read -ra lista <<<"$estacoes"
    for rotulos in "${lista[@]}"; do
      echo "          - exp_labels: {job: brimo-posto, $rotulos}"
    done
  done >> "$tmp/teste.yml"
done <<'FIM'
BrimoPostoSemResposta|instance: mudo, severidade: critica
BrimoCapturaParada|instance: parado, severidade: critica;instance: travado, severidade: critica
BrimoPortaoFora|instance: travado, severidade: critica, tipo: portao
BrimoBancoFora|instance: sembanco, severidade: critica, tipo: banco
BrimoConcentradorFora|instance: semenlace, severidade: critica, tipo: enlace
BrimoQuarentena|instance: quarentena, severidade: aviso
BrimoEsperaCrescendo|instance: espera, severidade: critica
BrimoComandoRetirado|instance: retirado, severidade: aviso
BrimoReiniciado|instance: reiniciado, severidade: aviso
FIM
"$promtool" test rules "$tmp/teste.yml"
