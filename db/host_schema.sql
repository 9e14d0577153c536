-- =============================================================================
-- Host database stand-in for the routing integration module (PostgreSQL 15)
--
-- Run once in an EMPTY database:
--     psql -v ON_ERROR_STOP=1 -f db/host_schema.sql
--
-- Conventions
--   * The host's Oracle names are kept, unquoted and therefore lower case:
--     VALTO_VEN.PEDIDO is valto_ven.pedido, SEQUENCIAL_PEDIDO is sequencial_pedido,
--     so the module's upper-case SQL without quotes works unchanged.
--   * Keys (sequencial_*, codigo_*, id_*) are integer/bigint, never numeric: the
--     Qt driver hands numeric back as text.  Textual codes of the host (product
--     code, registration type, units, wheel type, external ids) are varchar.
--   * Quantities and weights numeric(15,4), money numeric(15,2), prices
--     numeric(15,4); flags smallint 0/1; one-letter states char(1).
--   * Oracle DATE holds a time of day: every date is timestamp(0) without time zone.
--   * Host packages are flattened into the schema: VALTO_VEN.PKG_ROMANEIO.
--     AJUSTA_SEQUENCIA_PEDIDOS is valto_ven.pkg_romaneio_ajusta_sequencia_pedidos().
--   * valto.sysdate() is the one server clock; valto.relogio_servidor holds an
--     offset that tests move instead of faking queries.
--   * Per-session tables (Oracle global temporary tables in the host) are a base
--     table <name>_dados with session_pid = pg_backend_pid() plus a simple,
--     auto-updatable view under the host's name that shows the current backend
--     only its own rows.  The host calls valto.limpa_sessoes_encerradas() when it
--     connects to drop rows of backends that no longer exist.
--   * The stand-in has no security model of its own: everything is granted to
--     PUBLIC at the end; company access is valto.usuario_empresa.
-- =============================================================================

\set ON_ERROR_STOP 1
SET client_min_messages = warning;

CREATE SCHEMA valto;
CREATE SCHEMA valto_ven;
CREATE SCHEMA valto_fin;
CREATE SCHEMA valto_fis;
CREATE SCHEMA valto_fro;
CREATE SCHEMA valto_mat;
CREATE SCHEMA valto_nfe;
CREATE SCHEMA valto_rh;

-- -----------------------------------------------------------------------------
-- Server clock
-- -----------------------------------------------------------------------------

-- One row: how far the server clock is moved from the machine's clock.
CREATE TABLE valto.relogio_servidor (
    deslocamento interval NOT NULL DEFAULT interval '0'
);
CREATE UNIQUE INDEX ux_relogio_servidor_unica ON valto.relogio_servidor ((true));
INSERT INTO valto.relogio_servidor (deslocamento) VALUES (interval '0');

-- SYSDATE: local wall-clock time of the current statement (like Oracle's SYSDATE it
-- moves between the statements of one transaction), whole seconds, plus the offset.
CREATE FUNCTION valto.sysdate() RETURNS timestamp(0) without time zone
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_deslocamento interval;
BEGIN
    SELECT r.deslocamento INTO v_deslocamento FROM valto.relogio_servidor r LIMIT 1;
    RETURN date_trunc('second', statement_timestamp()::timestamp + coalesce(v_deslocamento, interval '0'));
END;
$$;

-- -----------------------------------------------------------------------------
-- Sequences (the host draws every new key from one of these)
-- -----------------------------------------------------------------------------

CREATE SEQUENCE valto_ven.sq_pedido_integracao;
CREATE SEQUENCE valto_ven.sq_cliente_integracao;
CREATE SEQUENCE valto_ven.sq_retorno_roteirizador;
CREATE SEQUENCE valto_ven.sq_retorno_roteirizador_pedido;
CREATE SEQUENCE valto_ven.sq_retorno_roteirizador_incon;
CREATE SEQUENCE valto_ven.sq_romaneio;
CREATE SEQUENCE valto_ven.sq_pedido;
CREATE SEQUENCE valto_ven.sq_item_pedido;
CREATE SEQUENCE valto_ven.sq_produto;
CREATE SEQUENCE valto_ven.sq_entidade;
CREATE SEQUENCE valto_ven.sq_entidade_telefone;
CREATE SEQUENCE valto_ven.sq_transportadora;
CREATE SEQUENCE valto_fro.sq_lancamento_despesa;
CREATE SEQUENCE valto_fro.sq_item_lancamento_despesa;
CREATE SEQUENCE valto_fro.sq_equipamento;
CREATE SEQUENCE valto_fin.sq_ocorrencia_cliente;
CREATE SEQUENCE valto_fin.sq_historico_bloqueio_cliente;
CREATE SEQUENCE valto_fin.sq_cidade;
CREATE SEQUENCE valto_fin.sq_cliente;
CREATE SEQUENCE valto_fin.sq_local_entrega;
CREATE SEQUENCE valto_mat.sq_integracao_log;
CREATE SEQUENCE valto_mat.sq_integracao_api;
CREATE SEQUENCE valto_mat.sq_integracao_recurso;
CREATE SEQUENCE valto_mat.sq_nota_saida;
CREATE SEQUENCE valto_nfe.sq_nota_fiscal;
CREATE SEQUENCE valto_nfe.sq_item_nota;
CREATE SEQUENCE valto_nfe.sq_cte;
CREATE SEQUENCE valto_rh.sq_funcionario;

-- -----------------------------------------------------------------------------
-- Per-session tables
-- -----------------------------------------------------------------------------

-- Connection parameters the host hands over before DBSync ("*BDE*<key>" rows).
CREATE TABLE valto.valto_session_dados (
    session_pid integer NOT NULL DEFAULT pg_backend_pid(),
    name        varchar(200),
    c_value     varchar(4000),
    n_value     numeric
);
CREATE INDEX ix_valto_session_dados_pid ON valto.valto_session_dados (session_pid, name);
CREATE VIEW valto.valto_session AS
    SELECT name, c_value, n_value
      FROM valto.valto_session_dados
     WHERE session_pid = pg_backend_pid();

-- Key lists: screens fill one CHAVE and filter with IN (SELECT ... WHERE CHAVE = n).
CREATE TABLE valto.clausula_in_dados (
    session_pid integer NOT NULL DEFAULT pg_backend_pid(),
    chave       integer,
    numero      numeric,
    data        timestamp(0) without time zone,
    caracter    varchar(4000)
);
CREATE INDEX ix_clausula_in_dados_chave ON valto.clausula_in_dados (session_pid, chave);
CREATE VIEW valto.clausula_in AS
    SELECT chave, numero, data, caracter
      FROM valto.clausula_in_dados
     WHERE session_pid = pg_backend_pid();

-- -----------------------------------------------------------------------------
-- Geography (states, cities)
-- -----------------------------------------------------------------------------

CREATE TABLE valto_mat.estado (
    uf          varchar(2)  NOT NULL,
    nome        varchar(60) NOT NULL,
    codigo_ibge smallint,
    CONSTRAINT pk_estado PRIMARY KEY (uf)
);

CREATE TABLE valto_fin.cidade (
    codigo_cidade         bigint      NOT NULL DEFAULT nextval('valto_fin.sq_cidade'),
    descricao             varchar(60) NOT NULL,
    uf                    varchar(2)  NOT NULL,
    codigo_municipio_ibge integer,
    cep_inicial           varchar(9),
    CONSTRAINT pk_cidade PRIMARY KEY (codigo_cidade),
    CONSTRAINT fk_cidade_estado FOREIGN KEY (uf) REFERENCES valto_mat.estado (uf)
);
CREATE INDEX ix_cidade_ibge ON valto_fin.cidade (codigo_municipio_ibge, uf);

-- The Correios' CEP ranges of each state (the CEP as its 8 digits read as a number); DF and GO hold
-- two ranges each, AM two around RR's.
CREATE TABLE valto_mat.estado_faixa_cep (
    uf          varchar(2) NOT NULL,
    cep_inicial integer    NOT NULL,
    cep_final   integer    NOT NULL,
    CONSTRAINT pk_estado_faixa_cep PRIMARY KEY (uf, cep_inicial),
    CONSTRAINT ck_estado_faixa_cep CHECK (cep_inicial <= cep_final)
);
INSERT INTO valto_mat.estado_faixa_cep (uf, cep_inicial, cep_final) VALUES
    ('SP', 01000000, 19999999), ('RJ', 20000000, 28999999), ('ES', 29000000, 29999999),
    ('MG', 30000000, 39999999), ('BA', 40000000, 48999999), ('SE', 49000000, 49999999),
    ('PE', 50000000, 56999999), ('AL', 57000000, 57999999), ('PB', 58000000, 58999999),
    ('RN', 59000000, 59999999), ('CE', 60000000, 63999999), ('PI', 64000000, 64999999),
    ('MA', 65000000, 65999999), ('PA', 66000000, 68899999), ('AP', 68900000, 68999999),
    ('AM', 69000000, 69299999), ('RR', 69300000, 69399999), ('AM', 69400000, 69899999),
    ('AC', 69900000, 69999999), ('DF', 70000000, 72799999), ('GO', 72800000, 72999999),
    ('DF', 73000000, 73699999), ('GO', 73700000, 76799999), ('RO', 76800000, 76999999),
    ('TO', 77000000, 77999999), ('MT', 78000000, 78899999), ('MS', 79000000, 79999999),
    ('PR', 80000000, 87999999), ('SC', 88000000, 89999999), ('RS', 90000000, 99999999);

-- The rectangle of latitudes and longitudes (decimal degrees) that holds each state's mainland, widened by
-- 0.2 degrees (about 20 km) on every side so that a place on the border is not taken for a wrong one;
-- islands far off the coast (Fernando de Noronha, Trindade) are left out.
CREATE TABLE valto_mat.estado_limite_coordenada (
    uf               varchar(2)   NOT NULL,
    latitude_minima  numeric(9,6) NOT NULL,
    latitude_maxima  numeric(9,6) NOT NULL,
    longitude_minima numeric(9,6) NOT NULL,
    longitude_maxima numeric(9,6) NOT NULL,
    CONSTRAINT pk_estado_limite_coordenada PRIMARY KEY (uf)
);
INSERT INTO valto_mat.estado_limite_coordenada (uf, latitude_minima, latitude_maxima, longitude_minima,
                                                longitude_maxima)
