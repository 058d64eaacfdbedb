#!/bin/sh
# The block slider played headless on a board of its own, by a good player
# and a wrong one. The good run clears groups (a score, level 2 or more, the
# string map's highlight and the level's call in its HUD log) and its
# pictures show the board with coloured cubes and the eight numbered plates
# of its eight columns; the wrong player, whose catch note is a fret too
# high, never catches a cube: the board overflows early, scoring under a
# tenth of the good run. The folder's configuration is the quick one (a
# level every explosion, a bottom row every 4 s), the frames are not paced
# and only the second before each picture is drawn, so both games are won
# and lost in well under a minute of game time.
#   SliderRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "SliderRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" slider "$folder" --quick > /dev/null
cd "$folder"
console="Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1"
# One seed for the cubes' colours: a wrong player whose one column happens
# to line four of a colour up clears the board for a bonus.
quick="Headless.FrameRate=0 Minigames.RandomSeed=7"
# Play begins some 12 s in: both pictures are of play. The player reaches
# level 2 some 10 to 25 s into play and stops at 45 s; the board then
# overflows by itself.
"$fretvault" --program-folder . Headless.Game=MinigameSuperSlider Headless.Player=good \
  Headless.PlayerSeconds=45 Headless.HudLog=hud.txt Headless.ScreenShotTimes=20,30 Headless.ScreenShot=slider.png \
  Headless.DrawShotsOnly=true $quick $console > good.log 2>&1 || fail "the good run failed (good.log)"
result=$(grep '^MinigameSuperSlider: ' good.log || true)
echo "$result" | grep -Eq '^MinigameSuperSlider: score [1-9][0-9]*, level ([2-9]|[1-9][0-9]+), ' \
  || fail "good run: ${result:-no result line}"
good=$(echo "$result" | sed -n 's/^MinigameSuperSlider: score \([0-9]*\),.*/\1/p')
grep -q 'refused' good.log && fail "a model was refused: $(grep refused good.log | head -1)"
grep -q 'bank SuperSlider.bnk in the sound engine' good.log || fail "the music's bank was not loaded"
grep -q '^setStringMapHighlight	' hud.txt || fail "no string map highlight in the HUD log"
grep -q '^setAndPlayLevel	' hud.txt || fail "no level call in the HUD log"
coloured=0 eight=0
for t in 20 30; do
  shot=slider_$t.png
  "$kit" slidershot "$shot" > "$shot.txt" || fail "$shot unreadable"
  colours=$(sed -n 's/^cubes \([0-9 ]*\),.*/\1/p' "$shot.txt" | tr ' ' '\n' | grep -c '^[1-9]' || true)
  [ "$colours" -ge 2 ] && coloured=$((coloured + 1))
  grep -q ', plates 8$' "$shot.txt" && eight=$((eight + 1))
done
[ "$coloured" -ge 1 ] || fail "no picture shows cubes of two colours or more: $(cat slider_*.png.txt)"
[ "$eight" -ge 1 ] || fail "no picture shows the eight numbered plates: $(cat slider_*.png.txt)"

"$fretvault" --program-folder . Headless.Game=MinigameSuperSlider Headless.Player=wrong \
  Headless.HudLog=wrong-hud.txt Headless.Renderer=none $quick $console > wrong.log 2>&1 \
  || fail "the wrong run failed (wrong.log)"
result=$(grep '^MinigameSuperSlider: ' wrong.log || true)
wrong=$(echo "$result" | sed -n 's/^MinigameSuperSlider: score \([0-9]*\),.*/\1/p')
[ -n "$wrong" ] || fail "wrong run: no result line"
[ $((wrong * 10)) -lt "$good" ] || fail "wrong run scored $wrong against the good run's $good"
# The board overflows long before the game's two minutes run out.
ended=$(sed -n 's/.*headless: MinigameSuperSlider state 7 at \([0-9]*\)\..*/\1/p' wrong.log | head -1)
[ -n "$ended" ] && [ "$ended" -lt 100 ] || fail "the wrong run did not overflow early (${ended:-no results})"
echo "SliderRun: ok (good $good, wrong $wrong, results at ${ended} s)"
