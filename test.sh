#!/usr/bin/env bash
# Build Tarnic and run every test: the whole suite as one process in the
# normal build and under AddressSanitizer and UndefinedBehaviorSanitizer
# (each test starts from a fresh system state, so none may depend on the
# tests before it), then each test in a process of its own through ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
launcher=(); command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIC_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"
build/tarnic_tests --gtest_brief=1
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNIC_SANITIZE=ON -DTARNIC_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 build-san/tarnic_tests --gtest_brief=1
(cd build && ctest --output-on-failure -j "$jobs")