SELECT uf, lat_min - 0.2, lat_max + 0.2, lon_min - 0.2, lon_max + 0.2
  FROM (VALUES
    ('AC', -11.15, -7.11, -73.99, -66.62), ('AL', -10.50, -8.81, -38.24, -35.15),
    ('AP', -1.24, 4.44, -54.88, -49.87),   ('AM', -9.82, 2.25, -73.80, -56.10),
    ('BA', -18.35, -8.53, -46.62, -37.34), ('CE', -7.86, -2.78, -41.42, -37.25),
    ('DF', -16.05, -15.50, -48.29, -47.31), ('ES', -21.30, -17.89, -41.88, -39.66),
    ('GO', -19.50, -12.39, -53.25, -45.91), ('MA', -10.26, -1.04, -48.76, -41.80),
    ('MT', -18.04, -7.35, -61.63, -50.22), ('MS', -24.07, -17.17, -58.17, -50.92),
    ('MG', -22.92, -14.23, -51.05, -39.86), ('PA', -9.84, 2.59, -58.90, -46.06),
    ('PB', -8.30, -6.03, -38.77, -34.79),  ('PR', -26.72, -22.52, -54.62, -48.02),
    ('PE', -9.48, -7.15, -41.36, -34.81),  ('PI', -10.93, -2.74, -45.99, -40.37),
    ('RJ', -23.37, -20.76, -44.89, -40.96), ('RN', -6.98, -4.83, -38.58, -34.97),
    ('RS', -33.75, -27.08, -57.65, -49.69), ('RO', -13.69, -7.97, -66.81, -59.77),
    ('RR', -1.58, 5.27, -64.83, -58.89),   ('SC', -29.35, -25.95, -53.84, -48.36),
    ('SP', -25.31, -19.78, -53.11, -44.16), ('SE', -11.57, -9.51, -38.25, -36.39),
    ('TO', -13.47, -5.17, -50.74, -45.70)
  ) AS b(uf, lat_min, lat_max, lon_min, lon_max);

-- -----------------------------------------------------------------------------
-- Entities (people and companies shared by clients, suppliers, carriers, staff)
-- -----------------------------------------------------------------------------

CREATE TABLE valto_ven.entidade (
    id_entidade   bigint       NOT NULL DEFAULT nextval('valto_ven.sq_entidade'),
    nome          varchar(100) NOT NULL,
    tipo_pessoa   char(1),
    cpf_cnpj      varchar(18),
    telefone      varchar(20),
    fax           varchar(20),
    e_mail        varchar(100),
    data_cadastro timestamp(0) without time zone,
    CONSTRAINT pk_entidade PRIMARY KEY (id_entidade)
);
CREATE INDEX ix_entidade_cpf_cnpj ON valto_ven.entidade (cpf_cnpj);

-- Phones of an entity; tipo_telefone C comercial, R residencial, M celular, F fax.
CREATE TABLE valto_ven.entidade_telefone (
    id_entidade_telefone bigint     NOT NULL DEFAULT nextval('valto_ven.sq_entidade_telefone'),
    id_entidade          bigint     NOT NULL,
    tipo_telefone        char(1)    NOT NULL DEFAULT 'C',
    ddd                  varchar(3),
    numero               varchar(15) NOT NULL,
    ramal                varchar(6),
    principal            smallint   NOT NULL DEFAULT 0,
    CONSTRAINT pk_entidade_telefone PRIMARY KEY (id_entidade_telefone),
    CONSTRAINT fk_entidade_telefone_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade)
);
CREATE INDEX ix_entidade_telefone_entidade ON valto_ven.entidade_telefone (id_entidade);

-- -----------------------------------------------------------------------------
-- Companies and access
-- -----------------------------------------------------------------------------

CREATE TABLE valto_fis.empresa (
    codigo_empresa     integer      NOT NULL,
    razao_social       varchar(100) NOT NULL,
    nome_fantasia      varchar(60),
    cgc                varchar(18),
    inscricao_estadual varchar(20),
    endereco           varchar(100),
    numero             varchar(10),
    complemento        varchar(60),
    bairro             varchar(60),
    cidade             varchar(60),
    codigo_cidade      bigint,
    uf                 varchar(2),
    cep                varchar(9),
    telefone           varchar(20),
    e_mail             varchar(100),
    id_entidade        bigint,
    ativo              smallint NOT NULL DEFAULT 1,
    CONSTRAINT pk_empresa PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_empresa_cidade FOREIGN KEY (codigo_cidade) REFERENCES valto_fin.cidade (codigo_cidade),
    CONSTRAINT fk_empresa_estado FOREIGN KEY (uf) REFERENCES valto_mat.estado (uf),
    CONSTRAINT fk_empresa_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade)
);

-- Which database users may work for which company (valto.permissao_empresa).
CREATE TABLE valto.usuario_empresa (
    usuario        varchar(63) NOT NULL,
    codigo_empresa integer     NOT NULL,
    CONSTRAINT pk_usuario_empresa PRIMARY KEY (usuario, codigo_empresa),
    CONSTRAINT fk_usuario_empresa_empresa FOREIGN KEY (codigo_empresa) REFERENCES valto_fis.empresa (codigo_empresa)
);

-- Fixed assets; vehicles may point at their asset row.
CREATE TABLE valto_fis.bem (
    id_bem            bigint       NOT NULL,
    codigo_empresa    integer,
    descricao         varchar(100) NOT NULL,
    numero_patrimonio varchar(20),
    data_aquisicao    timestamp(0) without time zone,
    valor_aquisicao   numeric(15,2),
    CONSTRAINT pk_bem PRIMARY KEY (id_bem)
);

-- Error messages shown to the user: padrao is a constraint name, a five-character
-- SQLSTATE, or a LIKE pattern (containing %) matched against the error text.
CREATE TABLE valto.mensagem_erro (
    id_mensagem_erro serial        NOT NULL,
    padrao           varchar(500)  NOT NULL,
    mensagem         varchar(2000) NOT NULL,
    CONSTRAINT pk_mensagem_erro PRIMARY KEY (id_mensagem_erro),
    CONSTRAINT uk_mensagem_erro_padrao UNIQUE (padrao)
);

-- SEFAZ registration answers kept for a day (data is the insertion time).
CREATE TABLE valto.cache_cadastro (
    cnpj varchar(20)   NOT NULL,
    uf   varchar(2)    NOT NULL,
    xml  varchar(4000),
    data timestamp(0) without time zone NOT NULL DEFAULT valto.sysdate()
);
CREATE INDEX ix_cache_cadastro_cnpj_uf ON valto.cache_cadastro (cnpj, uf, data);
CREATE INDEX ix_cache_cadastro_data ON valto.cache_cadastro (data);

-- Accounting inconsistencies of the online accounting, per session.
-- contabilizacao_pendente_erro: errors the online accounting left for this session;
-- inconsistencia_contabilizacao: what the error window lists (filled by
-- valto_fis.pkg_inconsistencia_contabil_grava_inconsistencia).
CREATE TABLE valto_fis.contabilizacao_pendente_erro_dados (
    session_pid    integer NOT NULL DEFAULT pg_backend_pid(),
    id_erro        bigserial NOT NULL,
    codigo_empresa integer,
    data           timestamp(0) without time zone,
    chave          varchar(100),
    especie        varchar(30),
    documento      varchar(60),
    mensagem       varchar(4000),
    CONSTRAINT pk_contabilizacao_pendente_erro PRIMARY KEY (id_erro)
);
CREATE INDEX ix_contab_pendente_erro_pid ON valto_fis.contabilizacao_pendente_erro_dados (session_pid);
CREATE VIEW valto_fis.contabilizacao_pendente_erro AS
    SELECT id_erro, codigo_empresa, data, chave, especie, documento, mensagem
      FROM valto_fis.contabilizacao_pendente_erro_dados
     WHERE session_pid = pg_backend_pid();

CREATE TABLE valto_fis.inconsistencia_contabilizacao_dados (
    session_pid    integer NOT NULL DEFAULT pg_backend_pid(),
    codigo_empresa integer,
    data           timestamp(0) without time zone,
    chave          varchar(100),
    especie        varchar(30),
    documento      varchar(60),
    descricao_erro varchar(4000)
);
CREATE INDEX ix_inconsist_contab_pid ON valto_fis.inconsistencia_contabilizacao_dados (session_pid);
CREATE VIEW valto_fis.inconsistencia_contabilizacao AS
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM valto_fis.inconsistencia_contabilizacao_dados
     WHERE session_pid = pg_backend_pid();

-- -----------------------------------------------------------------------------
-- Client master data (valto_fin)
-- -----------------------------------------------------------------------------

CREATE TABLE valto_fin.regiao_venda (
    sequencial_regiao_venda bigint      NOT NULL,
    nome                    varchar(60) NOT NULL,
    CONSTRAINT pk_regiao_venda PRIMARY KEY (sequencial_regiao_venda)
);

CREATE TABLE valto_fin.representante (
    codigo_representante integer      NOT NULL,
    nome                 varchar(100) NOT NULL,
    nome_fantasia        varchar(60),
    id_entidade          bigint,
    e_mail               varchar(100),
    ativo                smallint NOT NULL DEFAULT 1,
    CONSTRAINT pk_representante PRIMARY KEY (codigo_representante),
    CONSTRAINT fk_representante_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade)
);

-- Client types; id_integracao_ravex is the type's "grupo de referência" at Ravex.
CREATE TABLE valto_fin.tipo_cliente (
    sequencial_tipo_cliente bigint      NOT NULL,
    descricao_tipo_cliente  varchar(60) NOT NULL,
    id_integracao_ravex     varchar(40),
    CONSTRAINT pk_tipo_cliente PRIMARY KEY (sequencial_tipo_cliente)
);

-- Registration types; the planner files carry the first five characters of the code.
CREATE TABLE valto_fin.tipo_cadastro (
    codigo_tipo_cadastro varchar(10) NOT NULL,
    descricao            varchar(60) NOT NULL,
    CONSTRAINT pk_tipo_cadastro PRIMARY KEY (codigo_tipo_cadastro)
);

-- Clients.  situacao A active, I inactive; tipo_pessoa J company, F person;
-- cgc holds the CNPJ/CPF as typed; latitude/longitude are text as the host keeps them.
CREATE TABLE valto_fin.cliente (
    codigo_cliente          bigint       NOT NULL DEFAULT nextval('valto_fin.sq_cliente'),
    razao_social            varchar(100) NOT NULL,
    nome_fantasia           varchar(60),
    tipo_pessoa             char(1)      NOT NULL DEFAULT 'J',
    cgc                     varchar(18),
    inscricao_estadual      varchar(20),
    endereco                varchar(100),
    numero                  varchar(10),
    complemento             varchar(60),
    bairro                  varchar(60),
    cidade                  varchar(60),
    codigo_cidade           bigint,
    uf                      varchar(2),
    cep                     varchar(9),
    latitude                varchar(20),
    longitude               varchar(20),
    telefone                varchar(20),
    e_mail                  varchar(100),
    contato                 varchar(60),
    id_entidade             bigint,
    sequencial_regiao_venda bigint,
    sequencial_tipo_cliente bigint,
    codigo_tipo_cadastro    varchar(10),
    codigo_representante    integer,
    situacao                char(1)      NOT NULL DEFAULT 'A',
    data_cadastro           timestamp(0) without time zone,
    id_integracao_ravex     varchar(40),
    CONSTRAINT pk_cliente PRIMARY KEY (codigo_cliente),
    CONSTRAINT fk_cliente_estado FOREIGN KEY (uf) REFERENCES valto_mat.estado (uf),
    CONSTRAINT fk_cliente_cidade FOREIGN KEY (codigo_cidade) REFERENCES valto_fin.cidade (codigo_cidade),
    CONSTRAINT fk_cliente_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade),
    CONSTRAINT fk_cliente_regiao_venda FOREIGN KEY (sequencial_regiao_venda) REFERENCES valto_fin.regiao_venda (sequencial_regiao_venda),
    CONSTRAINT fk_cliente_tipo_cliente FOREIGN KEY (sequencial_tipo_cliente) REFERENCES valto_fin.tipo_cliente (sequencial_tipo_cliente),
    CONSTRAINT fk_cliente_tipo_cadastro FOREIGN KEY (codigo_tipo_cadastro) REFERENCES valto_fin.tipo_cadastro (codigo_tipo_cadastro),
    CONSTRAINT fk_cliente_representante FOREIGN KEY (codigo_representante) REFERENCES valto_fin.representante (codigo_representante)
);
CREATE INDEX ix_cliente_razao_social ON valto_fin.cliente (razao_social);
CREATE INDEX ix_cliente_entidade ON valto_fin.cliente (id_entidade);

