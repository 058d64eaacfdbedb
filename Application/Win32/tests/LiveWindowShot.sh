#!/usr/bin/env bash
# A screenshot of the game's window on the live tests' own Xvfb (xwd) is not
# blank and matches the picture the program wrote of the same frame: the lit
# gem scene, which stands still, in a window the size of the back buffer.
# First the checker itself must call the empty screen blank.
#   LiveWindowShot.sh STATE WORKDIR FRETVAULT WORLDGEN KYF XCLOSE XWDCHECK
# Exit 77 (skipped) with a "skipped: ..." line when there is no display.
set -u
state=$1 work=$2 fretvault=$3 worldgen=$4 kyf=$5 xclose=$6 xwdcheck=$7

live_state=$state
. "$(dirname "$0")/LiveDisplay.sh"
live_require_shot_tools

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
"$worldgen" scene scene >/dev/null || exit 1
"$kyf" write --lit-mesh scene/Scenes/Gem.kyf >/dev/null || exit 1

live_checker_refuses_blank "$xwdcheck"

"$fretvault" --program-folder scene --load-block urn:Scene AssetWeb.Path=scene \
  Headless.Renderer=gl-window Renderer.Win32.Fullscreen=0 \
  Headless.ScreenShotFrames=29 Headless.ScreenShot=scene.png >out.txt 2>err.txt &
pid=$!
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  [ -s scene.png ] && break
  sleep 0.1
done
window=$(xdotool search --onlyvisible --name '^Fretvault' 2>/dev/null | head -1)
shot=no
if [ -s scene.png ] && [ -n "$window" ] && xwd -silent -id "$window" -out shot.xwd; then shot=yes; fi
"$xclose" Fretvault >/dev/null 2>&1
wait "$pid"
code=$?
if [ "$shot" != yes ]; then
  echo "no picture or no window to take a shot of"
  tail -n 20 out.txt err.txt
  exit 1
fi
"$xwdcheck" shot.xwd scene.png --tolerance 4 || exit 1
if [ "$code" -ne 0 ]; then
  echo "the program closed with exit $code, not 0"
  tail -n 20 out.txt err.txt
  exit 1
fi
