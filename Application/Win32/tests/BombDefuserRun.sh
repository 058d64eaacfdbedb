#!/bin/sh
# The bomb defuser played headless on a bomb of its own, by a good player
# and by a wrong one. The good run's result line, its sound bank (loaded by
# the game entity's behaviour as the game starts) and its HUD log's bonuses
# (the wire's at the bomb on the screen) are checked, and its pictures (`fv_minigamekit bombshot` counts the
# bomb's colours): every shot taken once the count-down before play began
# (state 5, later on a loaded machine) shows the bomb's body and its
# clock's digits and the HUD movie's score, clock and level along the top
# (`fv_minigamekit hudshot`; their green is none of the bomb's colours), and
# one of them the wires in at least three strings' colours, none of them
# tinted red;
# the wrong run scores nothing at level 1 and its log shows the bomb going
# off, and one of its pictures, taken every half second, in the 4 s before
# the results (the alarm before the explosion), is blended toward red by
# the alarm's camera filter over most of the picture, the bomb with it. Both runs draw only
# the frames before their pictures.
#   BombDefuserRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "BombDefuserRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" bomb "$folder" > /dev/null
cd "$folder"
"$fretvault" --program-folder . Headless.Game=MinigameBombDefuser Headless.Player=good \
  Headless.HudLog=hud.txt Headless.ScreenShotTimes=8,16,20,25 Headless.ScreenShot=bomb.png Headless.DrawShotsOnly=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > good.log 2>&1 \
  || fail "the good run failed (good.log)"
grep -Eq '^MinigameBombDefuser: score [1-9][0-9]*, level ([3-9]|[1-9][0-9]+), ' good.log \
  || fail "good run: $(grep '^MinigameBombDefuser:' good.log || echo 'no result line')"
grep -q 'audio: bank BombDefuser.bnk in the sound engine' good.log || fail "the game did not load its sound bank"
grep -q '^setBonusScore	[1-9]' hud.txt || fail "no wire bonus in the HUD log"
# The wire bonus floats where the camera sees the bomb: the middle of the
# screen, as the camera looks straight at it (0.63 down: no projection).
grep -Eq '^setBonusScore	[1-9][0-9,]*\|0\.(49|50)[0-9]*\|0\.4[45][0-9]*\|' hud.txt \
  || fail "no wire bonus at the bomb: $(grep '^setBonusScore	[1-9]' hud.txt | head -1)"
grep -q '^setTimeScore	' hud.txt || fail "no time bonus in the HUD log"
intro=$(sed -n 's/.*MinigameBombDefuser state 5 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
[ -n "$intro" ] || fail "the count-down before play never began"
shown=0 wired=0
for t in 8 16 20 25; do
  "$kit" bombshot "bomb_$t.png" > "bomb_$t.txt" || fail "bomb_$t.png unreadable"
  # "..., red <n>": no alarm, no tint (the filter is on from the start, clear).
  awk '{ exit !($NF < 100000) }' "bomb_$t.txt" || fail "bomb_$t.png is tinted red: $(cat "bomb_$t.txt")"
  awk -v t="$t" -v i="$intro" 'BEGIN { exit !(t >= i + 0.5) }' || continue
  # "body <n>, digits <n>, wires <n> <n> <n> <n> <n> <n>"
  awk '{ gsub(",", ""); exit !($2 >= 20000 && $4 >= 1000) }' "bomb_$t.txt" \
    || fail "bomb_$t.png shows no bomb with its clock: $(cat "bomb_$t.txt")"
  hud=$("$kit" hudshot "bomb_$t.png") || fail "bomb_$t.png unreadable"
  [ "${hud#hud }" -ge 1000 ] || fail "bomb_$t.png shows no HUD: $hud"
  shown=$((shown + 1))
  if awk '{ gsub(",", ""); n = 0; for (i = 6; i <= 11; i++) if ($i >= 500) n++; exit !(n >= 3) }' "bomb_$t.txt"; then
    wired=$((wired + 1))
  fi
done
[ "$shown" -ge 2 ] || fail "only $shown shots after the count-down began at $intro s"
[ "$wired" -gt 0 ] || fail "no shot shows the wires: $(cat bomb_*.txt | tr '\n' ';')"

alarm=$(awk 'BEGIN { for (t = 12; t <= 26; t += 0.5) printf "%s%g", (t > 12 ? "," : ""), t }')
"$fretvault" --program-folder . Headless.Game=MinigameBombDefuser Headless.Player=wrong \
  Headless.ScreenShotTimes="$alarm" Headless.ScreenShot=alarm.png Headless.DrawShotsOnly=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
  > wrong.log 2>&1 || fail "the wrong run failed (wrong.log)"
grep -Eq '^MinigameBombDefuser: score 0, level 1, ' wrong.log \
  || fail "wrong run: $(grep '^MinigameBombDefuser:' wrong.log || echo 'no result line')"
grep -q 'bomb defuser: the bomb exploded at level 1' wrong.log || fail "the bomb did not go off"
# The pictures of the last 4 s before the results (the bomb goes off): a
# third of the 1280 x 720 picture at least is red, the bomb with it (its
# body's grey is tinted too, not drawn over the filtered picture).
over=$(sed -n 's/.*MinigameBombDefuser state 7 at \([0-9.]*\) s.*/\1/p' wrong.log | head -1)
[ -n "$over" ] || fail "the wrong run never reached its results"
tinted=0
for t in $(echo "$alarm" | tr , ' '); do
  awk -v t="$t" -v o="$over" 'BEGIN { exit !(t >= o - 4 && t <= o) }' || continue
  "$kit" bombshot "alarm_$t.png" > "alarm_$t.txt" || fail "alarm_$t.png unreadable"
  if awk '{ gsub(",", ""); exit !($NF >= 300000 && $2 < 1000) }' "alarm_$t.txt"; then
    tinted=$((tinted + 1))
  fi
done
[ "$tinted" -gt 0 ] || fail "no picture of the alarm tints the bomb red: $(cat alarm_*.txt | tr '\n' ';')"
echo "BombDefuserRun: ok"
