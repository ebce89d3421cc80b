#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (not part of CI: numbers need a quiet machine).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
kes_install_packages

build="$(kes_build_root)/bench"
kes_configure "$build" -DCMAKE_BUILD_TYPE=Release -DKES_WITH_TESTS=OFF -DKES_WITH_BENCH=ON
cmake --build "$build" -j "$(kes_jobs)"
# Inside the test desktop, so that the benchmarks of the desktop's facilities (input, accessibility,
# clipboard) have a display; the others do not use it.
"$KES_SOURCE_DIR/scripts/test-desktop.sh" bash -c '
  for b in "$0"/bin/bench_*; do
    "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
  done' "$build" "$@"
