#!/bin/sh
# The baseball game played headless in a stadium of its own, by a good
# batter, a late one and a wrong one. The good run hits (a score, level 4
# or more, home runs or triples in its HUD log, a curve ball hit by its
# bend) and its pictures show the field with the pitch display's six
# lanes under the HUD movie's score and count lights (`fv_minigamekit
# hudshot`; their green is neither the grass' nor a lane's); the late and
# the wrong run score nothing at level 1 after nine strikes, three of them
# strike-outs.
#   BaseballRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "BaseballRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" baseball "$folder" > /dev/null
cd "$folder"
console="Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1"
# The batter plays for 90 s, long enough for a few hits at any tempo.
"$fretvault" --program-folder . Headless.Game=MinigameBaseball Headless.Player=good \
  Headless.PlayerSeconds=90 Headless.HudLog=hud.txt Headless.ScreenShotTimes=12,30 \
  Headless.ScreenShot=ballpark.png Headless.DrawShotsOnly=true $console > good.log 2>&1 || fail "the good run failed (good.log)"
grep -Eq '^MinigameBaseball: score [1-9][0-9]*, level ([4-9]|[1-9][0-9]+), ' good.log \
  || fail "good run: $(grep '^MinigameBaseball:' good.log || echo 'no result line')"
grep -q 'refused' good.log && fail "a model was refused: $(grep refused good.log | head -1)"
grep -Eq '^playGameMsg	(homerun|triple)$' hud.txt || fail "no home run or triple in the HUD log"
# From level 4 on the kit's pitcher throws curve balls: the batter's bends
# are followed by the note matcher and judged.
grep -q 'baseball: a curve ball hit for a ' good.log || fail "no curve ball was hit (good.log)"
# Play (state 6) begins some 6 s in, later when the block loads slowly.
play=$(sed -n 's/.*MinigameBaseball state 6 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
[ -n "$play" ] || fail "play never began"
with_lanes=0 with_hud=0
for t in 12 30; do
  shot=ballpark_$t.png
  "$kit" baseballshot "$shot" > "$shot.txt" || fail "$shot unreadable"
  grep -Eq '^grass [1-9][0-9]*, ' "$shot.txt" || fail "$shot shows no field: $(cat "$shot.txt")"
  if awk -v t="$t" -v p="$play" 'BEGIN { exit !(t >= p + 0.5) }'; then
    hud=$("$kit" hudshot "$shot") || fail "$shot unreadable"
    [ "${hud#hud }" -ge 1000 ] || fail "$shot in play shows no HUD: $hud"
    with_hud=$((with_hud + 1))
  fi
  lanes=$(sed -n 's/.*, lanes //p' "$shot.txt" | tr ' ' '\n' | grep -c '^[1-9]' || true)
  [ "$lanes" -ge 5 ] && with_lanes=$((with_lanes + 1))
done
[ "$with_lanes" -ge 1 ] || fail "no picture shows the pitch display's lanes"
[ "$with_hud" -ge 1 ] || fail "no picture in play (play began at $play s)"

for kind in late wrong; do
  "$fretvault" --program-folder . Headless.Game=MinigameBaseball Headless.Player=$kind \
    Headless.PlayerSeconds=200 Headless.HudLog=$kind-hud.txt Headless.Renderer=none $console \
    > $kind.log 2>&1 || fail "the $kind run failed ($kind.log)"
  grep -Eq '^MinigameBaseball: score 0, level 1, ' $kind.log \
    || fail "$kind run: $(grep '^MinigameBaseball:' $kind.log || echo 'no result line')"
  [ "$(grep -c '^playGameMsg	strikeout|' $kind-hud.txt)" = 3 ] \
    || fail "$kind run: $(grep -c '^playGameMsg	strikeout|' $kind-hud.txt) strike-outs"
  [ "$(grep -c '^playGameMsg	strike|' $kind-hud.txt)" = 6 ] \
    || fail "$kind run: $(grep -c '^playGameMsg	strike|' $kind-hud.txt) strikes before the outs"
done
grep -q '^playGameMsg	strike|1$' late-hud.txt || fail "the late notes were not late strikes"
grep -Eq '^playGameMsg	strike\|[34]$' wrong-hud.txt || fail "the wrong notes were not wrong strikes"
echo "BaseballRun: ok ($with_lanes pictures with the pitch display)"
