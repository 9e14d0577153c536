-- =============================================================================
-- Demo data for the routing integration module (after db/host_schema.sql)
--
--   psql -v ON_ERROR_STOP=1 -v export_root=/abs/path -v sim_url=http://127.0.0.1:18080 \
--        -f db/demo_data.sql
--
-- export_root  folder under which each company's export folder lives (empresaN);
--              the folders are created on the machine that runs psql
-- sim_url      address of the service simulator: integration console resources
--              and the electronic-document manager point at it
--
-- Companies (code, layout, monitoring service):
--   1  generic planner (1)   Ravex  (X)   DISTRIBUIDORA BOM SABOR ALIMENTOS LTDA
--   2  Visilog (2)           Trafegus (T) COMERCIAL SERRA VERDE BEBIDAS LTDA
--   3  PathFind (3)          PathFind (P) LATICINIOS VALE DO IGUACU LTDA
--   4  Ravex 2.0 (4)         Ravex  (X)   FRIGORIFICO PAMPA GAUCHO S.A.
--   5  Roadnet (5)           Trafegus (T) CEREALISTA PLANALTO CENTRAL LTDA
--   6  no parameter row                  EMBALAGENS NOVA ERA INDUSTRIA E COMERCIO LTDA
-- Every date is relative to valto.sysdate() at load time: each company has, in
-- the last 30 days, pending, SEFAZ-blocked, sent (some later cancelled or
-- rejected) and routed orders (three route returns: one that can be undone, one
-- with a shipped manifest, one with an invoiced manifest), plus orders that must
-- not be listed (cancelled, not closed, all items labelled, other situation, old).
-- Addresses lie around their city's centre; company 1 also has pending orders
-- whose address a planner cannot place, and some sent orders of every company
-- wait for their manifest longer than the two days allowed.
-- =============================================================================

\set ON_ERROR_STOP 1
SET client_min_messages = warning;

\if :{?export_root}
\else
\set export_root /tmp/valto-export
\endif
\if :{?sim_url}
\else
\set sim_url http://127.0.0.1:18080
\endif

-- The module's own tables (the demo records when its sent orders went out); running the script again
-- changes nothing.
\ir module_schema.sql

-- export folders (the layout-1 and spreadsheet writers do not create them)
\setenv VALTO_DEMO_EXPORT_ROOT :export_root
\! mkdir -p "$VALTO_DEMO_EXPORT_ROOT/empresa1" "$VALTO_DEMO_EXPORT_ROOT/empresa2" "$VALTO_DEMO_EXPORT_ROOT/empresa3" "$VALTO_DEMO_EXPORT_ROOT/empresa4" "$VALTO_DEMO_EXPORT_ROOT/empresa5"

BEGIN;

CREATE TEMP TABLE demo_cfg AS
SELECT rtrim(:'export_root', '/') AS export_root,
       rtrim(:'sim_url', '/')     AS sim_url,
       date_trunc('day', valto.sysdate())::timestamp(0) AS hoje,
       valto.sysdate()            AS agora;

-- Formatted CNPJ / CPF with their check digits, from the leading digits.
CREATE FUNCTION pg_temp.cnpj(p_base bigint) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    d   text := lpad(p_base::text, 12, '0');
    w1  int[] := ARRAY[5,4,3,2,9,8,7,6,5,4,3,2];
    w2  int[] := ARRAY[6,5,4,3,2,9,8,7,6,5,4,3,2];
    s   int := 0;
    dv  int;
BEGIN
    FOR i IN 1..12 LOOP s := s + substr(d, i, 1)::int * w1[i]; END LOOP;
    dv := 11 - s % 11; IF dv >= 10 THEN dv := 0; END IF;
    d := d || dv; s := 0;
    FOR i IN 1..13 LOOP s := s + substr(d, i, 1)::int * w2[i]; END LOOP;
    dv := 11 - s % 11; IF dv >= 10 THEN dv := 0; END IF;
    d := d || dv;
    RETURN substr(d,1,2)||'.'||substr(d,3,3)||'.'||substr(d,6,3)||'/'||substr(d,9,4)||'-'||substr(d,13,2);
END;
$$;

CREATE FUNCTION pg_temp.cpf(p_base bigint) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    d  text := lpad(p_base::text, 9, '0');
    s  int := 0;
    dv int;
BEGIN
    FOR i IN 1..9 LOOP s := s + substr(d, i, 1)::int * (11 - i); END LOOP;
    dv := 11 - s % 11; IF dv >= 10 THEN dv := 0; END IF;
    d := d || dv; s := 0;
    FOR i IN 1..10 LOOP s := s + substr(d, i, 1)::int * (12 - i); END LOOP;
    dv := 11 - s % 11; IF dv >= 10 THEN dv := 0; END IF;
    d := d || dv;
    RETURN substr(d,1,3)||'.'||substr(d,4,3)||'.'||substr(d,7,3)||'-'||substr(d,10,2);
END;
$$;

-- -----------------------------------------------------------------------------
-- States and cities
-- -----------------------------------------------------------------------------

INSERT INTO valto_mat.estado (uf, nome, codigo_ibge) VALUES
    ('RO','Rondônia',11), ('AC','Acre',12), ('AM','Amazonas',13), ('RR','Roraima',14),
    ('PA','Pará',15), ('AP','Amapá',16), ('TO','Tocantins',17), ('MA','Maranhão',21),
    ('PI','Piauí',22), ('CE','Ceará',23), ('RN','Rio Grande do Norte',24), ('PB','Paraíba',25),
    ('PE','Pernambuco',26), ('AL','Alagoas',27), ('SE','Sergipe',28), ('BA','Bahia',29),
    ('MG','Minas Gerais',31), ('ES','Espírito Santo',32), ('RJ','Rio de Janeiro',33),
    ('SP','São Paulo',35), ('PR','Paraná',41), ('SC','Santa Catarina',42),
    ('RS','Rio Grande do Sul',43), ('MS','Mato Grosso do Sul',50), ('MT','Mato Grosso',51),
    ('GO','Goiás',52), ('DF','Distrito Federal',53), ('EX','Exterior',NULL);

INSERT INTO valto_fin.cidade (descricao, uf, codigo_municipio_ibge, cep_inicial) VALUES
    ('São Paulo','SP',3550308,'01000-000'), ('Campinas','SP',3509502,'13000-000'),
    ('Santos','SP',3548500,'11000-000'), ('Ribeirão Preto','SP',3543402,'14000-000'),
    ('Sorocaba','SP',3552205,'18000-000'), ('São José dos Campos','SP',3549904,'12200-000'),
    ('Guarulhos','SP',3518800,'07000-000'), ('Jundiaí','SP',3525904,'13200-000'),
    ('Piracicaba','SP',3538709,'13400-000'), ('Bauru','SP',3506003,'17000-000'),
    ('Rio de Janeiro','RJ',3304557,'20000-000'), ('Niterói','RJ',3303302,'24000-000'),
    ('Belo Horizonte','MG',3106200,'30000-000'), ('Contagem','MG',3118601,'32000-000'),
    ('Uberlândia','MG',3170206,'38400-000'), ('Juiz de Fora','MG',3136702,'36000-000'),
    ('Curitiba','PR',4106902,'80000-000'), ('Londrina','PR',4113700,'86000-000'),
    ('Maringá','PR',4115200,'87000-000'), ('Ponta Grossa','PR',4119905,'84000-000'),
    ('Cascavel','PR',4104808,'85800-000'), ('Porto Alegre','RS',4314902,'90000-000'),
    ('Caxias do Sul','RS',4305108,'95000-000'), ('Florianópolis','SC',4205407,'88000-000'),
    ('Joinville','SC',4209102,'89200-000'), ('Blumenau','SC',4202404,'89000-000'),
    ('Chapecó','SC',4204202,'89800-000'), ('Goiânia','GO',5208707,'74000-000'),
    ('Brasília','DF',5300108,'70000-000'), ('Campo Grande','MS',5002704,'79000-000'),
    ('Cuiabá','MT',5103403,'78000-000'), ('Vitória','ES',3205309,'29000-000'),
    ('Salvador','BA',2927408,'40000-000'), ('Recife','PE',2611606,'50000-000'),
    ('Fortaleza','CE',2304400,'60000-000'), ('Montevideo','EX',NULL,NULL);

-- Where each city's centre lies: the demo's addresses are placed a few kilometres around it.
CREATE TEMP TABLE demo_cidade_centro (descricao text, latitude numeric, longitude numeric);
INSERT INTO demo_cidade_centro VALUES
    ('São Paulo', -23.5505, -46.6333), ('Campinas', -22.9056, -47.0608), ('Santos', -23.9608, -46.3336),
    ('Ribeirão Preto', -21.1775, -47.8103), ('Sorocaba', -23.5015, -47.4526),
    ('São José dos Campos', -23.1896, -45.8841), ('Guarulhos', -23.4538, -46.5333), ('Jundiaí', -23.1857, -46.8978),
    ('Piracicaba', -22.7253, -47.6492), ('Bauru', -22.3246, -49.0871), ('Rio de Janeiro', -22.9068, -43.1729),
    ('Niterói', -22.8832, -43.1034), ('Belo Horizonte', -19.9167, -43.9345), ('Contagem', -19.9320, -44.0539),
    ('Uberlândia', -18.9186, -48.2772), ('Juiz de Fora', -21.7642, -43.3503), ('Curitiba', -25.4284, -49.2733),
    ('Londrina', -23.3045, -51.1696), ('Maringá', -23.4210, -51.9331), ('Ponta Grossa', -25.0945, -50.1633),
    ('Cascavel', -24.9555, -53.4552), ('Porto Alegre', -30.0346, -51.2177), ('Caxias do Sul', -29.1678, -51.1794),
    ('Florianópolis', -27.5954, -48.5480), ('Joinville', -26.3045, -48.8487), ('Blumenau', -26.9194, -49.0661),
    ('Chapecó', -27.1004, -52.6152), ('Goiânia', -16.6869, -49.2648), ('Brasília', -15.7939, -47.8828),
    ('Campo Grande', -20.4697, -54.6201), ('Cuiabá', -15.6014, -56.0979), ('Vitória', -20.3155, -40.3128),
    ('Salvador', -12.9777, -38.5016), ('Recife', -8.0476, -34.8770), ('Fortaleza', -3.7319, -38.5267),
    ('Montevideo', -34.9011, -56.1645);

-- -----------------------------------------------------------------------------
-- Companies, their entities, access and parameters
-- -----------------------------------------------------------------------------

CREATE TEMP TABLE demo_empresa (
    codigo_empresa integer, razao_social text, nome_fantasia text, cnpj_base bigint, ie text,
    endereco text, numero text, bairro text, cidade text, uf text, cep text, telefone text);
INSERT INTO demo_empresa VALUES
    (1,'DISTRIBUIDORA BOM SABOR ALIMENTOS LTDA','BOM SABOR',456781230001,'244.512.873.110',
       'Rodovia Anhanguera, Km 104','S/N','Jardim Santa Mônica','Campinas','SP','13082-000','1932457800'),
    (2,'COMERCIAL SERRA VERDE BEBIDAS LTDA','SERRA VERDE',218450970001,'062.318.745.0091',
       'Avenida Cristiano Machado','4200','Cidade Nova','Belo Horizonte','MG','31170-800','3134261500'),
    (3,'LATICINIOS VALE DO IGUACU LTDA','VALE DO IGUACU',781204560001,'90.417.258-63',
       'Rua Engenheiro Schamber','1180','Uvaranas','Ponta Grossa','PR','84031-000','4232198800'),
    (4,'FRIGORIFICO PAMPA GAUCHO S.A.','PAMPA GAUCHO',337915280001,'029/0481735',
       'Rua Ernesto Alves','2750','São Pelegrino','Caxias do Sul','RS','95020-360','5430257700'),
    (5,'CEREALISTA PLANALTO CENTRAL LTDA','PLANALTO',104587360001,'10.512.877-4',
       'Avenida Anhanguera','9850','Setor Campinas','Goiânia','GO','74535-010','6235127000'),
    (6,'EMBALAGENS NOVA ERA INDUSTRIA E COMERCIO LTDA','NOVA ERA',662104870001,'116.834.552.117',
       'Rua Voluntários da Pátria','1520','Santana','São Paulo','SP','02011-200','1129584100');

