#!/bin/sh
# The lane dash played headless on the kit's mesa (a 20 s clock), by a good
# player and by a wrong one. The good player picks a tremolo on the string
# of the lane the game highlights: it runs, passes mileposts and rows, and
# rises past level 1; its HUD log has the distance, the level text and a
# milepost's bonus, and the title screen called on every frame from the
# logo's "match" key to its end; its pictures taken in play (from state 6
# to state 7) show the runner on the lanes, one of them with obstacles, and
# the HUD movie's texts along the top (`fv_minigamekit hudshot` counts their
# colour; a HUD call the movie lacks is logged once), and
# those of its jumping celebration (a new high score) the dust and flash
# each leap's "start" key shows (`fv_minigamekit lanedashshot` counts the
# mesa's colours; only the frames before the pictures are drawn, in one
# view: every drawn model is in the post effects' layer). The wrong player
# picks the next string up: the
# tremolo intro's first stretch (lane 0 alone) holds it back, and it ends at
# level 1 with less than half the good score; it is not drawn. A third run
# is played on the keyboard of a key script, a fourth started on a pad.
#   LaneDashRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "LaneDashRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" lanedash "$folder" > /dev/null
cd "$folder"
times=18,22,26,30,34,45,49,53,57
"$fretvault" --program-folder . Headless.Game=MinigameTrackField Headless.Player=good \
  Headless.HudLog=hud.txt Headless.ScreenShotTimes=$times Headless.ScreenShot=mesa.png Headless.DrawShotsOnly=true \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > good.log 2>&1 \
  || fail "the good run failed (good.log)"
line=$(grep '^MinigameTrackField: ' good.log || true)
echo "$line" | grep -Eq '^MinigameTrackField: score [1-9][0-9]*, level ([2-9]|[1-9][0-9]+), ' \
  || fail "good run: ${line:-no result line}"
