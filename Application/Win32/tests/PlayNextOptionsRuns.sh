#!/bin/sh
# The Play Next options after a career event is made: Alice signs in through
# the menus, gets an event of three songs (a new profile's set-list size in
# a song folder), and the run logs its three options, one per set-list song,
# each an untried song item of the master event with its command, a song
# tile and the event's info panel; a folder whose content was written
# without the career has no options and says "none".
#   PlayNextOptionsRuns.sh <fretvault> <fv_songgen> <fv_contentgen> <fv_menukit> <work folder> <arrangement>
set -eu
program=$1 songgen=$2 contentgen=$3 menukit=$4 work=$5 arrangement=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/plain"
cd "$work"
# The plain folder's song only has to be played: it is short.
"$songgen" folder song --bars 8 > /dev/null
"$songgen" folder plain/song --bars 2 > /dev/null
for d in . plain; do sh "$here/MenusSignIn.sh" "$menukit" "$d/song"; done
"$contentgen" song --career > /dev/null
"$contentgen" plain/song > /dev/null
run() {
    "$program" --program-folder song Headless.Game=TQGame_PlaySong_Flow \
        Headless.Arrangement="$arrangement" Headless.Results=results.json \
        TQ.EnableAutoPlay=true --load-block urn:Menus Headless.InputScript=song/Input/signin.script \
        Headless.FrameRate=0
}
fail() { echo "PlayNextOptionsRuns: $*" >&2; exit 1; }

run > career.log 2>&1 || fail "the career run failed: $(tail -5 career.log)"
event=$(grep -E '^career: event [0-9]+ "' career.log) || fail "no event: $(grep '^career:' career.log)"
line=$(grep '^career: play next options: ' career.log) || fail "no options line: $(grep '^career:' career.log)"
echo "$event"
echo "$line"
songs=$(echo "$event" | sed -E 's/^[^:]*: [^"]*"[^"]*": //; s/, (no )?encore.*//' | tr ',' '\n' | awk '{print $1}')
count=$(echo "$songs" | wc -l)
[ "$count" -eq 3 ] || fail "the event has $count songs, not 3: $event"
echo "$event" | grep -q '^career: event [0-9]* "3 songs at ' || fail "the event's title: $event"
venue=$(echo "$event" | sed -E 's/^[^"]*"[0-9]+ songs at ([^"]*)".*/\1/')
# The first untried song keeps its priority; the next two are worth 75 and
# go newer item first (their items were made in set-list order).
expected="EventUntriedSong($(echo "$songs" | head -n 1))"
for asset in $(echo "$songs" | head -n "$count" | tail -n +2 | awk '{ lines[NR] = $0 } END { for (i = NR; i >= 1; --i) print lines[i] }'); do
    expected="$expected, EventUntriedSong($asset)"
done
[ "$line" = "career: play next options: $expected" ] ||
    fail "the options are not the event's untried songs in order: $line (wanted $expected)"
# Each option of the results on one line (the writer puts one member a line).
options() {
    awk '/"CurrentPlayNextOptions"/ { if ($0 ~ /\[ *\]/) exit; on = 1; depth = 0; next }
        on {
            line = $0; gsub(/\t/, "", line)
            o = gsub(/[{[]/, "&", line); c = gsub(/[]}]/, "&", line)
            before = depth; depth += o - c
            if (before >= 2 || depth >= 2) element = element " " line
            if (before >= 2 && depth == 1) { print element; element = "" }
            if (depth <= 0 && c > 0) exit
        }' results.json
}
options > options.txt
[ "$(wc -l < options.txt)" -eq "$count" ] || fail "the results hold $(wc -l < options.txt) options, not $count"
n=$(echo "$event" | sed -E 's/^[^"]*"([0-9]+) songs at .*/\1/')
for asset in $(echo "$songs" | head -n "$count"); do
    option=$(grep -F "\"CompareStr\" : \"EventUntriedSong($asset)\"" options.txt) || fail "no option of $asset"
    for part in '"Command" : "StartPlayNext"' '"PlayNextSubType" : "UntriedEvent"' \
        '"UITile" : {' '"Type" : 1.0' '"Title" : "Rehearse"' '"Footer" : "' \
        '"UIInfo" : {' "\"Title\" : \"$n songs at $venue\"" '"SuccessfulPerformance" : false'; do
        echo "$option" | grep -qF "$part" || fail "the option of $asset lacks $part: $option"
    done
done

cd plain
run > plain.log 2>&1 || fail "the plain run failed: $(tail -5 plain.log)"
grep -q '^career: play next options: none$' plain.log || fail "the plain run: $(grep '^career:' plain.log)"
grep -q '"CurrentPlayNextOptions"' results.json || fail "the plain run's results hold no options array"
[ -z "$(options)" ] || fail "the plain run's results hold options: $(options)"
echo "PlayNextOptionsRuns: the event's songs offered with their tiles and panel; none without the career"