INSERT INTO valto_ven.entidade (id_entidade, nome, tipo_pessoa, cpf_cnpj, telefone, e_mail, data_cadastro)
SELECT 9000 + e.codigo_empresa, e.razao_social, 'J', pg_temp.cnpj(e.cnpj_base), e.telefone,
       'contato@' || lower(replace(e.nome_fantasia, ' ', '')) || '.com.br', c.hoje - interval '5 years'
  FROM demo_empresa e CROSS JOIN demo_cfg c;

INSERT INTO valto_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cgc, inscricao_estadual, endereco,
                               numero, bairro, cidade, codigo_cidade, uf, cep, telefone, e_mail, id_entidade)
SELECT e.codigo_empresa, e.razao_social, e.nome_fantasia, pg_temp.cnpj(e.cnpj_base), e.ie, e.endereco,
       e.numero, e.bairro, e.cidade, ci.codigo_cidade, e.uf, e.cep, e.telefone,
       'logistica@' || lower(replace(e.nome_fantasia, ' ', '')) || '.com.br', 9000 + e.codigo_empresa
  FROM demo_empresa e
  JOIN valto_fin.cidade ci ON ci.descricao = e.cidade AND ci.uf = e.uf;

INSERT INTO valto.usuario_empresa (usuario, codigo_empresa)
SELECT current_user, codigo_empresa FROM valto_fis.empresa;

-- The company itself as a supplier (toll expenses are owed to it).
INSERT INTO valto_mat.fornecedor (codigo_fornecedor, id_entidade, razao_social)
SELECT 500 + codigo_empresa, id_entidade, razao_social FROM valto_fis.empresa;

-- -----------------------------------------------------------------------------
-- Integration console (monitoring services) at the simulator
-- -----------------------------------------------------------------------------

INSERT INTO valto_mat.integracao_api (id_integracao_api, nome, dominio, usuario, senha, token) VALUES
    (1, 'RAVEX 2.0', NULL, 'valto.integracao', 'R4vex#Demo2024', NULL),
    (2, 'TRAFEGUS', NULL, 'valto_ws', 'Tr4fegus#Demo', NULL),
    (3, 'PATHFIND MONITORAMENTO', 'OP4471', 'valto.roteirizacao', '5f0e7c2a-9b1d-4c3e-8a6f-2d7b9e41c05a', NULL);
ALTER SEQUENCE valto_mat.sq_integracao_api RESTART WITH 4;

INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, stored_procedure, ponteiro_integracao, frequencia)
SELECT r.api, r.nome, c.sim_url || r.caminho,
       CASE WHEN r.nome = 'obterRotas' THEN to_char(c.agora - interval '1 day', 'DD/MM/YYYY HH24:MI:SS') END,
       r.frequencia
  FROM demo_cfg c
 CROSS JOIN (VALUES
    (1, 'Authenticate',                         '/ravex/api/token', 120),
    (1, 'enviarGrupoReferencia',                '/ravex/api/grupo-referencia', NULL),
    (1, 'enviarPontoReferencia',                '/ravex/api/ponto-referencia', NULL),
    (1, 'enviarProdutos',                       '/ravex/api/produto', NULL),
    (1, 'enviarPedido',                         '/ravex/api/pedido', NULL),
    (1, 'enviarItensPedido',                    '/ravex/api/pedido/:id_pedido/item', NULL),
    (1, 'enviarTipoVeiculo',                    '/ravex/api/tipo-veiculo', NULL),
    (1, 'localizarTransportadora',              '/ravex/api/transportadora/cnpj/', NULL),
    (1, 'enviarVeiculo',                        '/ravex/api/veiculo', NULL),
    (1, 'obterRotas',                           '/ravex/api/rota?', 60),
    (1, 'obterItensRota',                       '/ravex/api/rota/:id_rota/itens', NULL),
    (1, 'cancelarRota',                         '/ravex/api/roteirizacao/:roteiro_integracao_ravex/cancelar', NULL),
    (1, 'cancelarPedido',                       '/ravex/api/roteirizacao/:roteiro_integracao_ravex/pedidos/cancelar', NULL),
    (1, 'localizarViagemFaturadaIdentificador', '/ravex/api/viagemfaturada/identificador/', NULL),
    (1, 'enviarViagemFaturada',                 '/ravex/api/viagemfaturada', NULL),
    (1, 'localizarEntrega',                     '/ravex/api/viagemfaturada/:id_viagem_monitoramento/entrega/:id_integracao_ravex_pedido', NULL),
    (1, 'enviarEntregas',                       '/ravex/api/viagemfaturada/:id_viagem_monitoramento/entrega', NULL),
    (1, 'enviarNotasFiscais',                   '/ravex/api/viagemfaturada/:id_viagem_monitoramento/entrega/:id_entrega_monitoramento/notafiscal', NULL),
    (1, 'enviarItensNotasFiscais',              '/ravex/api/viagemfaturada/:id_viagem_monitoramento/entrega/:id_entrega_monitoramento/notafiscal/:id_integracao_monitoramento_nota/item', NULL),
    (1, 'cancelarViagemFaturada',               '/ravex/api/viagemfaturada/:id_viagem_monitoramento/cancelar', NULL),
    (2, 'Authenticate',                         '/trafegus/api/', NULL),
    (2, 'BuscarVeiculo',                        '/trafegus/api/veiculo/', NULL),
    (2, 'EnviarVeiculo',                        '/trafegus/api/veiculo', NULL),
    (2, 'BuscarMotorista',                      '/trafegus/api/motorista/', NULL),
    (2, 'EnviarMotorista',                      '/trafegus/api/motorista', NULL),
    (2, 'BuscarAjudante',                       '/trafegus/api/ajudante/', NULL),
    (2, 'EnviarAjudante',                       '/trafegus/api/ajudante', NULL),
    (2, 'BuscarTransportador',                  '/trafegus/api/transportador/', NULL),
    (2, 'EnviarTransportador',                  '/trafegus/api/transportador', NULL),
    (2, 'InserirViagem',                        '/trafegus/api/viagem', NULL),
    (2, 'AtualizarViagem',                      '/trafegus/api/viagem/:id_viagem', NULL),
    (2, 'cancelarViagem',                       '/trafegus/api/viagem/:id_viagem', NULL),
    (3, 'Authenticate',                         '/pathfind/api/auth', NULL),
    (3, 'confirmarCarregamento',                '/pathfind/api/rotas/carregamento', NULL),
    (3, 'consultarliberacaoViagem',             '/pathfind/api/rotas/:idRoute/liberacao', NULL),
    (3, 'liberarViagem',                        '/pathfind/api/rotas/:idRoute/liberacao', NULL),
    (3, 'consultaliberacaoViagem',              '/pathfind/api/rotas/:idRoute/liberacao/status', NULL),
    (3, 'reverterliberacaoViagem',              '/pathfind/api/rotas/:idRoute/liberacao/reverter', NULL),
    (3, 'cancelarRota',                         '/pathfind/api/roteirizacao/:roteiro_integracao_ravex/cancelar', NULL),
    (3, 'cancelarPedido',                       '/pathfind/api/roteirizacao/:roteiro_integracao_ravex/pedidos/cancelar', NULL)
 ) AS r(api, nome, caminho, frequencia)
 ORDER BY r.api, r.nome;

-- -----------------------------------------------------------------------------
-- Fleet: expense types, models, owners, carriers, vehicles, staff
-- -----------------------------------------------------------------------------

INSERT INTO valto_fro.categoria_viagem (id_categoria_viagem, descricao) VALUES
    (1, 'ENTREGA URBANA'), (2, 'ENTREGA INTERMUNICIPAL'), (3, 'TRANSFERENCIA');
INSERT INTO valto_fro.grupo_despesa (id_grupo_despesa, descricao) VALUES
    (1, 'DESPESAS DE VIAGEM'), (2, 'MANUTENCAO'), (3, 'COMBUSTIVEL');
INSERT INTO valto_fro.tipo_despesa (sequencial_tipo_despesa, descricao, id_grupo_despesa, necessita_aprovacao) VALUES
    (10, 'PEDAGIO', 1, 0), (11, 'PEDAGIO COM APROVACAO', 1, 1), (12, 'DIARIA MOTORISTA', 1, 0),
    (20, 'OLEO DIESEL S10', 3, 0), (30, 'PNEUS', 2, 1);

INSERT INTO valto_fro.modelo (codigo_modelo, descricao, marca) VALUES
    (1, 'ACCELO 815', 'MERCEDES-BENZ'), (2, 'DELIVERY 11.180', 'VOLKSWAGEN'), (3, 'FH 540 6X4', 'VOLVO'),
    (4, 'FIORINO 1.4 FLEX', 'FIAT'), (5, 'R 450 A6X2', 'SCANIA'), (6, 'DAILY 35-150', 'IVECO'),
    (7, 'ATEGO 2430', 'MERCEDES-BENZ');
INSERT INTO valto_fro.denominacao (codigo_denominacao, descricao) VALUES
    (1, 'VUC'), (2, 'TOCO'), (3, 'TRUCK'), (4, 'CARRETA'), (5, 'UTILITARIO');
INSERT INTO valto_fro.tipo_frota (codigo_tipo, descricao, capacidade_kg, capacidade_m3, id_integracao_ravex) VALUES
    (1, 'VUC 3/4', 3500, 18.000, 'TV-3501'), (2, 'TOCO BAU REFRIGERADO', 6500, 32.000, NULL),
    (3, 'TRUCK BAU', 12000, 48.000, NULL), (4, 'CARRETA SIDER', 27000, 90.000, NULL),
    (5, 'UTILITARIO LEVE', 650, 3.200, NULL);

INSERT INTO valto_ven.entidade (id_entidade, nome, tipo_pessoa, cpf_cnpj, telefone, data_cadastro)
SELECT 9100 + n, nome, 'J', pg_temp.cnpj(base), fone, c.hoje - interval '3 years'
  FROM demo_cfg c CROSS JOIN (VALUES
    (1, 'TRANSPORTES RODOBOM LTDA', 612045870001::bigint, '1938724400'),
    (2, 'EXPRESSO SUL CARGAS LTDA', 845102360001, '5132891200'),
    (3, 'TRANSLOG CERRADO TRANSPORTES LTDA', 297834510001, '6239014455')) AS t(n, nome, base, fone);

INSERT INTO valto_ven.transportadora (sequencial_transportadora, id_entidade, razao_social, nome_fantasia, cgc)
SELECT 100 + (id_entidade - 9100), id_entidade, nome, split_part(nome, ' ', 2), cpf_cnpj
  FROM valto_ven.entidade WHERE id_entidade BETWEEN 9101 AND 9103;

-- owners: the demo companies' own fleets (1..5), two hired carriers and a self-employed driver
INSERT INTO valto_fro.proprietario (codigo_proprietario, descricao, cnpj_cpf, id_entidade, id_integracao_ravex)
SELECT codigo_empresa, razao_social, cgc, id_entidade, CASE WHEN codigo_empresa = 4 THEN 'TR-88120' END
  FROM valto_fis.empresa WHERE codigo_empresa <= 5;
