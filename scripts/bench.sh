#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (not part of CI: numbers need a quiet machine).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
kes_install_packages

build="$(kes_build_root)/bench"
kes_configure "$build" -DCMAKE_BUILD_TYPE=Release -DKES_WITH_TESTS=OFF -DKES_WITH_BENCH=ON
cmake --build "$build" -j "$(kes_jobs)"
for b in "$build"/bin/bench_*; do
  QT_QPA_PLATFORM=offscreen "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
