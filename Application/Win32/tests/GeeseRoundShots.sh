#!/bin/sh
# A geese round drawn and kept, on a lake of its own. Play begins when the
# synthesised player's noise has been heard and the intro has counted down,
# which takes longer on a loaded machine, so the shots are checked against
# the time the log gives for play (state 6), not against fixed times:
# every shot shows the lake and a goose in their colours; every shot taken
# in play shows the fret numbers in theirs, the geese move between shots two
# seconds apart, and a rocket (in flight for a moment after each note) shows
# in some shot, and the HUD movie's texts stand along the top in play
# (`fv_minigamekit hudshot`); the profile that played (Alice, signed in
# through the lake's menus, MenusSignIn.sh) keeps its high score in its
# saves.
#   GeeseRoundShots.sh <folder> <fretvault> <fv_minigamekit> <fv_saves> <fv_menukit>
set -eu
folder=$1 fretvault=$2 kit=$3 saves=$4 menukit=$5
fail() { echo "GeeseRoundShots: $*" >&2; exit 1; }

# Shots at 6 s, every fifth of a second from 9 to 24.8 s and at 30 s.
times=$(awk 'BEGIN { s = "6"; for (t = 45; t < 125; t++) s = s sprintf(",%.1f", t / 5); print s ",30" }')

rm -rf "$folder"
"$kit" geese "$folder" > /dev/null
sh "$(dirname "$0")/MenusSignIn.sh" "$menukit" "$folder"
cd "$folder"
"$fretvault" --program-folder . Headless.Game=MinigameGeese Headless.Player=good \
  --load-block urn:Menus Headless.InputScript=Input/signin.script \
  Headless.ScreenShotTimes="$times" Headless.ScreenShot=geese.png Headless.DrawShotsOnly=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > run.log 2>&1 \
  || fail "the round failed (run.log)"
grep -q 'game time 6[.][0-9]* s reached' run.log || fail "no shot at 6 s"
grep -q 'game time 30[.][0-9]* s reached' run.log || fail "no shot at 30 s"
grep -Eq '^MinigameGeese: score [1-9][0-9]*, level ([2-9]|[1-9][0-9]+), streak [0-9]+, local rank ([1-9]|10)$' run.log \
  || fail "no ranked result line"
play=$(sed -n 's/.*MinigameGeese state 6 at \([0-9.]*\) s.*/\1/p' run.log | head -1)
[ -n "$play" ] || fail "play never began"

in_play=0 rockets=0
first=""
for t in $(echo "$times" | tr ',' ' '); do
  shot=geese_$t.png
  "$kit" shot "$shot" > "$shot.txt" || fail "$shot unreadable"
  grep -Eq '^goose [1-9][0-9]*, rocket [0-9]+, lake [1-9][0-9]*, ' "$shot.txt" || fail "$shot: $(cat "$shot.txt")"
  grep -Eq ', rocket [1-9][0-9]*, ' "$shot.txt" && rockets=$((rockets + 1))
  # A tenth of a second after play began the fret numbers are up.
  if awk -v t="$t" -v p="$play" 'BEGIN { exit !(t >= p + 0.1) }'; then
    grep -Eq ', fret numbers [1-9][0-9][0-9]+$' "$shot.txt" || fail "$shot in play: $(cat "$shot.txt")"
    in_play=$((in_play + 1))
    [ -n "$first" ] || first=$t
  fi
done
[ "$in_play" -ge 30 ] || fail "only $in_play shots in play (play began at $play s)"
[ "$rockets" -gt 0 ] || fail "no rocket in any shot"
second=$(awk -v t="$first" 'BEGIN { printf "%.1f", t + 2 }')
third=$(awk -v t="$first" 'BEGIN { printf "%.1f", t + 4 }')
# The HUD movie's score and level along the top (three shots: a count is a
# run of the kit tool).
for t in "$first" "$second" "$third"; do
  hud=$("$kit" hudshot "geese_$t.png") || fail "geese_$t.png unreadable"
  [ "${hud#hud }" -ge 1000 ] || fail "geese_$t.png in play shows no HUD: $hud"
done
! cmp -s "geese_$first.png" "geese_$second.png" || fail "geese_$first.png and geese_$second.png are alike"
! cmp -s "geese_$second.png" "geese_$third.png" || fail "geese_$second.png and geese_$third.png are alike"

"$saves" dump Tmp/Cloud/1/*_PRFLDB > profile.dump
for pattern in '"LocalHighScores" : {' '"Minigame_Geese" : ' '"IsLocalPlayer" : true'; do
  grep -q "$pattern" profile.dump || fail "no $pattern in the saves"
done
grep -Eq '"Score" : "[1-9][0-9]*"' profile.dump || fail "no score in the saves"
echo "GeeseRoundShots: ok (play at $play s, $in_play shots in play, $rockets with a rocket)"
