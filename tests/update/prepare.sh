#!/bin/sh
# Makes OUT ready for the update tests: a fresh test CA with a server
# certificate for 127.0.0.1, and two throwaway minisign key pairs (the
# trusted one and a stranger's). Nothing here outlives the build directory.
set -eu
out=$1
sh "$(dirname "$0")/../services/make_test_ca.sh" "$out" "Ombrix update test CA"
cd "$out"
for name in trusted stranger; do
  [ -f "$name.key" ] || minisign -G -f -W -p "$name.pub" -s "$name.key" >/dev/null
done
