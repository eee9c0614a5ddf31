#!/bin/sh
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: it only calls apt-get when something is missing.
#
# On Debian 12 adb comes from bookworm-backports: the stable adb (29) can
# neither pair by code nor list mDNS services. The suite is added in a sources
# file of its own, on the mirror and keyring the system's own sources name,
# and keeps its low default priority, so only adb and the libraries it needs
# come from there. Where the suite cannot be reached the stable adb is used.
set -eu

PACKAGES="
build-essential cmake pkg-config git
libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libjavascriptcoregtk-4.1-dev
nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libbrotli-dev brotli uuid-dev libsodium-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
xvfb xauth dbus dbus-x11 webkit2gtk-driver minisign openssl xdotool bindfs
nodejs npm chromium chromium-driver
fonts-noto-cjk
"
BACKPORTS=bookworm-backports
BACKPORTS_SOURCES=/etc/apt/sources.list.d/ombrix-$BACKPORTS.sources

export DEBIAN_FRONTEND=noninteractive

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

on_debian_12() {
  [ -r /etc/os-release ] && (. /etc/os-release && [ "${ID:-}" = debian ] && [ "${VERSION_ID:-}" = 12 ])
}

# adb 34 or later is what the backports suite offers; nothing older pairs.
adb_version() { dpkg-query -W -f='${Version}' adb 2>/dev/null; }
backports_adb_installed() { installed adb && dpkg --compare-versions "$(adb_version)" ge 1:34; }

# "URI KEYRING" of the first deb822 stanza that serves bookworm main.
mirror_from_deb822() {
  awk 'BEGIN { RS = ""; FS = "\n" }
  {
    types = ""; uris = ""; suites = ""; components = ""; keyring = ""; enabled = "yes"
    for (i = 1; i <= NF; i++) {
      line = $i
      if (line ~ /^[#[:space:]]/ || index(line, ":") == 0) continue
      name = tolower(substr(line, 1, index(line, ":") - 1))
      value = substr(line, index(line, ":") + 1)
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", value)
      if (name == "types") types = value
      else if (name == "uris") uris = value
      else if (name == "suites") suites = value
      else if (name == "components") components = value
      else if (name == "signed-by") keyring = value
      else if (name == "enabled") enabled = tolower(value)
    }
    if (enabled == "no" || (" " types " ") !~ / deb / || (" " suites " ") !~ / bookworm / ||
        (" " components " ") !~ / main /) next
    split(uris, uri, /[[:space:]]+/)
    print uri[1], (keyring ~ /^\//) ? keyring : ""
    exit
  }' "$1"
}

# The same from a one-line "deb [signed-by=...] URI bookworm main ..." list.
mirror_from_list() {
  awk '$1 == "deb" {
    keyring = ""; i = 2
    if ($2 ~ /^\[/) {
      for (; i <= NF; i++) {
        option = $i; gsub(/[][]/, "", option)
        if (option ~ /^signed-by=/) keyring = substr(option, 11)
        if ($i ~ /\]$/) { i++; break }
      }
    }
    if ($(i + 1) != "bookworm") next
    for (j = i + 2; j <= NF && $j !~ /^#/; j++) if ($j == "main") { print $i, keyring; exit }
  }' "$1"
}

debian_mirror() {
  found=""
  if [ -r /etc/apt/sources.list.d/debian.sources ]; then
    found=$(mirror_from_deb822 /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$found" ] && [ -r /etc/apt/sources.list ]; then found=$(mirror_from_list /etc/apt/sources.list); fi
  [ -n "$found" ] && echo "$found"
}

# Whether the system's own sources already name the suite.
system_names_backports() {
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -r "$file" ] && [ "$file" != "$BACKPORTS_SOURCES" ] || continue
    grep -v '^[[:space:]]*#' "$file" | grep -Eq "(^|[[:space:]])$BACKPORTS([[:space:]]|\$)" && return 0
  done
  return 1
}

add_backports_sources() {
  mirror=$(debian_mirror) || return 1
  uri=${mirror%% *}
  keyring=${mirror#* }
  {
    echo "Types: deb"
    echo "URIs: $uri"
    echo "Suites: $BACKPORTS"
    echo "Components: main"
    if [ -n "$keyring" ]; then echo "Signed-By: $keyring"; fi
  } >"$BACKPORTS_SOURCES"
}

# Reads only the backports suite when it lives in our own file. An
# unreachable suite is no failure for apt-get update, hence the policy check.
update_backports() {
  if [ -f "$BACKPORTS_SOURCES" ]; then
    apt-get update -qq -o Dir::Etc::sourcelist="$BACKPORTS_SOURCES" -o Dir::Etc::sourceparts=- \
      -o APT::Get::List-Cleanup=0
  else
    apt-get update -qq
  fi
}

backports_known() { apt-cache policy | grep -q "n=$BACKPORTS,"; }

install_backports_adb() {
  if ! system_names_backports; then add_backports_sources || return 1; fi
  update_backports >/dev/null 2>&1 || true
  backports_known && apt-get install -y -qq --no-install-recommends -t "$BACKPORTS" adb
}

adb_from_backports=false
if on_debian_12 && ! backports_adb_installed; then
  if [ "$(id -u)" = 0 ]; then
    adb_from_backports=true
  elif installed adb; then
    echo "adb from $BACKPORTS needs root; keeping adb $(adb_version) (no pairing by code, no discovery)"
  fi
fi

missing=""
for p in $PACKAGES adb; do
  if [ "$p" = adb ] && $adb_from_backports; then continue; fi
  if ! installed "$p"; then missing="$missing $p"; fi
done

# nodejs/npm may come from outside Debian's packages on some machines; accept
# them when the commands already exist.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  missing=$(echo "$missing" | tr ' ' '\n' | grep -vx -e nodejs -e npm | tr '\n' ' ')
fi

missing=$(echo "$missing" | xargs)
updated=false
if [ -n "$missing" ]; then
  echo "installing: $missing"
  apt-get update -qq
  updated=true
  apt-get install -y -qq --no-install-recommends $missing
fi

if $adb_from_backports && ! install_backports_adb; then
  rm -f "$BACKPORTS_SOURCES"
  echo "$BACKPORTS cannot be reached; using Debian's stable adb (no pairing by code, no discovery)"
  if ! installed adb; then
    $updated || apt-get update -qq
    apt-get install -y -qq --no-install-recommends adb
  fi
fi
