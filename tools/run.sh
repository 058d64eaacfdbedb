#!/usr/bin/env bash
# The main job: installs what is missing, builds the program, makes a demo
# song in the build folder (once) and plays it: in a window where a display
# exists, headless otherwise. The song plays itself (auto-play); the program
# prints its result line, and a picture of the note highway at song time
# PICTURE_AT (4 s by default) is written into the build folder, whose path
# is said last.
#
#   tools/run.sh               the demo song
#   tools/run.sh --frames N    the smoke run: the program alone for N frames
#
# Further arguments go to fretvault after the demo's own settings (a later
# setting of the same name wins). BUILD_DIR overrides the build folder
# (build/), JOBS the parallel build jobs (default: every core); HEADLESS=1
# plays headless on a display too; SKIP_BUILD=1 runs what BUILD_DIR already
# holds, without installing or building (the tests run the script so).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
jobs=${JOBS:-$(nproc)}
at=${PICTURE_AT:-4}

# The build cache as tools/test.sh sets it: one folder per machine, paths
# under the checkout hashed relative, so a fresh clone hits what others built.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  if [ -z "${CCACHE_BASEDIR:-}" ] && [ -z "$(ccache -k base_dir)" ]; then
    export CCACHE_BASEDIR="$root"
  fi
fi

if [ -z "${SKIP_BUILD:-}" ]; then
  "$root/tools/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFV_BUILD_TESTS=OFF -DFV_BUILD_BENCHMARKS=OFF >/dev/null
fi
build_targets() { [ -n "${SKIP_BUILD:-}" ] || cmake --build "$build" -j "$jobs" --target "$@"; }
program=$build/Application/Win32/fretvault

if [ "${1:-}" = --frames ]; then
  build_targets fretvault
  exec "$program" "$@"
fi

build_targets fretvault fv_songgen fv_highwaykit
demo=$build/demo
arrangement=5F0A0004000000000000000000000001
# A folder left half-made by a stopped run is made again.
if [ ! -f "$demo/.made" ]; then
  rm -rf "$demo"
  "$build/tools/songgen/fv_songgen" folder "$demo" --bars 8 >/dev/null
  "$build/tools/highwaykit/fv_highwaykit" "$demo" >/dev/null
  touch "$demo/.made"
fi

# The program names a picture of a song time after the time as written.
named=$build/demo-highway.png
picture=$build/demo-highway_$at.png
rm -f "$picture"
if [ -z "${HEADLESS:-}" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  where=(Headless.Renderer=gl-window Renderer.Win32.Fullscreen=0)
  echo "run: the demo song in a window (P pauses, Q quits)"
else
  where=(Headless.Renderer=gl)
  echo "run: the demo song headless (no display)"
fi
status=0
"$program" --program-folder "$demo" Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=$arrangement TQ.EnableAutoPlay=true "${where[@]}" \
  Headless.ScreenShotTimes="$at" Headless.ScreenShot="$named" "$@" || status=$?
if [ -s "$picture" ]; then
  echo "run: picture of the game at ${at} s: $picture"
else
  echo "run: no picture was written (the song ended before ${at} s, or the run failed)" >&2
  [ $status -ne 0 ] || status=1
fi
exit $status
