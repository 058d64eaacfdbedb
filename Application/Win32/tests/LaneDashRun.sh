#!/bin/sh
# The lane dash played headless on the kit's mesa (a 20 s clock), by a good
# player and by a wrong one. The good player picks a tremolo on the string
# of the lane the game highlights: it runs, passes mileposts and rows, and
# rises past level 1; its HUD log has the distance, the level text and a
# milepost's bonus. The wrong player picks the next string up: the tremolo
# intro's first stretch (lane 0 alone) holds it back, and it ends at level 1
# with less than half the good score. Neither run draws.
#   LaneDashRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "LaneDashRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" lanedash "$folder" > /dev/null
cd "$folder"
"$fretvault" --program-folder . Headless.Game=MinigameTrackField Headless.Player=good \
  Headless.HudLog=hud.txt Headless.Renderer=none \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > good.log 2>&1 \
  || fail "the good run failed (good.log)"
line=$(grep '^MinigameTrackField: ' good.log || true)
echo "$line" | grep -Eq '^MinigameTrackField: score [1-9][0-9]*, level ([2-9]|[1-9][0-9]+), ' \
  || fail "good run: ${line:-no result line}"
good=$(echo "$line" | sed 's/.*score \([0-9]*\),.*/\1/')
grep -q '^setAndPlayDistance	' hud.txt || fail "no setAndPlayDistance in the HUD log"
grep -q '^setLevelText	2' hud.txt || fail "no setLevelText 2 in the HUD log"
grep -q '^displayBonusScore	[1-9]' hud.txt || fail "no milepost bonus in the HUD log"
grep -q 'MinigameTrackField state 6 at ' good.log || fail "play never began"

"$fretvault" --program-folder . Headless.Game=MinigameTrackField Headless.Player=wrong \
  Headless.Renderer=none Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
  > wrong.log 2>&1 || fail "the wrong run failed (wrong.log)"
wrong=$(grep '^MinigameTrackField: ' wrong.log || true)
echo "$wrong" | grep -Eq '^MinigameTrackField: score [0-9]+, level 1, ' || fail "wrong run: ${wrong:-no result line}"
score=$(echo "$wrong" | sed 's/.*score \([0-9]*\),.*/\1/')
[ $((score * 2)) -lt "$good" ] || fail "the wrong run scored $score, the good one $good"
echo "LaneDashRun: ok (good $good, wrong $score)"
