#!/usr/bin/env bash
# Writes the README's picture again (docs/images/highway.png): the demo song
# of tools/run.sh played headless, the note highway at 4 s. Run it when what
# the highway shows changes; BUILD_DIR and JOBS are passed on to tools/run.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
HEADLESS=1 PICTURE_AT=4 "$root/tools/run.sh" "$@"
mkdir -p "$root/docs/images"
cp "$build/demo-highway_4.png" "$root/docs/images/highway.png"
echo "readme-picture: $root/docs/images/highway.png"
