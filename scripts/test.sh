#!/bin/sh
# Runs every test. Window and browser tests need a display and a session bus
# of their own, so the whole run happens inside a private Xvfb and dbus.
set -eu
build="$1"
if [ -z "${OMBRIX_TEST_INSIDE:-}" ]; then
  export OMBRIX_TEST_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
