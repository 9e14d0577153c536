-- Orders of company 10 for the routing screen's list tests. Period of reference: November 2026.
INSERT INTO valto_mat.estado (uf, nome) VALUES ('SP', 'São Paulo'), ('PR', 'Paraná'), ('EX', 'Exterior')
    ON CONFLICT DO NOTHING;
INSERT INTO valto_ven.entidade (id_entidade, nome, telefone) VALUES (900, 'Mercado Central Ltda', '(19) 3232-1000');
INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES
    (10, 'Comercial Teste Ltda'), (11, 'Sem Parametros Ltda'), (12, 'Outra Empresa Ltda');
INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) VALUES
    (current_user, 10), (current_user, 11), (current_user, 12);
INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados, roteirizar_pedidos_filtro, roteirizar_pedidos,
                                  caminho_gravacao_arquivo_exp)
VALUES (10, 3, 'E', 'L', '/tmp/routing-test'), (12, 1, 'E', 'L', '/tmp/routing-test');
INSERT INTO valto_fin.tipo_cliente (sequencial_tipo_cliente, descricao_tipo_cliente) VALUES (1, 'VAREJO');
INSERT INTO valto_ven.categoria_pedido (codigo_categoria_pedido, descricao, consulta_sit_cliente_sefaz)
VALUES (1, 'VENDA', 1);
INSERT INTO valto_fin.representante (codigo_representante, nome, nome_fantasia) VALUES (1, 'Representante Um', 'REP UM');
INSERT INTO valto_fin.regiao_venda (sequencial_regiao_venda, nome) VALUES (1, 'CAPITAL');
INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, nome_fantasia, cgc, endereco, numero, bairro, cidade, uf, cep,
                               sequencial_tipo_cliente, sequencial_regiao_venda, inscricao_estadual, id_entidade,
                               latitude, longitude)
VALUES (100, 'Mercado Central Ltda', 'Mercado Central', '12.345.678/0001-90', 'Rua das Flores', '120', 'Centro',
        'Campinas', 'SP', '13010-100', 1, 1, '123456789', 900, '-22.9056789', '-47.0608123'),
       (101, 'Cliente Sem Tipo', 'Sem Tipo', '98.765.432/0001-10', 'Rua B', '', NULL, 'Santos', 'SP', NULL, NULL, NULL,
        NULL, NULL, '', NULL),
       (102, 'Importadora Lisboa', 'Lisboa', NULL, 'Rua Augusta', '10', 'Baixa', 'Lisboa', 'EX', NULL, 1, NULL, NULL, NULL,
        NULL, NULL),
       (103, 'Cliente Cancelado', 'Cancelado', NULL, 'Rua C', '1', 'Centro', 'Santos', 'SP', NULL, 1, NULL, NULL, NULL,
        NULL, NULL),
       (104, 'Comércio de Alimentos Ção Ltda', 'Ção', NULL, 'Avenida Presidente Juscelino Kubitschek de Oliveira', '1234',
        'Centro', 'Santos', 'SP', '11010-000', 1, NULL, NULL, NULL, NULL, NULL);
INSERT INTO valto_fin.local_entrega (sequencial_local_entrega, codigo_cliente, endereco, numero, bairro, cidade, uf, cep)
VALUES (500, 100, 'Avenida Brasil', NULL, NULL, 'Curitiba', 'PR', '80000-000');
UPDATE valto_fin.local_entrega SET latitude = '-25.4284', longitude = '-49.2733' WHERE sequencial_local_entrega = 500;
INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, tipo_unidade_medida, codigo_unidade_medida,
                               codigo_unidade_peso, peso_liquido)
VALUES (1, 'P1', 'Biscoito', 'U', 'UN', NULL, 2.5),
       (2, 'P2', 'Queijo', 'P', 'KG', NULL, 10),
       (3, 'P3', 'Sem peso', 'P', 'KG', NULL, NULL),
       (4, 'P4', 'Farinha', 'U', 'SC', 'KG', 2);

INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, codigo_representante,
                              codigo_categoria_pedido, situacao, situacao_sintegra, fechado, data_emissao, data_entrega,
                              data_faturamento, sequencial_local_entrega, hora_inicial, hora_final, observacao)
