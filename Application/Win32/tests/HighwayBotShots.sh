#!/bin/sh
# A song folder with the highway kit's content and no venue, filmed by the
# game's own camera bot of player 1: the flow spawns one of the kit's
# "BotCamera" model, the camera service makes it the player's camera, and
# every shot (2, 4 and 6 s) shows the instrument from the player's seat, the
# headstock in the left part of the picture and the body in the right (fret
# 1 left of fret 12 for right-handed play), with nothing behind it (no
# stage); the camera slides with the notes, so the shots differ. Two
# players in split screen get a bot each, each a camera of its own: that
# run plays the song to its end, since a count of frames would end it while
# a loaded machine still builds the highway.
#   HighwayBotShots.sh <folder> <fretvault> <fv_songgen> <fv_highwaykit>
set -eu
folder=$1 fretvault=$2 songgen=$3 kit=$4
fail() { echo "HighwayBotShots: $*" >&2; exit 1; }
. "$(dirname "$0")/BotShots.sh"

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$songgen" folder song --bars 8 > /dev/null
"$kit" song > /dev/null
"$fretvault" --program-folder song Headless.Game=TQGame_PlaySong_Flow \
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
  [ "$5" -lt 100000 ] || fail "$shot: a stage behind without a venue ($(cat "$shot.txt"))"
done
! cmp -s bot_2.png bot_4.png || fail "bot_2.png and bot_4.png are alike"
"$fretvault" --program-folder song Headless.Game=TQGame_Split \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > split.log 2>&1 \
  || fail "the split song failed (split.log)"
for player in 1 2; do check_bot_films split.log $player; done
bots=$(sed -n 's/.*headless: bot camera \(0x[0-9A-F]*\) films player.*/\1/p' split.log | sort -u | wc -l)
[ "$bots" -eq 2 ] || fail "the two players share a bot ($(grep 'films player' split.log))"
echo "HighwayBotShots: ok ($(cat bot_2.png.txt); $(cat bot_6.png.txt))"
