// The status page: reads estado.json every two seconds (a poll cycle) and redraws every part. Every value
// reaches the page as text (textContent), never as markup.
'use strict';

const numero = (v, casas) =>
  new Intl.NumberFormat('pt-BR', { minimumFractionDigits: casas, maximumFractionDigits: casas }).format(v || 0);
const dataHora = (t) => (t ? new Date(t).toLocaleString('pt-BR') : '');
const nomes = { enlace: 'Concentrador', banco: 'Banco de dados', portao: 'Servidor (portão)' };

function celula(linha, texto, classe) {
  const td = document.createElement('td');
  td.textContent = texto === undefined || texto === null ? '' : String(texto);
  if (classe) td.className = classe;
  linha.appendChild(td);
  return td;
}

// Replaces the rows of a table body, one row per item.
function linhas(id, itens, preencher) {
  const corpo = document.getElementById(id);
  const novo = document.createDocumentFragment();
  for (const item of itens) {
    const tr = document.createElement('tr');
    preencher(tr, item);
    novo.appendChild(tr);
  }
  corpo.replaceChildren(novo);
}

function texto(id, valor) {
  document.getElementById(id).textContent = valor === undefined || valor === null ? '' : String(valor);
}

// Fuelings per hour as 24 bars.
function grafico(porHora) {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('class', 'horas');
  svg.setAttribute('width', '192');
  svg.setAttribute('height', '32');
  svg.setAttribute('viewBox', '0 0 192 32');
  const maximo = Math.max(1, ...porHora);
  porHora.forEach((n, h) => {
    const alto = Math.round((n / maximo) * 30);
    const r = document.createElementNS(ns, 'rect');
    r.setAttribute('x', String(h * 8 + 1));
    r.setAttribute('y', String(32 - alto));
    r.setAttribute('width', '6');
    r.setAttribute('height', String(alto));
    const dica = document.createElementNS(ns, 'title');
    dica.textContent = `${h}h: ${n}`;
    r.appendChild(dica);
    svg.appendChild(r);
  });
  return svg;
}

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

function bicos(posicoes) {
  const grade = document.getElementById('bicos');
  grade.replaceChildren(...posicoes.map((p) => {
    const d = document.createElement('div');
    d.className = `bico ${p.classe}`;
    d.dataset.posicao = p.posicao;
    d.title = p.status;
    const b = document.createElement('b');
    b.textContent = p.bicos.length ? p.bicos.join(' ') : `pos. ${p.posicao}`;
    const st = document.createElement('span');
    st.className = 'status';
    st.textContent = p.status;
    const pr = document.createElement('div');
    pr.textContent = p.produto;
    d.append(b, st, pr);
    return d;
  }));
}

let linhasLog = [];
function log() {
  const filtro = document.getElementById('filtro').value.toLowerCase();
  const lista = document.getElementById('log');
  lista.replaceChildren(...linhasLog.filter((l) => l.toLowerCase().includes(filtro)).map((l) => {
    const li = document.createElement('li');
    li.textContent = l;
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
    celula(tr, dataHora(a.quando));
    celula(tr, a.registro, 'num');
  });
  linhas('pendentes', e.pendentes, (tr, p) => { celula(tr, p.id); celula(tr, p.textoBruto); });
  linhas('quarentena', e.quarentena, (tr, q) => {
    celula(tr, q.id); celula(tr, dataHora(q.quando)); celula(tr, q.motivo); celula(tr, q.textoBruto);
  });
  linhas('aguardando', e.comandos.aguardando, (tr, c) => {
    const idade = Math.max(0, Math.round((new Date(e.geradoEm) - new Date(c.postado)) / 1000));
    celula(tr, c.comando); celula(tr, c.bico); celula(tr, numero(c.preco, 3), 'num'); celula(tr, `${idade} s`, 'num');
  });
  linhas('concluidos', e.comandos.concluidos, (tr, c) => {
    celula(tr, dataHora(c.concluido)); celula(tr, c.comando); celula(tr, c.bico);
    celula(tr, numero(c.preco, 3), 'num'); celula(tr, numero(c.encerrante, 2), 'num'); celula(tr, c.retorno);
  });
  linhas('falhas', e.falhas, (tr, f) => {
    tr.dataset.tipo = f.tipo;
    if (!f.ate) tr.className = 'aberta';
    celula(tr, nomes[f.tipo]);
    celula(tr, dataHora(f.de));
    celula(tr, f.ate ? dataHora(f.ate) : 'em andamento', 'ate');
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
    celula(tr, new Date(c.quando).toLocaleTimeString('pt-BR'));
    celula(tr, c.vezes > 1 ? `${c.chamada} (${c.vezes}x)` : c.chamada);
    celula(tr, c.argumentos); celula(tr, c.resultado);
    celula(tr, numero(c.duracaoMs, 3), 'num');
  });
}

async function atualizar() {
  try {
    const comChamadas = document.getElementById('secao-chamadas').open;
    const r = await fetch(comChamadas ? 'estado.json' : 'estado.json?chamadas=0', { cache: 'no-store' });
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    mostrar(await r.json());
  } catch (erro) {
    texto('atualizado', `sem resposta do serviço (${erro.message})`);
  }
  setTimeout(atualizar, 2000);
}

document.getElementById('filtro').addEventListener('input', log);
atualizar();