INSERT INTO valto_fro.proprietario (codigo_proprietario, descricao, cnpj_cpf, id_entidade)
SELECT 10 + (id_entidade - 9100), nome, cpf_cnpj, id_entidade
  FROM valto_ven.entidade WHERE id_entidade BETWEEN 9101 AND 9103;
INSERT INTO valto_fro.proprietario (codigo_proprietario, descricao, cnpj_cpf) VALUES
    (20, 'JOSE APARECIDO DA SILVA (AGREGADO)', NULL);

INSERT INTO valto_fis.bem (id_bem, codigo_empresa, descricao, numero_patrimonio, data_aquisicao, valor_aquisicao)
SELECT 700 + n, 1, 'VEICULO DE CARGA FROTA PROPRIA ' || n, 'PAT-' || lpad(n::text, 5, '0'),
       c.hoje - (n || ' years')::interval, 180000 + n * 25000
  FROM demo_cfg c CROSS JOIN generate_series(1, 4) n;

-- plates: old three-letter form (with and without hyphen) and Mercosul form
INSERT INTO valto_fro.equipamento (codigo_equipamento, descricao, numero_placa, uf_placa, codigo_modelo, codigo_proprietario,
                                   codigo_denominacao, codigo_tipo, id_bem, frota, renavam, ano_fabricacao, ativo_inativo,
                                   capacidade_carga, capacidade_kg, capacidade_m3, tara, tipo_rodado,
                                   id_integracao_ravex, id_integracao_trafegus) VALUES
    (101, 'ACCELO 815 BAU',         'FQA-4821', 'SP', 1, 1,  1, 1, 701, 'F-101', '01123456780', 2019, 'A', 3500, 3500, 18.000, 3850, '02', NULL, NULL),
    (102, 'DELIVERY 11.180 BAU',    'GHT3B47',  'MG', 2, 2,  2, 2, 702, 'F-102', '01198765430', 2021, 'A', 6500, 6500, 32.000, 5120, '01', NULL, 'TRF-5521'),
    (103, 'ATEGO 2430 BAU REFRIG',  'BEE2C19',  'PR', 7, 3,  3, 3, 703, 'F-103', '01234509876', 2022, 'A', 12000, 12000, 48.000, 8900, '01', NULL, NULL),
    (104, 'FH 540 + SIDER',         'IYU-7G63', 'RS', 3, 4,  4, 4, 704, 'F-104', '01345612987', 2020, 'A', 27000, 27000, 90.000, 16400, '03', 'VE-44310', NULL),
    (105, 'FIORINO REFRIGERADA',    'QWE1A23',  'GO', 4, 5,  5, 5, NULL, 'F-105', '01456723098', 2023, 'A', 650, 650, 3.200, 1150, '05', NULL, NULL),
    (106, 'ACCELO 815 TERCEIRO',    'MNO 5512', 'SP', 1, 11, 1, 1, NULL, 'T-201', '01567834109', 2018, 'A', 3500, 3500, 18.000, 3800, '02', NULL, NULL),
    (107, 'R 450 CARRETA TERCEIRO', 'RST4D56',  'RS', 5, 12, 4, 4, NULL, 'T-202', '01678945210', 2021, 'A', 27000, 27000, 90.000, 17100, '03', NULL, NULL),
    (108, 'DAILY 35-150 AGREGADO',  'HJK-2290', 'GO', 6, 20, 5, 5, NULL, 'A-301', '01789056321', 2017, 'A', 1500, 1500, 10.000, 2300, '04', NULL, NULL),
    (109, 'DELIVERY 9.170 BAIXADO', 'CPD-1180', 'SP', 2, 1,  2, 2, NULL, 'F-099', '00890167432', 2012, 'I', 6000, 6000, 30.000, 4900, '01', NULL, NULL),
    (110, 'ATEGO 2430 TERCEIRO',    'JKL7M89',  'GO', 7, 13, 3, 3, NULL, 'T-203', '01901278543', 2020, 'A', 12000, 12000, 48.000, 8750, '01', NULL, NULL);
ALTER SEQUENCE valto_fro.sq_equipamento RESTART WITH 201;

-- drivers and delivery assistants
INSERT INTO valto_ven.entidade (id_entidade, nome, tipo_pessoa, cpf_cnpj, telefone, data_cadastro)
SELECT 9200 + n, nome, 'F', pg_temp.cpf(base), fone, c.hoje - interval '2 years'
  FROM demo_cfg c CROSS JOIN (VALUES
    (1, 'CARLOS EDUARDO PEREIRA', 318456720::bigint, '19991234567'),
    (2, 'MARCOS ANTONIO RIBEIRO',  402917385, '31988776655'),
    (3, 'ANDERSON LUIZ FERREIRA',  275340918, '42999112233'),
    (4, 'JOAO VITOR MACHADO',      519026437, '54981234455'),
    (5, 'ROGERIO ALVES DE SOUZA',  137584206, '62991827364'),
    (6, 'LUCAS GABRIEL OLIVEIRA',  604718293, '19987651234'),
    (7, 'FELIPE SANTOS CORREIA',   283615904, '62984561278'),
    (8, 'DIEGO HENRIQUE MOURA',    730492168, '54996543210')) AS t(n, nome, base, fone);

INSERT INTO valto_rh.funcionario (codigo_funcionario, id_entidade, nome, cpf, funcao, numero_cnh, id_motorista_trafegus)
SELECT 300 + (id_entidade - 9200), id_entidade, nome, cpf_cnpj,
       CASE WHEN id_entidade - 9200 <= 5 THEN 'MOTORISTA' ELSE 'AJUDANTE DE ENTREGA' END,
       CASE WHEN id_entidade - 9200 <= 5 THEN lpad(((id_entidade - 9200) * 1234567891)::text, 11, '0') END,
       CASE WHEN id_entidade = 9202 THEN 'MOT-7781' END
  FROM valto_ven.entidade WHERE id_entidade BETWEEN 9201 AND 9208;
ALTER SEQUENCE valto_rh.sq_funcionario RESTART WITH 401;

-- -----------------------------------------------------------------------------
-- Products
-- -----------------------------------------------------------------------------

INSERT INTO valto_mat.familia (codigo_familia, descricao) VALUES
    (1, 'LATICINIOS'), (2, 'BEBIDAS'), (3, 'MERCEARIA'), (4, 'CARNES E FRIOS'), (5, 'DESCARTAVEIS');
INSERT INTO valto_mat.grupo (codigo_familia, codigo_grupo, descricao, ativo) VALUES
    (1, 1, 'QUEIJOS', 1), (1, 2, 'IOGURTES E BEBIDAS LACTEAS', 1), (1, 3, 'LEITES', 1),
    (2, 1, 'REFRIGERANTES', 1), (2, 2, 'AGUAS MINERAIS', 1), (2, 3, 'SUCOS', 1),
    (3, 1, 'GRAOS E CEREAIS', 1), (3, 2, 'MASSAS', 1), (3, 3, 'OLEOS', 1), (3, 4, 'DOCES E CONFEITOS', 1),
    (4, 1, 'BOVINOS', 1), (4, 2, 'SUINOS', 1), (4, 3, 'AVES', 1), (4, 4, 'EMBUTIDOS', 1),
    (5, 1, 'COPOS E PRATOS', 0);
INSERT INTO valto_ven.linha (sequencial_linha, descricao) VALUES
    (1, 'LINHA SECA'), (2, 'LINHA REFRIGERADA'), (3, 'LINHA CONGELADA'), (4, 'LINHA BEBIDAS');

-- tipo U sold by unit (box, pack); tipo P sold by weight (kg); peso_medio is the
-- average stock weight of one piece of a weighed product.
CREATE TEMP TABLE demo_produto (
    n int, codigo text, descricao text, familia int, grupo int, linha int, tipo char(1), unidade text,
    unidade_peso text, caixa numeric, liquido numeric, bruto numeric, preco numeric, classif text,
    situacao int, peso_medio numeric, ravex text);
INSERT INTO demo_produto VALUES
    ( 1,'100101','QUEIJO MUSSARELA PECA KG',            1,1,2,'P','KG',  'KG',  1,   1.0000,  1.0200, 32.9000,NULL, 0, 4.0000, 'PR-1001'),
    ( 2,'100102','QUEIJO PRATO FATIADO 500G CX C/10',   1,1,2,'U','CX',  'KG',  10,  5.0000,  5.3500, 38.5000,NULL, 0, NULL,   NULL),
    ( 3,'100201','IOGURTE MORANGO 170G FD C/24',        1,2,2,'U','FD',  NULL,  24,  4.0800,  4.4000, 41.7600,NULL, 0, NULL,   NULL),
    ( 4,'100301','LEITE UHT INTEGRAL 1L CX C/12',       1,3,1,'U','CX',  NULL,  12, 12.3600, 12.9000, 58.8000,NULL, 0, NULL,   'PR-1004'),
    ( 5,'100302','LEITE CONDENSADO 395G CX C/27',       1,3,1,'U','CX',  NULL,  27, 10.6700, 11.2000, 156.6000,NULL,0, NULL,   NULL),
    ( 6,'200101','REFRIGERANTE COLA 2L FD C/6',         2,1,4,'U','FD',  NULL,   6, 12.4200, 12.9600, 47.9400,NULL, 0, NULL,   NULL),
    ( 7,'200102','REFRIGERANTE GUARANA 350ML FD C/12',  2,1,4,'U','FD',  NULL,  12,  4.3800,  4.7200, 29.8800,NULL, 0, NULL,   NULL),
    ( 8,'200201','AGUA MINERAL S/GAS 500ML FD C/12',    2,2,4,'U','FD',  NULL,  12,  6.1200,  6.4800, 14.2800,NULL, 0, NULL,   NULL),
    ( 9,'200301','SUCO DE UVA INTEGRAL 1L CX C/6',      2,3,4,'U','CX',  NULL,   6,  6.3000,  6.9000, 71.4000,NULL, 0, NULL,   NULL),
    (10,'300101','ARROZ TIPO 1 5KG FD C/6',             3,1,1,'U','FD',  'KG',   6, 30.0000, 30.4000,  4.8900,NULL, 0, NULL,   NULL),
    (11,'300102','FEIJAO CARIOCA TIPO 1 1KG FD C/10',   3,1,1,'U','FD',  'KG',  10, 10.0000, 10.2500,  7.4900,NULL, 0, NULL,   NULL),
    (12,'300201','MACARRAO ESPAGUETE 500G CX C/20',     3,2,1,'U','CX',  NULL,  20, 10.0000, 10.6000, 69.8000,NULL, 0, NULL,   NULL),
    (13,'300301','OLEO DE SOJA 900ML CX C/20',          3,3,1,'U','CX',  NULL,  20, 16.5600, 17.4000, 139.8000,NULL,0, NULL,   NULL),
    (14,'300401','BOMBOM SORTIDO 20G CX C/120',         3,4,1,'U','CX',  NULL, 120,  2.4000,  2.9000, 118.8000,NULL,0, NULL,   'PR-1014'),
    (15,'300402','PACOCA ROLHA 18G DISPLAY C/50',       3,4,1,'U','DP',  NULL,  50,  0.9000,  1.0500, 19.9000,NULL, 0, NULL,   NULL),
    (16,'400101','PICANHA BOVINA RESFRIADA KG',         4,1,2,'P','KG',  'KG',   1,  1.0000,  1.0100, 69.9000,NULL, 0, 1.2500, NULL),
    (17,'400102','CONTRA FILE BOVINO CONGELADO KG',     4,1,3,'P','KG',  'KG',   1,  1.0000,  1.0100, 44.9000,'CCO',0, 3.8000, NULL),
    (18,'400201','LINGUICA TOSCANA CONGELADA KG',       4,2,3,'P','KG',  'KG',   1,  1.0000,  1.0300, 21.9000,'CCO',0, 5.0000, NULL),
    (19,'400202','PERNIL SUINO CONGELADO KG',           4,2,3,'P','KG',  'KG',   1,  1.0000,  1.0200, 18.4000,'CCO',0, NULL,   NULL),
    (20,'400301','FRANGO INTEIRO CONGELADO KG',         4,3,3,'P','KG',  'KG',   1,  1.0000,  1.0100, 11.9000,'CCO',0, 2.3000, NULL),
    (21,'400302','FILE DE PEITO FRANGO 1KG CX C/12',    4,3,3,'U','CX',  NULL,  12, 12.0000, 12.6000, 262.8000,'CCO',0, NULL,  NULL),
    (22,'400401','PRESUNTO COZIDO PECA KG',             4,4,2,'P','KG',  'KG',   1,  1.0000,  1.0150, 27.5000,NULL, 0, 3.5000, NULL),
    (23,'400402','SALSICHA HOT DOG 3KG CX C/4',         4,4,2,'U','CX',  NULL,   4, 12.0000, 12.5000, 79.6000,NULL, 0, NULL,   NULL),
    (24,'500101','COPO DESCARTAVEL 200ML CX C/2500',    5,1,1,'U','CX',  NULL,2500,  5.7500,  6.8000, 96.0000,NULL, 1, NULL,   NULL);

