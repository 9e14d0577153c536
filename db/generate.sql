-- =============================================================================
-- Large data set for the routing integration module (after db/host_schema.sql,
-- with or without db/demo_data.sql)
--
--   psql -v ON_ERROR_STOP=1 -v n_orders=1000000 -v empresa=101 -f db/generate.sql
--
-- Variables (all optional):
--   n_orders    closed orders to create                         default 1000000
--   empresa     code of the first generated company             default 101
--   n_empresas  companies empresa .. empresa + n_empresas - 1   default 10
--   n_clientes  clients to create                               default 50000
--   dias        days back from today the orders spread over     default 730
--
-- With the defaults a 30-day period of one company holds about 4,300 orders
-- (n_orders / n_empresas / dias * 31).  Each order has 1 to 7 items (4 on
-- average).  Three in five of the closed, unblocked orders older than five days are in the
-- integration ledger; 2% are blocked at SEFAZ, 5% cancelled, 3% rejected.
-- The generator's own companies, clients and products get fresh keys, so it can
-- run again to add more.  Everything is set-based; the foreign keys of the two
-- big tables are checked once, after the load, instead of row by row.
-- =============================================================================

\set ON_ERROR_STOP 1
SET client_min_messages = warning;

\if :{?n_orders}
\else
\set n_orders 1000000
\endif
\if :{?empresa}
\else
\set empresa 101
\endif
\if :{?n_empresas}
\else
\set n_empresas 10
\endif
\if :{?n_clientes}
\else
\set n_clientes 50000
\endif
\if :{?dias}
\else
\set dias 730
\endif

\timing on
SET synchronous_commit = off;
SET maintenance_work_mem = '512MB';
SET work_mem = '256MB';

BEGIN;

CREATE TEMP TABLE ger_cfg AS
SELECT (:n_orders)::bigint   AS n_pedidos,
       (:empresa)::integer   AS empresa,
       (:n_empresas)::integer AS n_empresas,
       (:n_clientes)::integer AS n_clientes,
       (:dias)::integer      AS dias,
       date_trunc('day', valto.sysdate())::timestamp(0) AS hoje,
       (SELECT coalesce(max(sequencial_pedido), 0) FROM valto_ven.pedido) AS base_pedido,
       (SELECT greatest(coalesce(max(codigo_cliente), 0), 999999) FROM valto_fin.cliente) AS base_cliente,
       (SELECT coalesce(max(id_entidade), 0) FROM valto_ven.entidade) AS base_entidade,
       (SELECT coalesce(max(sequencial_local_entrega), 0) FROM valto_fin.local_entrega) AS base_local,
       (SELECT coalesce(max(sequencial_item_pedido), 0) FROM valto_ven.item_pedido) AS base_item,
       (SELECT coalesce(max(id_pedido_integracao), 0) FROM valto_ven.pedido_integracao) AS base_integracao;

\echo '== reference data (states, cities, sales structure, products, companies)'

INSERT INTO valto_mat.estado (uf, nome, codigo_ibge) VALUES
    ('SP','São Paulo',35), ('RJ','Rio de Janeiro',33), ('MG','Minas Gerais',31), ('PR','Paraná',41),
    ('SC','Santa Catarina',42), ('RS','Rio Grande do Sul',43), ('GO','Goiás',52), ('DF','Distrito Federal',53),
    ('BA','Bahia',29), ('PE','Pernambuco',26), ('CE','Ceará',23), ('ES','Espírito Santo',32)
ON CONFLICT (uf) DO NOTHING;

