#!/bin/sh
# Super geese played headless on the kit's folder, twice: a good player
# shoots geese through two levels until the fast third one takes his lives,
# and the HUD log holds the wave counter and the level banner; the music's
# beats pulse the background board; the session's log says its first
# attachments, culls, string shakes and resets; the pictures
# at 10 s, every half second from 22 to 33.5 s and at 40 s show geese and
# bolts in their colours: geese in most of those taken in play, bolts in
# at least one (a bolt shows only while it flies after a note, in about
# one picture of five), and five of them the HUD movie's score and level
# along the top (`fv_minigamekit hudshot`; their green is neither a
# goose's nor a bolt's). The 40 s one is always in play (the kit's round
# plays past it); the 10 s one is in play only when the block loaded
# quickly, as the title's noise meter and the four-second count-down take
# some seven seconds after it: it is counted when it falls in play, and
# its state is said either way. A player who plays
# one fret up hits nothing: every goose escapes, six hearts are lost and the
# game ends at score 0, level 1, unranked.
#   SuperGeeseRun.sh <folder> <fretvault> <fv_minigamekit>
set -eu
folder=$1 fretvault=$2 kit=$3
fail() { echo "SuperGeeseRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$kit" supergeese "$folder" > /dev/null
cd "$folder"
times=10,22,22.5,23,23.5,24,24.5,25,25.5,26,26.5,27,27.5,28,28.5,29,29.5,30,30.5,31,31.5,32,32.5,33,33.5,40
"$fretvault" --program-folder . Headless.Game=MinigameSuperGeeseEXP Headless.Player=good \
  Headless.HudLog=hud.txt Headless.DrawShotsOnly=true Headless.ScreenShotTimes=$times \
  Headless.ScreenShot=sky.png \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > good.log 2>&1 \
  || fail "the good round failed (good.log)"
grep -Eq '^MinigameSuperGeeseEXP: score [1-9][0-9]*, level ([2-9]|[1-9][0-9]+), streak [0-9]+, local rank ([1-9]|10)$' good.log \
  || fail "good: $(grep '^MinigameSuperGeeseEXP:' good.log || echo 'no result line')"
grep -q '^updateExtend	' hud.txt || fail "no updateExtend in hud.txt"
grep -q '^displayLevel	' hud.txt || fail "no displayLevel in hud.txt"
play=$(sed -n 's/.*MinigameSuperGeeseEXP state 6 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
over=$(sed -n 's/.*MinigameSuperGeeseEXP state 7 at \([0-9.]*\) s.*/\1/p' good.log | head -1)
[ -n "$play" ] && [ -n "$over" ] || fail "play never began or never ended"
# The music's tempo grid beats at 120 bpm: the board pulses on the beats,
# at least one a second of play (without the beats it pulses once).
pulses=$(sed -n 's/.*super geese: the background pulsed \([0-9]*\) times.*/\1/p' good.log | head -1)
[ -n "$pulses" ] || fail "no pulse count in good.log"
awk -v n="$pulses" -v p="$play" -v o="$over" 'BEGIN { exit !(n >= o - p) }' \
  || fail "the background pulsed $pulses times in $play to $over s: the music's beats did not reach the game"
# The session did the work the game asked of it, not only heard the call:
# the music posted with its beat callback, a jetpack hung under a goose's
# rocket node and taken down again, the fretboard view's sphere culled on
# the title and drawn from the intro, a shot string shaken on the built
# noteway and the strings put to rest, and the kit's background board's
# fade stopped as the game ends.
for line in 'minigame: Play_Supergeese plays with callbacks 0x100' \
    'minigame: entity 0x[0-9A-F]* hung under node Rocket_0[12] of entity' \
    'minigame: entity 0x[0-9A-F]* taken down from node Rocket_0[12] of entity' \
    'minigame: node Sphere01 of entity 0x[0-9A-F]* culled' \
    'minigame: node Sphere01 of entity 0x[0-9A-F]* drawn' \
    'minigame: noteway string [0-5] shakes at fret [0-9]' \
    "minigame: the noteway's string sustains and bends reset" \
    'minigame: the fades of 1 background boards stopped'; do
  grep -q "$line" good.log || fail "good.log lacks \"$line\""
done
shown=0 geese=0 bolts=0 with_hud=0 notes=
for t in $(echo "$times" | tr ',' ' '); do
  shot=sky_$t.png
  [ -f "$shot" ] || fail "no $shot"
  "$kit" supergeeseshot "$shot" > "$shot.txt" || fail "$shot unreadable"
  if awk -v t="$t" -v p="$play" -v o="$over" 'BEGIN { exit !(t > p + 1 && t < o) }'; then
    grep -Eq '^geese [0-9]+, bolts [0-9]+$' "$shot.txt" || fail "$shot: $(cat "$shot.txt")"
    grep -Eq '^geese [1-9]' "$shot.txt" && geese=$((geese + 1))
    grep -Eq 'bolts [1-9][0-9]*$' "$shot.txt" && bolts=$((bolts + 1))
    case $t in
      22|26|30|33.5|40)
        hud=$("$kit" hudshot "$shot") || fail "$shot unreadable"
        [ "${hud#hud }" -ge 1000 ] || fail "$shot in play shows no HUD: $hud"
        with_hud=$((with_hud + 1)) ;;
    esac
    shown=$((shown + 1))
  else
    # Only the early picture may fall before play; the late one may not.
    [ "$t" -lt 40 ] || fail "$shot is not in play ($play to $over s): the round is too short"
    notes="$notes, $shot before play"
  fi
done
[ "$shown" -gt 0 ] || fail "no picture in play (play $play to $over s)"
[ $((geese * 2)) -ge "$shown" ] || fail "only $geese of $shown pictures in play show geese"
[ "$bolts" -gt 0 ] || fail "none of $shown pictures in play shows a bolt"
[ "$with_hud" -ge 2 ] || fail "only $with_hud of the HUD's pictures in play"

"$fretvault" --program-folder . Headless.Game=MinigameSuperGeeseEXP Headless.Player=wrong \
  Headless.HudLog=hud-wrong.txt Headless.Renderer=none > wrong.log 2>&1 || fail "the wrong round failed (wrong.log)"
grep -q '^MinigameSuperGeeseEXP: score 0, level 1, streak 0, local rank 11$' wrong.log \
  || fail "wrong: $(grep '^MinigameSuperGeeseEXP:' wrong.log || echo 'no result line')"
lost=$(grep -c '^playLifeHeart	lost|' hud-wrong.txt || true)
[ "$lost" -eq 6 ] || fail "wrong: $lost hearts lost, not 6"
echo "SuperGeeseRun: ok (play $play to $over s, $pulses pulses, $shown pictures in play, $geese with geese, $bolts with bolts$notes)"
