#!/usr/bin/env bash
# The menus in a window on the live tests' own Xvfb, driven by the key
# script of fv_menukit: the keys reach the movies through the window, so the
# pictures read from the window's back buffer at the script's shot frames
# show the main menu, the song list, the results and the options page (each
# with the panels' title bar and white text), the song plays to its result
# line, a screenshot of the window itself (xwd) is not one colour, and the
# menu's Quit ends the run with exit 0.
#   LiveMenusWindow.sh STATE WORKDIR FRETVAULT SONGGEN HIGHWAYKIT MENUKIT XCLOSE XWDCHECK
# Exit 77 (skipped) with a "skipped: ..." line when there is no display.
set -u
state=$1 work=$2 fretvault=$3 songgen=$4 highwaykit=$5 menukit=$6 xclose=$7 xwdcheck=$8

live_state=$state
. "$(dirname "$0")/LiveDisplay.sh"
live_require_shot_tools

live_song_folder "$work" 8 "$songgen" "$highwaykit" "$menukit"
frames=$(sed -n 's/^# shots //p' song/Input/play.script)
[ "$(echo "$frames" | tr ',' '\n' | wc -l)" -eq 6 ] || { echo "play.script names no six shots: $frames"; exit 1; }
set -- $(echo "$frames" | tr ',' ' ')
first=$1

live_checker_refuses_blank "$xwdcheck"

"$fretvault" --program-folder song --load-block urn:Menus Headless.Renderer=gl-window Renderer.Win32.Fullscreen=0 \
  Headless.InputScript=song/Input/play.script TQ.EnableAutoPlay=true --frames 20000 \
  Headless.ScreenShotFrames="$frames" Headless.ScreenShot=menus.png \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 >out.txt 2>err.txt &
pid=$!
# Quit ends the run; a run that hangs is closed from outside and fails.
live_watch_run "$pid" "menus_$first.png" 1200 2400 "$xclose"
[ "$live_shot" = yes ] || live_fail "no main menu picture or no window to take a shot of"
[ "$live_ended" = yes ] || live_fail "the menus' Quit did not end the run"
[ "$live_code" -eq 0 ] || live_fail "the program closed with exit $live_code, not 0"
grep -q 'main menu chose Quit' out.txt || live_fail "the run did not end by the menu's Quit"
grep -q 'song list: 1 songs: Generated Song' out.txt || live_fail "no song in the list"
grep -q 'Generated 1 (Lead): 30 of 30 notes hit, 0 missed, accuracy 100 %, score 100000' out.txt ||
  live_fail "no result line"
grep -q 'results: score 100000' out.txt || live_fail "no score on the results"
names="main songs highway results options back"
i=0
for frame in "$@"; do
  i=$((i + 1))
  name=$(echo $names | cut -d' ' -f$i)
  [ -s "menus_$frame.png" ] || live_fail "no picture of the $name screen at frame $frame"
  counts=$("$menukit" shot "menus_$frame.png") || live_fail "menus_$frame.png unreadable"
  echo "$name ($frame): $counts"
  case $name in
    main | songs | results | options)
      echo "$counts" | grep -Eq '^title bar [1-9][0-9]{4,}, cursor bar [0-9]+, white [1-9][0-9]{2,}$' ||
        live_fail "the $name screen shows no panel with its texts: $counts"
      ;;
  esac
done
live_window_like_picture "$xwdcheck" "menus_$first.png"
echo "the menus were shown and played in their window"