INSERT INTO valto_mat.material (codigo_material, descricao, codigo_familia, codigo_grupo)
SELECT 5000 + n, descricao, familia, grupo FROM demo_produto;

INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_material, sequencial_linha,
                               tipo_unidade_medida, codigo_unidade_medida, codigo_unidade_peso, unidade_medida_indea,
                               quantidade_caixa, peso_liquido, peso_bruto, preco_venda, tipo_classificacao, situacao,
                               id_integracao_ravex)
SELECT n, codigo, descricao, 5000 + n, linha, tipo, unidade, unidade_peso, unidade, caixa, liquido, bruto, preco,
       classif, situacao, ravex
  FROM demo_produto;
ALTER SEQUENCE valto_ven.sq_produto RESTART WITH 1001;

-- -----------------------------------------------------------------------------
-- Sales structure: regions, representatives, client types, categories
-- -----------------------------------------------------------------------------

INSERT INTO valto_fin.regiao_venda (sequencial_regiao_venda, nome) VALUES
    (1, 'CAPITAL E GRANDE CAPITAL'), (2, 'INTERIOR NORTE'), (3, 'INTERIOR SUL'), (4, 'LITORAL'), (5, 'CENTRO-OESTE');

INSERT INTO valto_ven.entidade (id_entidade, nome, tipo_pessoa, cpf_cnpj, telefone, data_cadastro)
SELECT 9300 + n, nome, 'F', pg_temp.cpf(base), fone, c.hoje - interval '4 years'
  FROM demo_cfg c CROSS JOIN (VALUES
    (1, 'RICARDO MENDES DE ALMEIDA', 128374650::bigint, '19992217788'),
    (2, 'PATRICIA GOMES FONSECA',    239485761, '31991125566'),
    (3, 'FERNANDO CESAR TAVARES',    340596872, '42998845511'),
    (4, 'JULIANA ROCHA BITTENCOURT', 451607983, '54997783322'),
    (5, 'ADRIANO LOPES CAMARGO',     562718094, '62993346677'),
    (6, 'VANESSA CRISTINA DUARTE',   673829105, '11994456688')) AS t(n, nome, base, fone);

INSERT INTO valto_fin.representante (codigo_representante, nome, nome_fantasia, id_entidade, e_mail)
SELECT 40 + (id_entidade - 9300), nome, split_part(nome, ' ', 1) || ' ' || split_part(nome, ' ', 2),
       id_entidade, lower(split_part(nome, ' ', 1)) || '@representantes.com.br'
  FROM valto_ven.entidade WHERE id_entidade BETWEEN 9301 AND 9306;

INSERT INTO valto_fin.tipo_cliente (sequencial_tipo_cliente, descricao_tipo_cliente, id_integracao_ravex) VALUES
    (1, 'SUPERMERCADO', 'GR-201'), (2, 'PADARIA E CONFEITARIA', NULL), (3, 'RESTAURANTE', NULL),
    (4, 'ATACADISTA', 'GR-204'), (5, 'CONSUMIDOR FINAL', NULL), (6, 'LANCHONETE', NULL);
INSERT INTO valto_fin.tipo_cadastro (codigo_tipo_cadastro, descricao) VALUES
    ('VAREJO', 'VAREJO ALIMENTAR'), ('ATACADO', 'ATACADO E DISTRIBUICAO'), ('FOODS', 'FOOD SERVICE'),
    ('PFISIC', 'PESSOA FISICA');
INSERT INTO valto_ven.categoria_pedido (codigo_categoria_pedido, descricao, consulta_sit_cliente_sefaz) VALUES
    (1, 'VENDA NORMAL', 0), (2, 'VENDA COM CONSULTA SEFAZ', 1), (3, 'BONIFICACAO', NULL), (4, 'VENDA A PRAZO', 1);

-- -----------------------------------------------------------------------------
-- Clients (60): names, addresses and documents built from fixed lists
-- -----------------------------------------------------------------------------

CREATE TEMP TABLE demo_cliente AS
WITH nomes AS (
    SELECT ARRAY['SUPERMERCADO','MERCEARIA','PADARIA E CONFEITARIA','RESTAURANTE','EMPORIO',
                 'ATACADAO','HORTIFRUTI','ACOUGUE E CASA DE CARNES','LANCHONETE','MERCADINHO'] AS prefixo,
           ARRAY['SAO JORGE','BOA VISTA','CENTRAL','PAULISTA','DAS FLORES','SANTA RITA','NOSSA SENHORA APARECIDA',
                 'DO POVO','TRES IRMAOS','BELA VISTA','PORTO SEGURO','SOL NASCENTE','VILA RICA'] AS sufixo,
           ARRAY['LTDA','ME','EIRELI','LTDA - EPP'] AS forma,
           ARRAY['Rua das Flores','Avenida Brasil','Rua Sete de Setembro','Rua XV de Novembro',
                 'Avenida Getúlio Vargas','Rua Tiradentes','Rua Marechal Deodoro','Avenida Presidente Vargas',
                 'Rua Barão do Rio Branco','Rua São João','Rua Dom Pedro II','Avenida Independência'] AS rua,
           ARRAY['Centro','Jardim América','Vila Nova','Jardim Europa','Santa Cruz','Vila Industrial',
                 'Boa Vista','Jardim das Palmeiras','São Cristóvão','Parque São Jorge'] AS bairro,
           ARRAY['Campinas','São Paulo','Ribeirão Preto','Belo Horizonte','Contagem','Curitiba','Ponta Grossa',
                 'Londrina','Porto Alegre','Caxias do Sul','Goiânia','Brasília','Sorocaba','Jundiaí','Santos',
                 'Uberlândia','Joinville','Florianópolis','Maringá','Campo Grande'] AS cidade
)
SELECT g AS n,
       1000 + g * 7 AS codigo_cliente,
       CASE WHEN g % 12 = 5 THEN 'F' ELSE 'J' END AS tipo_pessoa,
       CASE WHEN g % 12 = 5
            THEN (ARRAY['MARIA APARECIDA DOS SANTOS','JOSE CARLOS DE OLIVEIRA','ANA PAULA FERREIRA LIMA',
                        'ANTONIO MARCOS BARBOSA','FRANCISCA HELENA CARVALHO'])[1 + (g / 12) % 5]
            ELSE n.prefixo[1 + g % 10] || ' ' || n.sufixo[1 + (g * 7) % 13] || ' ' || n.forma[1 + g % 4]
       END AS razao_social,
       CASE WHEN g % 12 = 5 THEN NULL
            ELSE initcap(lower(split_part(n.prefixo[1 + g % 10], ' ', 1))) || ' ' || initcap(lower(n.sufixo[1 + (g * 7) % 13]))
       END AS nome_fantasia,
       n.rua[1 + (g * 5) % 12] AS endereco,
       CASE WHEN g % 9 = 4 THEN NULL ELSE (10 + (g * 137) % 2890)::text END AS numero,
       n.bairro[1 + (g * 3) % 10] AS bairro,
       n.cidade[1 + g % 20] AS cidade,
       (ARRAY[1, 2, 3, 4, 6, 1])[1 + g % 6] AS tipo_cliente,
       g % 7 <> 3 AS tem_regiao,
       41 + g % 6 AS representante
  FROM generate_series(1, 60) g CROSS JOIN nomes n;

-- a few hand-made cases: a long name, a parenthesised neighbourhood, a long
-- street, a foreign client, accented names
UPDATE demo_cliente SET razao_social = 'SUPERMERCADOS IRMÃOS GONÇALVES COMÉRCIO DE ALIMENTOS LTDA',
                        nome_fantasia = 'Irmãos Gonçalves' WHERE n = 1;
UPDATE demo_cliente SET bairro = 'São Paulo (Centro)', cidade = 'São Paulo' WHERE n = 2;
UPDATE demo_cliente SET endereco = 'Avenida Engenheiro Luís Carlos Berrini Prolongamento Sul', numero = '1748'
 WHERE n = 3;
UPDATE demo_cliente SET razao_social = 'PANADERÍA Y CONFITERÍA LA ESPAÑOLA S.A.', nome_fantasia = 'La Española',
                        cidade = 'Montevideo', endereco = 'Avenida 18 de Julio', numero = '1290', bairro = 'Centro'
 WHERE n = 60;

INSERT INTO valto_ven.entidade (id_entidade, nome, tipo_pessoa, cpf_cnpj, telefone, e_mail, data_cadastro)
SELECT 10000 + d.n, d.razao_social, d.tipo_pessoa,
       CASE WHEN d.n = 60 THEN NULL
            WHEN d.tipo_pessoa = 'F' THEN pg_temp.cpf(100000000 + d.n * 7654321 % 899999999)
            ELSE pg_temp.cnpj((10000000 + d.n * 1234567 % 89999999)::bigint * 10000 + 1) END,
       NULL, 'compras.' || d.n || '@clientesdemo.com.br', c.hoje - ((d.n * 11) || ' days')::interval - interval '1 year'
  FROM demo_cliente d CROSS JOIN demo_cfg c;

INSERT INTO valto_ven.entidade_telefone (id_entidade, tipo_telefone, ddd, numero, principal)
SELECT 10000 + d.n, 'C', ci.ddd, (3000 + (d.n * 37) % 6999)::text || '-' || lpad(((d.n * 7919) % 10000)::text, 4, '0'), 1
  FROM demo_cliente d
  JOIN (VALUES ('Campinas','19'),('São Paulo','11'),('Ribeirão Preto','16'),('Belo Horizonte','31'),('Contagem','31'),
               ('Curitiba','41'),('Ponta Grossa','42'),('Londrina','43'),('Porto Alegre','51'),('Caxias do Sul','54'),
               ('Goiânia','62'),('Brasília','61'),('Sorocaba','15'),('Jundiaí','11'),('Santos','13'),
               ('Uberlândia','34'),('Joinville','47'),('Florianópolis','48'),('Maringá','44'),('Campo Grande','67'))
       AS ci(cidade, ddd) ON ci.cidade = d.cidade
 WHERE d.n % 8 <> 7;
INSERT INTO valto_ven.entidade_telefone (id_entidade, tipo_telefone, ddd, numero, principal)
SELECT 10000 + d.n, 'M', '19', '9' || (8100 + d.n * 13)::text || '-' || lpad((d.n * 271 % 10000)::text, 4, '0'), 0
  FROM demo_cliente d WHERE d.n % 4 = 0;
UPDATE valto_ven.entidade SET telefone = '598 2901 4455' WHERE id_entidade = 10060;

INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, nome_fantasia, tipo_pessoa, cgc, inscricao_estadual,
                               endereco, numero, complemento, bairro, cidade, codigo_cidade, uf, cep, latitude, longitude,
                               telefone, e_mail, contato, id_entidade, sequencial_regiao_venda, sequencial_tipo_cliente,
                               codigo_tipo_cadastro, codigo_representante, situacao, data_cadastro, id_integracao_ravex)
SELECT d.codigo_cliente, d.razao_social, coalesce(d.nome_fantasia, initcap(lower(d.razao_social))), d.tipo_pessoa,
       e.cpf_cnpj,
       CASE WHEN d.tipo_pessoa = 'F' OR d.n = 60 THEN NULL
            WHEN ci.uf = 'SP' THEN to_char(100000000000 + d.n::bigint * 987654321 % 899999999999, 'FM000"."000"."000"."000')
            WHEN ci.uf = 'MG' THEN to_char(1000000000000 + d.n::bigint * 98765431 % 8999999999999, 'FM000"."000"."000"/"0000')
            ELSE lpad((d.n::bigint * 73912581 % 9999999999)::text, 10, '0')
       END,
       d.endereco, d.numero, CASE WHEN d.n % 10 = 6 THEN 'Loja ' || (d.n % 4 + 1) END,
       d.bairro, ci.descricao, ci.codigo_cidade, ci.uf,
       CASE WHEN d.n = 60 THEN '11200' ELSE left(ci.cep_inicial, 2) || lpad(((d.n * 317) % 999)::text, 3, '0') || '-' || lpad(((d.n * 53) % 999)::text, 3, '0') END,
       CASE WHEN d.n % 5 = 0 THEN NULL ELSE to_char(cc.latitude + ((d.n * 37) % 61 - 30) * 0.0009, 'FM990.0000000') END,
       CASE WHEN d.n % 5 = 0 THEN NULL ELSE to_char(cc.longitude + ((d.n * 53) % 59 - 29) * 0.0009, 'FM990.0000000') END,
       NULL, e.e_mail,
       (ARRAY['Sr. Valdir','Dona Célia','Marcelo (compras)','Renata','Sr. Osvaldo','Cláudia (gerente)'])[1 + d.n % 6],
       e.id_entidade,
       CASE WHEN NOT d.tem_regiao OR ci.uf = 'EX' THEN NULL
            WHEN ci.descricao IN ('Santos', 'Florianópolis', 'Joinville') THEN 4
            WHEN ci.uf IN ('GO', 'DF', 'MS', 'MT') THEN 5
            WHEN ci.descricao IN ('São Paulo', 'Belo Horizonte', 'Contagem', 'Curitiba', 'Porto Alegre') THEN 1
            WHEN ci.uf IN ('PR', 'RS', 'SC') THEN 3
            ELSE 2 END,
       CASE WHEN d.tipo_pessoa = 'F' THEN 5 ELSE d.tipo_cliente END,
       CASE WHEN d.tipo_pessoa = 'F' THEN 'PFISIC' WHEN d.tipo_cliente = 4 THEN 'ATACADO'
            WHEN d.tipo_cliente = 3 THEN 'FOODS' ELSE 'VAREJO' END,
       d.representante, CASE WHEN d.n = 59 THEN 'I' ELSE 'A' END,
       c.hoje - ((d.n * 11) || ' days')::interval - interval '1 year',
       CASE WHEN d.n % 6 = 0 THEN 'PT-' || (5000 + d.n) END
  FROM demo_cliente d
  JOIN valto_ven.entidade e ON e.id_entidade = 10000 + d.n
  JOIN valto_fin.cidade ci ON ci.descricao = d.cidade
  JOIN demo_cidade_centro cc ON cc.descricao = d.cidade
 CROSS JOIN demo_cfg c;
ALTER SEQUENCE valto_fin.sq_cliente RESTART WITH 5001;

-- Delivery places: every fifth client has one, client 1007 (n = 1) has three.
INSERT INTO valto_fin.local_entrega (codigo_cliente, descricao, endereco, numero, bairro, cidade, codigo_cidade, uf, cep,
                                     latitude, longitude)
SELECT c.codigo_cliente, 'FILIAL ' || k, (ARRAY['Rua Voluntários da Pátria','Avenida Santos Dumont','Rua Padre Anchieta'])[k],
       (100 + k * 211 + c.codigo_cliente % 97)::text,
       (ARRAY['Distrito Industrial','Vila Operária','Jardim Primavera'])[k], c.cidade, c.codigo_cidade, c.uf,
       left(c.cep, 6) || lpad(((k * 97 + c.codigo_cliente) % 999)::text, 3, '0'),
       CASE WHEN k = 2 THEN NULL ELSE to_char(cc.latitude - k * 0.0131 + (c.codigo_cliente % 50) * 0.0007, 'FM990.0000000') END,
       CASE WHEN k = 2 THEN NULL ELSE to_char(cc.longitude + k * 0.0117 - (c.codigo_cliente % 40) * 0.0007, 'FM990.0000000') END
  FROM valto_fin.cliente c
  JOIN demo_cidade_centro cc ON cc.descricao = c.cidade
 CROSS JOIN generate_series(1, 3) k
 WHERE c.uf <> 'EX'
   AND ((c.codigo_cliente - 1000) / 7 % 5 = 0 AND k = 1 OR c.codigo_cliente = 1007);

-- -----------------------------------------------------------------------------
-- Company parameters
-- -----------------------------------------------------------------------------

INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados, roteirizar_pedidos_filtro, roteirizar_pedidos,
                                  caminho_gravacao_arquivo_exp, layout_integracao, frete_padrao, id_tipo_despesa_pedagio,
                                  id_categoria_viagem, utiliza_monitoramento_viagem, usuario_ws_visilog, senha_ws_visilog,
                                  id_api_carga_pathfind, id_api_carga_trafegus, id_api_ravex, codigo_pgr_padrao,
                                  id_empresa_ravex, id_embarcador_ravex)
SELECT p.codigo_empresa, p.layout, p.filtro, p.situacao, c.export_root || '/empresa' || p.codigo_empresa,
       p.integracao, p.frete, p.pedagio, p.categoria, p.monitora, p.usuario_ws, p.senha_ws,
       3, 2, 1, '1204', p.empresa_ravex, p.embarcador_ravex
  FROM demo_cfg c CROSS JOIN (VALUES
    (1, 1::smallint, 'E', 'L', 'X', 1, NULL::bigint, 1, 0::smallint, NULL, NULL, 'UN-1001', 'EMB-5001'),
    (2, 2::smallint, 'T', 'L', 'T', 0, NULL,         1, 0,           'serraverde.ws', 'Sv#2024ws', NULL, NULL),
    (3, 3::smallint, 'F', 'A', 'P', 1, 10,           2, 0,           NULL, NULL, NULL, NULL),
    (4, 4::smallint, 'E', 'L', 'X', 1, NULL,         1, 1,           NULL, NULL, 'UN-4004', 'EMB-5004'),
    (5, 5::smallint, 'T', 'A', 'T', 2, 11,           2, 0,           NULL, NULL, NULL, NULL))
    AS p(codigo_empresa, layout, filtro, situacao, integracao, frete, pedagio, categoria, monitora,
         usuario_ws, senha_ws, empresa_ravex, embarcador_ravex);

-- Electronic-document manager (SEFAZ registration query) at the simulator; company 6 has none.
INSERT INTO valto_nfe.parametros (codigo_empresa, edoc_host, edoc_porta, edoc_grupo, edoc_usuario, edoc_senha)
SELECT e.codigo_empresa,
       coalesce(substring(c.sim_url from '^(.*):[0-9]+$'), c.sim_url),
       coalesce(substring(c.sim_url from ':([0-9]+)$')::integer,
                CASE WHEN c.sim_url ILIKE 'https:%' THEN 443 ELSE 80 END),
       'DEMO', 'edoc.valto', 'Edoc#Demo'
  FROM valto_fis.empresa e CROSS JOIN demo_cfg c
 WHERE e.codigo_empresa <= 5;

-- -----------------------------------------------------------------------------
-- Orders
-- -----------------------------------------------------------------------------
-- Plan per company: what each order is for in the lists of the routing screen.
--   PEND   pending                      INC   blocked at SEFAZ (inconsistent list)
--   SENT   in the ledger ("Enviados")   SENT_C / SENT_R sent, later cancelled / rejected
--   R1/R2/R3 routed by a return (R1 can be undone, R2 shipped, R3 invoiced)
--   CANC   cancelled, never sent        ABERTO not closed       ROTULO all items labelled
--   OUTRA  other situation than routed  ANTIGO outside the last 30 days

CREATE TEMP TABLE demo_plano AS
SELECT e.codigo_empresa, row_number() OVER (PARTITION BY e.codigo_empresa ORDER BY t.ordem, g) AS seq, t.tipo
  FROM generate_series(1, 6) e(codigo_empresa)
 CROSS JOIN (VALUES (1,'PEND',14), (2,'INC',3), (3,'SENT',5), (4,'SENT_C',1), (5,'SENT_R',1),
                    (6,'R1',3), (7,'R2',2), (8,'R3',3), (9,'CANC',2), (10,'ABERTO',1), (11,'ROTULO',1),
                    (12,'OUTRA',1), (13,'ANTIGO',2)) AS t(ordem, tipo, qtd)
 CROSS JOIN LATERAL generate_series(1, t.qtd) g
 WHERE e.codigo_empresa <= 5 OR t.tipo IN ('PEND', 'SENT', 'CANC');

CREATE TEMP TABLE demo_pedido AS
SELECT 240000 + row_number() OVER (ORDER BY p.codigo_empresa, p.seq) AS sequencial_pedido, p.codigo_empresa, p.seq, p.tipo,
       CASE WHEN p.tipo = 'ANTIGO' THEN 38 + p.seq % 20
            WHEN p.tipo IN ('R1', 'R2', 'R3') THEN 12 + p.seq % 8
            WHEN p.tipo LIKE 'SENT%' THEN 6 + p.seq % 15
            ELSE 2 + (p.seq * 5) % 26 END AS dias
  FROM demo_plano p;

-- client of each order: blocked orders use three clients, the others spread over 59
-- (the foreign client 1420 only has one pending order, in company 5)
ALTER TABLE demo_pedido ADD COLUMN codigo_cliente bigint;
UPDATE demo_pedido d
   SET codigo_cliente = CASE
           WHEN d.tipo = 'INC' THEN (ARRAY[1042, 1126, 1238])[1 + d.seq % 3]
           WHEN d.codigo_empresa = 5 AND d.seq = 14 THEN 1420
           ELSE 1000 + 7 * (1 + (d.seq * 13 + d.codigo_empresa * 17) % 58) END;

INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, numero_pedido, codigo_cliente, codigo_cliente_remessa,
                              sequencial_local_entrega, codigo_representante, codigo_categoria_pedido, situacao,
                              situacao_sintegra, fechado, data_emissao, data_entrega, data_faturamento, hora_inicial,
                              hora_final, observacao, valor)
