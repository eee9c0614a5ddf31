#!/bin/sh
# Makes the test services ready in OUT: the service script with its npm
# packages (installed from the lock file) and a fresh test CA with a server
# certificate for 127.0.0.1. Run under a lock by the tests themselves.
set -eu
src=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
# Other test processes may be running the service from OUT while this one
# prepares it: a file is replaced only when it changed, and then by a rename,
# so no reader ever sees it half written.
for f in server.mjs package.json package-lock.json; do
  if ! cmp -s "$src/$f" "$out/$f"; then
    cp "$src/$f" "$out/$f.new"
    mv -f "$out/$f.new" "$out/$f"
  fi
done
if ! cmp -s "$src/package-lock.json" "$out/installed-lock.json" || [ ! -d "$out/node_modules" ]; then
  (cd "$out" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$src/package-lock.json" "$out/installed-lock.json"
fi
sh "$src/make_test_ca.sh" "$out" "Ombrix test CA"
