-- Company 30 (PathFind / Roadnet returns) and company 31 (another company's order). Orders 3001-3006 wait
-- for routing; 3007 is cancelled, 3008 rejected, 3009 already in manifest 900, 3101 belongs to company 31.
-- Vehicles: 'ABC-1234' active with an owner, 'DEF 5678' active without one, 'GHI-0001' inactive.
INSERT INTO valto_mat.estado (uf, nome) VALUES ('SP', 'São Paulo') ON CONFLICT DO NOTHING;
INSERT INTO valto_ven.entidade (id_entidade, nome, cpf_cnpj) VALUES (3000, 'Laticínios Rota Ltda', '11.222.333/0001-44');
INSERT INTO valto_fis.empresa (codigo_empresa, razao_social, cgc) VALUES (30, 'Laticínios Rota Ltda', '11.222.333/0001-44'),
                                                                         (31, 'Outra Empresa Ltda', '55.666.777/0001-88');
INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) VALUES (current_user, 30), (current_user, 31);
INSERT INTO valto_fro.categoria_viagem (id_categoria_viagem, descricao) VALUES (4, 'ENTREGA');
INSERT INTO valto_fro.grupo_despesa (id_grupo_despesa, descricao) VALUES (2, 'VIAGEM');
INSERT INTO valto_fro.tipo_despesa (sequencial_tipo_despesa, descricao, id_grupo_despesa, necessita_aprovacao)
VALUES (77, 'PEDÁGIO', 2, 1);
INSERT INTO valto_mat.fornecedor (codigo_fornecedor, id_entidade, razao_social) VALUES (880, 3000, 'Laticínios Rota Ltda');
INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados, roteirizar_pedidos_filtro, roteirizar_pedidos,
                                  frete_padrao, id_tipo_despesa_pedagio, id_categoria_viagem)
VALUES (30, 5, 'E', 'L', 2, NULL, 4), (31, 5, 'E', 'L', NULL, NULL, NULL);
INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, cgc, endereco, cidade, uf, situacao)
VALUES (300, 'Padaria Central', '12.345.678/0001-90', 'Rua A', 'São Paulo', 'SP', 'A');
INSERT INTO valto_fro.modelo (codigo_modelo, descricao) VALUES (1, 'ACCELO 815');
INSERT INTO valto_fro.proprietario (codigo_proprietario, descricao) VALUES (1, 'FROTA PRÓPRIA');
INSERT INTO valto_fro.equipamento (codigo_equipamento, descricao, numero_placa, ativo_inativo, codigo_modelo,
                                   codigo_proprietario)
VALUES (50, 'Truck', 'ABC-1234', 'A', 1, 1), (51, 'Toco', 'DEF 5678', 'A', NULL, NULL),
       (52, 'Velho', 'GHI-0001', 'I', NULL, 1);
INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa, data) VALUES (900, 30, '2026-11-01');
INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, situacao, fechado, data_emissao, valor,
                              sequencial_romaneio)
VALUES (3001, 30, 300, 'L', 1, '2026-11-18', 100.5, NULL), (3002, 30, 300, 'L', 1, '2026-11-18', 200, NULL),
       (3003, 30, 300, 'L', 1, '2026-11-18', 300, NULL), (3004, 30, 300, 'L', 1, '2026-11-18', 400, NULL),
       (3005, 30, 300, 'L', 1, '2026-11-18', 500, NULL), (3006, 30, 300, 'L', 1, '2026-11-18', 600, NULL),
       (3007, 30, 300, 'C', 1, '2026-11-18', 700, NULL), (3008, 30, 300, 'R', 1, '2026-11-18', 800, NULL),
       (3009, 30, 300, 'L', 1, '2026-11-18', 900, 900), (3101, 31, 300, 'L', 1, '2026-11-18', 1000, NULL);
-- An older inconsistency of order 3001, which a rejection deletes only inside its rolled-back run.
INSERT INTO valto_ven.retorno_roteirizador_inconsis (id_inconsistencia, sequencial_romaneio, sequencial_pedido,
                                                     descricao_inconsistencia, codigo_empresa)
VALUES (1, 0, 3001, 'Antiga', 30);
SELECT setval('valto_ven.sq_retorno_roteirizador_incon', 1);
-- A hired vehicle whose owner is a carrier ('JKL-4321', carrier 70), for Visilog's manifests.
INSERT INTO valto_ven.entidade (id_entidade, nome, cpf_cnpj) VALUES (3001, 'Transportes Aliança Ltda', '44.555.666/0001-77');
INSERT INTO valto_fro.proprietario (codigo_proprietario, descricao, cnpj_cpf) VALUES (2, 'TRANSPORTES ALIANÇA', '44.555.666/0001-77');
INSERT INTO valto_ven.transportadora (sequencial_transportadora, id_entidade, razao_social)
VALUES (70, 3001, 'Transportes Aliança Ltda');
INSERT INTO valto_fro.equipamento (codigo_equipamento, descricao, numero_placa, ativo_inativo, codigo_proprietario)
VALUES (53, 'Carreta', 'JKL-4321', 'A', 2);