SELECT d.sequencial_pedido, d.codigo_empresa, d.codigo_empresa * 100000 + 5000 + d.seq, d.codigo_cliente,
       CASE WHEN d.seq % 11 = 5 AND d.codigo_cliente <> 1420
            THEN 1000 + 7 * (1 + (d.seq * 13 + d.codigo_empresa * 17 + 1) % 58) END,
       (SELECT min(le.sequencial_local_entrega) FROM valto_fin.local_entrega le
         WHERE le.codigo_cliente = d.codigo_cliente AND d.seq % 3 = 0),
       c.codigo_representante,
       CASE WHEN d.tipo = 'INC' THEN 2 ELSE 1 + d.seq % 4 END,
       CASE d.tipo WHEN 'SENT_C' THEN 'C' WHEN 'CANC' THEN 'C' WHEN 'SENT_R' THEN 'R' WHEN 'OUTRA' THEN 'D'
                   WHEN 'R2' THEN 'F' WHEN 'R3' THEN 'F'
                   ELSE coalesce(pa.roteirizar_pedidos, 'L') END,
       CASE WHEN d.tipo = 'INC' THEN 'B'
            WHEN d.tipo IN ('SENT', 'R1', 'R2', 'R3') AND c.tipo_pessoa = 'J' AND d.seq % 2 = 0 THEN 'H'
            WHEN d.tipo = 'PEND' AND d.seq % 5 = 1 THEN 'H' END,
       CASE WHEN d.tipo = 'ABERTO' THEN 0 ELSE 1 END,
       cfg.hoje - (d.dias || ' days')::interval + ((7 * 60 + (d.seq * 37) % 600) || ' minutes')::interval,
       cfg.hoje - ((d.dias - 1 - d.seq % 2) || ' days')::interval,
       cfg.hoje - ((d.dias - 1) || ' days')::interval,
       CASE WHEN d.seq % 4 = 0 THEN 480 + (d.seq % 3) * 60 END,
       CASE WHEN d.seq % 4 = 0 THEN 480 + (d.seq % 3) * 60 + 30 + (d.seq % 2) * 15 END,
       CASE WHEN d.seq % 3 = 1 THEN NULL
            ELSE (ARRAY['Entregar pela manhã','Receber somente até 16h','Cliente pede nota junto com a mercadoria',
                        'Descarga pela rua lateral','Ligar antes de entregar'])[1 + d.seq % 5] END,
       0
  FROM demo_pedido d
  JOIN valto_fin.cliente c ON c.codigo_cliente = d.codigo_cliente
  LEFT JOIN valto_ven.parametros pa ON pa.codigo_empresa = d.codigo_empresa
 CROSS JOIN demo_cfg cfg;

-- Items: 2 to 6 distinct products per order (the inactive product 24 is never sold).
INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_item, sequencial_produto, quantidade,
                                   peso_medio_estoque, valor_unitario, expedido, rotulo)
SELECT d.sequencial_pedido, i, pr.n,
       CASE WHEN pr.tipo = 'P' THEN round(2.5 + ((d.sequencial_pedido + i * 7) % 30) * 0.85 + (i % 3) * 0.125, 3)
            ELSE 1 + (d.sequencial_pedido * 3 + i * 5) % 24 END,
       CASE WHEN pr.tipo = 'P' THEN pr.peso_medio
            WHEN (d.sequencial_pedido + i) % 5 = 0 THEN pr.bruto END,
       round(pr.preco * (1 + ((d.sequencial_pedido + i) % 7 - 3) * 0.01), 4),
       0,
       CASE WHEN d.tipo = 'ROTULO' THEN 'ETQ' || d.sequencial_pedido || '-' || i END
  FROM demo_pedido d
 CROSS JOIN LATERAL generate_series(1, 2 + (d.sequencial_pedido % 5)::int) i
  JOIN demo_produto pr ON pr.n = 1 + ((d.sequencial_pedido * 7 + i * 5) % 23);

-- The box of 120 and a weighed cheese in the first pending order of every company.
INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_item, sequencial_produto, quantidade, peso_medio_estoque,
                                   valor_unitario, expedido)
SELECT d.sequencial_pedido, 10, 14, 3, NULL, 118.8000, 0
  FROM demo_pedido d
 WHERE d.tipo = 'PEND' AND d.seq = 1
   AND NOT EXISTS (SELECT 1 FROM valto_ven.item_pedido i WHERE i.sequencial_pedido = d.sequencial_pedido AND i.sequencial_produto = 14);

-- Company 1's pending orders whose delivery address a planner cannot place, one kind of problem each
-- ("Verificar Endereços" highlights them): no CEP, another state's CEP, a short CEP, no city, a delivery
-- place without a state, zero coordinates, a latitude that lost its sign, another state's point, two shops at
-- one point with different CEPs, a letter among the digits.
INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, nome_fantasia, cgc, inscricao_estadual, endereco, numero,
                               bairro, cidade, codigo_cidade, uf, cep, latitude, longitude, sequencial_regiao_venda,
                               sequencial_tipo_cliente, codigo_tipo_cadastro, codigo_representante, data_cadastro)
SELECT x.codigo, x.razao, x.fantasia, pg_temp.cnpj((30000000 + x.codigo)::bigint * 10000 + 1), NULL, x.endereco,
       x.numero, 'Centro', x.cidade, ci.codigo_cidade, x.uf, x.cep, x.lat, x.lon, NULL, 1, 'VAREJO',
       41 + x.codigo % 6, cfg.hoje - interval '200 days'
  FROM demo_cfg cfg
 CROSS JOIN (VALUES
    (1501, 'EMPORIO SEM CEP LTDA', 'Empório Sem CEP', 'Rua Barão de Jaguara', '1100', 'Campinas', 'SP', NULL,
     '-22.9040', '-47.0590'),
    (1502, 'MERCADO CEP TROCADO LTDA', 'Mercado Cep Trocado', 'Rua Padre Luiz', '420', 'Sorocaba', 'SP', '28035-120',
     '-23.5030', '-47.4550'),
    (1503, 'PADARIA CEP CURTO ME', 'Padaria Cep Curto', 'Rua Duque de Caxias', '77', 'Ribeirão Preto', 'SP',
     '1404-000', '-21.1790', '-47.8120'),
    (1504, 'LANCHONETE SEM CIDADE ME', 'Lanchonete Sem Cidade', 'Avenida Norte-Sul', '2300', NULL, 'SP', '13085-000',
     '-22.8990', '-47.0700'),
    (1505, 'ATACADO FILIAL NORTE LTDA', 'Atacado Filial Norte', 'Rua do Príncipe', '560', 'Joinville', 'SC',
     '89201-100', '-26.3030', '-48.8470'),
    (1506, 'RESTAURANTE MARCO ZERO LTDA', 'Restaurante Marco Zero', 'Rua XV de Novembro', '900', 'Curitiba', 'PR',
     '80020-310', '0', '0'),
    (1507, 'HORTIFRUTI SINAL TROCADO ME', 'Hortifruti Sinal Trocado', 'Rua Augusta', '1500', 'São Paulo', 'SP',
     '01305-100', '23.5560', '-46.6590'),
    (1508, 'ACOUGUE PONTO ERRADO LTDA', 'Açougue Ponto Errado', 'Rua Marechal Deodoro', '230', 'Curitiba', 'PR',
     '80010-010', '-16.6860', '-49.2650'),
    (1509, 'MERCEARIA DA PRAIA LTDA', 'Mercearia da Praia', 'Avenida Ana Costa', '310', 'Santos', 'SP', '11060-001',
     '-23.9608', '-46.3336'),
    (1510, 'EMPORIO DA ORLA ME', 'Empório da Orla', 'Avenida Bartolomeu de Gusmão', '88', 'Santos', 'SP', '11045-400',
     '-23.9608', '-46.3336'),
    (1511, 'SUPERMERCADO DIGITO TORTO LTDA', 'Supermercado Digito Torto', 'Avenida Higienópolis', '1200', 'Londrina',
     'PR', '86015-010', '-23,3O45', '-51,1696')
 ) AS x(codigo, razao, fantasia, endereco, numero, cidade, uf, cep, lat, lon)
  LEFT JOIN valto_fin.cidade ci ON ci.descricao = x.cidade;

-- client 1505's orders go to its branch, whose state was never filled in
INSERT INTO valto_fin.local_entrega (sequencial_local_entrega, codigo_cliente, descricao, endereco, numero, bairro, cidade,
                                     uf, cep, latitude, longitude)
VALUES (nextval('valto_fin.sq_local_entrega'), 1505, 'FILIAL NORTE', 'Rua Dona Francisca', '8300',
        'Distrito Industrial', 'Joinville', NULL, '89219-600', '-26.2410', '-48.8600');

INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, numero_pedido, codigo_cliente, sequencial_local_entrega,
                              codigo_representante, codigo_categoria_pedido, situacao, fechado, data_emissao,
                              data_entrega, data_faturamento, valor)
SELECT 249000 + k, 1, 109000 + k, c.codigo_cliente,
       (SELECT min(le.sequencial_local_entrega) FROM valto_fin.local_entrega le WHERE le.codigo_cliente = 1505
           AND c.codigo_cliente = 1505),
       c.codigo_representante, 1, 'L', 1,
       cfg.hoje - ((1 + k % 5) || ' days')::interval + interval '9 hours 20 minutes',
       cfg.hoje - ((k % 5) || ' days')::interval + interval '1 day', cfg.hoje - ((k % 5) || ' days')::interval, 0
  FROM valto_fin.cliente c
 CROSS JOIN demo_cfg cfg
 CROSS JOIN LATERAL (SELECT c.codigo_cliente - 1500 AS k) n
 WHERE c.codigo_cliente BETWEEN 1501 AND 1511;

INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_item, sequencial_produto, quantidade,
                                   peso_medio_estoque, valor_unitario, expedido)
SELECT p.sequencial_pedido, i, pr.n, CASE WHEN pr.tipo = 'P' THEN 3.5 + i ELSE 2 + i * 3 END,
       CASE WHEN pr.tipo = 'P' THEN pr.peso_medio END, pr.preco, 0
  FROM valto_ven.pedido p
 CROSS JOIN generate_series(1, 2) i
  JOIN demo_produto pr ON pr.n = 1 + ((p.sequencial_pedido * 7 + i * 5) % 23)
 WHERE p.sequencial_pedido BETWEEN 249001 AND 249011;

-- Shipped manifests (R2, R3): their items were shipped, one item in bulk.
UPDATE valto_ven.item_pedido i
   SET expedido = 1,
       quantidade_expedido = CASE WHEN p.tipo_unidade_medida = 'U' THEN i.quantidade END,
       quantidade_peso = CASE WHEN p.tipo_unidade_medida = 'P' THEN round(i.quantidade * 0.985, 3)
                              ELSE round(i.quantidade * p.peso_bruto, 3) END,
       modo_embarque = CASE WHEN i.sequencial_item = 2 THEN 'B' ELSE 'N' END
  FROM demo_pedido d, valto_ven.produto p
 WHERE d.sequencial_pedido = i.sequencial_pedido AND d.tipo IN ('R2', 'R3')
   AND p.sequencial_produto = i.sequencial_produto;

-- Order value: sum of the items (same rule as the order lists).
UPDATE valto_ven.pedido pe
   SET valor = s.valor
  FROM (SELECT i.sequencial_pedido,
               sum(round(CASE
                   WHEN i.expedido = 1 AND pr.tipo_unidade_medida = 'U' AND coalesce(pr.codigo_unidade_peso, pr.codigo_unidade_medida) = 'KG'
                       THEN coalesce(nullif(i.quantidade_peso, 0), i.quantidade * pr.peso_liquido) * i.valor_unitario
                   WHEN i.expedido = 1 AND pr.tipo_unidade_medida = 'U'
                       THEN coalesce(nullif(i.quantidade_expedido, 0), i.quantidade) * i.valor_unitario
                   WHEN i.expedido = 1
                       THEN coalesce(nullif(i.quantidade_peso, 0), i.quantidade) * i.valor_unitario
                   WHEN pr.tipo_unidade_medida = 'U' AND coalesce(pr.codigo_unidade_peso, pr.codigo_unidade_medida) = 'KG'
                       THEN i.quantidade * pr.peso_liquido * i.valor_unitario
                   ELSE coalesce(i.quantidade, 0) * i.valor_unitario END, 2)) AS valor
          FROM valto_ven.item_pedido i
          JOIN valto_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto
         GROUP BY i.sequencial_pedido) s
 WHERE s.sequencial_pedido = pe.sequencial_pedido;

