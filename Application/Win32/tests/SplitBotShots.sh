#!/bin/sh
# A venue song played by two players in split screen, on a song folder of
# its own: each half plays its own highway on its player's entity, filmed by
# its player's bot camera. Every shot (2, 4 and 6 s of the first half's song
# clock) shows an instrument in each half: the headstock in the left part
# and the body in the right, with the highway's coloured strings and gems;
# what each half's game makes through the pools takes its half's render
# group (10, 11), so it is drawn in that half only.
#   SplitBotShots.sh <folder> <fretvault> <fv_songgen> <fv_highwaykit> <fv_venuekit>
set -eu
folder=$1 fretvault=$2 songgen=$3 kit=$4 venuekit=$5
fail() { echo "SplitBotShots: $*" >&2; exit 1; }
. "$(dirname "$0")/BotShots.sh"

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
write_venue_song
"$fretvault" --program-folder song --load-block urn:Venue Headless.Game=TQGame_Split \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
  Headless.ScreenShotTimes=2,4,6 Headless.ScreenShot=split.png Headless.DrawShotsOnly=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > run.log 2>&1 \
  || fail "the split song failed (run.log)"
for player in 1 2; do check_bot_films run.log $player; done
[ "$(grep -c 'highway: layout ' run.log)" -eq 2 ] || fail "not two highways built"
grep -q "headless: split screen on" run.log || fail "the split screen never went on"
# What each half's game makes through the pools is drawn in its half's view.
for half in "1 spawns drawn in render group 10" "2 spawns drawn in render group 11"; do
  grep -q "entity pools: split half $half" run.log || fail "split half ${half%% *} made nothing in its group"
done

for t in 2 4 6; do
  shot=split_$t.png
  [ -f "$shot" ] || fail "no $shot"
  for half in top bottom; do
    "$kit" shot "$shot" $half > "$shot.$half.txt" || fail "$shot unreadable"
    set -- $(read_shot "$shot.$half.txt")
    [ $# -eq 6 ] || fail "$shot $half: $(cat "$shot.$half.txt")"
    [ "$1" -ge 200 ] && [ "$2" -lt 50 ] || fail "$shot: no headstock in the left of the $half half ($(cat "$shot.$half.txt"))"
    [ "$3" -ge 200 ] && [ "$4" -gt 50 ] || fail "$shot: no body in the right of the $half half ($(cat "$shot.$half.txt"))"
  done
done
echo "SplitBotShots: ok ($(cat split_4.png.top.txt); $(cat split_4.png.bottom.txt))"