-- Delivery places of a client (an order may name one).
CREATE TABLE valto_fin.local_entrega (
    sequencial_local_entrega bigint      NOT NULL DEFAULT nextval('valto_fin.sq_local_entrega'),
    codigo_cliente           bigint      NOT NULL,
    descricao                varchar(60),
    endereco                 varchar(100),
    numero                   varchar(10),
    complemento              varchar(60),
    bairro                   varchar(60),
    cidade                   varchar(60),
    codigo_cidade            bigint,
    uf                       varchar(2),
    cep                      varchar(9),
    latitude                 varchar(20),
    longitude                varchar(20),
    ativo                    smallint NOT NULL DEFAULT 1,
    CONSTRAINT pk_local_entrega PRIMARY KEY (sequencial_local_entrega),
    CONSTRAINT fk_local_entrega_cliente FOREIGN KEY (codigo_cliente) REFERENCES valto_fin.cliente (codigo_cliente),
    CONSTRAINT fk_local_entrega_cidade FOREIGN KEY (codigo_cidade) REFERENCES valto_fin.cidade (codigo_cidade),
    CONSTRAINT fk_local_entrega_estado FOREIGN KEY (uf) REFERENCES valto_mat.estado (uf)
);
CREATE INDEX ix_local_entrega_cliente ON valto_fin.local_entrega (codigo_cliente);

-- Client occurrences (the SEFAZ check writes TIPO_CONSULTA 'Z').
CREATE TABLE valto_fin.ocorrencia_cliente (
    sequencial_ocorrencia_cliente bigint NOT NULL DEFAULT nextval('valto_fin.sq_ocorrencia_cliente'),
    codigo_cliente                bigint NOT NULL,
    data                          timestamp(0) without time zone NOT NULL DEFAULT valto.sysdate(),
    tipo_consulta                 char(1),
    tipo_ocorrencia               smallint,
    historico                     varchar(4000),
    data_criacao                  timestamp(0) without time zone DEFAULT valto.sysdate(),
    usuario                       varchar(63),
    nome_arquivo                  varchar(100),
    arquivo                       text,
    CONSTRAINT pk_ocorrencia_cliente PRIMARY KEY (sequencial_ocorrencia_cliente),
    CONSTRAINT fk_ocorrencia_cliente_cliente FOREIGN KEY (codigo_cliente) REFERENCES valto_fin.cliente (codigo_cliente)
);
CREATE INDEX ix_ocorrencia_cliente_cliente ON valto_fin.ocorrencia_cliente (codigo_cliente, data);

-- Blocking history of a client (tipo B blocked, D released).
CREATE TABLE valto_fin.historico_bloqueio_cliente (
    id_historico_bloqueio bigint NOT NULL DEFAULT nextval('valto_fin.sq_historico_bloqueio_cliente'),
    codigo_cliente        bigint NOT NULL,
    data                  timestamp(0) without time zone NOT NULL DEFAULT valto.sysdate(),
    motivo                varchar(200),
    tipo                  char(1),
    usuario               varchar(63),
    tipo_motivo           smallint,
    CONSTRAINT pk_historico_bloqueio_cliente PRIMARY KEY (id_historico_bloqueio),
    CONSTRAINT fk_historico_bloqueio_cliente FOREIGN KEY (codigo_cliente) REFERENCES valto_fin.cliente (codigo_cliente)
);
CREATE INDEX ix_historico_bloqueio_cliente ON valto_fin.historico_bloqueio_cliente (codigo_cliente, data);

-- -----------------------------------------------------------------------------
-- Materials, products, suppliers (valto_mat, valto_ven)
-- -----------------------------------------------------------------------------

CREATE TABLE valto_mat.familia (
    codigo_familia integer     NOT NULL,
    descricao      varchar(60) NOT NULL,
    ativo          smallint    NOT NULL DEFAULT 1,
    CONSTRAINT pk_familia PRIMARY KEY (codigo_familia)
);

-- Groups are numbered inside their family.
CREATE TABLE valto_mat.grupo (
    codigo_familia integer     NOT NULL,
    codigo_grupo   integer     NOT NULL,
    descricao      varchar(60) NOT NULL,
    ativo          smallint    NOT NULL DEFAULT 1,
    CONSTRAINT pk_grupo PRIMARY KEY (codigo_familia, codigo_grupo),
    CONSTRAINT fk_grupo_familia FOREIGN KEY (codigo_familia) REFERENCES valto_mat.familia (codigo_familia)
);

CREATE TABLE valto_mat.material (
    codigo_material bigint       NOT NULL,
    descricao       varchar(100) NOT NULL,
    codigo_familia  integer      NOT NULL,
    codigo_grupo    integer      NOT NULL,
    CONSTRAINT pk_material PRIMARY KEY (codigo_material),
    CONSTRAINT fk_material_grupo FOREIGN KEY (codigo_familia, codigo_grupo) REFERENCES valto_mat.grupo (codigo_familia, codigo_grupo)
);
CREATE INDEX ix_material_grupo ON valto_mat.material (codigo_familia, codigo_grupo);

CREATE TABLE valto_mat.fornecedor (
    codigo_fornecedor bigint       NOT NULL,
    id_entidade       bigint       NOT NULL,
    razao_social      varchar(100),
    ativo             smallint     NOT NULL DEFAULT 1,
    CONSTRAINT pk_fornecedor PRIMARY KEY (codigo_fornecedor),
    CONSTRAINT fk_fornecedor_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade)
);
CREATE INDEX ix_fornecedor_entidade ON valto_mat.fornecedor (id_entidade);

-- Product lines (SEQUENCIAL_LINHA of the product files).
CREATE TABLE valto_ven.linha (
    sequencial_linha bigint      NOT NULL,
    descricao        varchar(60) NOT NULL,
    CONSTRAINT pk_linha PRIMARY KEY (sequencial_linha)
);

-- Products.  tipo_unidade_medida U sold by unit (boxes, pieces), P sold by weight;
-- codigo_unidade_peso is the unit its weight is counted in (KG);
-- quantidade_caixa units per box; situacao 0 active, 1 inactive;
-- tipo_classificacao CCO marks products whose weight Roadnet counts apart.
CREATE TABLE valto_ven.produto (
    sequencial_produto    bigint       NOT NULL DEFAULT nextval('valto_ven.sq_produto'),
    codigo_produto        varchar(20)  NOT NULL,
    descricao             varchar(100) NOT NULL,
    codigo_material       bigint,
    sequencial_linha      bigint,
    tipo_unidade_medida   char(1)      NOT NULL DEFAULT 'U',
    codigo_unidade_medida varchar(6)   NOT NULL DEFAULT 'UN',
    codigo_unidade_peso   varchar(6),
    unidade_medida_indea  varchar(6),
    quantidade_caixa      numeric(15,2),
    peso_liquido          numeric(15,4),
    peso_bruto            numeric(15,4),
    preco_venda           numeric(15,4),
    tipo_classificacao    varchar(5),
    situacao              smallint     NOT NULL DEFAULT 0,
    id_integracao_ravex   varchar(40),
    CONSTRAINT pk_produto PRIMARY KEY (sequencial_produto),
    CONSTRAINT uk_produto_codigo UNIQUE (codigo_produto),
    CONSTRAINT fk_produto_material FOREIGN KEY (codigo_material) REFERENCES valto_mat.material (codigo_material),
    CONSTRAINT fk_produto_linha FOREIGN KEY (sequencial_linha) REFERENCES valto_ven.linha (sequencial_linha)
);
CREATE INDEX ix_produto_material ON valto_ven.produto (codigo_material);

-- -----------------------------------------------------------------------------
-- Fleet (valto_fro) and staff (valto_rh)
-- -----------------------------------------------------------------------------

CREATE TABLE valto_fro.modelo (
    codigo_modelo integer     NOT NULL,
    descricao     varchar(60) NOT NULL,
    marca         varchar(40),
    CONSTRAINT pk_modelo PRIMARY KEY (codigo_modelo)
);

-- Vehicle owners (own fleet or hired carriers); id_integracao_ravex is the carrier at Ravex.
CREATE TABLE valto_fro.proprietario (
    codigo_proprietario bigint       NOT NULL,
    descricao           varchar(100) NOT NULL,
    cnpj_cpf            varchar(18),
    id_entidade         bigint,
    id_integracao_ravex varchar(40),
    CONSTRAINT pk_proprietario PRIMARY KEY (codigo_proprietario),
    CONSTRAINT fk_proprietario_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade)
);

CREATE TABLE valto_fro.denominacao (
    codigo_denominacao integer     NOT NULL,
    descricao          varchar(60) NOT NULL,
    CONSTRAINT pk_denominacao PRIMARY KEY (codigo_denominacao)
);

-- Vehicle types ("tipo de frota"); capacities of the type.
CREATE TABLE valto_fro.tipo_frota (
    codigo_tipo         integer     NOT NULL,
    descricao           varchar(60) NOT NULL,
    capacidade_kg       numeric(15,2),
    capacidade_m3       numeric(15,3),
    id_integracao_ravex varchar(40),
    CONSTRAINT pk_tipo_frota PRIMARY KEY (codigo_tipo)
);

-- Vehicles.  ativo_inativo A/I; tipo_rodado is the host's wheel type 00..05
-- (00 trailer, 01 truck, 02 light truck, 03 tractor, 04 cargo utility, 05 passenger utility).
CREATE TABLE valto_fro.equipamento (
    codigo_equipamento     bigint       NOT NULL DEFAULT nextval('valto_fro.sq_equipamento'),
    descricao              varchar(100),
    numero_placa           varchar(10),
    uf_placa               varchar(2),
    codigo_modelo          integer,
    codigo_proprietario    bigint,
    codigo_denominacao     integer,
    codigo_tipo            integer,
    id_bem                 bigint,
    frota                  varchar(10),
    renavam                varchar(11),
    ano_fabricacao         smallint,
    ativo_inativo          char(1)      NOT NULL DEFAULT 'A',
    capacidade_carga       numeric(15,2),
    capacidade_kg          numeric(15,2),
    capacidade_m3          numeric(15,3),
    tara                   numeric(15,2),
    tipo_rodado            varchar(2),
    id_integracao_ravex    varchar(40),
    id_integracao_trafegus varchar(40),
    CONSTRAINT pk_equipamento PRIMARY KEY (codigo_equipamento),
    CONSTRAINT fk_equipamento_modelo FOREIGN KEY (codigo_modelo) REFERENCES valto_fro.modelo (codigo_modelo),
    CONSTRAINT fk_equipamento_proprietario FOREIGN KEY (codigo_proprietario) REFERENCES valto_fro.proprietario (codigo_proprietario),
    CONSTRAINT fk_equipamento_denominacao FOREIGN KEY (codigo_denominacao) REFERENCES valto_fro.denominacao (codigo_denominacao),
    CONSTRAINT fk_equipamento_tipo_frota FOREIGN KEY (codigo_tipo) REFERENCES valto_fro.tipo_frota (codigo_tipo),
    CONSTRAINT fk_equipamento_bem FOREIGN KEY (id_bem) REFERENCES valto_fis.bem (id_bem),
    CONSTRAINT fk_equipamento_estado FOREIGN KEY (uf_placa) REFERENCES valto_mat.estado (uf)
);
CREATE INDEX ix_equipamento_placa ON valto_fro.equipamento (numero_placa);

