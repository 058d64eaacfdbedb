#!/usr/bin/env bash
# The venue's song in a window on the live tests' own Xvfb: the game's
# render frame logs its steps, the pictures at song times 1, 2.5 and 4 s are
# read from the window's back buffer, and a screenshot of the window itself
# (xwd) taken after the last of them is not one colour (the background of
# the venue is black; looking away from the highway gives black frames).
# The window's shot has the back buffer's size. The song then plays to its
# end and prints the same score as headless.
#   LiveVenueWindow.sh STATE WORKDIR FRETVAULT SONGGEN HIGHWAYKIT VENUEKIT XCLOSE XWDCHECK
# Exit 77 (skipped) with a "skipped: ..." line when there is no display.
set -u
state=$1 work=$2 fretvault=$3 songgen=$4 highwaykit=$5 venuekit=$6 xclose=$7 xwdcheck=$8

live_state=$state
. "$(dirname "$0")/LiveDisplay.sh"
live_require_shot_tools

live_song_folder "$work" 8 "$songgen" "$highwaykit" "$venuekit"

live_checker_refuses_blank "$xwdcheck"

"$fretvault" --program-folder song --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true PostEffect.PostEffect=false \
  "Headless.Camera=60,30,40>-120,30,0" Headless.ScreenShotTimes=1,2.5,4 \
  Headless.ScreenShot=shot.png Headless.Renderer=gl-window Renderer.Win32.Fullscreen=0 \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 >out.txt 2>err.txt &
pid=$!
# The song ends by itself; a run that hangs is closed from outside and fails.
live_watch_run "$pid" "shot_4.png" 1200 1800 "$xclose"
[ "$live_shot" = yes ] || live_fail "no pictures or no window to take a shot of"
[ "$live_ended" = yes ] || live_fail "the song did not end by itself"
[ "$live_code" -eq 0 ] || live_fail "the program closed with exit $live_code, not 0"
for time in 1 2.5 4; do
  [ -s "shot_$time.png" ] || live_fail "no picture at song time $time s"
done
live_window_like_picture "$xwdcheck" shot_4.png
steps='render frame: steps "ShadowStep", "Text Step", "Background Step", "Draw Resolve MSAA Step", "Fixed Camera Step", "Render Step", "Banner Render", "GFx Overlay Movie Step", "Fixed Camera Post UI Step", "post GFx Step"'
[ "$(grep -cF "$steps" out.txt)" -eq 1 ] || live_fail "the render frame's steps were not logged once"
grep -q 'clip fade: group 4 fades in over 1[.]00 s' out.txt || live_fail "no group fade of the parts logged"
grep -q 'Generated 1 (Lead): 30 of 30 notes hit, 0 missed, accuracy 100 %, score 100000' out.txt ||
  live_fail "not the headless score"
echo "the venue's song was drawn in its window"
