-- Demonstration station: three tanks and products, two price tables, six nozzles.
INSERT INTO contribuinte (id, nome, cnpj) VALUES (1, 'POSTO DEMONSTRAÇÃO LTDA', '00.000.000/0001-00');

INSERT INTO tanques (nrtanque, descricao, capacidade, qtd_Estoque, FLAG_IESTOQ, FLAG_ESTOQUE, DATA_ESTOQUE) VALUES
    ('01', 'TANQUE 01 - GASOLINA COMUM', 15000, 9500, NULL, 'N', NULL),
    ('02', 'TANQUE 02 - ETANOL', 15000, 7200, NULL, 'N', NULL),
    ('03', 'TANQUE 03 - DIESEL S10', 30000, 18400, NULL, 'N', NULL);

INSERT INTO produtos (id, descricao, valor_custo, valor_venda) VALUES
    (1, 'GASOLINA COMUM', 5.12, 5.899),
    (2, 'ETANOL HIDRATADO', 3.31, 3.999),
    (3, 'DIESEL S10', 5.44, 6.199);

INSERT INTO TABELA_PRECO_PROD (id_produto, id_tabela, valor) VALUES
    (1, '1', 5.799), (2, '1', 3.899), (3, '1', 6.099),
    (1, '2', 5.699), (2, '2', 3.799), (3, '2', 5.999);

INSERT INTO BICOS (NRTANQUE, NRBICO, CODIGO, NOME, NRBICO_CONCENTRADOR, POSICAO_ST_CONCENTRADOR, NRBOMBA,
                   TABELA_PRECO, EI, DATAI, MIL, ID_CONTRIBUINTE, FLAG_BLOQ, DATA_BLOQ, ENCERRANTE_BLOQ,
                   ENCERRANTE_MIL) VALUES
    ('01', '001', 1, 'BICO 01 GASOLINA', '01', 1, '001', '', 0, '2024-01-02 00:00:00', 0, 1, 'N', NULL, 0, 0),
    ('01', '002', 1, 'BICO 02 GASOLINA', '02', 2, '001', '', 0, '2024-01-02 00:00:00', 0, 1, 'N', NULL, 0, 0),
    ('02', '003', 2, 'BICO 03 ETANOL', '03', 3, '002', '', 0, '2024-01-02 00:00:00', 0, 1, 'N', NULL, 0, 0),
    ('02', '004', 2, 'BICO 04 ETANOL', '04', 4, '002', '', 0, '2024-01-02 00:00:00', 1, 1, 'N', NULL, 0, 0),
    ('03', '005', 3, 'BICO 05 DIESEL', '05', 5, '003', '', 0, '2024-01-02 00:00:00', 0, 1, 'N', NULL, 0, 0),
    ('03', '006', 3, 'BICO 06 DIESEL FROTA', '06', 6, '003', '2', 0, '2024-01-02 00:00:00', 0, 1, 'N', NULL, 0, 0);

-- The 42 status positions of the concentrator.
WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < 42)
INSERT INTO BICOSAP (POSICAO_ST_CONCENTRADOR, status) SELECT n, 'Livre' FROM p;
