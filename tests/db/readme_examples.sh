#!/usr/bin/env bash
# The README's command-line examples run as written, in order, on a fresh copy of the demo data, and
# each ends with status 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
db=t_readme_$$
export_root=$(mktemp -d)
psql -q -d postgres -c "CREATE DATABASE $db" >/dev/null
trap 'psql -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null; rm -rf "$export_root"' EXIT
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/db/host_schema.sql" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/db/module_schema.sql" >/dev/null
# No simulator answers on this port: the SEFAZ check reports the orders as not consulted.
psql -q -d "$db" -v ON_ERROR_STOP=1 -v export_root="$export_root" -v sim_url=http://127.0.0.1:9 \
    -f "$root/db/demo_data.sql" >/dev/null

block=$(awk '/<!-- examples:/ { found = 1; next } found && /^```sh/ { inside = 1; next }
             inside && /^```/ { exit } inside { print }' "$root/README.md")
[ -n "$block" ] || { echo "no examples block in README.md"; exit 1; }
cd "$root"
passed=0
prelude=""
while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "\$ $line"
    if ! output=$(ROUTING_DEMO_DB=$db bash -euo pipefail -c "$prelude"$'\n'"$line" 2>&1); then
        echo "$output"
        echo "failed: $line"
        exit 1
    fi
    echo "$output" | tail -3
    # Assignments and the environment carry over to the next lines, as in a terminal.
    case "$line" in eval* | *=\$\(*) prelude+="$line"$'\n' ;; esac
    passed=$((passed + 1))
done <<<"$block"
echo "$passed passed, 0 failed"
