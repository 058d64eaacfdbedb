#!/bin/sh
# The chord shooter played headless on a graveyard of its own, by a good
# player and by a wrong one. The good run clears chords (a score, a level
# past the first), its HUD log names the chords and lights their diagrams,
# a kill's points show on the screen where the zombie stood, every picture
# shows the grave stones and the gun, the pictures taken while waves walk
# show zombies with eyes in their strings' colours and, of those taken
# every quarter second while the first chords are asked, some show the
# chord's name in 3D letters, and those taken while a chord is asked show
# the stones of its hand window lit (the highlight's colour on their
# numbers, in the stones' column; none before the first chord), and those
# taken in play the HUD movie's texts along the top (`fv_minigamekit
# hudshot`: the score, the level and the asked chord's name, in a green the
# counts above never take for a zombie's, an eye's or a stone's); the wrong
# run scores nothing at level 1 and its life falls to 0.
#   ChordShooterRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "ChordShooterRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" chordshooter "$folder" > /dev/null
cd "$folder"
# The play starts some 5 s into the game's clock (sooner or later with how
# long its attract part takes to load) and asks its first chord a few
# seconds later; from then on a chord's name is up most of the time. The
# pictures from 6 s on fall into that gap; which of them came before the
# first chord the log's order says. Only the second before each picture is
# drawn.
dense=$(awk 'BEGIN { for (t = 15; t <= 20; t += 0.25) printf "%s%.2f", (t > 15 ? "," : ""), t }')
times=6,7,8,9,10,11,12,13,14,$dense,30,40
"$fretvault" --program-folder . Headless.Game=MinigameChordTapper Headless.Player=good \
  Headless.HudLog=hud.txt Headless.DrawShotsOnly=true Headless.ScreenShotTimes=$times Headless.ScreenShot=zombies.png \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > good.log 2>&1 \
  || fail "the good run failed (good.log)"
grep -Eq '^MinigameChordTapper: score [1-9][0-9]*, level ([2-9]|[1-9][0-9]+), ' good.log \
  || fail "good run: $(grep '^MinigameChordTapper:' good.log || echo 'no result line')"
grep -q 'refused' good.log && fail "a model was refused: $(grep refused good.log | head -1)"
grep -q '^setChordName	' hud.txt || fail "no chord name in the HUD log"
grep -q '^setChordMapDotLight	' hud.txt || fail "no diagram dot lit in the HUD log"
# A kill's points show where the zombie stood: on the screen, through the
# graveyard's own camera.
grep -q '^setDynamicInfo	' hud.txt || fail "no points shown where a zombie stood"
awk -F'[\t|]' '$1 == "setDynamicInfo" && ($3 < 0 || $3 > 1 || $4 < 0 || $4 > 1) { exit 1 }' hud.txt \
  || fail "points shown off the screen: $(grep -m1 '^setDynamicInfo' hud.txt)"

# The hand window each of the kit's chords lights: four stones from its
# lowest fretted note, counted from the nut.
window() {
  case $1 in
    C|Am|E) echo "1 2 3 4" ;;
    G|D|Em|A) echo "2 3 4 5" ;;
    *) echo "?" ;;
  esac
}
windows=$(sed -n 's/^setChordName	//p' hud.txt | sort -u | while read -r name; do window "$name"; done | sort -u)

