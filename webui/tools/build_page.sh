#!/bin/sh
# Builds the page and turns webui/page/dist into the asset table source.
# Several build directories may share the page directory, so the whole step
# runs under a lock on it.
#   build_page.sh <page dir> <embed_assets> <output .cpp>
set -eu
page="$1"; embed="$2"; out="$3"
cd "$page"
exec flock "$page" sh -c '
  set -eu
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
  npm run build --silent
  "$1" dist "$2"
' build_page "$embed" "$out"
