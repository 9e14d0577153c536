#!/usr/bin/env bash
# The journal of runs on the demo data: each operation, run through the command line once to succeed and
# once to fail, leaves one row with its outcome, counts and files (their sizes and SHA-256 as on disk),
# and `routing history` lists them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${ROUTING_BIN:-$root/build/bin}
db=t_journal_$$
work=$(mktemp -d)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
psql -q -d postgres -c "CREATE DATABASE $db" >/dev/null
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    psql -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/db/host_schema.sql" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -v export_root="$work/export" -v sim_url="http://127.0.0.1:$port" \
    -f "$root/db/demo_data.sql" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/db/module_schema.sql" >/dev/null
mkdir -p "$work/export"
cat > "$work/routing.ini" <<INI
[visilog]
endpoint=http://127.0.0.1:$port
namespace=http://www.visilog.com.br/webservices/
password="Sv#2024ws"

[ravex]
username=valto.integracao
password="R4vex#Demo2024"
INI
chmod 600 "$work/routing.ini"
export ROUTING_SETTINGS="$work/routing.ini" PGDATABASE=$db
"$bin/routing-sim" --scenario "$root/sim/demo_scenario.json" --port "$port" --log "$work/sim.log" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    sleep 0.1
done
from=$(date -d '30 days ago' +%d/%m/%Y)
to=$(date +%d/%m/%Y)

failed=0
passed=0
sql() { psql -Atq -d "$db" -c "$1"; }
# The newest row: operation|outcome|orders>0|lines>0|routes>0|files, and whether its end is set.
newest() {
    sql "SELECT operacao || '|' || resultado || '|' || (pedidos > 0) || '|' || (linhas > 0) || '|' || (rotas > 0) || '|' ||
                (SELECT count(*) FROM valto_mat.integracao_execucao_arquivo A WHERE A.id_execucao = E.id_execucao) || '|' ||
                (fim IS NOT NULL) || '|' || (usuario = current_user) || '|' || (coalesce(motivo, '') <> '')
           FROM valto_mat.integracao_execucao E ORDER BY id_execucao DESC LIMIT 1" | sed 's/|true/|t/g; s/|false/|f/g'
}
rows() { sql "SELECT count(*) FROM valto_mat.integracao_execucao"; }
# case NAME EXPECTED COMMAND...: the command adds exactly one row, and it reads EXPECTED (a pattern).
case_() {
    local name=$1 expected=$2
    shift 2
    local before
    before=$(rows)
    "$@" >"$work/out" 2>&1 || true
    local got
    got=$(newest)
    if [ "$(rows)" != $((before + 1)) ] || [[ "$got" != $expected ]]; then
        echo "FAIL $name: expected one new row like '$expected', got '$got' ($(($(rows) - before)) rows)"
        sed 's/^/    /' "$work/out"
        failed=$((failed + 1))
    else
        echo "PASS $name: $got"
        passed=$((passed + 1))
    fi
}
r() { "$bin/routing" --yes "$@"; }

# Successes. Columns: operation|outcome|orders|lines|routes|files|ended|user|reason.
case_ "dispatch" "Envio|Conclu*|t|f|f|[1-9]*|t|t|*" r --company 3 dispatch --from "$from" --to "$to" --all
case_ "re-dispatch" "Reenvio|Conclu*|t|f|f|[1-9]*|t|t|*" r --company 3 redispatch --from "$from" --to "$to" --orders 240096
case_ "file import" "Importação de arquivo|Concluída|t|t|t|1|t|t|f" \
    r --company 3 import "$root/db/demo_returns/pathfind-empresa3.txt"
cp "$work/out" "$work/imported"
case_ "products load" "Carga inicial de produtos|Concluída|f|f|f|1|t|t|f" r --company 3 initial-load products --all
case_ "clients load" "Carga inicial de clientes|Concluída|f|f|f|1|t|t|f" \
    r --company 3 initial-load clients --from "$from" --to "$to"
case_ "vehicles load" "Carga inicial de veículos|Concluída|f|f|f|1|t|t|f" r --company 3 initial-load vehicles --all
case_ "Visilog import" "Importação Visilog|Concluída|t|f|t|0|t|t|f" r --company 2 import visilog --from "$from" --to "$to"
case_ "monitoring send-order" "Monitoramento: Envia Pedido|Concluída|t|f|f|0|t|t|f" r --company 4 monitor send-order 240118
case_ "monitoring route-return" "Monitoramento: Processa Retorno|Concluída|t|f|t|0|t|t|f" r --company 4 monitor route-return

# Failures, each with its reason.
case_ "file import rejected" "Importação de arquivo|Falhou|f|t|f|1|t|t|t" \
    r --company 3 import "$root/db/demo_returns/pathfind-empresa3.txt"
imported=$(sed -n 's/^imported: return //p' "$work/imported")
case_ "return undone" "Desfazer retorno|Concluída|f|f|f|0|t|t|f" r --company 3 routed undo "$imported"
sql "UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = NULL WHERE codigo_empresa = 3"
case_ "dispatch without a folder" "Envio|Falhou|f|f|f|0|t|t|t" r --company 3 dispatch --from "$from" --to "$to" --all
case_ "re-dispatch without a folder" "Reenvio|Falhou|f|f|f|0|t|t|t" \
    r --company 3 redispatch --from "$from" --to "$to" --orders 240096
case_ "vehicles load without a folder" "Carga inicial de veículos|Falhou|f|f|f|0|t|t|t" \
    r --company 3 initial-load vehicles --all
case_ "clients load without a folder" "Carga inicial de clientes|Falhou|f|f|f|0|t|t|t" \
    r --company 3 initial-load clients --from "$from" --to "$to"
case_ "products load without a folder" "Carga inicial de produtos|Falhou|f|f|f|0|t|t|t" \
    r --company 3 initial-load products --all
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=
case_ "Visilog import, service down" "Importação Visilog|Falhou|f|f|f|0|t|t|t" \
    r --company 2 import visilog --from "$from" --to "$to"
case_ "monitoring, service down" "Monitoramento: Processa Retorno|Falhou|f|f|f|0|t|t|t" r --company 4 monitor route-return

# The files as the runs left them: every size and hash is the file's on disk.
while IFS='|' read -r name size hash; do
    if [ ! -f "$name" ] || [ "$(stat -c %s "$name")" != "$size" ] || [ "$(sha256sum "$name" | cut -d' ' -f1)" != "$hash" ]; then
        echo "FAIL file $name: recorded $size bytes $hash"
        failed=$((failed + 1))
    fi
done < <(sql "SELECT nome || '|' || tamanho || '|' || sha256 FROM valto_mat.integracao_execucao_arquivo")

# The history: company 3's runs, newest first, and filtered by operation.
history=$(r --company 3 history --from "$from" --to "$to")
if [ "$(echo "$history" | head -1 | tr -d '\r')" != "Início,Fim,Usuário,Operação,Referência,Resultado,Motivo,Pedidos,Linhas,Rotas,Arquivos" ] ||
    [ "$(echo "$history" | tail -n +2 | grep -c .)" != 13 ] ||
    [ "$(r --company 3 history --from "$from" --to "$to" --operation Reenvio | tail -n +2 | grep -c .)" != 2 ] ||
    ! echo "$history" | sed -n 2p | grep -q ',Carga inicial de produtos,,Falhou,'; then
    echo "FAIL history:"
    echo "$history"
    failed=$((failed + 1))
else
    passed=$((passed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
