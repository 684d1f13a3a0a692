#!/usr/bin/env bash
# Build Tarnic and run every test: the whole suite as one process in the
# normal build and under AddressSanitizer and UndefinedBehaviorSanitizer
# (each test starts from a fresh system state, so none may depend on the
# tests before it), the fuzz targets briefly in a clang build of their own,
# then each test in a process of its own through ctest.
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
# The fuzz targets of tests/fuzz, built with clang and libFuzzer, each run
# briefly from its seed corpus (new inputs go to a scratch directory). The
# g++ builds above hold the code to no warnings; clang's further warnings
# do not fail this build.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIC_FUZZ=ON \
  -DTARNIC_WERROR=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$jobs"
for target in build-fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  if ! "$target" -runs=20000 -max_total_time=10 "$work" "tests/fuzz/corpus/$name" >"build-fuzz/$name.log" 2>&1; then
    tail -60 "build-fuzz/$name.log"; rm -rf "$work"; echo "fuzz target $name failed" >&2; exit 1
  fi
  echo "fuzz $name: $(grep -E '^Done' "build-fuzz/$name.log")"
  rm -rf "$work"
done
(cd build && ctest --output-on-failure -j "$jobs")