VALUES
    (1001, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1002, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-12-05', '2026-11-11', NULL, NULL, NULL, NULL),
    (1003, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-30 00:00', '2026-11-30', '2026-11-30', NULL, NULL, NULL, NULL),
    (1004, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-30 10:00', '2026-11-30', '2026-11-30', NULL, NULL, NULL, NULL),
    (1005, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1006, 10, 100, 1, 1, 'L', 'B',  1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1007, 10, 100, 1, 1, 'C', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1008, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1009, 10, 100, 1, 1, 'L', NULL, 0, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1010, 10, 100, 1, 1, 'F', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1011, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1012, 10, 101, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1013, 12, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1014, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-10-20', NULL, NULL, NULL, NULL),
    (1015, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', 500, NULL, NULL, NULL),
    (1016, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, 800, 1000,
     'Entregar pela manhã, portão lateral'),
    (1017, 10, 100, 1, 1, 'R', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1018, 10, 100, 1, 1, 'L', NULL, 1, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    -- Clients of the initial load: a foreign one, one with a cancelled order only, one with a long street,
    -- one billed in October.
    (1019, 10, 102, 1, 1, 'L', NULL, 0, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1020, 10, 103, 1, 1, 'C', NULL, 0, '2026-11-10 08:00', '2026-11-12', '2026-11-11', NULL, NULL, NULL, NULL),
    (1021, 10, 104, 1, 1, 'L', NULL, 0, '2026-11-10 08:00', '2026-11-12', '2026-10-05', NULL, NULL, NULL, NULL);

-- One plain item for every order but 1016 and 1018 (kinds of items) and 1005 (all items labelled).
INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_produto, quantidade, valor_unitario, rotulo)
SELECT p.sequencial_pedido, 1, 2, 10, NULL FROM valto_ven.pedido p WHERE p.sequencial_pedido NOT IN (1005, 1016, 1018);
INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_produto, quantidade, valor_unitario, rotulo)
VALUES (1005, 1, 2, 10, 'ETQ-1'), (1005, 1, 1, 10, 'ETQ-2');
INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_produto, quantidade, quantidade_expedido, quantidade_peso,
                                   peso_medio_estoque, valor_unitario, expedido, modo_embarque)
VALUES (1016, 1, 3, NULL, NULL, NULL, 10, 0, NULL),   -- unit: 3 volumes, 7.5 kg, 30.00
       (1016, 2, 4, NULL, NULL, 10, 5, 0, NULL),      -- weighed: 4/10 below 1 gives 1 volume, 4 kg, 20.00
       (1016, 4, 5, 6, 12.5, NULL, 3, 1, NULL),       -- shipped, sold by weight: 6 volumes, 12.5 kg, 37.50
       (1018, 2, 4, 0, 4.2, NULL, 5, 1, NULL),        -- shipped weighed: 4 volumes, 4.2 kg, 21.00
       (1018, 1, 3, 0, NULL, NULL, 10, 1, 'B'),       -- shipped in bulk, unit: 3 volumes, 7.5 kg, 30.00
       (1018, 4, 2, NULL, NULL, NULL, 3, 0, NULL);    -- not shipped, sold by weight: 2 volumes, 4 kg, 12.00

INSERT INTO valto_ven.pedido_integracao (id_pedido_integracao, sequencial_pedido, situacao_pedido, situacao_integracao,
                                         nome_arquivo)
VALUES (1, 1007, 'L', 'E', 'PED01112026_080000.txt'),
       (2, 1008, 'L', 'E', 'PED01112026_080000.txt'),
       (3, 1011, 'L', 'P', 'PED01112026_080000.txt'),
       (4, 1017, 'L', 'E', 'PED02112026_080000.txt');

INSERT INTO valto_ven.retorno_roteirizador (id_retorno_roteirizador, codigo_empresa, data_importacao, nome_arquivo,
                                            situacao, inconsistencias)
VALUES (71, 10, '2026-10-31 23:59:59', 'antes.txt', 'F', NULL),
       (72, 10, '2026-11-01 00:00:00', 'primeiro.txt', 'P', NULL),
       (73, 10, '2026-11-30 23:59:59', 'ultimo.txt', 'F', 'Romaneio 9 já expedido.'),
       (74, 10, '2026-12-01 00:00:00', 'depois.txt', 'P', NULL),
       (75, 12, '2026-11-15 10:00:00', 'outra.txt', 'X', NULL);
