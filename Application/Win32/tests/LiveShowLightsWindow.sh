#!/usr/bin/env bash
# The venue's show lights in a window on the live tests' own Xvfb: a
# 16-bar song (intro, verse, chorus, solo) filmed by a view that looks away
# from the highway at the stage and its lights. The log names the lights
# and groups, a category line at each section change and the sequences the
# lights' actors played; the pictures at song times 3 s (intro) and 22 s
# (chorus) hold coloured lamps and halos and differ; a screenshot of the
# window itself (xwd) after the last of them is not one colour and has the
# back buffer's size. The song then plays to its end.
#   LiveShowLightsWindow.sh STATE WORKDIR FRETVAULT SONGGEN HIGHWAYKIT VENUEKIT XCLOSE XWDCHECK
# Exit 77 (skipped) with a "skipped: ..." line when there is no display.
set -u
state=$1 work=$2 fretvault=$3 songgen=$4 highwaykit=$5 venuekit=$6 xclose=$7 xwdcheck=$8

live_state=$state
. "$(dirname "$0")/LiveDisplay.sh"
live_require_shot_tools

live_song_folder "$work" 16 "$songgen" "$highwaykit" "$venuekit"

live_checker_refuses_blank "$xwdcheck"

"$fretvault" --program-folder song --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true PostEffect.PostEffect=false \
  "Headless.Camera=0,0,5000>0,0,10000" Headless.ScreenShotTimes=3,22 \
  Headless.ScreenShot=lights.png Headless.Renderer=gl-window Renderer.Win32.Fullscreen=0 \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 >out.txt 2>err.txt &
pid=$!
# The song ends by itself; a run that hangs is closed from outside and fails.
live_watch_run "$pid" "lights_22.png" 1800 1800 "$xclose"
[ "$live_shot" = yes ] || live_fail "no pictures or no window to take a shot of"
[ "$live_ended" = yes ] || live_fail "the song did not end by itself"
[ "$live_code" -eq 0 ] || live_fail "the program closed with exit $live_code, not 0"
grep -q "show lights: 7 lights in 3 groups" out.txt || live_fail "the lights were not found"
for category in intro verse chorus solo; do
  grep -q "show lights: section $category plays " out.txt || live_fail "no line for the $category section"
done
played=$(sed -n 's/^.*show lights: \([0-9]*\) sequences played on 6 light actors$/\1/p' out.txt)
[ -n "$played" ] && [ "$played" -ge 6 ] || live_fail "the lights' actors played nothing"
for time in 3 22; do
  [ -s "lights_$time.png" ] || live_fail "no picture at song time $time s"
  "$highwaykit" shot "lights_$time.png" >"lights_$time.txt" || live_fail "lights_$time.png unreadable"
  coloured=$(sed -n 's/^.*, coloured \([0-9]*\)$/\1/p' "lights_$time.txt")
  [ -n "$coloured" ] && [ "$coloured" -ge 50000 ] ||
    live_fail "lights_$time.png: too few coloured lamp pixels ($(cat "lights_$time.txt"))"
done
! cmp -s lights_3.png lights_22.png || live_fail "the intro's and the chorus's pictures are alike"
live_window_like_picture "$xwdcheck" lights_22.png
echo "the show lights shone in their window ($(cat lights_3.txt); $(cat lights_22.txt))"
