-- Company 30 and what a pending order needs around its delivery address (the states of the cases, a client
-- type, a category, a representative, a product); the cases add their clients, delivery places and orders.
INSERT INTO valto_mat.estado (uf, nome) VALUES
    ('SP', 'São Paulo'), ('RJ', 'Rio de Janeiro'), ('DF', 'Distrito Federal'), ('GO', 'Goiás'), ('AM', 'Amazonas'),
    ('RR', 'Roraima'), ('PR', 'Paraná'), ('PE', 'Pernambuco'), ('EX', 'Exterior')
    ON CONFLICT DO NOTHING;
INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (30, 'Distribuidora Endereços Ltda');
INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) VALUES (current_user, 30);
INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados, roteirizar_pedidos_filtro, roteirizar_pedidos,
                                  caminho_gravacao_arquivo_exp)
VALUES (30, 3, 'E', 'L', '/tmp/routing-address-test');
INSERT INTO valto_fin.tipo_cliente (sequencial_tipo_cliente, descricao_tipo_cliente) VALUES (1, 'VAREJO');
INSERT INTO valto_ven.categoria_pedido (codigo_categoria_pedido, descricao, consulta_sit_cliente_sefaz)
VALUES (1, 'VENDA', 0);
INSERT INTO valto_fin.representante (codigo_representante, nome, nome_fantasia) VALUES (1, 'Representante Um', 'REP');
INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, tipo_unidade_medida, codigo_unidade_medida,
                               peso_liquido)
VALUES (1, 'P1', 'Biscoito', 'U', 'UN', 1);