CREATE TABLE valto_fro.categoria_viagem (
    id_categoria_viagem integer     NOT NULL,
    descricao           varchar(60) NOT NULL,
    CONSTRAINT pk_categoria_viagem PRIMARY KEY (id_categoria_viagem)
);

CREATE TABLE valto_fro.grupo_despesa (
    id_grupo_despesa integer     NOT NULL,
    descricao        varchar(60) NOT NULL,
    CONSTRAINT pk_grupo_despesa PRIMARY KEY (id_grupo_despesa)
);

CREATE TABLE valto_fro.tipo_despesa (
    sequencial_tipo_despesa bigint      NOT NULL,
    descricao               varchar(60) NOT NULL,
    id_grupo_despesa        integer,
    necessita_aprovacao     smallint    NOT NULL DEFAULT 0,
    CONSTRAINT pk_tipo_despesa PRIMARY KEY (sequencial_tipo_despesa),
    CONSTRAINT fk_tipo_despesa_grupo FOREIGN KEY (id_grupo_despesa) REFERENCES valto_fro.grupo_despesa (id_grupo_despesa)
);

CREATE TABLE valto_rh.funcionario (
    codigo_funcionario    bigint       NOT NULL DEFAULT nextval('valto_rh.sq_funcionario'),
    id_entidade           bigint       NOT NULL,
    nome                  varchar(100) NOT NULL,
    cpf                   varchar(14),
    funcao                varchar(30),
    numero_cnh            varchar(15),
    ativo                 smallint     NOT NULL DEFAULT 1,
    id_motorista_trafegus varchar(40),
    CONSTRAINT pk_funcionario PRIMARY KEY (codigo_funcionario),
    CONSTRAINT uk_funcionario_entidade UNIQUE (id_entidade),
    CONSTRAINT fk_funcionario_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade)
);

-- -----------------------------------------------------------------------------
-- Sales (valto_ven)
-- -----------------------------------------------------------------------------

CREATE TABLE valto_ven.transportadora (
    sequencial_transportadora bigint       NOT NULL DEFAULT nextval('valto_ven.sq_transportadora'),
    id_entidade               bigint,
    razao_social              varchar(100) NOT NULL,
    nome_fantasia             varchar(60),
    cgc                       varchar(18),
    ativo                     smallint     NOT NULL DEFAULT 1,
    CONSTRAINT pk_transportadora PRIMARY KEY (sequencial_transportadora),
    CONSTRAINT fk_transportadora_entidade FOREIGN KEY (id_entidade) REFERENCES valto_ven.entidade (id_entidade)
);
CREATE INDEX ix_transportadora_entidade ON valto_ven.transportadora (id_entidade);

-- Order categories; consulta_sit_cliente_sefaz > 0 asks for the SEFAZ check.
CREATE TABLE valto_ven.categoria_pedido (
    codigo_categoria_pedido    integer     NOT NULL,
    descricao                  varchar(60) NOT NULL,
    consulta_sit_cliente_sefaz smallint,
    CONSTRAINT pk_categoria_pedido PRIMARY KEY (codigo_categoria_pedido)
);

-- Sales parameters, one row per company (the routing screen reads "SELECT P.*").
--   layout_exportacao_dados   1 generic planner, 2 Visilog, 3 PathFind, 4 Ravex 2.0, 5 Roadnet
--   roteirizar_pedidos_filtro date kind of the period: F billing, E issue, T delivery
--   roteirizar_pedidos        order situation that is routed
--   layout_integracao         monitoring service: X Ravex, T Trafegus, P PathFind
CREATE TABLE valto_ven.parametros (
    codigo_empresa               integer      NOT NULL,
    layout_exportacao_dados      smallint,
    roteirizar_pedidos_filtro    char(1),
    roteirizar_pedidos           char(1),
    caminho_gravacao_arquivo_exp varchar(500),
    layout_integracao            char(1),
    frete_padrao                 integer,
    id_tipo_despesa_pedagio      bigint,
    id_categoria_viagem          integer,
    utiliza_monitoramento_viagem smallint     NOT NULL DEFAULT 0,
    usuario_ws_visilog           varchar(60),
    senha_ws_visilog             varchar(60),
    id_api_carga_pathfind        integer,
    id_api_carga_trafegus        integer,
    id_api_ravex                 integer,
    codigo_pgr_padrao            varchar(20),
    id_empresa_ravex             varchar(40),
    id_embarcador_ravex          varchar(40),
    CONSTRAINT pk_parametros PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_parametros_empresa FOREIGN KEY (codigo_empresa) REFERENCES valto_fis.empresa (codigo_empresa)
);

-- Load manifests (romaneios).  expedido 1 = shipped; situacao A open, F closed,
-- C cancelled; status_monitoramento is the trip state at the monitoring service;
-- id_retorno_roteirizador is the route return that created the manifest.
CREATE TABLE valto_ven.romaneio (
    sequencial_romaneio        bigint       NOT NULL DEFAULT nextval('valto_ven.sq_romaneio'),
    codigo_empresa             integer      NOT NULL,
    data                       timestamp(0) without time zone,
    data_saida                 timestamp(0) without time zone,
    hora_saida                 varchar(8),
    situacao                   char(1)      NOT NULL DEFAULT 'A',
    exportacao                 smallint     DEFAULT 0,
    tipo_transporte            varchar(2),
    expedido                   smallint     NOT NULL DEFAULT 0,
    liberado                   smallint     DEFAULT 0,
    valor_frete                numeric(15,2) DEFAULT 0,
    local_expedicao            char(1),
    possui_romaneio_transbordo smallint     DEFAULT 0,
    codigo_modalidade_frete    integer,
    frete                      char(1),
    km_inicial                 numeric(15,2) DEFAULT 0,
    km_final                   numeric(15,2) DEFAULT 0,
    vale                       smallint     DEFAULT 0,
    sobra                      smallint     DEFAULT 0,
    em_expedicao               smallint     DEFAULT 0,
    impresso_faturamento       smallint     DEFAULT 0,
    impresso_estoque           smallint     DEFAULT 0,
    nao_possui_bo              smallint     DEFAULT 0,
    nao_possui_cheque          smallint     DEFAULT 0,
    pagar_descarga             smallint     DEFAULT 0,
    pagar_entrega              smallint     DEFAULT 0,
    despesa_adicional_frete    smallint     DEFAULT 0,
    expedicao_palm             smallint     DEFAULT 0,
    usuario_visto              varchar(63),
    codigo_veiculo             bigint,
    placa_veiculo              varchar(10),
    codigo_motorista           bigint,
    codigo_ajudante1           bigint,
    codigo_ajudante2           bigint,
    sequencial_transportadora  bigint,
    valor_pedagio              numeric(15,2) DEFAULT 0,
    polyline_roteirizador      text,
    status_monitoramento       smallint,
    id_viagem_trafegus         varchar(40),
    id_viagem_monitoramento    varchar(40),
    id_integracao_ravex        varchar(40),
    id_retorno_roteirizador    bigint,
    data_expedicao             timestamp(0) without time zone,
    CONSTRAINT pk_romaneio PRIMARY KEY (sequencial_romaneio),
    CONSTRAINT fk_romaneio_empresa FOREIGN KEY (codigo_empresa) REFERENCES valto_fis.empresa (codigo_empresa),
    CONSTRAINT fk_romaneio_transportadora FOREIGN KEY (sequencial_transportadora) REFERENCES valto_ven.transportadora (sequencial_transportadora),
    CONSTRAINT fk_romaneio_motorista FOREIGN KEY (codigo_motorista) REFERENCES valto_rh.funcionario (codigo_funcionario),
    CONSTRAINT fk_romaneio_ajudante1 FOREIGN KEY (codigo_ajudante1) REFERENCES valto_rh.funcionario (codigo_funcionario),
    CONSTRAINT fk_romaneio_ajudante2 FOREIGN KEY (codigo_ajudante2) REFERENCES valto_rh.funcionario (codigo_funcionario)
);
CREATE INDEX ix_romaneio_empresa_data ON valto_ven.romaneio (codigo_empresa, data);
CREATE INDEX ix_romaneio_retorno ON valto_ven.romaneio (id_retorno_roteirizador);

