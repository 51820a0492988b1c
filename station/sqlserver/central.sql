-- The central update server's tables on SQL Server: the latest published version of
-- each program and the FTP account that holds the update archive. Run once, e.g.
--   sqlcmd -S SERVIDOR\INSTANCIA -U sa -d BRIMO_CENTRAL -b -i station/sqlserver/central.sql
CREATE TABLE VERSOES (
    APP     VARCHAR(60) NOT NULL PRIMARY KEY,
    VERSAO  VARCHAR(20) NOT NULL
);

CREATE TABLE FTP (
    ENDERECO  VARCHAR(100),   -- host, or host:porta
    USUARIO   VARCHAR(60),
    SENHA     VARCHAR(60)
);