INSERT INTO valto_fin.cidade (descricao, uf, codigo_municipio_ibge, cep_inicial)
SELECT v.descricao, v.uf, v.ibge, v.cep
  FROM (VALUES ('São Paulo','SP',3550308,'01000-000'), ('Campinas','SP',3509502,'13000-000'),
               ('Ribeirão Preto','SP',3543402,'14000-000'), ('Sorocaba','SP',3552205,'18000-000'),
               ('Rio de Janeiro','RJ',3304557,'20000-000'), ('Belo Horizonte','MG',3106200,'30000-000'),
               ('Uberlândia','MG',3170206,'38400-000'), ('Curitiba','PR',4106902,'80000-000'),
               ('Londrina','PR',4113700,'86000-000'), ('Joinville','SC',4209102,'89200-000'),
               ('Porto Alegre','RS',4314902,'90000-000'), ('Caxias do Sul','RS',4305108,'95000-000'),
               ('Goiânia','GO',5208707,'74000-000'), ('Brasília','DF',5300108,'70000-000'),
               ('Salvador','BA',2927408,'40000-000'), ('Recife','PE',2611606,'50000-000'),
               ('Fortaleza','CE',2304400,'60000-000'), ('Vitória','ES',3205309,'29000-000'))
       AS v(descricao, uf, ibge, cep)
 WHERE NOT EXISTS (SELECT 1 FROM valto_fin.cidade c WHERE c.codigo_municipio_ibge = v.ibge);

CREATE TEMP TABLE ger_cidade AS
SELECT row_number() OVER (ORDER BY c.codigo_municipio_ibge) - 1 AS idx, c.codigo_cidade, c.descricao, c.uf, c.cep_inicial
  FROM (SELECT DISTINCT ON (codigo_municipio_ibge) * FROM valto_fin.cidade
         WHERE codigo_municipio_ibge IN (3550308,3509502,3543402,3552205,3304557,3106200,3170206,4106902,4113700,
                                         4209102,4314902,4305108,5208707,5300108,2927408,2611606,2304400,3205309)
         ORDER BY codigo_municipio_ibge, codigo_cidade) c;

INSERT INTO valto_fin.regiao_venda (sequencial_regiao_venda, nome) VALUES
    (901, 'GERADO CAPITAL'), (902, 'GERADO INTERIOR'), (903, 'GERADO LITORAL'), (904, 'GERADO SUL'), (905, 'GERADO CENTRO-OESTE')
ON CONFLICT DO NOTHING;
INSERT INTO valto_fin.tipo_cliente (sequencial_tipo_cliente, descricao_tipo_cliente) VALUES
    (901, 'SUPERMERCADO'), (902, 'PADARIA'), (903, 'RESTAURANTE'), (904, 'ATACADISTA'), (905, 'LANCHONETE'), (906, 'CONSUMIDOR FINAL')
ON CONFLICT DO NOTHING;
INSERT INTO valto_fin.tipo_cadastro (codigo_tipo_cadastro, descricao) VALUES
    ('VAREJO', 'VAREJO ALIMENTAR'), ('ATACADO', 'ATACADO E DISTRIBUICAO'), ('FOODS', 'FOOD SERVICE'), ('PFISIC', 'PESSOA FISICA')
ON CONFLICT DO NOTHING;
INSERT INTO valto_ven.categoria_pedido (codigo_categoria_pedido, descricao, consulta_sit_cliente_sefaz) VALUES
    (901, 'VENDA NORMAL', 0), (902, 'VENDA COM CONSULTA SEFAZ', 1), (903, 'BONIFICACAO', NULL), (904, 'VENDA A PRAZO', 1)
ON CONFLICT DO NOTHING;
INSERT INTO valto_fin.representante (codigo_representante, nome, nome_fantasia)
SELECT 9000 + g, 'REPRESENTANTE GERADO ' || lpad(g::text, 2, '0'), 'REPRES. ' || lpad(g::text, 2, '0')
  FROM generate_series(1, 40) g
ON CONFLICT DO NOTHING;

INSERT INTO valto_mat.familia (codigo_familia, descricao) VALUES
    (91, 'GERADO SECOS'), (92, 'GERADO REFRIGERADOS'), (93, 'GERADO CONGELADOS'), (94, 'GERADO BEBIDAS')
ON CONFLICT DO NOTHING;
INSERT INTO valto_mat.grupo (codigo_familia, codigo_grupo, descricao)
SELECT f, g, 'GRUPO GERADO ' || f || '.' || g FROM generate_series(91, 94) f, generate_series(1, 5) g
ON CONFLICT DO NOTHING;