-- Sales orders.  situacao: D typed, A approved, L released, F invoiced,
-- C cancelled, R rejected; fechado 1 = closed; situacao_sintegra: H released,
-- B blocked at SEFAZ, N not consulted, null never checked; hora_inicial/hora_final
-- are the delivery window in minutes after midnight; the delivery client is
-- codigo_cliente_remessa when set, else codigo_cliente.
CREATE TABLE valto_ven.pedido (
    sequencial_pedido          bigint       NOT NULL DEFAULT nextval('valto_ven.sq_pedido'),
    codigo_empresa             integer      NOT NULL,
    numero_pedido              bigint,
    codigo_cliente             bigint       NOT NULL,
    codigo_cliente_remessa     bigint,
    sequencial_local_entrega   bigint,
    codigo_representante       integer,
    codigo_categoria_pedido    integer,
    situacao                   char(1)      NOT NULL DEFAULT 'D',
    situacao_sintegra          char(1),
    fechado                    smallint     NOT NULL DEFAULT 0,
    data_emissao               timestamp(0) without time zone NOT NULL,
    data_entrega               timestamp(0) without time zone,
    data_faturamento           timestamp(0) without time zone,
    hora_inicial               integer,
    hora_final                 integer,
    observacao                 varchar(2000),
    valor                      numeric(15,2),
    sequencial_romaneio        bigint,
    ordem_carregamento         integer,
    usuario_inclusao_romaneio  varchar(63),
    data_inclusao_romaneio     timestamp(0) without time zone,
    rota_monitoramento_id      varchar(30),
    rota_monitoramento_codigo  varchar(15),
    rota_monitoramento_poi     varchar(20),
    id_integracao_ravex        varchar(40),
    id_entrega_monitoramento   varchar(40),
    CONSTRAINT pk_pedido PRIMARY KEY (sequencial_pedido),
    CONSTRAINT fk_pedido_empresa FOREIGN KEY (codigo_empresa) REFERENCES valto_fis.empresa (codigo_empresa),
    CONSTRAINT fk_pedido_cliente FOREIGN KEY (codigo_cliente) REFERENCES valto_fin.cliente (codigo_cliente),
    CONSTRAINT fk_pedido_cliente_remessa FOREIGN KEY (codigo_cliente_remessa) REFERENCES valto_fin.cliente (codigo_cliente),
    CONSTRAINT fk_pedido_local_entrega FOREIGN KEY (sequencial_local_entrega) REFERENCES valto_fin.local_entrega (sequencial_local_entrega),
    CONSTRAINT fk_pedido_representante FOREIGN KEY (codigo_representante) REFERENCES valto_fin.representante (codigo_representante),
    CONSTRAINT fk_pedido_categoria FOREIGN KEY (codigo_categoria_pedido) REFERENCES valto_ven.categoria_pedido (codigo_categoria_pedido),
    CONSTRAINT fk_pedido_romaneio FOREIGN KEY (sequencial_romaneio) REFERENCES valto_ven.romaneio (sequencial_romaneio)
);
-- The order lists filter by company and one of three dates of the period.
CREATE INDEX ix_pedido_empresa_emissao ON valto_ven.pedido (codigo_empresa, data_emissao);
CREATE INDEX ix_pedido_empresa_entrega ON valto_ven.pedido (codigo_empresa, data_entrega);
CREATE INDEX ix_pedido_empresa_faturamento ON valto_ven.pedido (codigo_empresa, data_faturamento);
CREATE INDEX ix_pedido_cliente ON valto_ven.pedido (codigo_cliente);
CREATE INDEX ix_pedido_cliente_remessa ON valto_ven.pedido (codigo_cliente_remessa) WHERE codigo_cliente_remessa IS NOT NULL;
CREATE INDEX ix_pedido_romaneio ON valto_ven.pedido (sequencial_romaneio) WHERE sequencial_romaneio IS NOT NULL;
CREATE INDEX ix_pedido_local_entrega ON valto_ven.pedido (sequencial_local_entrega) WHERE sequencial_local_entrega IS NOT NULL;
-- Key lists hold order numbers as numeric: "SEQUENCIAL_PEDIDO IN (SELECT NUMERO ...)"
-- compares sequencial_pedido::numeric, which this index serves.
CREATE INDEX ix_pedido_numeric ON valto_ven.pedido ((sequencial_pedido::numeric));

-- Order items.  expedido 1 = shipped (quantidade_expedido units, quantidade_peso kg);
-- modo_embarque B = shipped in bulk; rotulo is set once the item is labelled.
CREATE TABLE valto_ven.item_pedido (
    sequencial_item_pedido bigint        NOT NULL DEFAULT nextval('valto_ven.sq_item_pedido'),
    sequencial_pedido      bigint        NOT NULL,
    sequencial_item        integer,
    sequencial_produto     bigint        NOT NULL,
    quantidade             numeric(15,4),
    quantidade_expedido    numeric(15,4),
    quantidade_peso        numeric(15,4),
    peso_medio_estoque     numeric(15,4),
    valor_unitario         numeric(15,4),
    expedido               smallint      NOT NULL DEFAULT 0,
    modo_embarque          char(1),
    rotulo                 varchar(30),
    id_integracao_ravex    varchar(40),
    CONSTRAINT pk_item_pedido PRIMARY KEY (sequencial_item_pedido),
    CONSTRAINT fk_item_pedido_pedido FOREIGN KEY (sequencial_pedido) REFERENCES valto_ven.pedido (sequencial_pedido),
    CONSTRAINT fk_item_pedido_produto FOREIGN KEY (sequencial_produto) REFERENCES valto_ven.produto (sequencial_produto)
);
CREATE INDEX ix_item_pedido_pedido ON valto_ven.item_pedido (sequencial_pedido);

-- Integration ledger: one row per order handed to a planner.
-- situacao_integracao E sent; the key is sequencial_pedido.
CREATE TABLE valto_ven.pedido_integracao (
    id_pedido_integracao bigint       NOT NULL DEFAULT nextval('valto_ven.sq_pedido_integracao'),
    sequencial_pedido    bigint       NOT NULL,
    situacao_pedido      char(1),
    situacao_integracao  char(1),
    nome_arquivo         varchar(500),
    CONSTRAINT pk_pedido_integracao PRIMARY KEY (id_pedido_integracao),
    CONSTRAINT uk_pedido_integracao_pedido UNIQUE (sequencial_pedido),
    CONSTRAINT fk_pedido_integracao_pedido FOREIGN KEY (sequencial_pedido) REFERENCES valto_ven.pedido (sequencial_pedido)
);

-- Integration ledger of clients sent to Visilog; situacao_integracao E sent, P to resend.
CREATE TABLE valto_ven.cliente_integracao (
    id_cliente_integracao bigint       NOT NULL DEFAULT nextval('valto_ven.sq_cliente_integracao'),
    codigo_cliente        bigint       NOT NULL,
    situacao_integracao   char(1),
    nome_arquivo          varchar(500),
    CONSTRAINT pk_cliente_integracao PRIMARY KEY (id_cliente_integracao),
    CONSTRAINT uk_cliente_integracao_cliente UNIQUE (codigo_cliente),
    CONSTRAINT fk_cliente_integracao_cliente FOREIGN KEY (codigo_cliente) REFERENCES valto_fin.cliente (codigo_cliente)
);

-- Route returns: one row per import; situacao F finished, P pending;
-- inconsistencias says why an undo was refused.
CREATE TABLE valto_ven.retorno_roteirizador (
    id_retorno_roteirizador bigint       NOT NULL DEFAULT nextval('valto_ven.sq_retorno_roteirizador'),
    codigo_empresa          integer      NOT NULL,
    data_importacao         timestamp(0) without time zone NOT NULL,
    nome_arquivo            varchar(500),
    arquivo                 bytea,
    situacao                char(1),
    inconsistencias         text,
    CONSTRAINT pk_retorno_roteirizador PRIMARY KEY (id_retorno_roteirizador),
    CONSTRAINT fk_retorno_roteirizador_empresa FOREIGN KEY (codigo_empresa) REFERENCES valto_fis.empresa (codigo_empresa)
);
CREATE INDEX ix_retorno_roteirizador_empresa ON valto_ven.retorno_roteirizador (codigo_empresa, data_importacao);

ALTER TABLE valto_ven.romaneio
    ADD CONSTRAINT fk_romaneio_retorno FOREIGN KEY (id_retorno_roteirizador)
        REFERENCES valto_ven.retorno_roteirizador (id_retorno_roteirizador);

-- Orders accepted by a route return.
CREATE TABLE valto_ven.retorno_roteirizador_pedido (
    id_retorno_roteirizador_pedido bigint  NOT NULL DEFAULT nextval('valto_ven.sq_retorno_roteirizador_pedido'),
    id_retorno_roteirizador        bigint  NOT NULL,
    codigo_empresa                 integer NOT NULL,
    placa                          varchar(10),
    ordem_carregamento             integer,
    sequencial_pedido              bigint  NOT NULL,
    codigo_rota_visilog            bigint,
    CONSTRAINT pk_retorno_roteirizador_pedido PRIMARY KEY (id_retorno_roteirizador_pedido),
    CONSTRAINT fk_retorno_rot_pedido_retorno FOREIGN KEY (id_retorno_roteirizador) REFERENCES valto_ven.retorno_roteirizador (id_retorno_roteirizador),
    CONSTRAINT fk_retorno_rot_pedido_pedido FOREIGN KEY (sequencial_pedido) REFERENCES valto_ven.pedido (sequencial_pedido)
);
CREATE INDEX ix_retorno_rot_pedido_retorno ON valto_ven.retorno_roteirizador_pedido (id_retorno_roteirizador);
CREATE INDEX ix_retorno_rot_pedido_pedido ON valto_ven.retorno_roteirizador_pedido (sequencial_pedido);

-- Inconsistencies of route imports.  sequencial_romaneio is the manifest the order
-- was to join (it may never have been stored); sequencial_pedido 0 for route
-- problems.  id_retorno_roteirizador is filled by the database (see the triggers
-- below) so that undoing a return finds them.
CREATE TABLE valto_ven.retorno_roteirizador_inconsis (
    id_inconsistencia        bigint       NOT NULL DEFAULT nextval('valto_ven.sq_retorno_roteirizador_incon'),
    sequencial_romaneio      bigint,
    sequencial_pedido        bigint,
    descricao_inconsistencia varchar(4000),
    codigo_empresa           integer,
    data_importacao          timestamp(0) without time zone,
    placa                    varchar(10),
    id_retorno_roteirizador  bigint,
    CONSTRAINT pk_retorno_roteirizador_incon PRIMARY KEY (id_inconsistencia)
);
CREATE INDEX ix_retorno_rot_incon_pedido ON valto_ven.retorno_roteirizador_inconsis (sequencial_pedido);
CREATE INDEX ix_retorno_rot_incon_romaneio ON valto_ven.retorno_roteirizador_inconsis (sequencial_romaneio);
CREATE INDEX ix_retorno_rot_incon_retorno ON valto_ven.retorno_roteirizador_inconsis (id_retorno_roteirizador);

-- -----------------------------------------------------------------------------
-- Fleet expenses (toll of a routed trip)
-- -----------------------------------------------------------------------------

CREATE TABLE valto_fro.lancamento_despesa (
    sequencial_controle bigint NOT NULL DEFAULT nextval('valto_fro.sq_lancamento_despesa'),
    codigo_equipamento  bigint,
    codigo_proprietario bigint,
    data_viagem         timestamp(0) without time zone,
    data_final_viagem   timestamp(0) without time zone,
    quantidade_entrega  integer,
    km_inicial          numeric(15,2),
    km_final            numeric(15,2),
    sequencial_romaneio bigint,
    id_categoria_viagem integer,
    CONSTRAINT pk_lancamento_despesa PRIMARY KEY (sequencial_controle),
    CONSTRAINT fk_lancamento_despesa_romaneio FOREIGN KEY (sequencial_romaneio)
        REFERENCES valto_ven.romaneio (sequencial_romaneio)
);
CREATE INDEX ix_lancamento_despesa_romaneio ON valto_fro.lancamento_despesa (sequencial_romaneio);

-- situacao_aprovacao P waiting for approval, A approved; origem A automatic.
CREATE TABLE valto_fro.item_lancamento_despesa (
    sequencial_item_lancamento bigint NOT NULL DEFAULT nextval('valto_fro.sq_item_lancamento_despesa'),
    sequencial_controle        bigint NOT NULL,
    sequencial_tipo_despesa    bigint,
    data_ocorrencia            timestamp(0) without time zone,
    valor_despesa              numeric(15,2),
    id_grupo_despesa           integer,
    origem                     char(1),
    codigo_fornecedor          bigint,
    situacao_aprovacao         char(1),
    data_criacao               timestamp(0) without time zone,
    usuario_criacao            varchar(63),
    CONSTRAINT pk_item_lancamento_despesa PRIMARY KEY (sequencial_item_lancamento),
    CONSTRAINT fk_item_lancamento_despesa FOREIGN KEY (sequencial_controle) REFERENCES valto_fro.lancamento_despesa (sequencial_controle)
);
CREATE INDEX ix_item_lancamento_controle ON valto_fro.item_lancamento_despesa (sequencial_controle, sequencial_tipo_despesa);

