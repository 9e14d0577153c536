-- Company 1's invoiced trip 970 for Ravex: vehicle 60 and its carrier, customers and products registered at
-- Ravex; order 7030 (loaded first) for customer 101 and order 7001 for customer 100, each invoiced with an
-- electronic invoice; invoice 2501 (two items) is covered by a CTe, invoice 2502 (one item) is not.
UPDATE valto_ven.parametros SET id_embarcador_ravex = 'EMB-1' WHERE codigo_empresa = 1;
UPDATE valto_fro.equipamento SET id_integracao_ravex = 'VE-60' WHERE codigo_equipamento = 60;
UPDATE valto_fro.proprietario SET id_integracao_ravex = 'TR-9' WHERE codigo_proprietario = 20;
UPDATE valto_ven.produto SET id_integracao_ravex = 'PD-' || sequencial_produto;
UPDATE valto_fin.cliente SET id_integracao_ravex = 'PR-100', cidade = 'São Paulo', bairro = 'Bela Vista',
       latitude = '-23.55', longitude = '-46.63'
 WHERE codigo_cliente = 100;
INSERT INTO valto_mat.estado (uf, nome) VALUES ('RJ', 'Rio de Janeiro') ON CONFLICT DO NOTHING;
INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, cgc, cidade, bairro, uf, latitude, longitude,
                               sequencial_tipo_cliente, id_integracao_ravex)
VALUES (101, 'Mercado Rio Ltda', '98.765.432/0001-10', 'Niterói', 'Icaraí', 'RJ', '-22.90', '-43.10', 5, 'PR-101');
INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa, codigo_veiculo, data_saida, km_final)
VALUES (970, 1, 60, '2026-12-15 06:00:00', 123.45);
INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, data_emissao, situacao, fechado,
                              codigo_representante, codigo_categoria_pedido)
VALUES (7030, 1, 101, '2026-12-14 09:00:00', 'F', 1, 1, 1);
UPDATE valto_ven.pedido SET sequencial_romaneio = 970,
       ordem_carregamento = CASE sequencial_pedido WHEN 7030 THEN 1 ELSE 2 END
 WHERE sequencial_pedido IN (7001, 7030);
INSERT INTO valto_mat.nota_saida (sequencial_nota_saida, codigo_empresa, numero_nota, serie, sequencial_pedido,
                                  sequencial_romaneio, codigo_cliente, peso_bruto, peso_liquido, valor_total,
                                  quantidade_volumes)
VALUES (811, 1, 2501, '1', 7001, 970, 100, 7.5, 7.3, 12.5, 6), (812, 1, 2502, '1', 7030, 970, 101, 2.5, 2.5, 40, 1);
INSERT INTO valto_nfe.nota_fiscal (id_nota_fiscal, sequencial_nota_saida, codigo_empresa, numero, serie)
VALUES (911, 811, 1, 2501, '1'), (912, 812, 1, 2502, '1');
INSERT INTO valto_nfe.item_nota (id_item_nota, id_nota_fiscal, sequencia, sequencial_produto, codigo_produto,
                                 descricao, unidade, quantidade, volumes, valor_unitario)
VALUES (921, 911, 1, 10, 'P10', 'Pão', 'UN', 4, 4, 2.5), (922, 911, 2, 11, 'P11', 'Queijo', 'KG', 2.5, 2, 1.25),
       (923, 912, 1, 11, 'P11', 'Queijo', 'KG', 2.5, 1, 16);
INSERT INTO valto_nfe.cte (id_cte, codigo_empresa, numero_documento, data_emissao, valor_prestacao_servico_total,
                           sequencial_romaneio, codigo_cliente)
VALUES (75, 1, 4001, '2026-12-14 10:00:00', 55.5, 970, 100);
INSERT INTO valto_nfe.cte_nota_fiscal (id_cte, id_nota_fiscal) VALUES (75, 911);
