#!/usr/bin/env bash
# Installs what the build needs, makes a release build and starts Kestrix with the given arguments.
#   scripts/run.sh --demo [FOLDER]: shows what Kestrix does on a private virtual desktop instead: the test
#   application, a selection, the bar, a press on Copy; screenshots go into FOLDER (a new one under /tmp
#   by default), which it names at the end.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
kes_install_packages

if [ "${1:-}" = --demo ]; then
  # The demo needs the GTK test application, which is built with the tests.
  build="$(kes_build_root)/demo"
  kes_configure "$build" -DCMAKE_BUILD_TYPE=Release -DKES_WITH_TESTS=ON -DKES_WITH_BENCH=OFF
  cmake --build "$build" -j "$(kes_jobs)" --target Kestrix KestrixGtkTestApp
  folder=${2:-$(mktemp -d /tmp/kestrix-demo.XXXXXX)}
  exec "$KES_SOURCE_DIR/scripts/test-desktop.sh" /usr/bin/python3 "$KES_SOURCE_DIR/scripts/demo.py" \
    "$build" "$folder"
fi

build="$(kes_build_root)/release"
kes_configure "$build" -DCMAKE_BUILD_TYPE=Release -DKES_WITH_TESTS=OFF -DKES_WITH_BENCH=OFF
cmake --build "$build" -j "$(kes_jobs)"
exec "$build/bin/Kestrix" "$@"