with_zombies=0 with_eyes=0 with_letters=0 with_lit=0
for t in $(echo "$times" | tr ',' ' '); do
  shot=zombies_$t.png
  "$kit" chordshot "$shot" > "$shot.txt" || fail "$shot unreadable"
  # "..., lit <n>, lit stones <k>..., eyes ...": the lit stones are the hand
  # window of a chord the HUD named, and only where zombies rise or walk.
  lit=$(sed -n 's/.*, lit stones \(.*\), eyes .*/\1/p' "$shot.txt")
  if [ "$lit" != none ]; then
    echo "$windows" | grep -qx "$lit" || fail "$shot: stones $lit lit, no asked chord's window ($(echo "$windows" | tr '\n' ';'))"
    grep -Eq '^zombies [1-9][0-9]*, ' "$shot.txt" || fail "$shot: stones lit without zombies: $(cat "$shot.txt")"
    with_lit=$((with_lit + 1))
  fi
  grep -Eq ', stones [1-9][0-9]*, gun [1-9][0-9]*, ' "$shot.txt" || fail "$shot: $(cat "$shot.txt")"
  grep -Eq '^zombies [1-9][0-9]*, ' "$shot.txt" && with_zombies=$((with_zombies + 1))
  # Eyes of two strings' colours at least: the zombies of a chord.
  eyes=$(sed -n 's/.*, eyes //p' "$shot.txt" | tr ' ' '\n' | grep -c '^[1-9]' || true)
  [ "$eyes" -ge 2 ] && with_eyes=$((with_eyes + 1))
  grep -Eq ', letters [1-9][0-9]*, ' "$shot.txt" && with_letters=$((with_letters + 1))
done
[ "$with_zombies" -ge 2 ] || fail "zombies in only $with_zombies of the pictures"
[ "$with_eyes" -ge 2 ] || fail "coloured eyes in only $with_eyes of the pictures"
# A chord's name, a few letters big, in several of the quarter-second
# pictures (a name is up for about a second at a time).
[ "$with_letters" -ge 3 ] || fail "a chord's letters in only $with_letters of the pictures"
# Before the first chord no stone is lit: the count sees no highlight in an
# unlit graveyard. Those pictures are the ones the log writes after the play
# began and before the game showed its first chord's name, whatever the
# clock said then.
before=$(awk '/MinigameChordTapper state 6 at / { play = 1 }
  /\[3DUI\] Show chord / { exit }
  play && /render driver: frame [0-9]* written to .*zombies_/ { sub(/.*zombies_/, "zombies_"); print }' good.log)
[ -n "$before" ] || fail "no picture between the play's start and its first chord"
for shot in $before; do
  grep -q ', lit 0, lit stones none, ' "$shot.txt" || fail "$shot, before the first chord: $(cat "$shot.txt")"
done
[ "$with_lit" -ge 2 ] || fail "an asked chord's stones lit in only $with_lit of the pictures"
# The HUD in five of the pictures taken in play (a count is a run of the
# kit tool).
play=$(sed -n 's/.*MinigameChordTapper state 6 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
[ -n "$play" ] || fail "play never began"
with_hud=0
for t in 10 15.00 20.00 30 40; do
  awk -v t="$t" -v p="$play" 'BEGIN { exit !(t >= p + 0.5) }' || continue
  hud=$("$kit" hudshot "zombies_$t.png") || fail "zombies_$t.png unreadable"
  [ "${hud#hud }" -ge 1000 ] || fail "zombies_$t.png in play shows no HUD: $hud"
  with_hud=$((with_hud + 1))
done
[ "$with_hud" -ge 2 ] || fail "only $with_hud of the HUD's pictures in play (play began at $play s)"

"$fretvault" --program-folder . Headless.Game=MinigameChordTapper Headless.Player=wrong \
  Headless.HudLog=wrong-hud.txt Headless.Renderer=none \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > wrong.log 2>&1 \
  || fail "the wrong run failed (wrong.log)"
grep -Eq '^MinigameChordTapper: score 0, level 1, ' wrong.log \
  || fail "wrong run: $(grep '^MinigameChordTapper:' wrong.log || echo 'no result line')"
# The life falls step by step, never rising, and ends at 0.
sed -n 's/^setLifeProgress	\([0-9]*\)|\([0-9]*\)$/\1 \2/p' wrong-hud.txt > life.txt
[ -s life.txt ] || fail "no life progress in the wrong run's HUD log"
awk '$2 > $1 { exit 1 }' life.txt || fail "the life rose: $(tr '\n' ' ' < life.txt)"
[ "$(tail -1 life.txt | cut -d' ' -f2)" = 0 ] || fail "the life ended at $(tail -1 life.txt)"
echo "ChordShooterRun: ok ($with_zombies pictures with zombies, $with_eyes with coloured eyes, $with_letters with a chord's letters, $with_lit with a chord's stones lit, $with_hud checked for the HUD)"
