#!/bin/sh
# The game's camera command on a venue song: "SwitchToScriptedCamera:String3"
# makes the venue's scripted camera of player 1 the player's camera and eases
# it to the locator "String3", a close look at the headstock end of the neck
# (the headstock, no body: the bot shows both); a left-handed player's
# String3 is the mirrored "String4" in the mirrored place, the body end of the
# mirrored neck (the body, no headstock). The "Crowd" locator, a cut, looks
# away from the highway at the stage alone: filmed twice far apart, the
# background camera's swing turns the stage (the lit part of the picture's
# lower half, below the lamps, changes) while nothing else in the view
# moves; from a venue written without behaviours the stage stands still
# (that part stays, whatever the lights' colours do). The streak of hit
# notes in auto-play takes the background camera from the swing for the
# build-up's turn and leaves it back. The locator's shots and the stage's
# are two parts, each its own test, so that they run side by side.
#   ScriptedCameraShots.sh locator|stage <folder> <fretvault> <fv_songgen> <fv_highwaykit> <fv_venuekit>
set -eu
part=$1 folder=$2 fretvault=$3 songgen=$4 kit=$5 venuekit=$6
case $part in locator|stage) ;; *) echo "ScriptedCameraShots: no part $part" >&2; exit 1 ;; esac
fail() { echo "ScriptedCameraShots: $*" >&2; exit 1; }
. "$(dirname "$0")/BotShots.sh"
play() {  # <song folder> <shot name> <log> <times> <settings...>
  song=$1 shot=$2 log=$3 times=$4
  shift 4
  "$fretvault" --program-folder "$song" --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
    Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
    Headless.ScreenShotTimes="$times" Headless.ScreenShot="$shot" Headless.DrawShotsOnly=true "$@" \
    Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > "$log" 2>&1 \
    || fail "the song in $song failed ($log)"
}
counts() {  # <shot>: its six numbers
  [ -f "$1" ] || fail "no $1"
  "$kit" shot "$1" > "$1.txt" || fail "$1 unreadable"
  read_shot "$1.txt"
}
# The scripted camera of the log's player 1 eased or cut ($2) to locator $3
# and became the player's camera.
check_scripted() {
  camera=$(sed -n 's/.*headless: scripted camera \(0x[0-9A-F]*\) mapped for player 1.*/\1/p' "$1" | head -1)
  [ -n "$camera" ] || fail "$1: no scripted camera mapped for player 1"
  grep -q "scripted camera: custom locator 0x" "$1" || fail "$1: no custom locator spawned ($(grep 'scripted camera:' "$1" | head -1))"
  grep -q "scripted camera: $2 to $3\$" "$1" || fail "$1: no $2 to $3 ($(grep 'scripted camera:' "$1" | head -1))"
  grep -q "camera service: player 1 camera $camera active" "$1" || fail "$1: the scripted camera never became player 1's"
}

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$songgen" folder song --bars 16 > /dev/null
"$kit" song > /dev/null
"$venuekit" song > /dev/null

if [ "$part" = locator ]; then
  play song right.png right.log 7 Headless.Command=SwitchToScriptedCamera:String3@4
  check_scripted right.log ease String3
  set -- $(counts right_7.png)
  # A seen part is thousands of pixels; the strings' glow drawn over the
  # highway can colour a few stray ones like the other part.
  [ $# -eq 6 ] && [ "$1" -ge 2000 ] && [ "$3" -lt 100 ] || fail "right_7.png is no close look at the headstock ($(cat right_7.png.txt))"

  play song left.png left.log 7 Headless.Command=SwitchToScriptedCamera:String3@4 Headless.Option.LeftHandGuitar=1
  check_scripted left.log ease String4
  set -- $(counts left_7.png)
  [ $# -eq 6 ] && [ "$1" -lt 100 ] && [ "$3" -ge 2000 ] || fail "left_7.png is no close look at the body ($(cat left_7.png.txt))"
  echo "ScriptedCameraShots: locator ok ($(cat right_7.png.txt); $(cat left_7.png.txt))"
  exit 0
fi

"$songgen" folder still --bars 16 > /dev/null
"$kit" still > /dev/null
"$venuekit" still --no-behaviours > /dev/null

# The lit pixels (grey and coloured) of the lower half of a stage-only shot,
# below the lamps and their glow: where the stage stands in the picture,
# whatever the lights do.
lit() { picture=$1
        set -- $(counts "$picture"); [ $# -eq 6 ] && [ "$1" -eq 0 ] && [ "$3" -eq 0 ] && [ "$5" -ge 100000 ] \
          || fail "$picture shows more or less than the stage ($(cat "$picture.txt"))"
        "$kit" shot "$picture" bottom > "$picture.bottom.txt" || fail "$picture unreadable"
        set -- $(read_shot "$picture.bottom.txt"); [ $# -eq 6 ] || fail "$picture: $(cat "$picture.bottom.txt")"
        echo $(($5 + $6)); }
play song crowd.png crowd.log 3,20 Headless.Command=SwitchToScriptedCamera:Crowd@1
check_scripted crowd.log cut Crowd
# The swing films, the streak of hit notes takes the camera for its turn and
# leaves it back to the swing.
sed -n 's/.*background camera: \([A-Za-z]*\) active .*/\1/p' crowd.log | tr '\n' ' ' > turns.txt
grep -q "BackdropSwing BackdropBuildUp BackdropSwing" turns.txt || fail "crowd.log: no swing, turn and swing again ($(cat turns.txt))"
first=$(lit crowd_3.png) last=$(lit crowd_20.png)
[ "$first" -ne "$last" ] || fail "the stage stood still under the swing ($first lit pixels at 3 s and 20 s)"

play still still.png still.log 3,20 Headless.Command=SwitchToScriptedCamera:Crowd@1
check_scripted still.log cut Crowd
! grep -q "background camera: [A-Za-z]* active" still.log || fail "still.log: a behaviour ran ($(grep 'background camera: [A-Za-z]* active' still.log | head -1))"
still_first=$(lit still_3.png) still_last=$(lit still_20.png)
[ "$still_first" -eq "$still_last" ] || fail "the stage moved without behaviours ($still_first and $still_last lit pixels)"
echo "ScriptedCameraShots: stage ok (lit $first then $last, still $still_first)"
