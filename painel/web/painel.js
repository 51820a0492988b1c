// The status page: reads estado.json every two seconds (a poll cycle) and redraws every part. Every value
// reaches the page as text (textContent), never as markup.
'use strict';

const numero = (v, casas) =>
  new Intl.NumberFormat('pt-BR', { minimumFractionDigits: casas, maximumFractionDigits: casas }).format(v || 0);
const dataHora = (t) => (t ? new Date(t).toLocaleString('pt-BR') : '');
const opcional = (v, casas) => (v === null || v === undefined ? '' : numero(v, casas));
const nomes = { enlace: 'Concentrador', banco: 'Banco de dados', portao: 'Servidor (portão)' };

function celula(linha, texto, classe) {
  const td = document.createElement('td');
  td.textContent = texto === undefined || texto === null ? '' : String(texto);
  if (classe) td.className = classe;
  linha.appendChild(td);
  return td;
}

// Replaces the rows of a table body, one row per item; "nenhum" across the table when there is none.
function linhas(id, itens, preencher) {
  const corpo = document.getElementById(id);
  const novo = document.createDocumentFragment();
  for (const item of itens) {
    const tr = document.createElement('tr');
    preencher(tr, item);
    novo.appendChild(tr);
  }
  if (!itens.length) {
    const tr = document.createElement('tr');
    celula(tr, 'nenhum', 'vazio').colSpan = corpo.closest('table').querySelectorAll('thead th').length;
    novo.appendChild(tr);
  }
  corpo.replaceChildren(novo);
}

function texto(id, valor) {
  document.getElementById(id).textContent = valor === undefined || valor === null ? '' : String(valor);
}

// Fuelings per hour as 24 bars, the hours written under every sixth.
function grafico(porHora) {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('class', 'horas');
  svg.setAttribute('width', '192');
  svg.setAttribute('height', '44');
  svg.setAttribute('viewBox', '0 0 192 44');
  const maximo = Math.max(1, ...porHora);
  for (const h of [0, 6, 12, 18, 23]) {
    const t = document.createElementNS(ns, 'text');
    t.setAttribute('x', String(h * 8 + 4));
    t.setAttribute('y', '43');
    t.setAttribute('text-anchor', 'middle');
    t.textContent = `${h}h`;
    svg.appendChild(t);
  }
  porHora.forEach((n, h) => {
    const alto = Math.round((n / maximo) * 30);
    const r = document.createElementNS(ns, 'rect');
    r.setAttribute('x', String(h * 8 + 1));
    r.setAttribute('y', String(31 - alto));
    r.setAttribute('width', '6');
    r.setAttribute('height', String(alto));
    const dica = document.createElementNS(ns, 'title');
    dica.textContent = `${h}h: ${n}`;
    r.appendChild(dica);
    svg.appendChild(r);
  });
  return svg;
}

const leitura = (c) => c.comando === 'E';

function servico(s) {
  const situacao = document.getElementById('situacao');
  situacao.textContent = s.rodando ? 'rodando' : 'parado';
  situacao.className = s.rodando ? 'rodando' : 'parado';
  texto('desde', dataHora(s.desde));
  texto('versao', s.versao);
  texto('concentrador', s.concentrador);
  texto('meio', s.meio);
  texto('ultimoCiclo', dataHora(s.ultimoCiclo));
  texto('duracaoCiclo', s.ultimoCiclo ? `${numero(s.duracaoCicloMs, 1)} ms` : '');
  const lista = document.getElementById('ligacoes');
  const itens = Object.keys(nomes).map((tipo) => {
    const l = s.ligacoes[tipo];
    const li = document.createElement('li');
    li.dataset.tipo = tipo;
    if (l.ativo === null) {
      li.textContent = `${nomes[tipo]}: desconhecido`;
    } else {
      li.className = l.ativo ? 'ativo' : 'fora';
      li.textContent = l.ativo ? `${nomes[tipo]}: ativo` : `${nomes[tipo]}: fora - ${l.causa}`;
    }
    return li;
  });
  lista.replaceChildren(...itens);
}

