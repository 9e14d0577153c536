-- Company 20 and what its dispatch files read: names to cut, accents and punctuation, an order of three
-- items, a product of 120 per box, CCO items (one of an exact half), a representative with a semicolon in the
-- name, vehicles.
INSERT INTO valto_mat.estado (uf, nome) VALUES ('SP', 'São Paulo'), ('MG', 'Minas Gerais') ON CONFLICT DO NOTHING;
INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (20, 'Laticínios Teste Ltda');
INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) VALUES (current_user, 20);
INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados, roteirizar_pedidos_filtro, roteirizar_pedidos,
                                  caminho_gravacao_arquivo_exp)
VALUES (20, 3, 'E', 'L', '/tmp/routing-dispatch-test');
INSERT INTO valto_fin.tipo_cadastro (codigo_tipo_cadastro, descricao) VALUES ('VAREJO01', 'Varejo');
INSERT INTO valto_fin.tipo_cliente (sequencial_tipo_cliente, descricao_tipo_cliente) VALUES (1, 'VAREJO');
INSERT INTO valto_ven.categoria_pedido (codigo_categoria_pedido, descricao, consulta_sit_cliente_sefaz) VALUES (1, 'VENDA', 0);
INSERT INTO valto_fin.representante (codigo_representante, nome, nome_fantasia) VALUES (5, 'JOÃO; VENDAS', 'JOAO');
INSERT INTO valto_fin.regiao_venda (sequencial_regiao_venda, nome) VALUES (3, 'GRANDE SÃO PAULO');
INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, nome_fantasia, cgc, endereco, numero, bairro, cidade, uf, cep,
                               latitude, longitude, situacao, codigo_tipo_cadastro, sequencial_tipo_cliente,
                               sequencial_regiao_venda)
VALUES (200, 'Padaria e Confeitaria São João do Grande Sertão Ltda', 'Padaria São João', '12.345.678/0001-90',
        'Rua das Flores', '123', 'São Paulo (Centro)', 'São Paulo', 'SP', '01310-100', '-23.5505199', '-46.6333094',
        'A', 'VAREJO01', 1, 3),
       (201, 'Mercearia Ação & Cia', 'Ação', '98.765.432/0001-10',
        'Avenida dos Bandeirantes Paulistas do Interior Nor', NULL, 'Vila Olímpia', 'Belo Horizonte', 'MG', '30110-000',
        NULL, NULL, 'I', NULL, 1, NULL);
INSERT INTO valto_fin.local_entrega (sequencial_local_entrega, codigo_cliente, endereco, numero, bairro, cidade, uf, cep,
                                     latitude, longitude)
VALUES (600, 200, 'Rodovia Anhanguera km 25', 'S/N', 'Distrito Industrial', 'Jundiaí', 'SP', '13200-000', '-23.18',
        '-46.89');
INSERT INTO valto_ven.linha (sequencial_linha, descricao) VALUES (7, 'Biscoitos');
INSERT INTO valto_mat.familia (codigo_familia, descricao, ativo) VALUES (1, 'Secos', 1), (2, 'Frios', 1);
INSERT INTO valto_mat.grupo (codigo_familia, codigo_grupo, descricao, ativo) VALUES (1, 10, 'Biscoitos', 1),
    (1, 11, 'Farinhas', 1), (2, 20, 'Queijos', 1);
INSERT INTO valto_mat.material (codigo_material, descricao, codigo_familia, codigo_grupo) VALUES
    (300, 'Biscoito', 1, 10), (301, 'Queijo', 2, 20), (302, 'Farinha', 1, 11), (303, 'Velho', 1, 10);
INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_material, sequencial_linha,
                               tipo_unidade_medida, codigo_unidade_medida, codigo_unidade_peso, quantidade_caixa,
                               peso_bruto, peso_liquido, situacao, tipo_classificacao)
VALUES (10, 'P-BISC', 'Biscoito Recheado Chocolate 140g Pacote Familia', 300, 7, 'U', 'PCT', NULL, 120, 0.15, 0.14, 0,
        NULL),
       (11, 'P-QUEIJO', 'Queijo Minas Frescal', 301, NULL, 'P', 'KG', NULL, 10, 1.05, 1, 0, 'CCO'),
       (12, 'P-FARINHA', 'Farinha de Trigo 1kg', 302, 7, 'U', 'SC', 'KG', 10, 1.02, 1, 0, NULL),
       (13, 'P-VELHO', 'Produto Inativo', 303, 7, 'U', 'UN', NULL, 1, 1, 1, 1, NULL);
INSERT INTO valto_ven.pedido (sequencial_pedido, numero_pedido, codigo_empresa, codigo_cliente, codigo_cliente_remessa,
                              sequencial_local_entrega, codigo_representante, codigo_categoria_pedido, situacao, fechado,
                              data_emissao, data_entrega, data_faturamento, hora_inicial, hora_final)
VALUES (2001, 5100, 20, 200, NULL, NULL, 5, 1, 'L', 1, '2026-11-18 09:00', '2026-11-20', NULL, 800, 830),
       (2002, 5101, 20, 201, NULL, NULL, 5, 1, 'C', 1, '2026-11-18 10:30', NULL, NULL, NULL, NULL),
       (2003, 5102, 20, 201, 200, 600, 5, 1, 'L', 1, '2026-11-19 11:00', '2026-11-21 14:00', NULL, NULL, NULL);
INSERT INTO valto_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_produto, quantidade,
                                   quantidade_expedido, quantidade_peso, peso_medio_estoque, valor_unitario, expedido,
                                   modo_embarque)
VALUES (1, 2001, 10, 10, NULL, NULL, NULL, 12.5, 0, NULL),
       (2, 2001, 11, 2.5, NULL, NULL, 0.5, 40, 0, NULL),
       (3, 2001, 12, 4, NULL, NULL, NULL, 6, 0, NULL),
       (4, 2002, 11, 3, 3, 2.75, NULL, 40, 1, NULL),
       (5, 2003, 10, 1200, NULL, NULL, NULL, 1.1, 0, NULL),
       (6, 2003, 13, 1, NULL, NULL, NULL, 1, 0, NULL),
       -- Exactly half a gram over 11.749 kg of a CCO product: every field rounds it up alike.
       (8, 2002, 11, 11.7495, NULL, NULL, NULL, 40, 0, NULL);
INSERT INTO valto_fro.equipamento (codigo_equipamento, descricao, numero_placa, ativo_inativo, capacidade_carga,
                                   capacidade_m3)
VALUES (40, 'Truck', 'ABC 1D23', 'A', 1500, 32.5), (41, 'Velho', 'XYZ 9A88', 'I', 800, 10),
       (42, 'Carreta', 'DEF 4G56', 'A', 12000.5, NULL);
-- The marked orders, vehicles, families and groups.
INSERT INTO valto.clausula_in (chave, numero) VALUES (1, 2001), (1, 2002), (1, 2003), (2, 40), (2, 41), (2, 42),
    (3, 1), (4, 10), (3, 2), (4, 20);