-- Ravex ids of a few orders of company 4 already registered there.
UPDATE valto_ven.pedido p SET id_integracao_ravex = 'PD-' || p.sequencial_pedido
  FROM demo_pedido d
 WHERE d.sequencial_pedido = p.sequencial_pedido AND d.codigo_empresa = 4 AND d.tipo IN ('SENT', 'R1', 'R2', 'R3');

-- -----------------------------------------------------------------------------
-- SEFAZ history of the blocked clients
-- -----------------------------------------------------------------------------

INSERT INTO valto_fin.ocorrencia_cliente (codigo_cliente, data, tipo_consulta, tipo_ocorrencia, historico, data_criacao,
                                          usuario, nome_arquivo, arquivo)
SELECT c.codigo_cliente, cfg.hoje - interval '3 days' + interval '9 hours 12 minutes', 'Z', 0, 'Consulta Automática Sefaz',
       cfg.hoje - interval '3 days' + interval '9 hours 12 minutes', current_user,
       valto.so_numero(c.cgc) || to_char(cfg.hoje - interval '3 days', 'DDMMYYYY') || '.xml',
       '<retConsCad versao="2.00"><infCons><verAplic>SP_NFE_PL009_V4</verAplic><cStat>111</cStat>'
       || '<xMotivo>Consulta cadastro com uma ocorrência</xMotivo><UF>' || c.uf || '</UF><CNPJ>' || valto.so_numero(c.cgc)
       || '</CNPJ><infCad><IE>' || coalesce(valto.so_numero(c.inscricao_estadual), '') || '</IE><CNPJ>' || valto.so_numero(c.cgc)
       || '</CNPJ><UF>' || c.uf || '</UF><cSit>0</cSit><xNome>' || c.razao_social || '</xNome></infCad></infCons></retConsCad>'
  FROM valto_fin.cliente c CROSS JOIN demo_cfg cfg
 WHERE c.codigo_cliente IN (1042, 1126, 1238);

INSERT INTO valto_fin.historico_bloqueio_cliente (codigo_cliente, data, motivo, tipo, usuario, tipo_motivo)
SELECT c.codigo_cliente, cfg.hoje - interval '3 days' + interval '9 hours 12 minutes', 'NEGATIVADO - INATIVO NA SEFAZ',
       'B', current_user, 7
  FROM valto_fin.cliente c CROSS JOIN demo_cfg cfg
 WHERE c.codigo_cliente IN (1042, 1126, 1238);

-- -----------------------------------------------------------------------------
-- Integration ledger: every sent and routed order
-- -----------------------------------------------------------------------------

INSERT INTO valto_ven.pedido_integracao (sequencial_pedido, situacao_pedido, situacao_integracao, nome_arquivo)
SELECT d.sequencial_pedido,
       CASE WHEN d.tipo = 'SENT_C' THEN 'L' WHEN d.tipo = 'SENT_R' THEN 'A' ELSE pe.situacao END,
       'E',
       CASE pa.layout_exportacao_dados
           WHEN 1 THEN 'PED' || to_char(pe.data_emissao + interval '1 day', 'DDMMYYYY') || '_' || to_char(pe.data_emissao, 'HH24MISS') || '.txt'
           WHEN 2 THEN 'PED' || to_char(pe.data_emissao + interval '1 day', 'DDMMYYYY') || '_' || to_char(pe.data_emissao, 'HH24MISS') || '.xls'
           WHEN 3 THEN pa.caminho_gravacao_arquivo_exp || '/REMESSA_PEDIDO-' || to_char(pe.data_emissao + interval '1 day', 'DD-MM-YYYY') || '.txt'
           WHEN 4 THEN 'API'
           WHEN 5 THEN pa.caminho_gravacao_arquivo_exp || '/Pedido-' || to_char(pe.data_emissao + interval '1 day', 'DD-MM-YYYY') || '.txt'
           ELSE 'PED' || to_char(pe.data_emissao, 'DDMMYYYY') || '.txt'
       END
  FROM demo_pedido d
  JOIN valto_ven.pedido pe ON pe.sequencial_pedido = d.sequencial_pedido
  LEFT JOIN valto_ven.parametros pa ON pa.codigo_empresa = d.codigo_empresa
 WHERE d.tipo IN ('SENT', 'SENT_C', 'SENT_R', 'R1', 'R2', 'R3')
 ORDER BY d.sequencial_pedido;

-- When the sent orders went out: a day after they were issued, so those still without a manifest wait on
-- "Enviados" past the two days allowed, except some sent again in the last hours; the cancelled and rejected
-- ones went out before the module kept send times.
INSERT INTO valto_mat.integracao_pedido_envio (sequencial_pedido, enviado_em)
SELECT d.sequencial_pedido,
       CASE WHEN d.tipo = 'SENT' AND d.seq % 2 = 0 THEN cfg.agora - ((2 + d.seq % 7) || ' hours')::interval
            ELSE pe.data_emissao + interval '1 day' END
  FROM demo_pedido d
  JOIN valto_ven.pedido pe ON pe.sequencial_pedido = d.sequencial_pedido
 CROSS JOIN demo_cfg cfg
 WHERE d.tipo IN ('SENT', 'R1', 'R2', 'R3');

-- Visilog client ledger of company 2's sent clients; one client due to be resent.
INSERT INTO valto_ven.cliente_integracao (codigo_cliente, situacao_integracao, nome_arquivo)
SELECT DISTINCT ON (pe.codigo_cliente) pe.codigo_cliente,
       CASE WHEN pe.codigo_cliente % 3 = 0 THEN 'P' ELSE 'E' END,
       'CLI' || to_char(pe.data_emissao + interval '1 day', 'DDMMYYYY') || '_' || to_char(pe.data_emissao, 'HH24MISS') || '.xls'
  FROM demo_pedido d JOIN valto_ven.pedido pe ON pe.sequencial_pedido = d.sequencial_pedido
 WHERE d.codigo_empresa = 2 AND d.tipo IN ('SENT', 'R1', 'R2', 'R3')
 ORDER BY pe.codigo_cliente, pe.sequencial_pedido;

-- -----------------------------------------------------------------------------
-- Route returns, manifests and what the imports wrote
-- -----------------------------------------------------------------------------

ALTER SEQUENCE valto_ven.sq_romaneio RESTART WITH 8801;
ALTER SEQUENCE valto_ven.sq_retorno_roteirizador RESTART WITH 501;

DO $$
DECLARE
    cfg        record;
    emp        record;
    ret        record;
    ped        record;
    v_retorno  bigint;
    v_romaneio bigint;
    v_veiculo  record;
    v_data     timestamp(0);
    v_ordem    integer;
    v_arquivo  text;
    v_nome     text;
    v_km       numeric;
    v_nota     bigint;
    v_nfe      bigint;
    v_cte      bigint;
    v_sem_veiculo bigint;
