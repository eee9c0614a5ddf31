#!/bin/sh
# Start-up of the program against a bare WebKitGTK window showing the same
# page, watched from outside on a private display: window mapped, first
# non-blank frame, settled frame and the memory of the process tree.
#   bench/startup/run.sh <build directory> [runs] [--bad-input] [--also=<program file>]
set -eu
if [ -z "${OMBRIX_BENCH_INSIDE:-}" ]; then
  export OMBRIX_BENCH_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
fi
exec node "$(dirname "$0")/measure.mjs" "$@"
