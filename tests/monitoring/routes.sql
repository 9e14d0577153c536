-- What the Ravex routes bring back to company 1: more orders (one of company 2, one cancelled, one already
-- in a manifest) and a vehicle whose plate the host keeps with a hyphen.
INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (2, 'Filial');
INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, data_emissao, situacao, fechado,
                              codigo_representante, codigo_categoria_pedido)
SELECT p, e, 100, '2026-12-14 08:30:00', s, 1, 1, 1
  FROM (VALUES (7002, 1, 'L'), (7003, 1, 'L'), (7004, 2, 'L'), (7005, 1, 'C'), (7006, 1, 'L')) o(p, e, s);
INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa) VALUES (900, 1);
UPDATE valto_ven.pedido SET sequencial_romaneio = 900 WHERE sequencial_pedido = 7006;
INSERT INTO valto_fro.equipamento (codigo_equipamento, numero_placa, frota, codigo_tipo, codigo_proprietario)
VALUES (62, 'DEF-4G56', 'F-62', 3, 20);
UPDATE valto_ven.parametros SET frete_padrao = 2 WHERE codigo_empresa = 1;
