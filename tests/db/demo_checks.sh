#!/usr/bin/env bash
# The address check and the stale sent orders on the demo data: company 1's orders with each kind of
# address problem are listed with their reasons (and nothing else of its list), and `orders sent --stale`
# lists exactly the sent orders that have waited past [routing] stale_days without a manifest.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${ROUTING_BIN:-$root/build/bin}
db=t_demo_checks_$$
work=$(mktemp -d)
psql -q -d postgres -c "CREATE DATABASE $db" >/dev/null
trap 'psql -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null; rm -rf "$work"' EXIT
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/db/host_schema.sql" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -v export_root="$work/export" -v sim_url=http://127.0.0.1:9 \
    -f "$root/db/demo_data.sql" >/dev/null
export PGDATABASE=$db ROUTING_SETTINGS="$work/routing.ini"
: >"$work/routing.ini"
from=$(date -d '30 days ago' +%d/%m/%Y)
to=$(date +%d/%m/%Y)
failed=0
fail() {
    echo "FAIL $1"
    failed=$((failed + 1))
}

status=0
"$bin/routing" --company 1 addresses --from "$from" --to "$to" >"$work/addresses" || status=$?
cat >"$work/expected" <<'CSV'
Pedido;Cliente;Problema
240011;1315;Coordenadas ausentes
249001;1501;CEP ausente
249002;1502;CEP 28035-120 fora da faixa de SP
249003;1503;CEP inválido: 1404-000
249004;1504;Cidade ausente
249005;1505;UF ausente
249006;1506;Coordenadas zeradas
249007;1507;Coordenadas fora do Brasil
249008;1508;Coordenadas fora de PR
249009;1509;Mesmas coordenadas do cliente 1510, com outro CEP
249010;1510;Mesmas coordenadas do cliente 1509, com outro CEP
249011;1511;Coordenadas inválidas
CSV
tr -d '\r' <"$work/addresses" | diff "$work/expected" - || fail "company 1's address problems"
[ "$status" = 1 ] || fail "addresses with problems ended with $status, not 1"
status=0
"$bin/routing" --company 1 addresses --from "$from" --to "$to" --orders 249002 >/dev/null || status=$?
[ "$status" = 1 ] || fail "one order with a problem ended with $status"
pending_good=$(psql -Atc "SELECT min(sequencial_pedido) FROM valto_ven.pedido WHERE codigo_empresa = 1 AND sequencial_pedido BETWEEN 240001 AND 240010")
if ! "$bin/routing" --company 1 addresses --from "$from" --to "$to" --orders "$pending_good" >/dev/null; then
    fail "order $pending_good, whose address is good, was reported"
fi

# The sent orders past the wait: each one has a send time older than the setting and no manifest, and every
# such order of the list is there.
stale() {
    "$bin/routing" --company 3 orders sent --stale --from "$from" --to "$to" | tail -n +2 | cut -d, -f1 | sort
}
expected_stale() {
    psql -Atc "SELECT E.sequencial_pedido FROM valto_mat.integracao_pedido_envio E
                 JOIN valto_ven.pedido P ON P.sequencial_pedido = E.sequencial_pedido
                WHERE P.codigo_empresa = 3 AND P.sequencial_romaneio IS NULL
                  AND E.enviado_em < valto.sysdate() - interval '$1 days'
                  AND E.sequencial_pedido IN (SELECT sequencial_pedido FROM valto_ven.pedido_integracao
                                               WHERE situacao_integracao = 'E')" | sort
}
listed=$(stale)
[ -n "$listed" ] || fail "no stale order listed"
[ "$listed" = "$(expected_stale 2)" ] || fail "stale orders: listed [$listed], expected [$(expected_stale 2)]"
all_sent=$("$bin/routing" --company 3 orders sent --from "$from" --to "$to" | tail -n +2 | grep -c .)
[ "$(echo "$listed" | grep -c .)" -lt "$all_sent" ] || fail "every sent order was listed as stale"
printf '[routing]\nstale_days=0\n' >"$work/routing.ini"
[ "$(stale | grep -c .)" -gt "$(echo "$listed" | grep -c .)" ] || fail "stale_days=0 did not list more orders"

echo "$((failed == 0 ? 1 : 0)) passed, $failed failed"
[ "$failed" = 0 ]
