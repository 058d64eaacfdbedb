#!/bin/sh
# The Play Next options after a career event is made: Alice signs in through
# the menus, gets an event, and the run logs its options, one per set-list
# song (at most three), each an untried song item of the master event with
# its command, a song tile and the event's info panel; a folder whose
# content was written without the career has no options and says "none".
#   PlayNextOptionsRuns.sh <fretvault> <fv_songgen> <fv_contentgen> <fv_menukit> <work folder> <arrangement>
set -eu
program=$1 songgen=$2 contentgen=$3 menukit=$4 work=$5 arrangement=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/plain"
cd "$work"
for d in . plain; do
    "$songgen" folder "$d/song" --bars 8 > /dev/null
    sh "$here/MenusSignIn.sh" "$menukit" "$d/song"
done
"$contentgen" song --career > /dev/null
"$contentgen" plain/song > /dev/null
run() {
    "$program" --program-folder song Headless.Game=TQGame_PlaySong_Flow \
        Headless.Arrangement="$arrangement" Headless.Results=results.json \
        TQ.EnableAutoPlay=true --load-block urn:Menus Headless.InputScript=song/Input/signin.script
}
fail() { echo "PlayNextOptionsRuns: $*" >&2; exit 1; }

run > career.log 2>&1 || fail "the career run failed: $(tail -5 career.log)"
event=$(grep -E '^career: event [0-9]+ "' career.log) || fail "no event: $(grep '^career:' career.log)"
line=$(grep '^career: play next options: ' career.log) || fail "no options line: $(grep '^career:' career.log)"
echo "$event"
echo "$line"
songs=$(echo "$event" | sed -E 's/^[^:]*: [^"]*"[^"]*": //; s/, (no )?encore.*//' | tr ',' '\n' | awk '{print $1}')
count=$(echo "$songs" | wc -l)
[ "$count" -gt 3 ] && count=3
venue=$(echo "$event" | sed -E 's/^[^"]*"[0-9]+ songs at ([^"]*)".*/\1/')
expected=""
for asset in $(echo "$songs" | head -n "$count"); do
    expected="$expected${expected:+, }EventUntriedSong($asset)"
done
[ "$line" = "career: play next options: $expected" ] ||
    fail "the options are not the event's untried songs in order: $line (wanted $expected)"
tr -d '[:space:]' < results.json > flat.json
options=$(sed -E 's/.*"CurrentPlayNextOptions":\[//' flat.json)
[ "$options" != "$(cat flat.json)" ] || fail "the results hold no CurrentPlayNextOptions"
for asset in $(echo "$songs" | head -n "$count"); do
    # The option's members as the writer puts them: the item's, then the
    # command, the tile and the info panel.
    option=$(echo "$options" | grep -Eo '[{]"PlayNextId"[^[]*"CompareStr":"EventUntriedSong[(]'"$asset"'[)]".*' | head -1)
    [ -n "$option" ] || fail "no option of $asset"
    echo "$option" | grep -q '"CommandOnSelected":{"Command":"StartPlayNext","CompareStr":"EventUntriedSong('"$asset"')","PlayNextType":"Song","PlayNextSubType":"UntriedEvent","EventId":' ||
        fail "the option of $asset has no StartPlayNext command"
    echo "$option" | grep -Eq '"UITile":[{]"Type":1(\.0*)?,"Title":"Rehearse","Header":"[^"]+","SubHeader":"[^"]*","Footer":"[^"]+"' ||
        fail "the option of $asset has no song tile"
    echo "$option" | grep -q '"UIInfo":{"SongEvents":' || fail "the option of $asset has no event panel"
done
n=$(echo "$event" | sed -E 's/^[^"]*"([0-9]+) songs at .*/\1/')
grep -q "\"Title\":\"$n songs at $venue\"" flat.json || fail "no info panel titled \"$n songs at $venue\""

cd plain
run > plain.log 2>&1 || fail "the plain run failed: $(tail -5 plain.log)"
grep -q '^career: play next options: none$' plain.log || fail "the plain run: $(grep '^career:' plain.log)"
tr -d '[:space:]' < results.json | grep -q '"CurrentPlayNextOptions":\[\]' ||
    fail "the plain run's results hold options"
echo "PlayNextOptionsRuns: the event's songs offered with their tiles and panel; none without the career"
