#!/bin/sh
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: it only calls apt-get when something is missing.
set -eu

PACKAGES="
build-essential cmake pkg-config git
libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libjavascriptcoregtk-4.1-dev
nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libbrotli-dev brotli uuid-dev libsodium-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
xvfb xauth dbus dbus-x11 webkit2gtk-driver adb minisign openssl xdotool
nodejs npm chromium chromium-driver
fonts-noto-cjk
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

# nodejs/npm may come from outside Debian's packages on some machines; accept
# them when the commands already exist.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  missing=$(echo "$missing" | tr ' ' '\n' | grep -vx -e nodejs -e npm | tr '\n' ' ')
fi

missing=$(echo "$missing" | xargs)
if [ -n "$missing" ]; then
  echo "installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
