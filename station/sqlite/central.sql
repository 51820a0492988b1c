-- The central update server's database (served by brimo-rest): the latest published
-- version of each program and the FTP account that holds the update archive.
CREATE TABLE VERSOES (
    APP     VARCHAR(60) NOT NULL PRIMARY KEY,
    VERSAO  VARCHAR(20) NOT NULL
);

CREATE TABLE FTP (
    ENDERECO  VARCHAR(100),   -- host, or host:porta
    USUARIO   VARCHAR(60),
    SENHA     VARCHAR(60)
);
