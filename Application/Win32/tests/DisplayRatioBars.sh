#!/bin/sh
# The squeeze into 16:9: a song in the venue on a 1024 x 768 screen sits
# between black bars, rows 0-95 and 672-767 (the frame's own top rows are
# dark too, so only the bottom bar's height is exact), and the log names
# the picture's rectangle; on a 1280 x 720 screen there are no bars and no
# such line.
#   DisplayRatioBars.sh <folder> <fretvault> <fv_songgen> <fv_highwaykit> <fv_venuekit>
set -eu
folder=$1 fretvault=$2 songgen=$3 kit=$4 venuekit=$5
fail() { echo "DisplayRatioBars: $*" >&2; exit 1; }
play() {  # <width> <height>
  "$fretvault" --program-folder song --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
    Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
    Headless.ScreenShotTimes=3 Headless.ScreenShot="shot$1.png" Headless.DrawShotsOnly=true \
    Renderer.Win32.ScreenWidth="$1" Renderer.Win32.ScreenHeight="$2" \
    Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > "run$1.log" 2>&1 \
    || fail "the song at $1 x $2 failed (run$1.log)"
  [ -f "shot$1_3.png" ] || fail "no shot at $1 x $2"
  "$venuekit" bars "shot$1_3.png" > "shot$1.txt" || fail "shot$1_3.png unreadable"
}
# Height, top, bottom, left and right of a measured shot.
read_bars() {
  sed -n 's/^\([0-9]*\) x \([0-9]*\), black rows top \([0-9]*\) bottom \([0-9]*\), black columns left \([0-9]*\) right \([0-9]*\)$/\1 \2 \3 \4 \5 \6/p' "$1"
}

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$songgen" folder song --bars 8 > /dev/null
"$kit" song > /dev/null
"$venuekit" song > /dev/null

play 1024 768
grep -q "display ratio: .*back buffer 1024x768, picture 0,96-1024,672" run1024.log \
  || fail "no picture line for 1024 x 768 ($(grep 'display ratio' run1024.log | head -1))"
set -- $(read_bars shot1024.txt)
[ $# -eq 6 ] || fail "shot1024: $(cat shot1024.txt)"
[ "$1" -eq 1024 ] && [ "$2" -eq 768 ] || fail "shot1024 is $1 x $2"
[ "$3" -ge 96 ] || fail "shot1024: the top bar is $3 rows ($(cat shot1024.txt))"
[ "$4" -eq 96 ] || fail "shot1024: the bottom bar is $4 rows, not 96 ($(cat shot1024.txt))"
[ "$5" -eq 0 ] && [ "$6" -eq 0 ] || fail "shot1024: black columns ($(cat shot1024.txt))"

play 1280 720
# The venue's binding and its textures are logged too; a squeeze logs its picture line.
! grep -q "display ratio: client .*picture" run1280.log ||
  fail "1280 x 720 was squeezed ($(grep 'display ratio: client' run1280.log | head -1))"
set -- $(read_bars shot1280.txt)
[ $# -eq 6 ] || fail "shot1280: $(cat shot1280.txt)"
[ "$1" -eq 1280 ] && [ "$2" -eq 720 ] || fail "shot1280 is $1 x $2"
[ "$4" -eq 0 ] && [ "$5" -eq 0 ] && [ "$6" -eq 0 ] || fail "shot1280 has bars ($(cat shot1280.txt))"
echo "DisplayRatioBars: ok ($(cat shot1024.txt); $(cat shot1280.txt))"
