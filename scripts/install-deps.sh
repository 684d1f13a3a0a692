#!/usr/bin/env bash
# Installs what building and testing Tarnic needs on a Debian machine.
# Runs apt-get only when something is missing and we are root.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# clang and its runtime libraries (libFuzzer among them) build the fuzz targets.
for p in build-essential cmake ninja-build ccache libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux python3 \
         clang libclang-rt-14-dev; do
  have_pkg "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}"
  else
    echo "missing packages: ${need[*]} (run as root, or: sudo apt-get install ${need[*]})" >&2
  fi
fi
# The interoperability checks read and write tables with Python's dbfread
# and GDAL; without them those checks skip, so a failed install stops
# nothing.
interop=()
for p in python3-dbfread gdal-bin; do
  have_pkg "$p" || interop+=("$p")
done
if [ ${#interop[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq "${interop[@]}"; } ||
      echo "could not install ${interop[*]}: the interoperability checks skip" >&2
  else
    echo "missing ${interop[*]}: the interoperability checks skip (run as root to install them)" >&2
  fi
fi