-- -----------------------------------------------------------------------------
-- Invoices (outgoing notes, electronic invoices, transport documents)
-- -----------------------------------------------------------------------------

-- Outgoing invoices; situacao A active, C cancelled.  A manifest with an active
-- outgoing invoice counts as invoiced.
CREATE TABLE valto_mat.nota_saida (
    sequencial_nota_saida bigint  NOT NULL DEFAULT nextval('valto_mat.sq_nota_saida'),
    codigo_empresa        integer NOT NULL,
    numero_nota           bigint,
    serie                 varchar(3),
    data_emissao          timestamp(0) without time zone,
    sequencial_pedido     bigint,
    sequencial_romaneio   bigint,
    codigo_cliente        bigint,
    uf_origem             varchar(2),
    uf_destino            varchar(2),
    peso_bruto            numeric(15,4),
    peso_liquido          numeric(15,4),
    valor_total           numeric(15,2),
    quantidade_volumes    numeric(15,4),
    situacao              char(1) NOT NULL DEFAULT 'A',
    CONSTRAINT pk_nota_saida PRIMARY KEY (sequencial_nota_saida),
    CONSTRAINT fk_nota_saida_pedido FOREIGN KEY (sequencial_pedido) REFERENCES valto_ven.pedido (sequencial_pedido),
    CONSTRAINT fk_nota_saida_romaneio FOREIGN KEY (sequencial_romaneio) REFERENCES valto_ven.romaneio (sequencial_romaneio),
    CONSTRAINT fk_nota_saida_cliente FOREIGN KEY (codigo_cliente) REFERENCES valto_fin.cliente (codigo_cliente)
);
CREATE INDEX ix_nota_saida_romaneio ON valto_mat.nota_saida (sequencial_romaneio);
CREATE INDEX ix_nota_saida_pedido ON valto_mat.nota_saida (sequencial_pedido);

-- Return notes against an outgoing invoice.
CREATE TABLE valto_mat.nota_devolucao (
    sequencial_nota_devolucao bigint  NOT NULL,
    sequencial_nota_saida     bigint  NOT NULL,
    codigo_empresa            integer,
    numero_nota               bigint,
    data_emissao              timestamp(0) without time zone,
    valor_total               numeric(15,2),
    CONSTRAINT pk_nota_devolucao PRIMARY KEY (sequencial_nota_devolucao),
    CONSTRAINT fk_nota_devolucao_saida FOREIGN KEY (sequencial_nota_saida) REFERENCES valto_mat.nota_saida (sequencial_nota_saida)
);
CREATE INDEX ix_nota_devolucao_saida ON valto_mat.nota_devolucao (sequencial_nota_saida);

-- Electronic-document manager settings per company (SEFAZ registration query).
CREATE TABLE valto_nfe.parametros (
    codigo_empresa integer      NOT NULL,
    edoc_host      varchar(200),
    edoc_porta     integer,
    edoc_grupo     varchar(40),
    edoc_usuario   varchar(60),
    edoc_senha     varchar(60),
    ambiente       smallint     DEFAULT 2,
    CONSTRAINT pk_nfe_parametros PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_nfe_parametros_empresa FOREIGN KEY (codigo_empresa) REFERENCES valto_fis.empresa (codigo_empresa)
);

-- Electronic invoices (situacao A authorised, C cancelled).
CREATE TABLE valto_nfe.nota_fiscal (
    id_nota_fiscal              bigint  NOT NULL DEFAULT nextval('valto_nfe.sq_nota_fiscal'),
    sequencial_nota_saida       bigint,
    codigo_empresa              integer NOT NULL,
    numero                      bigint,
    serie                       varchar(3),
    chave_acesso                varchar(44),
    data_emissao                timestamp(0) without time zone,
    situacao                    char(1) NOT NULL DEFAULT 'A',
    id_integracao_monitoramento varchar(40),
    CONSTRAINT pk_nota_fiscal PRIMARY KEY (id_nota_fiscal),
    CONSTRAINT fk_nota_fiscal_saida FOREIGN KEY (sequencial_nota_saida) REFERENCES valto_mat.nota_saida (sequencial_nota_saida)
);
CREATE INDEX ix_nota_fiscal_saida ON valto_nfe.nota_fiscal (sequencial_nota_saida);

CREATE TABLE valto_nfe.item_nota (
    id_item_nota                bigint NOT NULL DEFAULT nextval('valto_nfe.sq_item_nota'),
    id_nota_fiscal              bigint NOT NULL,
    sequencia                   integer,
    sequencial_produto          bigint,
    codigo_produto              varchar(20),
    descricao                   varchar(120),
    unidade                     varchar(6),
    quantidade                  numeric(15,4),
    volumes                     numeric(15,4),
    valor_unitario              numeric(15,4),
    valor_total                 numeric(15,2),
    id_integracao_monitoramento varchar(40),
    CONSTRAINT pk_item_nota PRIMARY KEY (id_item_nota),
    CONSTRAINT fk_item_nota_nota FOREIGN KEY (id_nota_fiscal) REFERENCES valto_nfe.nota_fiscal (id_nota_fiscal),
    CONSTRAINT fk_item_nota_produto FOREIGN KEY (sequencial_produto) REFERENCES valto_ven.produto (sequencial_produto)
);
CREATE INDEX ix_item_nota_nota ON valto_nfe.item_nota (id_nota_fiscal);

-- Transport documents (CTe), situacao A active, C cancelled, and the invoices they cover.
CREATE TABLE valto_nfe.cte (
    id_cte                        bigint  NOT NULL DEFAULT nextval('valto_nfe.sq_cte'),
    codigo_empresa                integer NOT NULL,
    numero_documento              bigint,
    serie                         varchar(3),
    data_emissao                  timestamp(0) without time zone,
    valor_prestacao_servico_total numeric(15,2),
    situacao                      char(1) NOT NULL DEFAULT 'A',
    sequencial_romaneio           bigint,
    codigo_cliente                bigint,
    CONSTRAINT pk_cte PRIMARY KEY (id_cte)
);
CREATE INDEX ix_cte_romaneio ON valto_nfe.cte (sequencial_romaneio, codigo_cliente);

CREATE TABLE valto_nfe.cte_nota_fiscal (
    id_cte         bigint NOT NULL,
    id_nota_fiscal bigint NOT NULL,
    CONSTRAINT pk_cte_nota_fiscal PRIMARY KEY (id_cte, id_nota_fiscal),
    CONSTRAINT fk_cte_nota_fiscal_cte FOREIGN KEY (id_cte) REFERENCES valto_nfe.cte (id_cte),
    CONSTRAINT fk_cte_nota_fiscal_nota FOREIGN KEY (id_nota_fiscal) REFERENCES valto_nfe.nota_fiscal (id_nota_fiscal)
);
CREATE INDEX ix_cte_nota_fiscal_nota ON valto_nfe.cte_nota_fiscal (id_nota_fiscal);

-- -----------------------------------------------------------------------------
-- Integration console of the monitoring services
-- -----------------------------------------------------------------------------

-- One row per API; dominio carries the PathFind operation code; token is the last
-- access token obtained.
CREATE TABLE valto_mat.integracao_api (
    id_integracao_api integer      NOT NULL DEFAULT nextval('valto_mat.sq_integracao_api'),
    nome              varchar(100) NOT NULL,
    dominio           varchar(200),
    usuario           varchar(100),
    senha             varchar(200),
    token             text,
    CONSTRAINT pk_integracao_api PRIMARY KEY (id_integracao_api)
);

-- One row per named resource of an API; stored_procedure is the full address
-- (with placeholders such as :id_rota); ponteiro_integracao 'dd/mm/yyyy hh24:mi:ss'
-- is the moment of the resource's last logged call.
CREATE TABLE valto_mat.integracao_recurso (
    id_integracao_recurso integer       NOT NULL DEFAULT nextval('valto_mat.sq_integracao_recurso'),
    id_integracao_api     integer       NOT NULL,
    nome_recurso          varchar(100)  NOT NULL,
    stored_procedure      varchar(1000),
    ponteiro_integracao   varchar(19),
    frequencia            integer,
    CONSTRAINT pk_integracao_recurso PRIMARY KEY (id_integracao_recurso),
    CONSTRAINT fk_integracao_recurso_api FOREIGN KEY (id_integracao_api) REFERENCES valto_mat.integracao_api (id_integracao_api)
);
CREATE UNIQUE INDEX ux_integracao_recurso_nome ON valto_mat.integracao_recurso (id_integracao_api, upper(nome_recurso));

-- One row per logged call; resolve_integracao 1 = still needs attention.
CREATE TABLE valto_mat.integracao_log (
    id_integracao_log     bigint       NOT NULL DEFAULT nextval('valto_mat.sq_integracao_log'),
    id_integracao_recurso integer,
    timestamp_log         varchar(19),
    identificador         varchar(500),
    chave                 varchar(100),
    situacao              varchar(60),
    json_envio            text,
    json_retorno          text,
    mensagem_retorno      text,
    resolve_integracao    smallint,
    CONSTRAINT pk_integracao_log PRIMARY KEY (id_integracao_log),
    CONSTRAINT fk_integracao_log_recurso FOREIGN KEY (id_integracao_recurso) REFERENCES valto_mat.integracao_recurso (id_integracao_recurso)
);
CREATE INDEX ix_integracao_log_recurso ON valto_mat.integracao_log (id_integracao_recurso, id_integracao_log);

-- =============================================================================
-- Server routines
-- =============================================================================

-- Drops the per-session rows of backends that no longer exist; returns how many.
CREATE FUNCTION valto.limpa_sessoes_encerradas() RETURNS integer
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    v_total integer := 0;
    v_linhas integer;
BEGIN
    DELETE FROM valto.valto_session_dados d
     WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = d.session_pid);
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    v_total := v_total + v_linhas;
    DELETE FROM valto.clausula_in_dados d
     WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = d.session_pid);
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    v_total := v_total + v_linhas;
    DELETE FROM valto_fis.contabilizacao_pendente_erro_dados d
     WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = d.session_pid);
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    v_total := v_total + v_linhas;
    DELETE FROM valto_fis.inconsistencia_contabilizacao_dados d
     WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = d.session_pid);
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    RETURN v_total + v_linhas;
END;
$$;

-- Current company of the session (VALTO.PKG_VALTO.GET_EMPRESA); 0 when none was set.
CREATE FUNCTION valto.pkg_valto_get_empresa() RETURNS integer
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_valor text := current_setting('valto.empresa', true);
BEGIN
    IF v_valor IS NULL OR btrim(v_valor) = '' THEN
        RETURN 0;
    END IF;
    RETURN round(v_valor::numeric)::integer;
EXCEPTION
    WHEN invalid_text_representation OR numeric_value_out_of_range THEN
        RETURN 0;
END;
$$;

