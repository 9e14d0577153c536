#!/usr/bin/env bash
# The Debian package as a site gets it: built by CPack, checked by lintian (no error), unpacked into an empty
# folder and run from there alone: the programs' versions, the man pages, the systemd units verified, the
# screen opened through the package's plug-in, and a demo dispatch and import against a fresh demo database
# loaded from the package's own scripts.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
db=t_package_$$
trap 'psql -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/routing-module_*_amd64.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "no dependency on Qt found by dpkg-shlibdeps"

command -v lintian >/dev/null || fail "lintian is not installed"
status=0
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || status=$?
[ "$status" -le 1 ] || { cat "$work/lintian.txt"; fail "lintian ended with status $status"; }
if grep -q '^E:' "$work/lintian.txt"; then
    cat "$work/lintian.txt"
    fail "lintian reports errors"
fi
echo "lintian: no error; warnings:"
grep '^W:' "$work/lintian.txt" | sed 's/^/  /' || true

root=$work/root
mkdir "$root"
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
version=$("$bin/routing" --version)
echo "$version"
[[ $version =~ ^routing\ [0-9]+\.[0-9]+\.[0-9]+\ \(commit\ ([0-9a-f]{12}(-dirty)?|unknown)\)$ ]] || fail "routing --version"
[ "$(env -u DISPLAY QT_QPA_PLATFORM= "$bin/routing-host" --version)" = "routing-host ${version#routing }" ] ||
    fail "routing-host --version"
[ "$("$bin/routing-sim" --version)" = "routing-sim ${version#routing }" ] || fail "routing-sim --version"
for page in routing routing-host routing-sim; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH' || fail "man page of $page"
done
[ -f "$root/usr/lib/routing/libroutingmodule.so" ] || fail "the plug-in is not in lib/routing"
examples=$root/usr/share/doc/routing/examples
[ -f "$examples/routing.ini" ] || fail "no example settings"
if grep -Eq '^[^;[].*(password|app_code)=.+' "$examples/routing.ini"; then fail "a secret in the example"; fi

# The units, with the programs of the unpacked folder.
units=$work/units
mkdir "$units"
for unit in "$examples"/systemd/*; do
    sed "s|/usr/bin/routing|$bin/routing|" "$unit" >"$units/$(basename "$unit")"
done
verified=$(cd "$units" && systemd-analyze verify --man=no routing-route-return@4.service routing-route-return@4.timer \
    routing-resend@1.service routing-resend@1.timer routing-recover@3.service routing-recover@3.timer \
    routing-doctor.service routing-doctor.timer 2>&1) || { echo "$verified"; fail "systemd-analyze verify"; }
[ -z "$verified" ] || { echo "$verified"; fail "systemd-analyze verify said something"; }
echo "units: verified"

# A fresh demo database from the package's scripts, and the demo's runs with the package's programs.
export_root=$work/export
mkdir -p "$export_root"
psql -q -d postgres -c "CREATE DATABASE $db" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -f "$root/usr/share/routing/db/host_schema.sql" >/dev/null
psql -q -d "$db" -v ON_ERROR_STOP=1 -v export_root="$export_root" -v sim_url=http://127.0.0.1:9 \
    -f "$root/usr/share/routing/db/demo_data.sql" >/dev/null
export PGDATABASE=$db
from=$(date -d '30 days ago' +%d/%m/%Y)
to=$(date +%d/%m/%Y)
"$bin/routing" --company 3 --yes dispatch --from "$from" --to "$to" --all >"$work/dispatch.txt" 2>&1 ||
    { cat "$work/dispatch.txt"; fail "dispatch"; }
grep '^dispatched: ' "$work/dispatch.txt"
"$bin/routing" --company 3 import "$examples/demo_returns/pathfind-empresa3.txt" >"$work/import.txt" 2>&1 ||
    { cat "$work/import.txt"; fail "import"; }
grep '^imported: return ' "$work/import.txt"
journaled=$(psql -Atc "SELECT DISTINCT versao_modulo FROM valto_mat.integracao_execucao")
[ "$journaled" = "${version#routing }" ] || fail "the journal keeps version '$journaled'"

# routing-host finds the package's plug-in beside it, in lib/routing, and says which it loaded.
env -u DISPLAY QT_QPA_PLATFORM= "$bin/routing-host" --company 3 --screenshot "$work/shots" >"$work/host.txt" 2>&1 ||
    { cat "$work/host.txt"; fail "routing-host"; }
grep -q "carregado de $root/usr/lib/routing/libroutingmodule.so" "$work/host.txt" || { cat "$work/host.txt"; fail "plug-in"; }
ls "$work/shots"/*.png >/dev/null || fail "no screenshot"
echo "1 passed, 0 failed"
