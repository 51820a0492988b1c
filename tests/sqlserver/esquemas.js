// Parses the SQL Server schemas with a Transact-SQL parser and checks that they declare
// the same tables, columns, text widths and indexes as the SQLite ones the tests run on.
// Usage: node esquemas.js   (node_modules comes from scripts/configurar.sh)
'use strict';
const fs = require('fs');
const path = require('path');
let Parser;
try {
    ({ Parser } = require('node-sql-parser'));
} catch (e) {
    console.log('node-sql-parser não instalado: rode scripts/configurar.sh');
    process.exit(1);
}

const raiz = path.resolve(__dirname, '../..');
const pares = [
    ['station/sqlserver/posto.sql', 'station/sqlite/esquema.sql'],
    ['station/sqlserver/central.sql', 'station/sqlite/central.sql'],
];
const tipos = { INTEGER: 'INT' };

// Table name -> { colunas: ["NOME TIPO(LARGURA)"...], indices: ["NOME(COL,...)"...] }
function declarado(arquivo, dialeto) {
    const texto = fs.readFileSync(path.join(raiz, arquivo), 'utf8');
    let ast;
    try {
        ast = new Parser().astify(texto, { database: dialeto });
    } catch (e) {
        throw new Error(`${arquivo}: não é ${dialeto} válido: ${e.message}`);
    }
    const tabelas = {};
    const tabela = nome => (tabelas[nome] ??= { colunas: [], indices: [] });
    for (const comando of [ast].flat()) {
        if (comando.type === 'create' && comando.keyword === 'table') {
            const t = tabela(comando.table[0].table);
            for (const d of comando.create_definitions.filter(d => d.resource === 'column')) {
                const tipo = tipos[d.definition.dataType] ?? d.definition.dataType;
                const largura = d.definition.length === undefined ? '' : `(${d.definition.length})`;
                t.colunas.push(`${d.column.column} ${tipo}${largura}`);
            }
        } else if (comando.type === 'create' && comando.keyword === 'index') {
            const nome = comando.index.name ?? comando.index;  // the dialects differ here
            tabela(comando.table.table).indices.push(
                `${nome}(${comando.index_columns.map(c => c.column).join(',')})`);
        } else {
            throw new Error(`${arquivo}: comando inesperado ${comando.type} ${comando.keyword ?? ''}`);
        }
    }
    return tabelas;
}

let diferencas = 0;
for (const [tsql, sqlite] of pares) {
    try {
        const a = declarado(tsql, 'TransactSQL');
        const b = declarado(sqlite, 'sqlite');
        for (const nome of new Set([...Object.keys(a), ...Object.keys(b)])) {
            const vazia = { colunas: [], indices: [] };
            const [ta, tb] = [a[nome] ?? vazia, b[nome] ?? vazia];
            const so = (x, y) => [...x.colunas, ...x.indices].filter(c => !y.colunas.includes(c) && !y.indices.includes(c));
            if (JSON.stringify(ta) !== JSON.stringify(tb)) {
                console.log(`${nome}: só em ${tsql}: [${so(ta, tb)}]; só em ${sqlite}: [${so(tb, ta)}] (ou a ordem difere)`);
                ++diferencas;
            }
        }
        console.log(`${tsql}: ${Object.keys(a).length} tabelas conferidas com ${sqlite}`);
    } catch (e) {
        console.log(e.message);
        ++diferencas;
    }
}
process.exit(diferencas ? 1 : 0);
