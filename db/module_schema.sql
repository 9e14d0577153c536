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

-- The version of these tables, for the module to know what a later version must change.
CREATE TABLE IF NOT EXISTS valto_mat.integracao_modulo_versao (
    versao integer NOT NULL
);
INSERT INTO valto_mat.integracao_modulo_versao (versao)
SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM valto_mat.integracao_modulo_versao);
