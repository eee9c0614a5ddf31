#!/bin/sh
# Start-up time (exec to the page's first drawing) and resident memory of the
# program, each against a bare WebKitGTK window showing the same page.
#   bench/startup/run.sh <build directory> [runs]
set -eu
if [ -z "${OMBRIX_BENCH_INSIDE:-}" ]; then
  export OMBRIX_BENCH_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
fi
exec node "$(dirname "$0")/measure.mjs" "$@"
