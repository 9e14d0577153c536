-- Company 1 with the Ravex layout: an order of two products for a customer whose type, record, products,
-- order and items have no Ravex id yet; two vehicles of one type, one owner a carrier Ravex knows.
INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Matriz');
INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) VALUES (current_user, 1);
INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados, layout_integracao, id_api_ravex, id_empresa_ravex,
                                  roteirizar_pedidos, roteirizar_pedidos_filtro)
VALUES (1, 4, 'X', 1, 'UN-1', 'L', 'E');
INSERT INTO valto_mat.integracao_api (id_integracao_api, nome, usuario, senha)   VALUES (1, 'Ravex', 'console', 'console');
INSERT INTO valto_mat.estado (uf, nome) VALUES ('SP', 'São Paulo') ON CONFLICT DO NOTHING;
INSERT INTO valto_fin.representante (codigo_representante, nome) VALUES (1, 'VENDAS');
INSERT INTO valto_ven.categoria_pedido (codigo_categoria_pedido, descricao, consulta_sit_cliente_sefaz) VALUES (1, 'VENDA', 0);
INSERT INTO valto_fin.tipo_cliente (sequencial_tipo_cliente, descricao_tipo_cliente) VALUES (5, 'PADARIA');
INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, cgc, inscricao_estadual, endereco, numero, bairro, cep, e_mail, contato, sequencial_tipo_cliente, uf) VALUES (100, 'Padaria Sol', '12.345.678/0001-90', '123', 'Rua A', '10', NULL, '01310-100', 'sol@x.com', 'Ana', 5, 'SP');
INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, tipo_unidade_medida, unidade_medida_indea, peso_bruto, peso_liquido) VALUES (10, 'P10', 'Pão', 'U', 'UN', 1.25, 1.2), (11, 'P11', 'Queijo', 'P', 'KG', 1, 1);
INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, data_emissao, data_entrega, valor, observacao, situacao, fechado, codigo_representante, codigo_categoria_pedido) VALUES (7001, 1, 100, '2026-12-14 08:30:00', '2026-12-16', 12.5, 'Entregar cedo', 'L', 1, 1, 1);
INSERT INTO valto_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_produto, quantidade, valor_unitario) VALUES (1, 7001, 10, 4, 2.5), (2, 7001, 11, 2.5, 1.25);
INSERT INTO valto_fro.tipo_frota (codigo_tipo, descricao, capacidade_kg, capacidade_m3)   VALUES (3, 'TRUCK', 6000, 32.5);
INSERT INTO valto_fro.proprietario (codigo_proprietario, descricao, cnpj_cpf) VALUES   (20, 'Transportes Sul', '44.555.666/0001-77'), (21, 'José Agregado', '123.456.789-00');
INSERT INTO valto_fro.equipamento (codigo_equipamento, numero_placa, frota, codigo_tipo, codigo_proprietario, capacidade_kg, capacidade_m3, tara, tipo_rodado) VALUES   (60, 'ABC1D23', 'F-60', 3, 20, 6000, 32.5, 5120.5, '01'), (61, 'XYZ9A88', 'F-61', 3, 21, 5000, 30, 4800, '02')