-- 200 products; every tenth sold by weight (kg) with a positive average weight,
-- so the quantity of an order never divides by zero.
INSERT INTO valto_mat.material (codigo_material, descricao, codigo_familia, codigo_grupo)
SELECT 900000 + g, 'MATERIAL GERADO ' || g, 91 + g % 4, 1 + g % 5 FROM generate_series(1, 200) g
ON CONFLICT DO NOTHING;
INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_material, tipo_unidade_medida,
                               codigo_unidade_medida, codigo_unidade_peso, unidade_medida_indea, quantidade_caixa,
                               peso_liquido, peso_bruto, preco_venda, tipo_classificacao, situacao)
SELECT 900000 + g, 'G' || lpad(g::text, 6, '0'),
       CASE WHEN g % 10 = 0 THEN 'PRODUTO GERADO ' || g || ' KG' ELSE 'PRODUTO GERADO ' || g || ' CX C/' || (6 + g % 7 * 6) END,
       900000 + g,
       CASE WHEN g % 10 = 0 THEN 'P' ELSE 'U' END,
       CASE WHEN g % 10 = 0 THEN 'KG' ELSE 'CX' END,
       CASE WHEN g % 10 = 0 OR g % 17 = 0 THEN 'KG' END,
       CASE WHEN g % 10 = 0 THEN 'KG' ELSE 'CX' END,
       CASE WHEN g % 10 = 0 THEN 1 ELSE 6 + g % 7 * 6 END,
       CASE WHEN g % 10 = 0 THEN 1 ELSE round(2 + (g % 23) * 0.75, 4) END,
       CASE WHEN g % 10 = 0 THEN 1.02 ELSE round(2.3 + (g % 23) * 0.8, 4) END,
       round(4.5 + (g * 37 % 400) * 0.55, 4),
       CASE WHEN g % 10 = 0 AND g % 20 = 0 THEN 'CCO' END,
       0
  FROM generate_series(1, 200) g
ON CONFLICT DO NOTHING;

CREATE TEMP TABLE ger_produto AS
SELECT sequencial_produto - 900001 AS idx, sequencial_produto, tipo_unidade_medida, peso_bruto, preco_venda
  FROM valto_ven.produto WHERE sequencial_produto BETWEEN 900001 AND 900200;
CREATE UNIQUE INDEX ON ger_produto (idx);

-- companies with their parameters; layouts 1..5 in turn, date kinds E, T, F in turn
INSERT INTO valto_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cgc, uf, cidade)
SELECT c.empresa + g, 'EMPRESA GERADA ' || (c.empresa + g) || ' DISTRIBUIDORA LTDA', 'GERADA ' || (c.empresa + g),
       lpad((70000000 + c.empresa + g)::text, 8, '0') || '0001' || lpad(((c.empresa + g) % 97)::text, 2, '0'), 'SP', 'São Paulo'
  FROM ger_cfg c CROSS JOIN generate_series(0, c.n_empresas - 1) g
ON CONFLICT (codigo_empresa) DO NOTHING;
INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados, roteirizar_pedidos_filtro, roteirizar_pedidos,
                                  caminho_gravacao_arquivo_exp, layout_integracao, frete_padrao, id_categoria_viagem)
SELECT c.empresa + g, 1 + g % 5, (ARRAY['E', 'T', 'F'])[1 + g % 3], 'L', '/tmp/valto-export/empresa' || (c.empresa + g),
       (ARRAY['X', 'T', 'P'])[1 + g % 3], 1, NULL
  FROM ger_cfg c CROSS JOIN generate_series(0, c.n_empresas - 1) g
ON CONFLICT (codigo_empresa) DO NOTHING;
INSERT INTO valto.usuario_empresa (usuario, codigo_empresa)
SELECT current_user, c.empresa + g FROM ger_cfg c CROSS JOIN generate_series(0, c.n_empresas - 1) g
ON CONFLICT DO NOTHING;

\echo '== clients'

