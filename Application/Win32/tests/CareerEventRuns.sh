#!/bin/sh
# A career event over runs of one song folder: Alice signs in through the
# menus and gets an event at a venue open to events, its songs with their
# points (multiples of 100), its encores, its totals in the saved events and
# its Play Next items; a second run makes none (the event is open); a folder
# whose content was written without the career makes none and says why.
#   CareerEventRuns.sh <fretvault> <fv_songgen> <fv_contentgen> <fv_menukit> <work folder> <arrangement>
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
        TQ.EnableAutoPlay=true --load-block urn:Menus Headless.InputScript=song/Input/signin.script \
        Headless.FrameRate=0
}
fail() { echo "CareerEventRuns: $*" >&2; exit 1; }

run > first.log 2>&1 || fail "the first run failed: $(tail -5 first.log)"
line=$(grep -E '^career: event [0-9]+ "' first.log) || fail "no event line: $(grep '^career:' first.log)"
echo "$line"
echo "$line" | grep -Eq '^career: event [0-9]+ "[^"]+": [0-9A-F]{32} [1-9][0-9]*00(, [0-9A-F]{32} [1-9][0-9]*00)+, (encore [0-9A-F]{32} [(][^)]*[)]|no encore), (double encore [0-9A-F]{32}|no double encore)$' ||
    fail "the event line is not whole: $line"
id=$(echo "$line" | sed -E 's/^career: event ([0-9]+) .*/\1/')
songs=$(echo "$line" | sed -E 's/^[^:]*: [^"]*"[^"]*": //; s/, (no )?encore.*//' | tr ',' '\n' | sed 's/^ //')
sum=0
for cqp in $(echo "$songs" | awk '{print $2}'); do sum=$((sum + cqp)); done
# 85 % as the career works it out: the sum times 0.8499999642372131, cut.
reduced=$(awk -v sum="$sum" 'BEGIN { printf "%d", sum * 0.8499999642372131 }')
tr -d '[:space:]' < results.json > flat.json
grep -q "\"EventsSave\"" flat.json || fail "the results hold no saved events"
grep -Eq "\"MinimumPoints\":$sum([.]0*)?[,}]" flat.json || fail "no event holds MinimumPoints $sum"
grep -Eq "\"MinimumPointsReduced\":$reduced([.]0*)?[,}]" flat.json ||
    fail "no event holds MinimumPointsReduced $reduced"
grep -Eo '[{][^{}]*"AddEvent[(]'"$id"'[)]"[^{}]*[}]' flat.json | grep -q '"MasterPlayNextEvent":true' ||
    fail "AddEvent($id) is not the master event"
for asset in $(echo "$songs" | awk '{print $1}'); do
    grep -q "\"EventUntriedSong($asset)\"" flat.json || fail "no untried item of $asset"
    grep -q "\"EventUnqualifiedSong($id,$asset)\"" flat.json || fail "no unqualified item of $asset"
done

run > second.log 2>&1 || fail "the second run failed: $(tail -5 second.log)"
grep -q '^career: no event generated for player 0: an event of the guitar class is open$' second.log ||
    fail "the second run: $(grep '^career:' second.log)"

cd plain
run > plain.log 2>&1 || fail "the plain run failed: $(tail -5 plain.log)"
# Its content has no event records (the career's content brings them).
grep -q '^career: no event generated for player 0: the content has no event records$' plain.log ||
    fail "the plain run: $(grep '^career:' plain.log)"
grep -v '^career: no event generated' plain.log | grep -q '^career: event' && fail "the plain run made an event"
! grep -q '"AddEvent(' results.json || fail "the plain run's results hold an event item"
echo "CareerEventRuns: an event, none again while it is open, none without the career's content"
