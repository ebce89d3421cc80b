#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes of it (.clang-format decides).
# With --fix, rewrites those files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "Unformatted sources (see above); run scripts/check-format.sh --fix" >&2
  exit 1
fi