INSERT INTO valto_ven.entidade (id_entidade, nome, tipo_pessoa, cpf_cnpj)
SELECT c.base_entidade + g, 'CLIENTE GERADO ' || g, CASE WHEN g % 15 = 0 THEN 'F' ELSE 'J' END,
       CASE WHEN g % 15 = 0 THEN lpad((g * 7 % 999999999)::text, 11, '0')
            ELSE lpad((g * 13 % 99999999)::text, 8, '0') || '0001' || lpad((g % 97)::text, 2, '0') END
  FROM ger_cfg c CROSS JOIN generate_series(1, c.n_clientes) g;

INSERT INTO valto_ven.entidade_telefone (id_entidade, tipo_telefone, ddd, numero, principal)
SELECT c.base_entidade + g, 'C', (11 + g % 80)::text, (30000000 + g * 37 % 69999999)::text, 1
  FROM ger_cfg c CROSS JOIN generate_series(1, c.n_clientes) g
 WHERE g % 8 <> 0;

INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, nome_fantasia, tipo_pessoa, cgc, inscricao_estadual, endereco,
                               numero, bairro, cidade, codigo_cidade, uf, cep, latitude, longitude, e_mail, contato,
                               id_entidade, sequencial_regiao_venda, sequencial_tipo_cliente, codigo_tipo_cadastro,
                               codigo_representante, situacao)
SELECT c.base_cliente + g,
       (ARRAY['SUPERMERCADO','MERCEARIA','PADARIA','RESTAURANTE','EMPORIO','ATACADAO','LANCHONETE','MERCADINHO'])[1 + g % 8]
           || ' GERADO ' || g || ' LTDA',
       'Cliente ' || g,
       CASE WHEN g % 15 = 0 THEN 'F' ELSE 'J' END,
       CASE WHEN g % 15 = 0 THEN lpad((g * 7 % 999999999)::text, 11, '0')
            ELSE lpad((g * 13 % 99999999)::text, 8, '0') || '0001' || lpad((g % 97)::text, 2, '0') END,
       CASE WHEN g % 15 = 0 THEN NULL ELSE lpad((g::bigint * 7919 % 999999999999)::text, 12, '0') END,
       (ARRAY['Rua das Flores','Avenida Brasil','Rua Sete de Setembro','Rua XV de Novembro','Rua Tiradentes'])[1 + g % 5],
       CASE WHEN g % 9 = 0 THEN NULL ELSE (1 + g % 3000)::text END,
       (ARRAY['Centro','Jardim América','Vila Nova','Santa Cruz','Boa Vista'])[1 + g % 5],
       ci.descricao, ci.codigo_cidade, ci.uf,
       left(ci.cep_inicial, 2) || lpad((g % 1000)::text, 3, '0') || '-' || lpad((g % 997)::text, 3, '0'),
       to_char(-23.0 + (g % 1000) * 0.001, 'FM990.000000'), to_char(-46.0 - (g % 1000) * 0.001, 'FM990.000000'),
       'cliente' || g || '@gerado.com.br', 'Contato ' || g,
       c.base_entidade + g,
       CASE WHEN g % 7 = 0 THEN NULL ELSE 901 + g % 5 END,
       CASE WHEN g % 15 = 0 THEN 906 ELSE 901 + g % 5 END,
       CASE WHEN g % 15 = 0 THEN 'PFISIC' ELSE 'VAREJO' END,
       9001 + g % 40,
       'A'
  FROM ger_cfg c
 CROSS JOIN generate_series(1, c.n_clientes) g
  JOIN ger_cidade ci ON ci.idx = g % 18;

-- every tenth client has a delivery place
INSERT INTO valto_fin.local_entrega (sequencial_local_entrega, codigo_cliente, descricao, endereco, numero, bairro, cidade,
                                     codigo_cidade, uf, cep)
