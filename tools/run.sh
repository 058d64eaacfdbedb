#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its main job.
# Extra arguments are passed to fretvault (for example --frames 600).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DFV_BUILD_TESTS=OFF -DFV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build" --target fretvault
if [ $# -eq 0 ]; then
  set -- --frames 300
fi
exec "$root/build/Application/Win32/fretvault" "$@"
