#!/usr/bin/env bash
# The host schema and the demo data load into an empty database with ON_ERROR_STOP, and the demo
# holds a company for every layout code.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
db=t_demo_load_$$
psql -q -d postgres -c "CREATE DATABASE $db" >/dev/null
trap 'psql -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null' EXIT
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/db/host_schema.sql" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/db/module_schema.sql" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -v export_root=/tmp/routing-demo-export -v sim_url=http://127.0.0.1:18080 \
    -f "$root/db/demo_data.sql" >/dev/null
layouts=$(psql -d "$db" -Atc "SELECT string_agg(DISTINCT CAST(layout_exportacao_dados AS text), ',' ORDER BY CAST(layout_exportacao_dados AS text)) FROM valto_ven.parametros")
echo "layouts: $layouts"
for code in 1 2 3 4 5; do
    case ",$layouts," in *,$code,*) ;; *) echo "no demo company with layout $code"; exit 1 ;; esac
done
echo "1 passed, 0 failed"
