#!/bin/sh
# The block slider played headless on a board of its own, by a good player
# and a wrong one. The good run clears groups (a score, level 2 or more, the
# string map's highlight and the level's call in its HUD log) and its
# pictures show the board with coloured cubes and the eight numbered plates
# of its eight columns under the HUD movie's score, clock and level
# (`fv_minigamekit hudshot`; their green is no cube's colour); the wrong
# player, whose catch note is a fret too high, never catches a cube: the
# board overflows early, scoring under a tenth of the good run, and never
# earns the cleared board's bonus. The
# good run's folder is the quick one (a level every explosion, a bottom row
# every 4 s), the wrong one's the plain one; the frames are not paced and
# only the second before each picture is drawn, so both games are won and
# lost in well under a minute and a half of game time.
#   SliderRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "SliderRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" slider "$folder" --quick > /dev/null
cd "$folder"
console="Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1"
# One seed for the cubes' colours: the pictures are of one game.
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
  hud=$("$kit" hudshot "$shot") || fail "$shot unreadable"
  [ "${hud#hud }" -ge 1000 ] || fail "$shot in play shows no HUD: $hud"
done
[ "$coloured" -ge 1 ] || fail "no picture shows cubes of two colours or more: $(cat slider_*.png.txt)"
[ "$eight" -ge 1 ] || fail "no picture shows the eight numbered plates: $(cat slider_*.png.txt)"

# The wrong player on the plain folder, the one the README plays, with
# the seed of a game in which the middle column's first cubes lined four of
# a colour up on a board with nothing else on it.
rm -rf "$folder-plain"
"$kit" slider "$folder-plain" > /dev/null
cd "$folder-plain"
"$fretvault" --program-folder . Headless.Game=MinigameSuperSlider Headless.Player=wrong \
  Headless.HudLog=wrong-hud.txt Headless.Renderer=none Headless.FrameRate=0 Minigames.RandomSeed=42 \
  $console > wrong.log 2>&1 || fail "the wrong run failed ($folder-plain/wrong.log)"
result=$(grep '^MinigameSuperSlider: ' wrong.log || true)
wrong=$(echo "$result" | sed -n 's/^MinigameSuperSlider: score \([0-9]*\),.*/\1/p')
[ -n "$wrong" ] || fail "wrong run: no result line"
# A player who never catches never earns the cleared board's bonus (ten
# thousand a level, which alone would lift the score past a tenth of a good
# game's): the board never holds only the cubes of its middle column.
grep -Eq '[+] [1-9]0000' wrong-hud.txt && fail "the wrong player cleared the board: $(grep -E '[+] [1-9]0000' wrong-hud.txt | head -1)"
[ $((wrong * 10)) -lt "$good" ] || fail "wrong run scored $wrong against the good run's $good"
# The board overflows long before the game's two minutes run out.
ended=$(sed -n 's/.*headless: MinigameSuperSlider state 7 at \([0-9]*\)\..*/\1/p' wrong.log | head -1)
[ -n "$ended" ] && [ "$ended" -lt 100 ] || fail "the wrong run did not overflow early (${ended:-no results})"
echo "SliderRun: ok (good $good, wrong $wrong: $((wrong * 100 / good)) % of it, results at ${ended} s)"
