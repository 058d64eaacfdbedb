#!/bin/sh
# The scale climber played headless on a wall of its own, by a good player
# signed in as Alice and by a wrong one. The good run climbs (a score, a
# streak of five or more, the speed sign reaching level 5 in its HUD log,
# the chosen scale's best in Alice's saves, its zoom blur's fade and end
# in the HUD log); the wrong run's game time runs
# out with no score, its pictures showing the platforms' numbers and the
# runner, the boxes all grey before the first mark and in their string's
# colour after it, and the HUD movie's score, clock, speed and scale name
# along the top (`fv_minigamekit hudshot`; their green is none of the
# boxes' or the numbers' colours).
#   ClimberRun.sh <folder> <fretvault> <fv_minigamekit> <fv_saves> <fv_menukit>
set -eu
folder=$1 fretvault=$2 kit=$3 saves=$4 menukit=$5
fail() { echo "ClimberRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" climber "$folder" > /dev/null
sh "$(dirname "$0")/MenusSignIn.sh" "$menukit" "$folder"
cd "$folder"
console="Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1"
"$fretvault" --program-folder . Headless.Game=MinigameNinja Headless.Player=good \
  Headless.MinigameChoice=1,0 --load-block urn:Menus Headless.InputScript=Input/signin.script \
  Headless.HudLog=hud.txt Headless.Renderer=none $console > good.log 2>&1 \
  || fail "the good run failed (good.log)"
grep -q 'refused' good.log && fail "a model was refused: $(grep refused good.log | head -1)"
line=$(grep '^MinigameNinja:' good.log || true)
echo "$line" | grep -Eq '^MinigameNinja: score [1-9][0-9]*, level 1, streak ([5-9]|[1-9][0-9]+), ' \
  || fail "good run: ${line:-no result line}"
# A jump's zoom blur fades (a blend below 1) and ends in the log.
grep -Eq '^zoomBlur	0[.][0-9]{3}[|]' hud.txt || fail "no zoom blur fade in the HUD log"
grep -q '^zoomBlur	0[.]000|0[.]000$' hud.txt || fail "the zoom blur never ended in the HUD log"
top=$(sed -n 's/^setGameSpeed	//p' hud.txt | sort -n | tail -1)
[ "${top:-0}" -ge 5 ] || fail "the speed reached only level ${top:-0}"
# The three scales, by their text ids (the folder has no texts for them).
grep -F 'setScaleSelectorData	false|$[39001]|' hud.txt | grep -Fq '|$[39003]|' \
  || fail "the selector did not list the three scales"
"$saves" dump Tmp/Cloud/1/*_PRFLDB > profile.dump
# Strumfair.LocalHighScores.Specific.Minigame_Ninja: the scale chosen (1,
# the second) keeps the score as its best.
grep -A1 '"Specific" : {' profile.dump | grep -q '"Minigame_Ninja" : ' \
  || fail "no per-scale scores in the saves"
score=$(echo "$line" | sed 's/^MinigameNinja: score \([0-9]*\),.*/\1/')
grep -F -A1 '"name" : "$[39002]"' profile.dump | grep -q "\"score\" : $score[.]" \
  || fail "the second scale's best is not $score in the saves"

# The wrong run draws pictures from 6 to 26 s of game time: the
# selector's end, and so the climb's start, comes later on a loaded machine
# (about 8 s on an idle one, all grey there, marked by 10 s), so the checks
# follow the pictures, not fixed times. Once the climb is drawn the platforms' numbers glow in their
# string's colour (the second string's yellow among them) and the runner
# shows; in the start delay the boxes are all grey, for the run has marked
# no platform yet; a later picture shows the marked platforms' boxes in
# their string's colour.
times="6 7 8 9 10 12 14 17 20 23 26"
"$fretvault" --program-folder . Headless.Game=MinigameNinja Headless.Player=wrong \
  Headless.HudLog=wrong-hud.txt Headless.ScreenShotTimes=$(echo $times | tr ' ' ',') \
  Headless.ScreenShot=climb.png Headless.DrawShotsOnly=true $console > wrong.log 2>&1 \
  || fail "the wrong run failed (wrong.log)"
grep -Eq '^MinigameNinja: score 0, ' wrong.log \
  || fail "wrong run: $(grep '^MinigameNinja:' wrong.log || echo 'no result line')"
drawn="" grey="" coloured=""
for t in $times; do
  "$kit" shot climb_$t.png > climb_$t.txt || fail "climb_$t.png unreadable"
  # The boxes by their colours: the pixels of large patches of each
  # string's colour, then of the grey.
  "$kit" climbershot climb_$t.png > boxes_$t.txt || fail "climb_$t.png unreadable"
  if [ -z "$drawn" ]; then
    # The runner is the one light grey shape (the counter's near-white); the
    # wall and platforms are too dark to count.
    grep -Eq '^goose [1-9][0-9]*, .*fret numbers [1-9][0-9]*$' climb_$t.txt && drawn=$t
  fi
  [ -n "$drawn" ] || continue
  if [ -z "$grey" ]; then
    grep -Eq '^boxes 0 0 0 0 0 0, grey [0-9]{4,}$' boxes_$t.txt && grey=$t
  elif [ -z "$coloured" ]; then
    grep -Eq '^boxes .*[0-9]{4,}.*, grey' boxes_$t.txt && coloured=$t
  fi
done
[ -n "$drawn" ] || fail "no picture with the platforms' numbers and the runner: $(cat climb_*.txt | tr '\n' ' ')"
[ -n "$grey" ] || fail "no picture of all grey boxes before the first mark: $(cat boxes_*.txt | tr '\n' ' ')"
[ -n "$coloured" ] \
  || fail "no box in its string's colour once the next platforms are marked: $(cat boxes_*.txt | tr '\n' ' ')"
for t in $drawn $coloured 26; do
  hud=$("$kit" hudshot climb_$t.png) || fail "climb_$t.png unreadable"
  [ "${hud#hud }" -ge 1000 ] || fail "climb_$t.png shows no HUD: $hud"
done
echo "ClimberRun: ok ($line, speed level $top; climb drawn at $drawn s, all grey at $grey s, marked at $coloured s)"
