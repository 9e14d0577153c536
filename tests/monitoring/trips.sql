-- Company 1 monitoring its trips with PathFind (console API 2 at routing-sim's PathFind): trip 950 of two
-- orders of one PathFind route, at two points of interest, carried by vehicle 60 with a driver.
UPDATE valto_ven.parametros SET layout_integracao = 'P', id_api_carga_pathfind = 2 WHERE codigo_empresa = 1;
INSERT INTO valto_mat.integracao_api (id_integracao_api, nome, dominio, usuario, senha)
VALUES (2, 'PATHFIND', 'OP-77', 'pf.user', 'uuid-secret-9');
INSERT INTO valto_ven.entidade (id_entidade, nome, cpf_cnpj) VALUES (30, 'Carlos Motorista', '111.222.333-44');
INSERT INTO valto_rh.funcionario (codigo_funcionario, id_entidade, nome) VALUES (31, 30, 'Carlos Motorista');
INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, data_emissao, situacao, fechado,
                              codigo_representante, codigo_categoria_pedido)
VALUES (7010, 1, 100, '2026-12-14 08:30:00', 'L', 1, 1, 1);
INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa, codigo_veiculo, codigo_motorista)
VALUES (950, 1, 60, 31);
UPDATE valto_ven.pedido SET sequencial_romaneio = 950, rota_monitoramento_id = 'RT-9',
       rota_monitoramento_poi = CASE sequencial_pedido WHEN 7001 THEN 'POI-1' ELSE 'POI-2' END,
       ordem_carregamento = CASE sequencial_pedido WHEN 7001 THEN 1 ELSE 2 END
 WHERE sequencial_pedido IN (7001, 7010);
