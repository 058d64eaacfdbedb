#!/bin/sh
# The venue's show lights over a 16-bar song (intro, verse, chorus, solo),
# filmed by a view that looks away from the highway, so that only the stage
# and its lights are in the picture: the log names the lights and groups
# and a category line at each section change, the lights' actors play
# their sequences, every section's shot holds
# coloured lamp pixels, and the intro's and the chorus's shots differ. A
# song folder without the venue kit has no lights: it logs 0 lights and its
# shot is dark (no grey, no coloured pixels).
#   ShowLightShots.sh <folder> <fretvault> <fv_songgen> <fv_highwaykit> <fv_venuekit>
set -eu
folder=$1 fretvault=$2 songgen=$3 kit=$4 venuekit=$5
fail() { echo "ShowLightShots: $*" >&2; exit 1; }
# Grey and coloured pixels of a shot.
read_shot() {
  sed -n 's/^.*, grey \([0-9]*\), coloured \([0-9]*\)$/\1 \2/p' "$1"
}
play() {  # <song folder> <shot name> <log> <times> [block]
  song=$1 shot=$2 log=$3 times=$4
  shift 4
  "$fretvault" --program-folder "$song" "$@" Headless.Game=TQGame_PlaySong_Flow \
    Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
    "Headless.Camera=0,0,5000>0,0,10000" Headless.ScreenShotTimes="$times" Headless.ScreenShot="$shot" Headless.DrawShotsOnly=true \
    Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > "$log" 2>&1 \
    || fail "the song in $song failed ($log)"
}

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$songgen" folder song --bars 16 > /dev/null
"$kit" song > /dev/null
"$venuekit" song > /dev/null
play song lights.png run.log 3,22,33 --load-block urn:Venue
grep -q "show lights: 7 lights in 3 groups" run.log || fail "the lights were not found ($(grep 'show lights' run.log | head -1))"
for category in intro verse chorus solo; do
  grep -q "show lights: section $category plays " run.log || fail "no line for the $category section"
done
# The six full lights' actors play the animation behaviour's sequences
# (each light's first one at least).
played=$(sed -n 's/^.*show lights: \([0-9]*\) sequences played on 6 light actors$/\1/p' run.log)
[ -n "$played" ] && [ "$played" -ge 6 ] || fail "the lights' actors played nothing ($(grep 'light actors' run.log))"
for t in 3 22 33; do
  shot=lights_$t.png
  [ -f "$shot" ] || fail "no $shot"
  "$kit" shot "$shot" > "$shot.txt" || fail "$shot unreadable"
  set -- $(read_shot "$shot.txt")
  [ $# -eq 2 ] || fail "$shot: $(cat "$shot.txt")"
  [ "$1" -ge 100000 ] || fail "$shot: no stage ($(cat "$shot.txt"))"
  # Six lamps with their halos colour some 70000 pixels or more; halos
  # that pile up frame after frame turn white and leave about 30000.
  [ "$2" -ge 50000 ] || fail "$shot: too few coloured lamp pixels ($(cat "$shot.txt"))"
done
! cmp -s lights_3.png lights_22.png || fail "the intro's and the chorus's shots are alike"

"$songgen" folder bare --bars 16 > /dev/null
"$kit" bare > /dev/null
play bare dark.png bare.log 3
grep -q "show lights: 0 lights in 0 groups" bare.log || fail "a folder without the venue kit has lights ($(grep 'show lights' bare.log | head -1))"
[ -f dark_3.png ] || fail "no dark_3.png"
"$kit" shot dark_3.png > dark_3.png.txt || fail "dark_3.png unreadable"
set -- $(read_shot dark_3.png.txt)
[ $# -eq 2 ] && [ "$1" -eq 0 ] && [ "$2" -eq 0 ] || fail "dark_3.png is not dark ($(cat dark_3.png.txt))"
echo "ShowLightShots: ok ($(cat lights_3.png.txt); $(cat lights_22.png.txt); $(cat dark_3.png.txt))"