SELECT c.base_local + g / 10, c.base_cliente + g, 'DEPOSITO', 'Rua do Depósito', (10 + g % 500)::text, 'Distrito Industrial',
       cl.cidade, cl.codigo_cidade, cl.uf, cl.cep
  FROM ger_cfg c
 CROSS JOIN generate_series(10, c.n_clientes, 10) g
  JOIN valto_fin.cliente cl ON cl.codigo_cliente = c.base_cliente + g;

\echo '== orders'

-- the two big tables are loaded without row-by-row foreign-key checks; the
-- constraints are added back (and validated in one pass each) after the load
ALTER TABLE valto_ven.item_pedido DROP CONSTRAINT fk_item_pedido_pedido;
ALTER TABLE valto_ven.item_pedido DROP CONSTRAINT fk_item_pedido_produto;
ALTER TABLE valto_ven.pedido_integracao DROP CONSTRAINT fk_pedido_integracao_pedido;
ALTER TABLE valto_ven.pedido DROP CONSTRAINT fk_pedido_empresa;
ALTER TABLE valto_ven.pedido DROP CONSTRAINT fk_pedido_cliente;
ALTER TABLE valto_ven.pedido DROP CONSTRAINT fk_pedido_cliente_remessa;
ALTER TABLE valto_ven.pedido DROP CONSTRAINT fk_pedido_local_entrega;
ALTER TABLE valto_ven.pedido DROP CONSTRAINT fk_pedido_representante;
ALTER TABLE valto_ven.pedido DROP CONSTRAINT fk_pedido_categoria;

-- Item rules shared by the order value and the items: how many items an order
-- has, and the quantity of item i (kg for weighed products, boxes otherwise).
CREATE FUNCTION pg_temp.ger_n_itens(p_pedido bigint) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT 1 + ((p_pedido * 2654435761 % 4294967291) % 7)::integer $$;
CREATE FUNCTION pg_temp.ger_produto_idx(p_pedido bigint, p_item integer) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$ SELECT (p_pedido * 7 + p_item * 13) % 200 $$;
CREATE FUNCTION pg_temp.ger_quantidade(p_pedido bigint, p_item integer, p_tipo char) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN p_tipo = 'P' THEN round(1.5 + ((p_pedido + p_item * 7) % 40) * 0.75, 3)
                ELSE (1 + (p_pedido * 3 + p_item * 5) % 30)::numeric END
$$;

-- h: cheap deterministic hashes of the order number
INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, numero_pedido, codigo_cliente, codigo_cliente_remessa,
                              sequencial_local_entrega, codigo_representante, codigo_categoria_pedido, situacao,
                              situacao_sintegra, fechado, data_emissao, data_entrega, data_faturamento, hora_inicial,
                              hora_final, observacao, valor)
SELECT c.base_pedido + g,
       c.empresa + (g % c.n_empresas)::integer,
       g,
       c.base_cliente + 1 + h.cli,
       CASE WHEN h.h2 % 50 = 7 THEN c.base_cliente + 1 + (h.cli + 1) % c.n_clientes END,
       CASE WHEN (h.cli + 1) % 10 = 0 AND h.h3 % 2 = 0 THEN c.base_local + (h.cli + 1) / 10 END,
       9001 + (h.h3 % 40)::integer,
       901 + (h.h4 % 4)::integer,
       CASE WHEN h.h2 % 100 < 80 THEN 'L' WHEN h.h2 % 100 < 88 THEN 'F' WHEN h.h2 % 100 < 93 THEN 'C'
            WHEN h.h2 % 100 < 96 THEN 'R' ELSE 'D' END,
       CASE WHEN h.h3 % 100 < 2 THEN 'B' WHEN h.h3 % 100 < 32 THEN 'H' END,
       CASE WHEN h.h4 % 100 < 97 THEN 1 ELSE 0 END,
       c.hoje - (h.dia || ' days')::interval + ((420 + h.h2 % 660) || ' minutes')::interval,
       c.hoje - ((h.dia - 1 - h.h3 % 3) || ' days')::interval,
       c.hoje - ((h.dia - h.h4 % 3) || ' days')::interval,
       CASE WHEN h.h4 % 5 = 0 THEN 480 END,
       CASE WHEN h.h4 % 5 = 0 THEN 480 + 15 + (h.h4 % 4) * 15 END,
       CASE WHEN h.h2 % 3 = 0 THEN 'Entregar no horário comercial' END,
       (SELECT sum(round(pg_temp.ger_quantidade(c.base_pedido + g, i, pr.tipo_unidade_medida) * pr.preco_venda, 2))
          FROM generate_series(1, pg_temp.ger_n_itens(c.base_pedido + g)) i
          JOIN ger_produto pr ON pr.idx = pg_temp.ger_produto_idx(c.base_pedido + g, i))
  FROM ger_cfg c
 CROSS JOIN generate_series(1, c.n_pedidos) g
 CROSS JOIN LATERAL (
       SELECT (g * 2654435761 % 4294967291) % c.n_clientes                AS cli,
              (g * 2246822519 % 4294967279)                              AS h2,
              (g * 3266489917 % 4294967231)                              AS h3,
              (g * 668265263  % 4294967197)                              AS h4,
              ((g / c.n_empresas) * 40503 % c.dias)::integer             AS dia
  ) h;