// The positions with a station nozzle first; the others apart, dimmed.
function bicos(posicoes) {
  const tile = (p) => {
    const d = document.createElement('div');
    d.className = `bico ${p.classe}${p.lacunas ? ' comLacuna' : ''}`;
    d.dataset.posicao = p.posicao;
    d.title = `posição ${p.posicao}: ${p.status}`;
    const b = document.createElement('b');
    b.textContent = p.bicos.length ? p.bicos.join(' ') : `pos. ${p.posicao}`;
    const st = document.createElement('span');
    st.className = 'status';
    st.textContent = p.palavra;
    const pr = document.createElement('div');
    pr.textContent = p.produto;
    d.append(b, st, pr);
    if (p.lacunas) {
      const l = document.createElement('div');
      l.className = 'marcaLacuna';
      l.textContent = p.lacunas === 1 ? '1 lacuna' : `${p.lacunas} lacunas`;
      d.appendChild(l);
    }
    return d;
  };
  document.getElementById('bicos').replaceChildren(...posicoes.filter((p) => p.bicos.length).map(tile));
  document.getElementById('semBico').replaceChildren(...posicoes.filter((p) => !p.bicos.length).map(tile));
}

function fechamento(id, f) {
  linhas(id, f ? f.bicos : [], (tr, b) => {
    celula(tr, b.bico);
    celula(tr, b.abastecimentos, 'num');
    celula(tr, numero(b.valor, 2), 'num');
    celula(tr, opcional(b.encerranteInicial, 2), 'num');
    celula(tr, opcional(b.encerranteFinal, 2), 'num');
    celula(tr, opcional(b.litrosEncerrante, 2), 'num');
    celula(tr, numero(b.litrosGravados, 3), 'num');
    const d = celula(tr, b.desconhecidos ? `${b.desconhecidos} encerrante(s) desconhecido(s)` : opcional(b.diferenca, 2),
      b.desconhecidos ? '' : 'num');
    // Litres to the millilitre against totalizers to the centilitre: one centilitre is rounding.
    if (Math.abs(b.diferenca || 0) > 0.015) d.classList.add('alerta');
  });
}

let linhasLog = [];
function log() {
  const filtro = document.getElementById('filtro').value.toLowerCase();
  const lista = document.getElementById('log');
  const itens = linhasLog.filter((l) => l.toLowerCase().includes(filtro));
  lista.replaceChildren(...(itens.length ? itens : [null]).map((l) => {
    const li = document.createElement('li');
    li.textContent = l === null ? 'nenhuma linha' : l;
    if (l === null) li.className = 'vazio';
    return li;
  }));
}

