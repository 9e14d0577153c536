-- Company 1 monitoring its trips with Trafegus (console API 3 at routing-sim's Trafegus): trip 960 carried by
-- vehicle 60 with a driver, a delivery assistant and a carrier. Order 7020 (loaded first, so delivered last)
-- goes to a delivery place of customer 101 in another state, order 7001 to customer 100; each order has an
-- outgoing invoice covered by a CTe of its own.
UPDATE valto_ven.parametros SET layout_integracao = 'T', id_api_carga_trafegus = 3, codigo_pgr_padrao = '77'
 WHERE codigo_empresa = 1;
UPDATE valto_fis.empresa SET nome_fantasia = 'Matriz Alimentos', endereco = 'Av. Central', numero = '500',
       cep = '01000-000', bairro = 'Centro', cidade = 'São Paulo', uf = 'SP'
 WHERE codigo_empresa = 1;
INSERT INTO valto_mat.integracao_api (id_integracao_api, nome, usuario, senha)
VALUES (3, 'TRAFEGUS', 'tf.user', 'tf#senha');
INSERT INTO valto_mat.estado (uf, nome) VALUES ('RJ', 'Rio de Janeiro') ON CONFLICT DO NOTHING;
INSERT INTO valto_fin.cidade (codigo_cidade, descricao, uf, codigo_municipio_ibge)
VALUES (3550308, 'São Paulo', 'SP', 3550308), (3304557, 'Rio de Janeiro', 'RJ', 3304557);
UPDATE valto_fin.cliente SET nome_fantasia = 'PÃO DOURADO ÇÕ', cidade = 'São Paulo', codigo_cidade = 3550308,
       bairro = 'Bela Vista', latitude = '-23.5505199', longitude = '-46.6333094'
 WHERE codigo_cliente = 100;
INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, cgc, endereco, numero, bairro, cidade, codigo_cidade, uf,
                               cep, sequencial_tipo_cliente)
VALUES (101, 'Mercado Rio Ltda', '98.765.432/0001-10', 'Rua Sede', '1', 'Centro', 'Niterói', NULL, 'RJ', '24020-000', 5);
INSERT INTO valto_fin.local_entrega (sequencial_local_entrega, codigo_cliente, endereco, numero, bairro, cidade,
                                     codigo_cidade, uf, cep, latitude, longitude)
VALUES (5, 101, 'Rua do Porto com um nome bem comprido para cortar aqui', '1200', 'Saúde', 'Rio de Janeiro',
        3304557, 'RJ', '20081-000', '-22.8973000', '-43.1802000');
INSERT INTO valto_ven.entidade (id_entidade, nome, cpf_cnpj)
VALUES (30, 'Carlos Motorista', '111.222.333-44'), (32, 'Pedro Ajudante', '555.666.777-88');
INSERT INTO valto_rh.funcionario (codigo_funcionario, id_entidade, nome)
VALUES (31, 30, 'Carlos Motorista'), (33, 32, 'Pedro Ajudante');
INSERT INTO valto_ven.transportadora (sequencial_transportadora, razao_social, cgc)
VALUES (40, 'Transportes Sul Ltda', '44.555.666/0001-77');
INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa, codigo_veiculo, codigo_motorista, codigo_ajudante1,
                                sequencial_transportadora, polyline_roteirizador)
VALUES (960, 1, 60, 31, 33, 40, 'enc0d3d~pL');
INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, sequencial_local_entrega,
                              data_emissao, situacao, fechado, codigo_representante, codigo_categoria_pedido)
VALUES (7020, 1, 101, 5, '2026-12-14 09:00:00', 'F', 1, 1, 1);
UPDATE valto_ven.pedido SET sequencial_romaneio = 960,
       ordem_carregamento = CASE sequencial_pedido WHEN 7020 THEN 1 ELSE 2 END
 WHERE sequencial_pedido IN (7001, 7020);
INSERT INTO valto_mat.nota_saida (sequencial_nota_saida, codigo_empresa, numero_nota, serie, sequencial_pedido,
                                  sequencial_romaneio, codigo_cliente, uf_origem, uf_destino, valor_total)
VALUES (801, 1, 1501, '1', 7001, 960, 100, 'SP', 'SP', 150.00), (802, 1, 1502, '1', 7020, 960, 101, 'SP', 'RJ', 80.50);
INSERT INTO valto_nfe.nota_fiscal (id_nota_fiscal, sequencial_nota_saida, codigo_empresa, numero, serie)
VALUES (901, 801, 1, 1501, '1'), (902, 802, 1, 1502, '1');
INSERT INTO valto_nfe.cte (id_cte, codigo_empresa, numero_documento, valor_prestacao_servico_total,
                           sequencial_romaneio, codigo_cliente)
VALUES (70, 1, 3001, 45.90, 960, 100), (71, 1, 3002, 30.00, 960, 101);
INSERT INTO valto_nfe.cte_nota_fiscal (id_cte, id_nota_fiscal) VALUES (70, 901), (71, 902);
