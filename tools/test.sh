#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs them all, and ends with one line giving
# the cost: wall and CPU seconds of the build and of the test run, lines of
# code and tests, and CPU seconds per 1000 lines (the figure CI keeps low).
# BUILD_DIR overrides the build folder, JOBS the parallel jobs (default: every
# core); CCACHE_DISABLE=1 measures a cold build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build-test"}
jobs=${JOBS:-$(nproc)}
"$root/tools/install-deps.sh"

# One cache folder per machine, whatever the checkout, so every run reuses
# what earlier runs compiled; paths under the checkout are hashed relative.
# A folder or base set in ccache's own configuration is kept.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  if [ -z "${CCACHE_BASEDIR:-}" ] && [ -z "$(ccache -k base_dir)" ]; then
    export CCACHE_BASEDIR="$root"
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFV_SANITIZE=ON \
      -DFV_WERROR=ON -DFV_BUILD_TESTS=ON -DFV_BUILD_BENCHMARKS=ON >/dev/null

# Bash's time keyword counts the CPU of every process the build starts.
timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
TIMEFORMAT='%R %U %S'
{ time cmake --build "$build" -j "$jobs" 2>&3 ; } 3>&2 2>"$timing"
read -r wall user sys < "$timing"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
# The status is taken inside the timed group: a list after it would send the
# timing to the terminal instead of the file.
{ time { (cd "$build" && ctest --output-on-failure -j "$jobs") 2>&3 || status=$?; } ; } 3>&2 2>"$timing"
read -r test_wall test_user test_sys < "$timing"

tests=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: //p')
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  lines=$(cd "$root" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 cat | wc -l)
else
  lines=$(find "$root" -path "$root/build*" -prune -o \( -name '*.cpp' -o -name '*.h' \) \
          -type f -print0 | xargs -0 cat | wc -l)
fi
awk -v wall="$wall" -v user="$user" -v sys="$sys" -v twall="$test_wall" -v tuser="$test_user" \
    -v tsys="$test_sys" -v lines="$lines" -v tests="$tests" 'BEGIN {
  cpu = user + sys
  tcpu = tuser + tsys
  printf "build: %.0f s wall, %.0f s CPU (user+sys); tests: %.0f s wall, %.0f s CPU, %d CTest entries; %d lines of code and tests: %.1f CPU-s per 1000 lines (%.1f build, %.1f tests)\n",
         wall, cpu, twall, tcpu, tests, lines, (cpu + tcpu) * 1000 / lines, cpu * 1000 / lines,
         tcpu * 1000 / lines }'
exit $status