function mostrar(e) {
  servico(e.servico);
  bicos(e.bicos);
  linhas('hoje', e.hoje, (tr, b) => {
    celula(tr, b.bico);
    celula(tr, b.abastecimentos, 'num');
    celula(tr, numero(b.litros, 3), 'num');
    celula(tr, numero(b.valor, 2), 'num');
    celula(tr, '').appendChild(grafico(b.porHora));
  });
  linhas('abastecimentos', e.abastecimentos, (tr, a) => {
    tr.dataset.id = a.id;
    celula(tr, a.bico);
    celula(tr, numero(a.litros, 3), 'num');
    celula(tr, numero(a.valor, 2), 'num');
    celula(tr, numero(a.precoUnitario, 3), 'num');
    celula(tr, dataHora(a.quando), 'hora');
    celula(tr, a.registro, 'num');
  });
  linhas('pendentes', e.pendentes, (tr, p) => { celula(tr, p.id); celula(tr, p.textoBruto, 'bruto'); });
  linhas('quarentena', e.quarentena, (tr, q) => {
    celula(tr, q.id); celula(tr, dataHora(q.quando), 'hora'); celula(tr, q.motivo); celula(tr, q.textoBruto, 'bruto');
  });
  linhas('aguardando', e.comandos.aguardando, (tr, c) => {
    const idade = Math.max(0, Math.round((new Date(e.geradoEm) - new Date(c.postado)) / 1000));
    celula(tr, c.comando); celula(tr, c.bico); celula(tr, leitura(c) ? '' : numero(c.preco, 3), 'num');
    celula(tr, `${idade} s`, 'num');
  });
  // A totalizer read answers with the totalizer (or the error that kept it from reading);
  // a price command has no totalizer.
  linhas('concluidos', e.comandos.concluidos, (tr, c) => {
    celula(tr, dataHora(c.concluido), 'hora'); celula(tr, c.comando); celula(tr, c.bico);
    celula(tr, leitura(c) ? '' : numero(c.preco, 3), 'num');
    celula(tr, leitura(c) && !c.retorno && c.encerrante >= 0 ? numero(c.encerrante, 2) : '', 'num');   // -1: not read
    celula(tr, leitura(c) && !c.retorno ? String(c.encerrante).replace('.', ',') : c.retorno);
  });
  fechamento('fechamento-hoje', e.fechamentos[0]);
  fechamento('fechamento-ontem', e.fechamentos[1]);
  linhas('lacunas', e.lacunas, (tr, l) => {
    tr.dataset.bico = l.bico;
    celula(tr, l.origem === 'leitura' ? `${l.bico} (comando E)` : l.bico);
    celula(tr, numero(l.litros, 2), 'num alerta');
    celula(tr, `ID ${l.idAnterior} ${dataHora(l.quandoAnterior)}`, 'hora');
    celula(tr, numero(l.encerranteAnterior, 2), 'num');
    celula(tr, l.origem === 'leitura' ? `leitura ${dataHora(l.quandoPosterior)}` : `ID ${l.idPosterior} ${dataHora(l.quandoPosterior)}`, 'hora');
    celula(tr, numero(l.encerrantePosterior, 2), 'num');
  });
  linhas('falhas', e.falhas, (tr, f) => {
    tr.dataset.tipo = f.tipo;
    if (!f.ate) tr.className = 'aberta';
    celula(tr, nomes[f.tipo]);
    celula(tr, dataHora(f.de), 'hora');
    celula(tr, f.ate ? dataHora(f.ate) : 'em andamento', 'ate hora');
    celula(tr, f.causa);
  });
  linhasLog = e.log;
  log();
  if (e.chamadas) chamadas(e.chamadas);
  texto('atualizado', `atualizado em ${dataHora(e.geradoEm)}`);
}

// The call trace, asked for only while its section is open; the same call repeated
// shows once, with its count.
function chamadas(lista) {
  linhas('chamadas', lista, (tr, c) => {
    celula(tr, new Date(c.quando).toLocaleTimeString('pt-BR'), 'hora');
    celula(tr, c.vezes > 1 ? `${c.chamada} (${c.vezes}x)` : c.chamada);
    celula(tr, c.argumentos, 'bruto'); celula(tr, c.resultado, 'bruto');
    celula(tr, numero(c.duracaoMs, 3), 'num');
  });
}

// The service sends the state as it changes, each event with only the parts that
// changed: they are laid over what the page already has. The call trace comes only
// while its section is open.
const estado = {};
let fonte = null;
function seguir() {
  if (fonte) fonte.close();
  const comChamadas = document.getElementById('secao-chamadas').open;
  fonte = new EventSource(comChamadas ? 'eventos' : 'eventos?chamadas=0');
  fonte.onmessage = (ev) => {
    Object.assign(estado, JSON.parse(ev.data));
    mostrar(estado);
  };
  fonte.onerror = () => texto('atualizado', 'sem resposta do serviço (tentando de novo)');
}

document.getElementById('filtro').addEventListener('input', log);
document.getElementById('secao-chamadas').addEventListener('toggle', seguir);
seguir();
