#!/bin/sh
# A venue song filmed by the game's own camera bot of player 1, on a song
# folder of its own: the service makes the bot the player's camera, and
# every shot (2, 4 and 6 s) shows the instrument from the player's seat,
# the headstock in the left part of the picture and the body in the right
# (fret 1 left of fret 12 for right-handed play) before the grey stage that
# the background camera films; the camera slides with the notes, so the
# shots differ. A debug view looking away from the highway shows the stage
# alone: its grey and its lights' colours, no instrument.
#   VenueBotShots.sh <folder> <fretvault> <fv_songgen> <fv_highwaykit> <fv_venuekit>
set -eu
folder=$1 fretvault=$2 songgen=$3 kit=$4 venuekit=$5
fail() { echo "VenueBotShots: $*" >&2; exit 1; }
. "$(dirname "$0")/BotShots.sh"

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
write_venue_song
"$fretvault" --program-folder song --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
  Headless.ScreenShotTimes=2,4,6 Headless.ScreenShot=bot.png Headless.DrawShotsOnly=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > run.log 2>&1 \
  || fail "the song failed (run.log)"
check_bot_films run.log 1

for t in 2 4 6; do
  shot=bot_$t.png
  [ -f "$shot" ] || fail "no $shot"
  "$kit" shot "$shot" > "$shot.txt" || fail "$shot unreadable"
  set -- $(read_shot "$shot.txt")
  [ $# -eq 6 ] || fail "$shot: $(cat "$shot.txt")"
  [ "$1" -ge 500 ] && [ "$2" -lt 50 ] || fail "$shot: no headstock in the left part ($(cat "$shot.txt"))"
  [ "$3" -ge 500 ] && [ "$4" -gt 50 ] || fail "$shot: no body in the right part ($(cat "$shot.txt"))"
  [ "$5" -ge 100000 ] || fail "$shot: no stage behind ($(cat "$shot.txt"))"
done
! cmp -s bot_2.png bot_4.png || fail "bot_2.png and bot_4.png are alike"

"$fretvault" --program-folder song --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
  "Headless.Camera=0,0,5000>0,0,10000" Headless.ScreenShotTimes=2 Headless.ScreenShot=away.png Headless.DrawShotsOnly=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > away.log 2>&1 \
  || fail "the song looking away failed (away.log)"
[ -f away_2.png ] || fail "no away_2.png"
"$kit" shot away_2.png > away_2.png.txt || fail "away_2.png unreadable"
set -- $(read_shot away_2.png.txt)
[ $# -eq 6 ] && [ "$1" -eq 0 ] && [ "$3" -eq 0 ] && [ "$5" -ge 100000 ] || fail "away_2.png shows more or less than the stage ($(cat away_2.png.txt))"
echo "VenueBotShots: ok ($(cat bot_2.png.txt); $(cat bot_6.png.txt))"
