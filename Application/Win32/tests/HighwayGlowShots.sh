#!/bin/sh
# A venue song's strings glow in their colours over the highway: the same
# moment shot with the glow and with "TQ.Profile.ForceUnplugged" (which
# shows none) differs by thousands of coloured pixels, the glow's, around
# the strings, counted in the box where the bot films the neck at 5 s:
# the far part of the highway, whose items the fade takes colour from only
# when plugged in, is no glow, and the stage and the fans behind come from
# the background camera, whose swing differs from run to run (their hues
# moved the half picture's count by thousands of pixels). At 2.7 s the
# chart's note on string 4 (2.5 s, 0.45 s long) is being held: the played
# string's peg glows over the headstock, so fewer of its pixels keep the
# headstock's colour than unplugged (about 300 fewer; a few dozen at 5 s,
# where no note is held). The highway's parts
# are drawn faded by the mask in both runs (the mask stays "no fade"
# unplugged). Each run draws 700 frames as fast as they come: play starts
# near frame 160, once the song has loaded, and the last shot (5 s of song
# time) comes some 230 frames before the end. The frames must be drawn:
# undrawn ones pass so fast that the 700 run out before the song has loaded.
#   HighwayGlowShots.sh <venue song folder> <fretvault> <fv_highwaykit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "HighwayGlowShots: $*" >&2; exit 1; }

cd "$folder"
for unplugged in false true; do
  rm -f "glow-$unplugged"_2.7.png "glow-$unplugged"_5.png
  "$fretvault" --program-folder . --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
    Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true \
    TQ.Profile.ForceUnplugged=$unplugged Headless.FrameRate=0 Headless.DrawShotsOnly=true Headless.Audio=none \
    Headless.ScreenShotTimes=2.7,5 Headless.ScreenShot="glow-$unplugged.png" \
    Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > "glow-$unplugged.log" 2>&1 \
    || fail "the run with ForceUnplugged=$unplugged failed (glow-$unplugged.log)"
  [ -f "glow-$unplugged"_2.7.png ] && [ -f "glow-$unplugged"_5.png ] ||
    fail "no shots with ForceUnplugged=$unplugged (glow-$unplugged.log)"
  grep -q 'objects special effects: the highway.s parts fade by the mask ("ObjectFadeMasked")' "glow-$unplugged.log" ||
    fail "the highway's parts are not drawn faded with ForceUnplugged=$unplugged (glow-$unplugged.log)"
done
coloured() { "$kit" shot "$1" box 400,380,1010,475 | sed -n 's/.*coloured \([0-9]*\).*/\1/p'; }
lit=$(coloured glow-false_5.png)
plain=$(coloured glow-true_5.png)
[ -n "$lit" ] && [ -n "$plain" ] || fail "the shots do not read"
[ "$lit" -ge $((plain + 4000)) ] || fail "the glowing strings add $((lit - plain)) coloured pixels ($lit against $plain)"
headstock() { "$kit" shot "$1" | sed -n 's/^headstock \([0-9]*\) .*/\1/p'; }
held=$(headstock glow-false_2.7.png)
held_plain=$(headstock glow-true_2.7.png)
[ -n "$held" ] && [ -n "$held_plain" ] || fail "the 2.7 s shots do not read"
[ "$held" -le $((held_plain - 150)) ] ||
  fail "the played string's peg does not glow: headstock pixels $held against $held_plain unplugged"
echo "HighwayGlowShots: the glow adds $((lit - plain)) coloured pixels; the played peg's covers $((held_plain - held)) headstock pixels"