BEGIN
    SELECT * INTO cfg FROM demo_cfg;
    FOR emp IN SELECT p.codigo_empresa, p.layout_exportacao_dados AS layout, p.frete_padrao, e.uf
                 FROM valto_ven.parametros p JOIN valto_fis.empresa e USING (codigo_empresa)
                ORDER BY p.codigo_empresa LOOP
        FOR ret IN SELECT t.tipo, t.dias FROM (VALUES ('R1', 3), ('R2', 6), ('R3', 9)) t(tipo, dias) LOOP
            v_data := cfg.hoje - (ret.dias || ' days')::interval + interval '10 hours 41 minutes 7 seconds';
            -- the vehicle of the route: the company's own, a hired one for R2
            SELECT * INTO v_veiculo FROM valto_fro.equipamento
             WHERE codigo_equipamento = CASE WHEN ret.tipo = 'R2' THEN 106 + emp.codigo_empresa % 2 ELSE 100 + emp.codigo_empresa END;
            v_km := 38.5 + emp.codigo_empresa * 11.2 + ret.dias * 3.7;
            v_nome := CASE emp.layout
                          WHEN 2 THEN 'WSVisilog.txt'
                          WHEN 3 THEN 'ROTAS_PATHFIND_' || to_char(v_data, 'DDMMYYYY') || '.txt'
                          WHEN 4 THEN 'Retorno Integração RAVEX'
                          WHEN 5 THEN 'RoadnetRotas_' || to_char(v_data, 'YYYYMMDD') || '.txt'
                          ELSE 'RETORNO_ROTEIRIZADOR_' || to_char(v_data, 'DDMMYYYY') || '.txt' END;

            INSERT INTO valto_ven.retorno_roteirizador (codigo_empresa, data_importacao, nome_arquivo, situacao)
            VALUES (emp.codigo_empresa, v_data, v_nome, 'F')
            RETURNING id_retorno_roteirizador INTO v_retorno;

            INSERT INTO valto_ven.romaneio (codigo_empresa, data, data_saida, hora_saida, exportacao, tipo_transporte,
                                            expedido, liberado, valor_frete, local_expedicao, possui_romaneio_transbordo,
                                            codigo_modalidade_frete, frete, km_inicial, km_final, usuario_visto,
                                            codigo_veiculo, placa_veiculo, codigo_motorista, codigo_ajudante1,
                                            sequencial_transportadora, valor_pedagio, id_retorno_roteirizador,
                                            em_expedicao, data_expedicao, id_integracao_ravex, status_monitoramento)
            VALUES (emp.codigo_empresa, v_data, v_data + interval '1 day' - interval '4 hours',
                    to_char(v_data + interval '1 day' - interval '4 hours', 'HH24:MI'), 0,
                    CASE WHEN emp.layout = 2 THEN 'TE' ELSE 'PR' END,
                    CASE WHEN ret.tipo = 'R2' THEN 1 ELSE 0 END, 1, 0, 'L', 0, coalesce(emp.frete_padrao, 0),
                    CASE WHEN emp.layout = 2 THEN NULL ELSE 'E' END, 0, v_km, current_user,
                    v_veiculo.codigo_equipamento, v_veiculo.numero_placa,
                    300 + emp.codigo_empresa, CASE WHEN ret.tipo <> 'R1' THEN 306 + emp.codigo_empresa % 3 END,
                    CASE WHEN emp.layout = 2 AND ret.tipo = 'R2' THEN 101 + emp.codigo_empresa % 2 END,
                    CASE WHEN emp.layout = 3 THEN 23.80 + ret.dias ELSE 0 END, v_retorno,
                    0, CASE WHEN ret.tipo = 'R2' THEN v_data + interval '20 hours' END,
                    CASE WHEN emp.layout = 4 THEN 'RT-' || v_retorno END,
                    CASE WHEN emp.layout = 3 AND ret.tipo = 'R3' THEN 1 END)
            RETURNING sequencial_romaneio INTO v_romaneio;

            v_ordem := 0;
            v_arquivo := '';
            IF emp.layout = 3 THEN
                v_arquivo := rpad('HEADER', 7) || rpad(v_veiculo.numero_placa, 8) || repeat(' ', 9)
                             || lpad((SELECT count(*) FROM demo_pedido d WHERE d.codigo_empresa = emp.codigo_empresa AND d.tipo = ret.tipo)::text, 2, '0')
                             || repeat(' ', 49) || lpad(to_char(v_km, 'FM99990.0'), 8) || lpad(to_char(23.80 + ret.dias, 'FM990.00'), 7)
                             || E'\r\n';
            END IF;
            FOR ped IN SELECT d.sequencial_pedido FROM demo_pedido d
                        WHERE d.codigo_empresa = emp.codigo_empresa AND d.tipo = ret.tipo
                        ORDER BY d.sequencial_pedido DESC LOOP
                v_ordem := v_ordem + 1;
                INSERT INTO valto_ven.retorno_roteirizador_pedido (id_retorno_roteirizador, codigo_empresa, placa,
                                                                   ordem_carregamento, sequencial_pedido, codigo_rota_visilog)
                VALUES (v_retorno, emp.codigo_empresa, v_veiculo.numero_placa, v_ordem, ped.sequencial_pedido,
                        CASE WHEN emp.layout = 2 THEN 71000 + v_retorno END);
                UPDATE valto_ven.pedido
                   SET sequencial_romaneio = v_romaneio,
                       ordem_carregamento = v_ordem,
                       usuario_inclusao_romaneio = current_user,
                       data_inclusao_romaneio = v_data,
                       rota_monitoramento_id = CASE WHEN emp.layout = 3 THEN 'RT' || lpad(v_retorno::text, 23, '0') END,
                       rota_monitoramento_codigo = CASE WHEN emp.layout = 3 THEN lpad((9000 + v_ordem)::text, 9, '0') END,
                       rota_monitoramento_poi = CASE WHEN emp.layout = 3 THEN 'POI' || ped.sequencial_pedido END
                 WHERE sequencial_pedido = ped.sequencial_pedido;
                v_arquivo := v_arquivo || CASE emp.layout
                    WHEN 3 THEN repeat(' ', 7) || rpad(v_veiculo.numero_placa, 8) || ' ' || lpad(v_ordem::text, 3, '0')
                                || repeat(' ', 24) || lpad(ped.sequencial_pedido::text, 15, '0') || E'\r\n'
                    WHEN 2 THEN ''
                    WHEN 4 THEN ''
                    ELSE v_veiculo.numero_placa || ';' || replace(to_char(v_km, 'FM99990.0'), '.', ',') || ';' || v_ordem || ';'
                         || to_char(v_data + interval '1 day', 'YYYY-MM-DD') || ';' || ped.sequencial_pedido || ';'
                         || (100 + v_retorno) || E'\r\n' END;
            END LOOP;

            IF emp.layout NOT IN (2, 4) THEN
                UPDATE valto_ven.retorno_roteirizador SET arquivo = convert_to(v_arquivo, 'WIN1252')
                 WHERE id_retorno_roteirizador = v_retorno;
            END IF;
            IF emp.layout = 3 THEN
                UPDATE valto_ven.romaneio
                   SET polyline_roteirizador = 'nnseFrjbcHwBuC{@kAcA}AeAwAo@{@k@u@q@aAiAgBwA_CmAqB'
                 WHERE sequencial_romaneio = v_romaneio;
                -- the toll of the route, as the PathFind import records it
                INSERT INTO valto_fro.lancamento_despesa (codigo_equipamento, codigo_proprietario, data_viagem,
                                                          data_final_viagem, quantidade_entrega, km_inicial, km_final,
                                                          sequencial_romaneio, id_categoria_viagem)
                VALUES (v_veiculo.codigo_equipamento, v_veiculo.codigo_proprietario, date_trunc('day', v_data),
                        date_trunc('day', v_data), v_ordem, 0, v_km, v_romaneio, 2);
                INSERT INTO valto_fro.item_lancamento_despesa (sequencial_controle, sequencial_tipo_despesa, data_ocorrencia,
                                                               valor_despesa, id_grupo_despesa, origem, codigo_fornecedor,
                                                               situacao_aprovacao, data_criacao, usuario_criacao)
                VALUES (currval('valto_fro.sq_lancamento_despesa'), 10, date_trunc('day', v_data), 23.80 + ret.dias, 1, 'A',
                        503, 'A', v_data, current_user);
            END IF;

            -- Visilog keeps its inconsistencies: a rejected order and a route without vehicle
            IF emp.layout = 2 AND ret.tipo = 'R1' THEN
                v_sem_veiculo := nextval('valto_ven.sq_romaneio');
                INSERT INTO valto_ven.retorno_roteirizador_inconsis (sequencial_romaneio, sequencial_pedido,
                                                                     descricao_inconsistencia, codigo_empresa,
                                                                     data_importacao, placa, id_retorno_roteirizador)
                SELECT v_sem_veiculo, d.sequencial_pedido, 'O pedido está cancelado ou reprovado.', 2,
                       date_trunc('day', v_data), 'XYZ-0001', v_retorno
                  FROM demo_pedido d WHERE d.codigo_empresa = 2 AND d.tipo = 'SENT_C';
                INSERT INTO valto_ven.retorno_roteirizador_inconsis (sequencial_romaneio, sequencial_pedido,
                                                                     descricao_inconsistencia, codigo_empresa,
                                                                     data_importacao, placa, id_retorno_roteirizador)
                VALUES (v_sem_veiculo, 0, 'Veículo não cadastrado.', 2, date_trunc('day', v_data), 'XYZ-0001', v_retorno);
            END IF;

            -- the invoiced manifest: outgoing invoices, electronic invoices, a transport document
            IF ret.tipo = 'R3' THEN
                v_cte := NULL;
                FOR ped IN SELECT pe.*, c.uf AS uf_cliente
                             FROM valto_ven.pedido pe JOIN valto_fin.cliente c ON c.codigo_cliente = coalesce(pe.codigo_cliente_remessa, pe.codigo_cliente)
                            WHERE pe.sequencial_romaneio = v_romaneio ORDER BY pe.sequencial_pedido LOOP
                    INSERT INTO valto_mat.nota_saida (codigo_empresa, numero_nota, serie, data_emissao, sequencial_pedido,
                                                      sequencial_romaneio, codigo_cliente, uf_origem, uf_destino,
                                                      peso_bruto, peso_liquido, valor_total, quantidade_volumes, situacao)
                    SELECT emp.codigo_empresa, 40000 + ped.sequencial_pedido % 10000, '1', v_data + interval '6 hours',
                           ped.sequencial_pedido, v_romaneio, coalesce(ped.codigo_cliente_remessa, ped.codigo_cliente),
                           emp.uf, ped.uf_cliente,
                           sum(coalesce(nullif(i.quantidade_peso, 0), i.quantidade)),
                           sum(coalesce(nullif(i.quantidade_peso, 0), i.quantidade)) * 0.97,
                           ped.valor, sum(coalesce(i.quantidade_expedido, 1)), 'A'
                      FROM valto_ven.item_pedido i WHERE i.sequencial_pedido = ped.sequencial_pedido
                    RETURNING sequencial_nota_saida INTO v_nota;

                    INSERT INTO valto_nfe.nota_fiscal (sequencial_nota_saida, codigo_empresa, numero, serie, chave_acesso,
                                                       data_emissao, situacao)
                    VALUES (v_nota, emp.codigo_empresa, 40000 + ped.sequencial_pedido % 10000, '1',
                            lpad(((emp.codigo_empresa * 7919 + ped.sequencial_pedido) * 104729)::text, 44, '3'),
                            v_data + interval '6 hours', 'A')
                    RETURNING id_nota_fiscal INTO v_nfe;

                    INSERT INTO valto_nfe.item_nota (id_nota_fiscal, sequencia, sequencial_produto, codigo_produto, descricao,
                                                     unidade, quantidade, volumes, valor_unitario, valor_total)
                    SELECT v_nfe, i.sequencial_item, p.sequencial_produto, p.codigo_produto, p.descricao,
                           p.codigo_unidade_medida, coalesce(nullif(i.quantidade_peso, 0), i.quantidade),
                           coalesce(i.quantidade_expedido, 1), i.valor_unitario,
                           round(coalesce(nullif(i.quantidade_peso, 0), i.quantidade) * i.valor_unitario, 2)
                      FROM valto_ven.item_pedido i JOIN valto_ven.produto p ON p.sequencial_produto = i.sequencial_produto
                     WHERE i.sequencial_pedido = ped.sequencial_pedido
                     ORDER BY i.sequencial_item;

                    IF v_cte IS NULL THEN
                        INSERT INTO valto_nfe.cte (codigo_empresa, numero_documento, serie, data_emissao,
                                                   valor_prestacao_servico_total, situacao, sequencial_romaneio, codigo_cliente)
                        VALUES (emp.codigo_empresa, 7000 + v_romaneio % 1000, '1', v_data + interval '7 hours',
                                185.40 + emp.codigo_empresa * 12, 'A', v_romaneio, coalesce(ped.codigo_cliente_remessa, ped.codigo_cliente))
                        RETURNING id_cte INTO v_cte;
                    END IF;
                    INSERT INTO valto_nfe.cte_nota_fiscal (id_cte, id_nota_fiscal) VALUES (v_cte, v_nfe);
                END LOOP;
                -- a return note against the first invoice of company 5's invoiced manifest
                IF emp.codigo_empresa = 5 THEN
                    INSERT INTO valto_mat.nota_devolucao (sequencial_nota_devolucao, sequencial_nota_saida, codigo_empresa,
                                                          numero_nota, data_emissao, valor_total)
                    SELECT 1, min(n.sequencial_nota_saida), 5, 90001, v_data + interval '2 days', 57.30
                      FROM valto_mat.nota_saida n WHERE n.sequencial_romaneio = v_romaneio;
                END IF;
            END IF;
        END LOOP;
    END LOOP;
END;
$$;

-- -----------------------------------------------------------------------------
-- Messages for the stand-in's own constraints
-- -----------------------------------------------------------------------------

INSERT INTO valto.mensagem_erro (padrao, mensagem) VALUES
    ('uk_pedido_integracao_pedido', 'O pedido já está registrado no controle de integração com o roteirizador.'),
    ('uk_cliente_integracao_cliente', 'O cliente já está registrado no controle de integração com o roteirizador.'),
    ('fk_pedido_integracao_pedido', 'Pedido não cadastrado. Verifique o número do pedido.'),
    ('fk_pedido_romaneio', 'Romaneio não cadastrado ou ainda vinculado a pedidos. Verifique o romaneio.'),
    ('fk_romaneio_retorno', 'O retorno de roteirização ainda possui romaneios vinculados.'),
    ('fk_retorno_rot_pedido_retorno', 'O retorno de roteirização ainda possui pedidos vinculados.'),
    ('fk_retorno_rot_pedido_pedido', 'Pedido não cadastrado. Verifique o número do pedido.'),
    ('fk_nota_saida_romaneio', 'O romaneio possui notas fiscais de saída e não pode ser excluído.'),
    ('fk_item_pedido_pedido', 'O pedido possui itens e não pode ser excluído.'),
    ('fk_item_pedido_produto', 'Produto não cadastrado. Verifique o código do produto.'),
    ('fk_pedido_cliente', 'Cliente não cadastrado ou vinculado a pedidos.'),
    ('fk_ocorrencia_cliente_cliente', 'Cliente não cadastrado. Verifique o código do cliente.'),
    ('fk_historico_bloqueio_cliente', 'Cliente não cadastrado. Verifique o código do cliente.'),
    ('fk_item_lancamento_despesa', 'Lançamento de despesa não cadastrado.'),
    ('fk_integracao_log_recurso', 'Recurso não cadastrado no Console de Integração.'),
    ('pk_romaneio', 'Número de romaneio já utilizado. Verifique a sequence VALTO_VEN.SQ_ROMANEIO.'),
    ('pk_retorno_roteirizador', 'Número de retorno já utilizado. Verifique a sequence VALTO_VEN.SQ_RETORNO_ROTEIRIZADOR.'),
    ('pk_pedido_integracao', 'Identificador de integração já utilizado. Verifique a sequence VALTO_VEN.SQ_PEDIDO_INTEGRACAO.'),
    ('uk_produto_codigo', 'Já existe um produto com este código.');

-- Sequences past the demo's explicit keys.
ALTER SEQUENCE valto_ven.sq_entidade RESTART WITH 20001;
ALTER SEQUENCE valto_ven.sq_transportadora RESTART WITH 1001;
ALTER SEQUENCE valto_ven.sq_pedido RESTART WITH 250001;

COMMIT;

ANALYZE;
