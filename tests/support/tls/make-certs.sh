#!/bin/sh
# Remakes the test certificate authority and the certificate routing-sim serves https with (valid for 100
# years, for 127.0.0.1 and localhost). Nothing but the tests trusts this authority; its key is thrown away,
# so the three files are always remade together.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 36525 \
    -subj "/O=routing tests/CN=routing test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca-key.pem" -out test-ca.pem

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/O=routing tests/CN=localhost" -keyout server-key.pem -out "$work/server.csr"

cat > "$work/server.ext" <<'EXT'
subjectAltName = IP:127.0.0.1, DNS:localhost
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
EXT
openssl x509 -req -in "$work/server.csr" -CA test-ca.pem -CAkey "$work/ca-key.pem" \
    -set_serial "0x$(openssl rand -hex 16)" -days 36525 -extfile "$work/server.ext" -out server.pem