-- Sets the session's current company (VALTO.PKG_VALTO.SET_EMPRESA); null sets 0.
CREATE FUNCTION valto.pkg_valto_set_empresa(p_empresa numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM set_config('valto.empresa', coalesce(round(p_empresa), 0)::text, false);
END;
$$;

-- Session settings the host expects (VALTO.SET_NLS_PARAMETERS): day-month-year
-- dates in ISO output, and Brazilian numeric/monetary conventions when the server
-- has such a locale (TO_CHAR's D then yields a comma, as on the Oracle host).
CREATE FUNCTION valto.set_nls_parameters() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    v_locale text;
BEGIN
    PERFORM set_config('DateStyle', 'ISO, DMY', false);
    PERFORM set_config('IntervalStyle', 'postgres', false);
    FOREACH v_locale IN ARRAY ARRAY['pt_BR.UTF-8', 'pt_BR.utf8', 'pt_BR'] LOOP
        BEGIN
            PERFORM set_config('lc_numeric', v_locale, false);
            PERFORM set_config('lc_monetary', v_locale, false);
            RETURN;
        EXCEPTION
            WHEN invalid_parameter_value THEN
                NULL; -- locale not installed on this server: try the next spelling
        END;
    END LOOP;
END;
$$;

-- 1 when the current database user may work for the company, else 0.
CREATE FUNCTION valto.permissao_empresa(p_empresa numeric) RETURNS integer
LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF EXISTS (SELECT 1
                 FROM valto.usuario_empresa u
                WHERE lower(u.usuario) = lower(current_user::text)
                  AND u.codigo_empresa = p_empresa) THEN
        RETURN 1;
    END IF;
    RETURN 0;
END;
$$;

-- Digits of a text only; null when there are none (the host treats '' as null).
CREATE FUNCTION valto.so_numero(p_texto text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    RETURN nullif(regexp_replace(coalesce(p_texto, ''), '[^0-9]', '', 'g'), '');
END;
$$;

-- Same for a number given directly (Oracle converts numbers to text implicitly).
CREATE FUNCTION valto.so_numero(p_numero numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    RETURN valto.so_numero(p_numero::text);
END;
$$;

-- Clients are looked up by the digits of their CNPJ (SEFAZ check with several registrations).
CREATE INDEX ix_cliente_cgc_digitos ON valto_fin.cliente (valto.so_numero(cgc));

-- Phone of an entity (VALTO_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE): the entity's
-- principal phone of the given type (any type when p_tipo is null), "(DD) number";
-- falls back to the phone columns of the entity and of the client.
CREATE FUNCTION valto_ven.pkg_entidade_telefone_entidade(p_entidade bigint, p_tipo text DEFAULT NULL)
RETURNS varchar
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_telefone varchar;
BEGIN
    IF p_entidade IS NULL THEN
        RETURN NULL;
    END IF;

    SELECT CASE
               WHEN nullif(btrim(t.ddd), '') IS NOT NULL
                   THEN '(' || btrim(t.ddd) || ') ' || btrim(t.numero)
               ELSE btrim(t.numero)
           END
      INTO v_telefone
      FROM valto_ven.entidade_telefone t
     WHERE t.id_entidade = p_entidade
       AND (nullif(btrim(p_tipo), '') IS NULL OR upper(t.tipo_telefone) = upper(substr(btrim(p_tipo), 1, 1)))
     ORDER BY t.principal DESC, t.id_entidade_telefone
     LIMIT 1;

    IF v_telefone IS NULL AND (nullif(btrim(p_tipo), '') IS NULL OR upper(substr(btrim(p_tipo), 1, 1)) <> 'F') THEN
        SELECT nullif(btrim(e.telefone), '') INTO v_telefone
          FROM valto_ven.entidade e
         WHERE e.id_entidade = p_entidade;
    ELSIF v_telefone IS NULL THEN
        SELECT nullif(btrim(e.fax), '') INTO v_telefone
          FROM valto_ven.entidade e
         WHERE e.id_entidade = p_entidade;
    END IF;

    IF v_telefone IS NULL THEN
        SELECT nullif(btrim(c.telefone), '') INTO v_telefone
          FROM valto_fin.cliente c
         WHERE c.id_entidade = p_entidade
           AND nullif(btrim(c.telefone), '') IS NOT NULL
         ORDER BY c.codigo_cliente
         LIMIT 1;
    END IF;

    RETURN v_telefone;
END;
$$;

-- Message for the user (VALTO.PKG_ERRO.MENSAGEM_ERRO).  Known errors are looked up
-- in valto.mensagem_erro: by the constraint named in the text, then by LIKE
-- patterns (longest first), then by the SQLSTATE "(XXXXX)" the text carries.
-- Anything else comes back readable: severity prefixes, driver lines
-- ("QPSQL: Unable to ..."), trailing SQLSTATE codes, CONTEXT/QUERY/LINE lines are
-- dropped.  Never empty.
CREATE FUNCTION valto.pkg_erro_mensagem_erro(p_texto text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_original   text := coalesce(p_texto, '');
    v_constraint text;
    v_sqlstate   text;
    v_mensagem   text;
    v_linha      text;
    v_saida      text := '';
BEGIN
    IF btrim(v_original) = '' THEN
        RETURN 'Ocorreu um erro não identificado.';
    END IF;

    -- 1. constraint named in the message (English or Portuguese server messages)
    v_constraint := (regexp_match(v_original, '(constraint|restri\S*o)[^"\n]{0,60}"([^"]+)"', 'i'))[2];
    IF v_constraint IS NOT NULL THEN
        SELECT m.mensagem INTO v_mensagem
          FROM valto.mensagem_erro m
         WHERE lower(m.padrao) = lower(v_constraint)
         LIMIT 1;
        IF v_mensagem IS NOT NULL THEN
            RETURN v_mensagem;
        END IF;
    END IF;

    -- 2. LIKE patterns
    SELECT m.mensagem INTO v_mensagem
      FROM valto.mensagem_erro m
     WHERE strpos(m.padrao, '%') > 0
       AND v_original ILIKE m.padrao
     ORDER BY length(m.padrao) DESC, m.id_mensagem_erro
     LIMIT 1;
    IF v_mensagem IS NOT NULL THEN
        RETURN v_mensagem;
    END IF;

    -- 3. SQLSTATE carried by the text, "(23505)"
    v_sqlstate := (regexp_match(v_original, '\(([0-9A-Z]{5})\)'))[1];
    IF v_sqlstate IS NOT NULL THEN
        SELECT m.mensagem INTO v_mensagem
          FROM valto.mensagem_erro m
         WHERE m.padrao = v_sqlstate
         LIMIT 1;
        IF v_mensagem IS NOT NULL THEN
            RETURN v_mensagem;
        END IF;
    END IF;

    -- 4. unknown: make the text readable
    FOR v_linha IN SELECT l FROM regexp_split_to_table(v_original, '\r?\n') AS l LOOP
        -- driver's own sentence ("QPSQL: Unable to create query") and trailing codes
        v_linha := regexp_replace(v_linha, '\s*Q[A-Z0-9]+:\s*Unable to .*$', '', 'i');
        v_linha := regexp_replace(v_linha, '^\s*Q[A-Z0-9]+:\s*', '', 'i');
        v_linha := regexp_replace(v_linha, '\s*\([0-9A-Z]{5}\)\s*$', '');
        v_linha := btrim(v_linha);
        CONTINUE WHEN v_linha = '';
        CONTINUE WHEN v_linha ~* '^(CONTEXT|CONTEXTO|QUERY|CONSULTA|STATEMENT|COMANDO|LOCATION|LOCAL)\s*:';
        CONTINUE WHEN v_linha ~* '^(LINE|LINHA)\s+[0-9]+\s*:';
        CONTINUE WHEN v_linha ~ '^\^+$';
        CONTINUE WHEN v_linha ~* '^(PL/pgSQL function|função PL/pgSQL|SQL statement|comando SQL)';
        CONTINUE WHEN v_linha ~* '^Unable to (create|execute|prepare|fetch|begin|commit|rollback)';
        v_linha := regexp_replace(v_linha,
            '^(ERROR|ERRO|FATAL|PANIC|PÂNICO|WARNING|AVISO|NOTICE|NOTA|DETAIL|DETALHE|HINT|DICA)\s*:\s*', '', 'i');
        v_linha := regexp_replace(v_linha, '^ORA-[0-9]{5}:\s*', '');
        v_linha := btrim(v_linha);
        CONTINUE WHEN v_linha = '';
        IF v_saida <> '' THEN
            v_saida := v_saida || E'\n';
        END IF;
        v_saida := v_saida || v_linha;
    END LOOP;

    IF v_saida = '' THEN
        RETURN btrim(v_original);
    END IF;
    RETURN v_saida;
END;
$$;

-- Records the online accounting's pending errors of this session as accounting
-- inconsistencies (VALTO_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA);
-- returns how many were recorded.
CREATE FUNCTION valto_fis.pkg_inconsistencia_contabil_grava_inconsistencia() RETURNS integer
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    v_linhas integer;
BEGIN
    INSERT INTO valto_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT e.codigo_empresa, e.data, e.chave, e.especie, e.documento, e.mensagem
      FROM valto_fis.contabilizacao_pendente_erro e
     ORDER BY e.id_erro;
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    RETURN v_linhas;
END;
$$;

-- Clears this session's pending accounting errors (…ZERA_INCONSISTENCIA).
CREATE FUNCTION valto_fis.pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS integer
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    v_linhas integer;
BEGIN
    DELETE FROM valto_fis.contabilizacao_pendente_erro;
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    RETURN v_linhas;
END;
$$;

-- Description of a vehicle (VALTO_FRO.DESCRICAO_EQUIPAMENTO): code, plate, model.
CREATE FUNCTION valto_fro.descricao_equipamento(p_codigo_equipamento bigint) RETURNS varchar
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_descricao varchar;
BEGIN
    SELECT concat_ws(' - ',
                     e.codigo_equipamento::text,
                     nullif(btrim(e.numero_placa), ''),
                     coalesce(nullif(btrim(e.descricao), ''), m.descricao))
      INTO v_descricao
      FROM valto_fro.equipamento e
      LEFT JOIN valto_fro.modelo m ON m.codigo_modelo = e.codigo_modelo
     WHERE e.codigo_equipamento = p_codigo_equipamento;
    RETURN v_descricao;
END;
$$;

-- Renumbers the loading order (pedido.ordem_carregamento) of the manifest's orders
-- 1..n (VALTO_VEN.PKG_ROMANEIO.AJUSTA_SEQUENCIA_PEDIDOS).  The order comes from the
-- route return that created the manifest when it lists the order, else from the
-- order's current loading order; ties and gaps by order number.  Returns n.
CREATE FUNCTION valto_ven.pkg_romaneio_ajusta_sequencia_pedidos(p_romaneio bigint) RETURNS integer
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    v_retorno bigint;
    v_linhas  integer;
BEGIN
    SELECT r.id_retorno_roteirizador INTO v_retorno
      FROM valto_ven.romaneio r
     WHERE r.sequencial_romaneio = p_romaneio
       FOR UPDATE;

    WITH ordem AS (
        SELECT p.sequencial_pedido,
               row_number() OVER (ORDER BY coalesce(rp.ordem_carregamento, p.ordem_carregamento) NULLS LAST,
                                           p.sequencial_pedido) AS nova_ordem
          FROM valto_ven.pedido p
          LEFT JOIN LATERAL (SELECT x.ordem_carregamento
                               FROM valto_ven.retorno_roteirizador_pedido x
                              WHERE x.sequencial_pedido = p.sequencial_pedido
                                AND x.id_retorno_roteirizador = v_retorno
                              ORDER BY x.id_retorno_roteirizador_pedido DESC
                              LIMIT 1) rp ON true
         WHERE p.sequencial_romaneio = p_romaneio
    )
    UPDATE valto_ven.pedido p
       SET ordem_carregamento = o.nova_ordem
      FROM ordem o
     WHERE p.sequencial_pedido = o.sequencial_pedido
       AND p.ordem_carregamento IS DISTINCT FROM o.nova_ordem::integer;

    SELECT count(*) INTO v_linhas FROM valto_ven.pedido p WHERE p.sequencial_romaneio = p_romaneio;
    RETURN v_linhas;
END;
$$;

-- Undoes an imported route return (VALTO_VEN.PKG_ROMANEIO.DESFAZER_ROTEIRIZADOS).
-- The return's manifests are those it created (romaneio.id_retorno_roteirizador)
-- and, for manifests without that mark, the current manifests of its orders.
-- When a manifest is already shipped (expedido / em_expedicao) or invoiced (an
-- active outgoing invoice of the manifest or of one of its orders), nothing is
-- undone and the reason is written to the return's INCONSISTENCIAS; returns 0.
-- Otherwise it unlinks the manifests' orders, deletes the toll expenses, the
-- manifests, the return's orders and inconsistencies and the return; returns 1.
-- A return that does not exist returns -1.
CREATE FUNCTION valto_ven.pkg_romaneio_desfazer_roteirizados(p_id_retorno_roteirizador bigint) RETURNS integer
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    v_retorno   valto_ven.retorno_roteirizador%ROWTYPE;
    v_romaneios bigint[];
    v_motivos   text;
BEGIN
    SELECT * INTO v_retorno
      FROM valto_ven.retorno_roteirizador r
     WHERE r.id_retorno_roteirizador = p_id_retorno_roteirizador
       FOR UPDATE;
    IF NOT FOUND THEN
        RETURN -1;
    END IF;

    SELECT coalesce(array_agg(DISTINCT x.sequencial_romaneio ORDER BY x.sequencial_romaneio), '{}')
      INTO v_romaneios
      FROM (SELECT r.sequencial_romaneio
              FROM valto_ven.romaneio r
             WHERE r.id_retorno_roteirizador = p_id_retorno_roteirizador
            UNION
            SELECT r.sequencial_romaneio
              FROM valto_ven.retorno_roteirizador_pedido rp
              JOIN valto_ven.pedido p ON p.sequencial_pedido = rp.sequencial_pedido
              JOIN valto_ven.romaneio r ON r.sequencial_romaneio = p.sequencial_romaneio
             WHERE rp.id_retorno_roteirizador = p_id_retorno_roteirizador
               AND r.id_retorno_roteirizador IS NULL) x;

    PERFORM 1 FROM valto_ven.romaneio r WHERE r.sequencial_romaneio = ANY (v_romaneios) FOR UPDATE;

    SELECT string_agg(m.motivo, E'\n' ORDER BY m.romaneio, m.ordem)
      INTO v_motivos
      FROM (SELECT r.sequencial_romaneio AS romaneio, 1 AS ordem,
                   'Romaneio ' || r.sequencial_romaneio || ' já expedido.' AS motivo
              FROM valto_ven.romaneio r
             WHERE r.sequencial_romaneio = ANY (v_romaneios)
               AND (coalesce(r.expedido, 0) = 1 OR coalesce(r.em_expedicao, 0) = 1)
            UNION ALL
            SELECT r.sequencial_romaneio, 2,
                   'Romaneio ' || r.sequencial_romaneio || ' já faturado (nota fiscal '
                   || string_agg(DISTINCT coalesce(n.numero_nota::text, n.sequencial_nota_saida::text), ', ') || ').'
              FROM valto_ven.romaneio r
              JOIN valto_mat.nota_saida n
                ON n.situacao <> 'C'
               AND (n.sequencial_romaneio = r.sequencial_romaneio
                    OR n.sequencial_pedido IN (SELECT p.sequencial_pedido
                                                 FROM valto_ven.pedido p
                                                WHERE p.sequencial_romaneio = r.sequencial_romaneio))
             WHERE r.sequencial_romaneio = ANY (v_romaneios)
             GROUP BY r.sequencial_romaneio) m;

    IF v_motivos IS NOT NULL THEN
        UPDATE valto_ven.retorno_roteirizador r
           SET inconsistencias = to_char(valto.sysdate(), 'DD/MM/YYYY HH24:MI:SS')
                                 || ' - A rota não pode ser desfeita:' || E'\n' || v_motivos
         WHERE r.id_retorno_roteirizador = p_id_retorno_roteirizador;
        RETURN 0;
    END IF;

    -- orders go back to "sent": no manifest, no loading order, no monitoring route
    UPDATE valto_ven.pedido p
       SET sequencial_romaneio       = NULL,
           ordem_carregamento        = NULL,
           usuario_inclusao_romaneio = NULL,
           data_inclusao_romaneio    = NULL,
           rota_monitoramento_id     = NULL,
           rota_monitoramento_codigo = NULL,
           rota_monitoramento_poi    = NULL
     WHERE p.sequencial_romaneio = ANY (v_romaneios);

    -- toll expenses recorded for the manifests
    DELETE FROM valto_fro.item_lancamento_despesa i
     WHERE i.sequencial_controle IN (SELECT l.sequencial_controle
                                       FROM valto_fro.lancamento_despesa l
                                      WHERE l.sequencial_romaneio = ANY (v_romaneios));
    DELETE FROM valto_fro.lancamento_despesa l WHERE l.sequencial_romaneio = ANY (v_romaneios);

    DELETE FROM valto_ven.retorno_roteirizador_inconsis i
     WHERE i.id_retorno_roteirizador = p_id_retorno_roteirizador
        OR i.sequencial_romaneio = ANY (v_romaneios);

    DELETE FROM valto_ven.romaneio r WHERE r.sequencial_romaneio = ANY (v_romaneios);
    DELETE FROM valto_ven.retorno_roteirizador_pedido rp WHERE rp.id_retorno_roteirizador = p_id_retorno_roteirizador;
    DELETE FROM valto_ven.retorno_roteirizador r WHERE r.id_retorno_roteirizador = p_id_retorno_roteirizador;
    RETURN 1;
END;
$$;

-- -----------------------------------------------------------------------------
-- Triggers: tie what an import writes to its route return.
-- An import inserts its return row first and then, in the same transaction, the
-- manifests and inconsistencies of its routes.  The return's key is kept in a
-- transaction-local setting and given to those rows when they do not carry one.
-- -----------------------------------------------------------------------------

CREATE FUNCTION valto_ven.tg_retorno_roteirizador_corrente() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('valto.retorno_roteirizador', NEW.id_retorno_roteirizador::text, true);
    RETURN NULL;
END;
$$;

CREATE TRIGGER tg_retorno_roteirizador_corrente
    AFTER INSERT ON valto_ven.retorno_roteirizador
    FOR EACH ROW EXECUTE FUNCTION valto_ven.tg_retorno_roteirizador_corrente();

CREATE FUNCTION valto_ven.tg_marca_retorno_roteirizador() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    v_retorno text;
BEGIN
    IF NEW.id_retorno_roteirizador IS NULL THEN
        v_retorno := nullif(current_setting('valto.retorno_roteirizador', true), '');
        IF v_retorno IS NOT NULL THEN
            NEW.id_retorno_roteirizador := v_retorno::bigint;
        END IF;
    END IF;
    RETURN NEW;
END;
$$;

CREATE TRIGGER tg_romaneio_retorno
    BEFORE INSERT ON valto_ven.romaneio
    FOR EACH ROW EXECUTE FUNCTION valto_ven.tg_marca_retorno_roteirizador();

CREATE TRIGGER tg_retorno_rot_incon_retorno
    BEFORE INSERT ON valto_ven.retorno_roteirizador_inconsis
    FOR EACH ROW EXECUTE FUNCTION valto_ven.tg_marca_retorno_roteirizador();

-- -----------------------------------------------------------------------------
-- Messages for the most common database errors (by SQLSTATE and by text).
-- Constraint-specific messages are added by the installation (see the demo data).
-- -----------------------------------------------------------------------------

INSERT INTO valto.mensagem_erro (padrao, mensagem) VALUES
    ('23505', 'Registro já cadastrado. Verifique os dados informados.'),
    ('23503', 'Operação não permitida: o registro está vinculado a outro cadastro.'),
    ('23502', 'Existem campos obrigatórios não preenchidos.'),
    ('23514', 'Os dados informados não atendem às regras do cadastro.'),
    ('22012', 'Divisão por zero no cálculo. Verifique pesos e quantidades dos produtos.'),
    ('22001', 'Texto maior que o tamanho permitido para o campo.'),
    ('22003', 'Valor numérico fora da faixa permitida para o campo.'),
    ('40001', 'Conflito de atualização com outro usuário. Repita a operação.'),
    ('40P01', 'Conflito de bloqueio com outro usuário (deadlock). Repita a operação.'),
    ('55P03', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
    ('57014', 'Operação cancelada pelo tempo limite ou pelo usuário.'),
    ('42501', 'Usuário sem permissão para esta operação no banco de dados.'),
    ('%duplicate key value violates unique constraint%', 'Registro já cadastrado. Verifique os dados informados.'),
    ('%violates foreign key constraint%', 'Operação não permitida: o registro está vinculado a outro cadastro.'),
    ('%violates not-null constraint%', 'Existem campos obrigatórios não preenchidos.'),
    ('%division by zero%', 'Divisão por zero no cálculo. Verifique pesos e quantidades dos produtos.'),
    ('%deadlock detected%', 'Conflito de bloqueio com outro usuário (deadlock). Repita a operação.'),
    ('%could not connect to server%', 'Não foi possível conectar ao servidor de banco de dados.'),
    ('%server closed the connection unexpectedly%', 'A conexão com o servidor de banco de dados foi perdida. Entre novamente no sistema.'),
    ('%no connection to the server%', 'A conexão com o servidor de banco de dados foi perdida. Entre novamente no sistema.'),
    ('%canceling statement due to statement timeout%', 'Operação cancelada pelo tempo limite ou pelo usuário.');

-- -----------------------------------------------------------------------------
-- Access: the stand-in trusts every database user.
-- -----------------------------------------------------------------------------

GRANT USAGE ON SCHEMA valto, valto_ven, valto_fin, valto_fis, valto_fro, valto_mat, valto_nfe, valto_rh TO PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA valto, valto_ven, valto_fin, valto_fis, valto_fro, valto_mat, valto_nfe, valto_rh TO PUBLIC;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA valto, valto_ven, valto_fin, valto_fis, valto_fro, valto_mat, valto_nfe, valto_rh TO PUBLIC;
