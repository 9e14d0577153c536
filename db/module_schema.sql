-- Tables the routing integration module keeps in the host database beside the host's own. Installed with
-- the module, after the host's schema; running it again changes nothing.

-- The operation behind each trip-monitoring log row that asks for resolution: the button's action word
-- and the record it worked for, so that the call can be sent again ("Reenviar") and the row marked
-- resolved when it succeeds.
CREATE TABLE IF NOT EXISTS valto_mat.integracao_log_reenvio (
    id_integracao_log bigint       NOT NULL,
    codigo_empresa    integer      NOT NULL,
    operacao          varchar(30)  NOT NULL,
    registro          numeric(15)  NOT NULL,
    CONSTRAINT pk_integracao_log_reenvio PRIMARY KEY (id_integracao_log),
    CONSTRAINT fk_integracao_log_reenvio_log FOREIGN KEY (id_integracao_log)
        REFERENCES valto_mat.integracao_log (id_integracao_log) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS ix_integracao_log_reenvio_origem
    ON valto_mat.integracao_log_reenvio (codigo_empresa, operacao, registro);

-- The journal of runs: one row for every dispatch, re-dispatch, import, initial load and monitoring
-- operation, written when it starts and completed when it ends, so that a run cut off (a lost connection)
-- still shows as begun. resultado: "Em andamento", "Concluída", "Falhou" or "Cancelada".
CREATE SEQUENCE IF NOT EXISTS valto_mat.sq_integracao_execucao;
CREATE TABLE IF NOT EXISTS valto_mat.integracao_execucao (
    id_execucao    bigint       NOT NULL DEFAULT nextval('valto_mat.sq_integracao_execucao'),
    codigo_empresa integer      NOT NULL,
    operacao       varchar(60)  NOT NULL,
    referencia     varchar(200),
    usuario        varchar(63)  NOT NULL DEFAULT current_user,
    inicio         timestamp(0) without time zone NOT NULL DEFAULT valto.sysdate(),
    fim            timestamp(0) without time zone,
    resultado      varchar(20)  NOT NULL DEFAULT 'Em andamento',
    motivo         text,
    pedidos        integer      NOT NULL DEFAULT 0,
    linhas         integer      NOT NULL DEFAULT 0,
    rotas          integer      NOT NULL DEFAULT 0,
    CONSTRAINT pk_integracao_execucao PRIMARY KEY (id_execucao)
);
-- The module's version and build that ran it (from version 4 of these tables).
ALTER TABLE valto_mat.integracao_execucao ADD COLUMN IF NOT EXISTS versao_modulo varchar(60);
CREATE INDEX IF NOT EXISTS ix_integracao_execucao_empresa_inicio
    ON valto_mat.integracao_execucao (codigo_empresa, inicio);

-- The files a run wrote (sentido "Gravado") or read ("Lido"), as they were when it ended.
CREATE TABLE IF NOT EXISTS valto_mat.integracao_execucao_arquivo (
    id_execucao bigint        NOT NULL,
    ordem       integer       NOT NULL,
    sentido     varchar(10)   NOT NULL,
    nome        varchar(1000) NOT NULL,
    tamanho     bigint        NOT NULL,
    sha256      char(64)      NOT NULL,
    CONSTRAINT pk_integracao_execucao_arquivo PRIMARY KEY (id_execucao, ordem),
    CONSTRAINT fk_integracao_execucao_arquivo FOREIGN KEY (id_execucao)
        REFERENCES valto_mat.integracao_execucao (id_execucao) ON DELETE CASCADE
);

-- The files of a dispatch whose ledger rows are committed and that do not have their names yet: written
-- in the transaction that records the orders, deleted once the files are renamed. A run cut off between
-- the two (the process ended) leaves them, and the next dispatch of the company gives the files their
-- names. arquivo_temporario is the hidden name the file waits under, arquivo the name it gets.
CREATE TABLE IF NOT EXISTS valto_mat.integracao_execucao_publicacao (
    id_execucao        bigint        NOT NULL,
    ordem              integer       NOT NULL,
    arquivo_temporario varchar(1000) NOT NULL,
    arquivo            varchar(1000) NOT NULL,
    CONSTRAINT pk_integracao_execucao_publicacao PRIMARY KEY (id_execucao, ordem),
    CONSTRAINT fk_integracao_execucao_publicacao FOREIGN KEY (id_execucao)
        REFERENCES valto_mat.integracao_execucao (id_execucao) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS ix_integracao_execucao_publicacao_arquivo
    ON valto_mat.integracao_execucao_publicacao (arquivo);

-- When a dispatch or re-dispatch last handed each order to the planner (the ledger keeps no time), written
-- by the same statement as the order's ledger row, so "Enviados" can tell which orders wait too long for a
-- manifest. The server clock's time (valto.sysdate()), a wall-clock time like every date of the host.
-- Orders sent before the module kept it have no row.
CREATE TABLE IF NOT EXISTS valto_mat.integracao_pedido_envio (
    sequencial_pedido bigint                         NOT NULL,
    enviado_em        timestamp(0) without time zone NOT NULL,
    CONSTRAINT pk_integracao_pedido_envio PRIMARY KEY (sequencial_pedido),
    CONSTRAINT fk_integracao_pedido_envio_pedido FOREIGN KEY (sequencial_pedido)
        REFERENCES valto_ven.pedido (sequencial_pedido) ON DELETE CASCADE
);

-- Every user of the host works with these tables, as with the host's own.
GRANT SELECT, INSERT, UPDATE, DELETE ON valto_mat.integracao_log_reenvio, valto_mat.integracao_execucao,
    valto_mat.integracao_execucao_arquivo, valto_mat.integracao_pedido_envio,
    valto_mat.integracao_execucao_publicacao TO PUBLIC;
GRANT USAGE, SELECT, UPDATE ON SEQUENCE valto_mat.sq_integracao_execucao TO PUBLIC;

-- The version of these tables, for the module to know what a later version must change. Keep this last:
-- the module runs the script again while the stored version is below its own.
CREATE TABLE IF NOT EXISTS valto_mat.integracao_modulo_versao (
    versao integer NOT NULL
);
GRANT SELECT ON valto_mat.integracao_modulo_versao TO PUBLIC;
UPDATE valto_mat.integracao_modulo_versao SET versao = 4 WHERE versao < 4;
INSERT INTO valto_mat.integracao_modulo_versao (versao)
SELECT 4 WHERE NOT EXISTS (SELECT 1 FROM valto_mat.integracao_modulo_versao);
