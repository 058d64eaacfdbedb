#!/usr/bin/env bash
# The venue's song in a window on the live tests' own Xvfb with the game's
# camera command "SwitchToScriptedCamera:String3" sent 4 s in: the log says
# the ease to "String3" and the scripted camera becoming player 1's, the
# picture at song time 7 s, read from the window's back buffer, is the
# locator's close look at the headstock (no body), and a screenshot of the
# window itself taken after it is not one colour and has the back buffer's
# size. The song then plays to its end.
#   LiveScriptedCameraWindow.sh STATE WORKDIR FRETVAULT SONGGEN HIGHWAYKIT VENUEKIT XCLOSE XWDCHECK
# Exit 77 (skipped) with a "skipped: ..." line when there is no display.
set -u
state=$1 work=$2 fretvault=$3 songgen=$4 highwaykit=$5 venuekit=$6 xclose=$7 xwdcheck=$8

live_state=$state
. "$(dirname "$0")/LiveDisplay.sh"
live_require_shot_tools

live_song_folder "$work" 8 "$songgen" "$highwaykit" "$venuekit"

live_checker_refuses_blank "$xwdcheck"

"$fretvault" --program-folder song --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
  Headless.Command=SwitchToScriptedCamera:String3@4 Headless.ScreenShotTimes=7 \
  Headless.ScreenShot=shot.png Headless.Renderer=gl-window Renderer.Win32.Fullscreen=0 \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 >out.txt 2>err.txt &
pid=$!
# The song ends by itself; a run that hangs is closed from outside and fails.
live_watch_run "$pid" "shot_7.png" 1200 1800 "$xclose"
[ "$live_shot" = yes ] || live_fail "no picture or no window to take a shot of"
[ "$live_ended" = yes ] || live_fail "the song did not end by itself"
[ "$live_code" -eq 0 ] || live_fail "the program closed with exit $live_code, not 0"
camera=$(sed -n 's/.*headless: scripted camera \(0x[0-9A-F]*\) mapped for player 1.*/\1/p' out.txt | head -1)
[ -n "$camera" ] || live_fail "no scripted camera mapped for player 1"
grep -q 'scripted camera: ease to String3$' out.txt || live_fail "no ease to String3 logged"
grep -q "camera service: player 1 camera $camera active" out.txt || live_fail "the scripted camera never became player 1's"
"$highwaykit" shot shot_7.png >shot.txt || live_fail "shot_7.png unreadable"
set -- $(sed -n 's/^headstock \([0-9]*\) at -\{0,1\}[0-9]*, body \([0-9]*\) at .*/\1 \2/p' shot.txt)
[ $# -eq 2 ] && [ "$1" -ge 2000 ] && [ "$2" -lt 100 ] || live_fail "shot_7.png is no close look at the headstock ($(cat shot.txt))"
live_window_like_picture "$xwdcheck" shot_7.png
echo "the scripted camera's locator was shown in the window ($(cat shot.txt))"