good=$(echo "$line" | sed 's/.*score \([0-9]*\),.*/\1/')
grep -q 'audio: bank MesaStampede.bnk in the sound engine' good.log || fail "the game did not load its sound bank"
grep -q 'lane dash: the track wears .*MST_Track_Lanes' good.log || fail "the track did not wear its lanes' map"
grep -q '^setAndPlayDistance	' hud.txt || fail "no setAndPlayDistance in the HUD log"
grep -q '^setLevelText	2' hud.txt || fail "no setLevelText 2 in the HUD log"
grep -q '^displayBonusScore	[1-9]' hud.txt || fail "no milepost bonus in the HUD log"
titles=$(grep -c '^showTitleScreen	WIN32' hud.txt || true)
[ "$titles" -ge 20 ] || fail "the title screen was called $titles times, not from the logo's match key to its end"
grep -q '^showScoreTable	.*HighScore: true' hud.txt || fail "the good run set no new high score"
play=$(sed -n 's/.*MinigameTrackField state 6 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
end=$(sed -n 's/.*MinigameTrackField state 7 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
[ -n "$play" ] && [ -n "$end" ] || fail "play never began or never ended"
# The results (state 8) end the run: later pictures are never taken.
results=$(sed -n 's/.*MinigameTrackField state 8 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
shown=0 obstacles=0 leaps=0 huds=0
for t in $(echo "$times" | tr ',' ' '); do
  if [ ! -f "mesa_$t.png" ] && [ -n "$results" ] && awk -v t="$t" -v r="$results" 'BEGIN { exit !(t >= r) }'; then
    continue
  fi
  "$kit" lanedashshot "mesa_$t.png" > "mesa_$t.txt" || fail "mesa_$t.png unreadable"
  # "..., effects <n>, logo <n>": the celebration (from 2.6 s into the end
  # sequence to its end at 16.6 s) shows the leaps' dust and flash.
  if awk -v t="$t" -v e="$end" 'BEGIN { exit !(t >= e + 3 && t < e + 16) }'; then
    awk '{ gsub(",", ""); exit !($2 >= 30 && $8 >= 30) }' "mesa_$t.txt" && leaps=$((leaps + 1))
    continue
  fi
  awk -v t="$t" -v p="$play" -v e="$end" 'BEGIN { exit !(t >= p + 0.5 && t < e) }' || continue
  # "runner <n>, obstacles <n>, lanes <n>"
  awk '{ gsub(",", ""); exit !($2 >= 30 && $6 >= 2000) }' "mesa_$t.txt" \
    || fail "mesa_$t.png shows no runner on the lanes: $(cat "mesa_$t.txt")"
  shown=$((shown + 1))
  awk '{ gsub(",", ""); exit !($4 >= 30) }' "mesa_$t.txt" && obstacles=$((obstacles + 1))
  # The HUD movie over the picture: its texts (score, clock, level,
  # distance) in their colour along the top.
  hud=$("$kit" hudshot "mesa_$t.png") || fail "mesa_$t.png unreadable"
  [ "${hud#hud }" -ge 1000 ] || fail "mesa_$t.png shows no HUD: $hud"
  huds=$((huds + 1))
done
[ "$shown" -ge 2 ] || fail "only $shown shots in play ($play s to $end s)"
[ "$obstacles" -gt 0 ] || fail "no shot shows obstacles: $(cat mesa_*.txt | tr '\n' ';')"
grep -q 'the HUD movie does not perform "showTitleScreen" (said once)' good.log \
  || fail "a call the HUD movie lacks was not logged"
[ "$(grep -c 'does not perform "showTitleScreen"' good.log)" -eq 1 ] || fail "a call the HUD movie lacks was logged more than once"
[ "$leaps" -gt 0 ] || fail "no shot of the celebration shows a leap's dust: $(cat mesa_*.txt | tr '\n' ';')"


"$fretvault" --program-folder . Headless.Game=MinigameTrackField Headless.Player=wrong \
  Headless.Renderer=none Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
  > wrong.log 2>&1 || fail "the wrong run failed (wrong.log)"
wrong=$(grep '^MinigameTrackField: ' wrong.log || true)
echo "$wrong" | grep -Eq '^MinigameTrackField: score [0-9]+, level 1, ' || fail "wrong run: ${wrong:-no result line}"
score=$(echo "$wrong" | sed 's/.*score \([0-9]*\),.*/\1/')
[ $((score * 2)) -lt "$good" ] || fail "the wrong run scored $score, the good one $good"

# Keyboard play: with no instrument and cheat play on, the keys of a key
# script reach the game through the program's input service; Space fires
# the title's meter and F7 in play turns the lane tint on (no post effects
# here: the port says so). The clock steps 16 ms a frame, so the polls fall
# at known game times: Space from 4 s, F7 from 16 s, play at about 8.6 s.
# The block and the noteway load on worker threads in wall-clock time while
# the frames go on (each frame that waits for them lasts 16 ms), so the
# title comes some frames later on a loaded machine: Space goes on being
# pressed to the run's last second (in play it jumps, which the checks do
# not mind) and F7 from 16 s to the end.
: > keys.script
for p in $(seq 250 50 2350); do printf '%d key 0x39 down\n%d key 0x39 up\n' $p $((p + 2)) >> keys.script; done
for p in $(seq 1025 50 2375); do printf '%d key 0x41 down\n%d key 0x41 up\n' $p $((p + 2)) >> keys.script; done
"$fretvault" --frames 2400 --program-folder . Headless.Game=MinigameTrackField Headless.Renderer=none \
  Headless.FrameRate=0 TQ.Minigames.EnableCheatPlay=true Headless.InputScript=keys.script \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > keys.log 2>&1 \
  || fail "the keyboard run failed (keys.log)"
grep -q 'MinigameTrackField state 6 at' keys.log || fail "Space did not start the keyboard game"
grep -q 'minigame camera filter (.*): no post effects to filter' keys.log || fail "F7 did not reach the game"

# Pad play: START on the first pad of a script (pad button 14, at the polls
# Space has above) skips the title's noise meter as Space does and starts
# the game, through the program's input service; with pad buttons never
# down the game stays on the title. The run ends in play. START goes on
# being pressed to the run's end, as Space does above.
{ echo "0 pad 0 connect"
  for p in $(seq 250 50 2350); do printf '%d pad 0 press START\n%d pad 0 release START\n' $p $((p + 2)); done
} > pad.script
"$fretvault" --frames 2400 --program-folder . Headless.Game=MinigameTrackField Headless.Renderer=none \
  Headless.FrameRate=0 Headless.InputScript=pad.script \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > pad.log 2>&1 \
  || fail "the pad run failed (pad.log)"
grep -q 'MinigameTrackField state 6 at' pad.log || fail "START on the pad did not start the game"
echo "LaneDashRun: ok (good $good, $shown shots in play, $obstacles with obstacles, $huds with the HUD, $leaps of leaps; wrong $score; keys; pad)"
