#!/usr/bin/env bash
# Build Tarnic and start it: ./run.sh [arguments for tarnic]
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
launcher=(); command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build --target tarnic
exec build/tarnic "$@"
