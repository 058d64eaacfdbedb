#!/usr/bin/env bash
# A song in a window on the live tests' own Xvfb, ended from outside while it
# plays: "close" presses the close button (fv_xclose), "destroy" has another
# client destroy the window (xdotool windowclose), "keys" pauses the song
# with P (the title says so), resumes it with P and quits it with Q (xdotool
# keys, each held a moment as a person's are). Either way the song ends as a
# quit: its result line, its report and results files, exit 0.
#   LiveWindowEnd.sh close|destroy|keys STATE WORKDIR FRETVAULT SONGGEN HIGHWAYKIT XCLOSE
# Exit 77 (skipped) with a "skipped: ..." line when there is no display.
set -u
mode=$1 state=$2 work=$3 fretvault=$4 songgen=$5 highwaykit=$6 xclose=$7

live_state=$state
. "$(dirname "$0")/LiveDisplay.sh"
if [ "$mode" != close ] && ! command -v xdotool >/dev/null 2>&1; then
  echo "skipped: no xdotool to send the window keys or destroy it (tools/install-deps.sh installs it)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
"$songgen" folder song --bars 8 >/dev/null || exit 1
"$highwaykit" song >/dev/null || exit 1

"$fretvault" --program-folder song Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=5F0A0004000000000000000000000001 Headless.Renderer=gl-window \
  Headless.Report=report.txt Headless.Results=results.json \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
  >out.txt 2>err.txt &
pid=$!

# The title names the song once it plays: then the window is ended.
ended=no
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  if [ "$mode" = close ]; then
    "$xclose" "Fretvault - " >/dev/null 2>&1 && ended=yes
  elif [ "$mode" = keys ]; then
    window=$(xdotool search --name '^Fretvault - .*[(]playing[)]$' 2>/dev/null | head -1)
    [ -n "$window" ] && ended=yes
  else
    window=$(xdotool search --name '^Fretvault - .*[(]playing[)]$' 2>/dev/null | head -1)
    [ -n "$window" ] && xdotool windowclose "$window" && ended=yes
  fi
  [ "$ended" = yes ] && break
  sleep 0.1
done
if [ "$ended" != yes ]; then
  kill "$pid" 2>/dev/null
  wait "$pid"
  echo "the window never showed a playing song"
  tail -n 20 out.txt err.txt
  exit 1
fi
failed=no
# Waits for the window's title to match; false once the program ended.
title_is() {
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 1
    xdotool getwindowname "$window" 2>/dev/null | grep -Eq "$1" && return 0
    sleep 0.1
  done
  return 1
}
# A key held until the window shows what it did (a title, or with no title
# the program's end): a tap shorter than a frame is not seen, as on the
# machine the keyboard reads come from, and on a loaded machine a frame can
# outlast any fixed hold. A held key does not repeat for the game.
press_until() {
  xdotool keydown "$1"
  seen=0
  if [ -n "$2" ]; then
    title_is "$2" || seen=1
  else
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  xdotool keyup "$1" 2>/dev/null
  # Up for a while before the next press, or the two would meet in a frame.
  sleep 1
  return $seen
}
if [ "$mode" = keys ]; then
  xdotool windowfocus --sync "$window"
  press_until p '[(]paused[)]$' || { echo "P did not pause the song (the title never said paused)"; failed=yes; }
  press_until p '[(]playing[)]$' || { echo "P did not resume the song"; failed=yes; }
  press_until q ""
fi
wait "$pid"
code=$?
check() {
  if ! grep -Eq "$2" "$1"; then
    echo "missing in $1: $2"
    failed=yes
  fi
}
[ "$code" -eq 0 ] || { echo "exit $code, not 0"; failed=yes; }
check out.txt 'notes hit, .* missed, accuracy'
check out.txt 'Interrupted at [0-9.]+ s of the song'
if [ "$mode" = keys ]; then
  check out.txt 'keys: the song is paused'
  check out.txt 'keys: the song is playing'
  check out.txt 'keys: quit; the song ends as a quit'
else
  check out.txt 'window: closed; the run ends as a quit'
fi
[ -s report.txt ] || { echo "no Headless.Report written"; failed=yes; }
[ -s results.json ] || { echo "no Headless.Results written"; failed=yes; }
if grep -q 'X Error\|BadDrawable' err.txt out.txt; then
  echo "an X error was reported"
  failed=yes
fi
if [ "$failed" = yes ]; then
  tail -n 30 out.txt err.txt
  exit 1
fi
echo "the $mode ended the song as a quit with its results, exit 0"
