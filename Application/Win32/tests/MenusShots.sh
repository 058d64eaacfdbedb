#!/bin/sh
# The menus as a person sees them, drawn headless on the GL device from
# Input/play.script at the shot frames its first line names: the main menu,
# the song list with the song, the song's highway (no menu over it), the
# results with the score, the options page and the main menu again. The
# highway is judged on a shot at 5 s of song time besides its frame's: the
# song plays on the sound engine's clock and the script counts frames, so
# on a loaded machine, where frames come late, the song can be over by the
# frame the script names. Each
# menu shot shows the panels' title bar and white text in the engine font;
# the screens differ from each other; the run prints the song's result line
# and ends by the menu's Quit.
#   MenusShots.sh <menus folder> <scratch folder> <fretvault> <fv_menukit>
set -eu
folder=$1 scratch=$2 fretvault=$3 kit=$4
fail() { echo "MenusShots: $*" >&2; exit 1; }

frames=$(sed -n 's/^# shots //p' "$folder/Input/play.script")
[ "$(echo "$frames" | tr ',' '\n' | wc -l)" -eq 6 ] || fail "play.script names no six shots: $frames"
rm -rf "$scratch" && mkdir -p "$scratch"
"$fretvault" --program-folder "$folder" --load-block urn:Menus Headless.Renderer=gl \
  Headless.InputScript="$folder/Input/play.script" TQ.EnableAutoPlay=true --frames 20000 \
  Headless.ScreenShotFrames="$frames" Headless.ScreenShotTimes=5 Headless.ScreenShot="$scratch/menus.png" \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > "$scratch/run.log" 2>&1 \
  || fail "the run failed ($scratch/run.log)"
log=$scratch/run.log
grep -q 'song list: 1 songs: Generated Song' "$log" || fail "no song in the list"
grep -q 'Generated 1 (Lead): 30 of 30 notes hit, 0 missed, accuracy 100 %, score 100000' "$log" || fail "no result line"
grep -q 'results: score 100000' "$log" || fail "no score on the results"
grep -q 'main menu chose Quit' "$log" || fail "no Quit"
! grep -q 'has no glyph texels' "$log" || fail "the menus' font drew no glyphs"
[ "$(grep -c 'plays without a camera' "$log")" -le 1 ] || fail "the camera line comes more than once"

set -- $(echo "$frames" | tr ',' ' ')
names="main songs highway results options back"
i=0
for frame in "$@"; do
  i=$((i + 1))
  name=$(echo $names | cut -d' ' -f$i)
  shot=$scratch/menus_$frame.png
  [ -s "$shot" ] || fail "no shot of the $name screen at frame $frame"
  counts=$("$kit" shot "$shot") || fail "$shot unreadable"
  echo "$name ($frame): $counts"
  eval "shot_$name=\$shot counts_$name=\"\$counts\""
done
shot_highway=$scratch/menus_5.png
[ -s "$shot_highway" ] || fail "no shot of the highway at 5 s of song time"
counts_highway=$("$kit" shot "$shot_highway") || fail "$shot_highway unreadable"
echo "highway (5 s): $counts_highway"
for name in main songs results options; do
  eval "counts=\$counts_$name"
  echo "$counts" | grep -Eq '^title bar [1-9][0-9]{4,}, cursor bar [0-9]+, white [1-9][0-9]{2,}$' ||
    fail "the $name screen shows no panel with its texts: $counts"
done
for name in main songs options; do
  eval "counts=\$counts_$name"
  echo "$counts" | grep -Eq ', cursor bar [1-9][0-9]{3,},' || fail "the $name screen has no cursor: $counts"
done
echo "$counts_highway" | grep -q '^title bar 0, cursor bar 0,' || fail "a menu over the highway: $counts_highway"
cmp -s "$shot_main" "$shot_highway" && fail "the highway is the main menu"
for pair in "main songs" "main results" "main options" "songs options" "songs results"; do
  set -- $pair
  eval "a=\$shot_$1 b=\$shot_$2"
  ! cmp -s "$a" "$b" || fail "the $1 and $2 shots are alike"
done
echo "MenusShots: ok"