\echo '== order items'

-- invoiced orders ('F') are shipped: shipped quantity and weight, labelled, one item in bulk
INSERT INTO valto_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_item, sequencial_produto, quantidade,
                                   peso_medio_estoque, valor_unitario, expedido, quantidade_expedido, quantidade_peso,
                                   modo_embarque, rotulo)
SELECT c.base_item + (p.sequencial_pedido - c.base_pedido - 1) * 7 + i,
       p.sequencial_pedido, i, pr.sequencial_produto,
       q.quantidade,
       CASE WHEN pr.tipo_unidade_medida = 'P' AND (p.sequencial_pedido + i) % 3 <> 0 THEN 2.5 + (i % 4) END,
       pr.preco_venda,
       CASE WHEN p.situacao = 'F' THEN 1 ELSE 0 END,
       CASE WHEN p.situacao = 'F' AND pr.tipo_unidade_medida = 'U' THEN q.quantidade END,
       CASE WHEN p.situacao = 'F' AND pr.tipo_unidade_medida = 'P' THEN round(q.quantidade * 0.99, 3)
            WHEN p.situacao = 'F' THEN round(q.quantidade * pr.peso_bruto, 3) END,
       CASE WHEN p.situacao = 'F' THEN CASE WHEN i = 2 THEN 'B' ELSE 'N' END END,
       CASE WHEN p.situacao = 'F' AND i > 1 OR p.sequencial_pedido % 97 = 0 THEN 'R' || p.sequencial_pedido || '-' || i END
  FROM ger_cfg c
  JOIN valto_ven.pedido p ON p.sequencial_pedido BETWEEN c.base_pedido + 1 AND c.base_pedido + c.n_pedidos
 CROSS JOIN LATERAL generate_series(1, pg_temp.ger_n_itens(p.sequencial_pedido)) i
  JOIN ger_produto pr ON pr.idx = pg_temp.ger_produto_idx(p.sequencial_pedido, i)
 CROSS JOIN LATERAL (SELECT pg_temp.ger_quantidade(p.sequencial_pedido, i, pr.tipo_unidade_medida) AS quantidade) q;

\echo '== integration ledger'

INSERT INTO valto_ven.pedido_integracao (id_pedido_integracao, sequencial_pedido, situacao_pedido, situacao_integracao,
                                         nome_arquivo)
SELECT c.base_integracao + (p.sequencial_pedido - c.base_pedido), p.sequencial_pedido,
       CASE WHEN p.situacao IN ('C', 'R') THEN 'L' ELSE p.situacao END, 'E',
       'PED' || to_char(p.data_emissao + interval '1 day', 'DDMMYYYY') || '_080000.txt'
  FROM ger_cfg c
  JOIN valto_ven.pedido p ON p.sequencial_pedido BETWEEN c.base_pedido + 1 AND c.base_pedido + c.n_pedidos
 WHERE p.data_emissao < c.hoje - interval '5 days'
   AND p.situacao IN ('L', 'F', 'C', 'R')
   AND p.fechado = 1
   AND coalesce(p.situacao_sintegra, ' ') <> 'B'
   AND p.sequencial_pedido % 5 < 3;

