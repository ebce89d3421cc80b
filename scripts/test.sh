#!/usr/bin/env bash
# Installs what the build needs, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs them with CTest, then runs the dispatch stress tests in a second build under ThreadSanitizer.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
kes_install_packages

root=$(kes_build_root)
jobs=$(kes_jobs)

asan="$root/test-asan"
kes_configure "$asan" -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON
cmake --build "$asan" -j "$jobs"
ctest --test-dir "$asan" --output-on-failure -j "$jobs" "$@"

tsan="$root/test-tsan"
kes_configure "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_TSAN=ON -DKES_WITH_BENCH=OFF
cmake --build "$tsan" -j "$jobs"
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" "$@"
