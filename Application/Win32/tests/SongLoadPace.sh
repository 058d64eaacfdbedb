#!/bin/sh
# The frames of a song game's load last a display's frame each on the
# stepped clock, drawn or not (only a picture at 5 s is drawn here): each
# step waits for 16 ms of wall clock after the one before, so however slow
# the machine, a load of t seconds spends at most t / 16 ms + 1 of a run's
# frames (one more allowed for the log's rounding of t). Frames with
# nothing drawn would pass by the thousand, and a run's frame cap would end
# it before the song. The run's own log gives the load's time and frames.
#   SongLoadPace.sh <venue song folder> <fretvault>
set -eu
folder=$1 fretvault=$2
fail() { echo "SongLoadPace: $*" >&2; exit 1; }

cd "$folder"
rm -f load-pace_5.png
"$fretvault" --program-folder . --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
  Headless.Audio=none Headless.DrawShotsOnly=true Headless.FrameRate=0 \
  Headless.ScreenShotTimes=5 Headless.ScreenShot=load-pace.png \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > load-pace.log 2>&1 ||
  fail "the run failed (load-pace.log)"
line=$(sed -n 's/.*headless: the song game loaded in \([0-9.]*\) s over \([0-9]*\) frames.*/\1 \2/p' load-pace.log)
[ -n "$line" ] || fail "the run says nothing of its song game's load (load-pace.log)"
grep -q "Generated 1 (Lead): 30 of 30 notes hit" load-pace.log || fail "the song was not played to its end (load-pace.log)"
[ -f load-pace_5.png ] || fail "no picture of the song at 5 s (load-pace.log)"
echo "$line" | awk '{
  allowed = int($1 * 1000 / 16) + 2
  if ($2 > allowed) {
    printf "SongLoadPace: the load of %s s took %d frames, more than the %d of a display\n", $1, $2, allowed
    exit 1
  }
  printf "SongLoadPace: the load of %s s took %d frames (at most %d)\n", $1, $2, allowed
}'
