#!/bin/sh
# Starts the program; without a display it runs under a virtual X server.
set -eu
program="$1"; shift
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "no display found: running Ombrix Assistant under Xvfb (a virtual screen)"
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$program" "$@"
