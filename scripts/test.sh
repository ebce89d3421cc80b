#!/usr/bin/env bash
# Installs what the build needs, checks the sources' format, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs them with CTest (the headless ones in parallel, then each headless
# executable whole with its tests shuffled, then the ones labelled "desktop" one at a time inside a private
# test desktop), then runs the dispatch and script-invocation stress tests in a second build under
# ThreadSanitizer, then the fuzzers for a bounded time each.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
# Each stage's start, with the seconds so far: CI has a time limit, and its log shows where the time goes.
stage() { echo "==== [$(date -u +%H:%M:%S), ${SECONDS} s] $*"; }
stage "Installing packages"
kes_install_packages
stage "Checking the format"
"$KES_SOURCE_DIR/scripts/check-format.sh"

root=$(kes_build_root)
jobs=$(kes_jobs)

asan="$root/test-asan"
stage "Building with AddressSanitizer"
kes_configure "$asan" -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON
cmake --build "$asan" -j "$jobs"
stage "Headless tests"
ctest --test-dir "$asan" --output-on-failure -j "$jobs" -LE desktop "$@"
# The same tests once more, each executable whole and shuffled: no test may depend on the order.
stage "Headless tests, shuffled"
"$KES_SOURCE_DIR/scripts/test-shuffled.sh" "$asan"
stage "Desktop tests"
"$KES_SOURCE_DIR/scripts/test-desktop.sh" ctest --test-dir "$asan" --output-on-failure -L desktop "$@"

stage "ThreadSanitizer build and tests"
tsan="$root/test-tsan"
kes_configure "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_TSAN=ON -DKES_WITH_BENCH=OFF
cmake --build "$tsan" -j "$jobs"
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" "$@"

# ---- Fuzzing -------------------------------------------------------------------------------------------
# The local HTTP server's request parser, the zip loader, the signature-file reader, the property-list
# readers, the settings-file load, the LZFSE decoder, configuration reading (the configuration
# module of the asan build's js_bundles), icon specifiers and images and the sync folder's files under libFuzzer,
# each for a bounded time (KES_FUZZ_SECONDS, 20 s by default). A build of its own with clang
# (tests/fuzz/ is a separate project holding only the sources the targets reach), so the main builds keep
# their compiler; an existing fuzz build re-runs CMake by itself when tests/fuzz/CMakeLists.txt changes.
# New inputs collect in a corpus per target in the build tree; the committed seeds are only read. Any
# crash, hang, leak or sanitizer report makes the fuzzer, and so this script, fail.
stage "Fuzzing"
fuzz="$root/fuzz"
if [ ! -f "$fuzz/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$KES_SOURCE_DIR/tests/fuzz" -B "$fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$fuzz" -j "$jobs"
fuzz_tmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp=/dev/shm
export KES_FUZZ_JS_BUNDLES="$asan/share/kestrix/js_bundles"
# The engine keeps allocations for the life of the process; the suppressions name those libraries.
export LSAN_OPTIONS="suppressions=$KES_SOURCE_DIR/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for target in http_request_parser:http zip_loader:zip signature:signature plist:plist \
  settings_file:settings lzfse:lzfse config_reading:config icon:icon sync_file:sync; do
  name=${target%%:*}
  seeds=${target#*:}
  mkdir -p "$fuzz/corpus/$seeds"
  echo "Fuzzing ${name} for ${KES_FUZZ_SECONDS:-20} s"
  # The settings-file target writes and syncs files: on a memory file system it makes several times the runs.
  TMPDIR=$fuzz_tmp "$fuzz/${name}_fuzz" -max_total_time="${KES_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$fuzz/${name}-" -print_final_stats=1 \
    "$fuzz/corpus/$seeds" "$KES_SOURCE_DIR/tests/fuzz/corpus/$seeds"
done
stage "Done"
