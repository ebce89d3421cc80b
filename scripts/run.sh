#!/usr/bin/env bash
# Installs what the build needs, makes a release build and starts Kestrix with the given arguments.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
kes_install_packages

build="$(kes_build_root)/release"
kes_configure "$build" -DCMAKE_BUILD_TYPE=Release -DKES_WITH_TESTS=OFF -DKES_WITH_BENCH=OFF
cmake --build "$build" -j "$(kes_jobs)"
exec "$build/bin/Kestrix" "$@"
