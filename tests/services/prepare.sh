#!/bin/sh
# Makes the test services ready in OUT: the service script with its npm
# packages (installed from the lock file) and a fresh test CA with a server
# certificate for 127.0.0.1. Run under a lock by the tests themselves.
set -eu
src=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cp "$src/server.mjs" "$src/package.json" "$src/package-lock.json" "$out/"
if ! cmp -s "$src/package-lock.json" "$out/installed-lock.json" || [ ! -d "$out/node_modules" ]; then
  (cd "$out" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$src/package-lock.json" "$out/installed-lock.json"
fi
if [ ! -f "$out/server.pem" ] || ! openssl x509 -checkend 86400 -noout -in "$out/server.pem" >/dev/null; then
  cd "$out"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
    -subj "/CN=Ombrix test CA" -keyout ca-key.pem -out ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
    -keyout server-key.pem -out server.csr 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 30 \
    -extfile server.ext -out server.pem 2>/dev/null
fi
