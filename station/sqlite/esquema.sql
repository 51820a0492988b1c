-- Station tables of the embedded SQLite database: the columns the service reads and
-- writes, with types that read back as the service binds them (DATETIME as dates).
CREATE TABLE tanques (
    nrtanque      VARCHAR(3) NOT NULL PRIMARY KEY,
    descricao     VARCHAR(60),
    capacidade    FLOAT,
    qtd_Estoque   FLOAT,
    FLAG_IESTOQ   VARCHAR(1),
    FLAG_ESTOQUE  VARCHAR(1),
    DATA_ESTOQUE  DATETIME
);

CREATE TABLE produtos (
    id           INTEGER NOT NULL PRIMARY KEY,
    descricao    VARCHAR(60),
    valor_custo  FLOAT,
    valor_venda  FLOAT
);

CREATE TABLE TABELA_PRECO_PROD (
    id_produto  INTEGER NOT NULL,
    id_tabela   VARCHAR(30) NOT NULL,
    valor       FLOAT,
    PRIMARY KEY (id_produto, id_tabela)
);

CREATE TABLE contribuinte (
    id     INTEGER NOT NULL PRIMARY KEY,
    nome   VARCHAR(75),
    cnpj   VARCHAR(18)
);

CREATE TABLE BICOS (
    NRTANQUE                 VARCHAR(3) NOT NULL,
    NRBICO                   VARCHAR(3) NOT NULL PRIMARY KEY,
    CODIGO                   INTEGER NOT NULL,
    NOME                     VARCHAR(75),
    NRBICO_CONCENTRADOR      VARCHAR(2),
    POSICAO_ST_CONCENTRADOR  INTEGER,
    NRBOMBA                  VARCHAR(3),
    TABELA_PRECO             VARCHAR(30),
    EI                       FLOAT,
    DATAI                    DATETIME,
    MIL                      INTEGER,
    ID_CONTRIBUINTE          INTEGER NOT NULL,
    FLAG_BLOQ                VARCHAR(1),
    DATA_BLOQ                DATETIME,
    ENCERRANTE_BLOQ          FLOAT,
    ENCERRANTE_MIL           FLOAT
);

CREATE TABLE BICOSABAST (
    ID                     INTEGER PRIMARY KEY AUTOINCREMENT,
    NRBICO                 VARCHAR(3),
    TOTAL_PAGAR            FLOAT,
    ST_FULL                VARCHAR(255),
    TOTAL_LITROS           FLOAT,
    PRECO_UNITARIO         FLOAT,
    TEMPO                  DATETIME,
    CANAL                  VARCHAR(10),
    DATA                   DATETIME,
    HORA                   DATETIME,
    REGISTRO               INTEGER,
    ENCERRANTE             FLOAT,
    ENCERRANTEL            FLOAT,
    INTEGRIDADE            INTEGER,
    CHECKSUM               INTEGER,
    RESULTADO              INTEGER,
    ENCERRANTE_ANTERIOR    FLOAT,
    ENCERRANTEL_ANTERIOR   FLOAT,
    CARTAO                 VARCHAR(20),
    TOTAL_LITROS_AJUSTADO  FLOAT,
    CUPOM_SN               INTEGER,
    VL_CUSTO               FLOAT,
    DESCONTO               FLOAT,
    ACRESCIMO              FLOAT,
    TOTAL_LIQUIDO          FLOAT,
    PRECO_UNITARIO_A       FLOAT,
    DATA_CAPITURA          DATETIME,
    HORA_CAPITURA          DATETIME
);

-- The duplicate check of every stored fueling looks a row up by these columns among
-- all fuelings ever stored; without an index it reads the whole table.
CREATE INDEX IX_BICOSABAST_CANAL_REGISTRO ON BICOSABAST (CANAL, REGISTRO);

CREATE TABLE BICOSAP (
    POSICAO_ST_CONCENTRADOR  INTEGER NOT NULL PRIMARY KEY,
    status                   VARCHAR(20)
);

-- Version of each program per computer (the version check).
CREATE TABLE VERSOES (
    APP               VARCHAR(60) NOT NULL,
    VERSAO            VARCHAR(20),
    DATA_VERSAO       DATETIME,
    DATA_ATUALIZACAO  DATETIME,
    ESTACAO           VARCHAR(60)
);
