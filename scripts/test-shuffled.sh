#!/usr/bin/env bash
# Runs each headless test executable of a build whole, its tests in shuffled order (--gtest_shuffle), so
# that a test that leans on what an earlier one left behind (or breaks a later one) fails here, though
# CTest runs every test in a process of its own. The executables and their environment come from CTest.
# Usage: scripts/test-shuffled.sh BUILD_DIR [ROUNDS]. Each round shuffles with another seed; GoogleTest
# prints the seed, and KES_SHUFFLE_SEED=<seed> repeats an order.
set -euo pipefail
build=${1:?usage: test-shuffled.sh BUILD_DIR [ROUNDS]}
rounds=${2:-2}
seed=${KES_SHUFFLE_SEED:-0} # 0: GoogleTest picks one from the clock

# One line per executable: working directory, executable, then its environment entries, tab-separated.
# Only the test executables the build made: checks run by other programs (the layer check runs cmake)
# know no shuffling.
plan=$(ctest --test-dir "$build" -LE desktop --show-only=json-v1 | /usr/bin/python3 -c '
import json, os, sys
build = os.path.realpath(sys.argv[1])
seen = {}
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if not command or command[0] in seen:
        continue
    if not os.path.realpath(command[0]).startswith(build + os.sep):
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    seen[command[0]] = [props.get("WORKING_DIRECTORY", ".")] + [command[0]] + (env if isinstance(env, list) else [env])
for entry in seen.values():
    print("\t".join(entry))
' "$build")
[ -n "$plan" ] || { echo "test-shuffled.sh: no headless tests in $build" >&2; exit 1; }

failed=0
while IFS=$'\t' read -r -a entry; do
  dir=${entry[0]}
  exe=${entry[1]}
  echo "Shuffled: $(basename "$exe") x$rounds"
  if ! (cd "$dir" && env "${entry[@]:2}" "$exe" --gtest_shuffle --gtest_random_seed="$seed" \
      --gtest_repeat="$rounds" --gtest_brief=1); then
    echo "Shuffled run of $(basename "$exe") failed" >&2
    failed=1
  fi
done <<<"$plan"
exit $failed