\echo '== foreign keys back (one validation pass each)'

ALTER TABLE valto_ven.pedido ADD CONSTRAINT fk_pedido_empresa FOREIGN KEY (codigo_empresa) REFERENCES valto_fis.empresa (codigo_empresa);
ALTER TABLE valto_ven.pedido ADD CONSTRAINT fk_pedido_cliente FOREIGN KEY (codigo_cliente) REFERENCES valto_fin.cliente (codigo_cliente);
ALTER TABLE valto_ven.pedido ADD CONSTRAINT fk_pedido_cliente_remessa FOREIGN KEY (codigo_cliente_remessa) REFERENCES valto_fin.cliente (codigo_cliente);
ALTER TABLE valto_ven.pedido ADD CONSTRAINT fk_pedido_local_entrega FOREIGN KEY (sequencial_local_entrega) REFERENCES valto_fin.local_entrega (sequencial_local_entrega);
ALTER TABLE valto_ven.pedido ADD CONSTRAINT fk_pedido_representante FOREIGN KEY (codigo_representante) REFERENCES valto_fin.representante (codigo_representante);
ALTER TABLE valto_ven.pedido ADD CONSTRAINT fk_pedido_categoria FOREIGN KEY (codigo_categoria_pedido) REFERENCES valto_ven.categoria_pedido (codigo_categoria_pedido);
ALTER TABLE valto_ven.item_pedido ADD CONSTRAINT fk_item_pedido_pedido FOREIGN KEY (sequencial_pedido) REFERENCES valto_ven.pedido (sequencial_pedido);
ALTER TABLE valto_ven.item_pedido ADD CONSTRAINT fk_item_pedido_produto FOREIGN KEY (sequencial_produto) REFERENCES valto_ven.produto (sequencial_produto);
ALTER TABLE valto_ven.pedido_integracao ADD CONSTRAINT fk_pedido_integracao_pedido FOREIGN KEY (sequencial_pedido) REFERENCES valto_ven.pedido (sequencial_pedido);

-- a fleet of 100 active vehicles (plates GEN-0001 .. GEN-0100) for the routes of the returns
INSERT INTO valto_fro.equipamento (descricao, numero_placa, ativo_inativo)
SELECT 'VEICULO GERADO ' || n, 'GEN-' || lpad(n::text, 4, '0'), 'A' FROM generate_series(1, 100) n;

-- sequences past the generated keys
SELECT setval('valto_ven.sq_pedido', greatest((SELECT max(sequencial_pedido) FROM valto_ven.pedido), 1)) AS sq_pedido,
       setval('valto_ven.sq_item_pedido', greatest((SELECT max(sequencial_item_pedido) FROM valto_ven.item_pedido), 1)) AS sq_item_pedido,
       setval('valto_ven.sq_pedido_integracao', greatest((SELECT max(id_pedido_integracao) FROM valto_ven.pedido_integracao), 1)) AS sq_pedido_integracao,
       setval('valto_fin.sq_cliente', greatest((SELECT max(codigo_cliente) FROM valto_fin.cliente), 1)) AS sq_cliente,
       setval('valto_ven.sq_entidade', greatest((SELECT max(id_entidade) FROM valto_ven.entidade), 1)) AS sq_entidade,
       setval('valto_fin.sq_local_entrega', greatest((SELECT max(sequencial_local_entrega) FROM valto_fin.local_entrega), 1)) AS sq_local_entrega;

COMMIT;

\echo '== statistics'
ANALYZE;

SELECT p.codigo_empresa, count(*) AS pedidos,
       count(*) FILTER (WHERE p.data_emissao >= date_trunc('day', valto.sysdate()) - interval '30 days') AS ultimos_30_dias
  FROM valto_ven.pedido p
 GROUP BY p.codigo_empresa
 ORDER BY p.codigo_empresa;
