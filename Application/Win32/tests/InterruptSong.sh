#!/bin/sh
# Plays a song headless, sends a signal once the song's fifth second is in
# view, and checks that the run ended the song as a quit and wrote what it
# had: exit 128 + the signal's number, "interrupted" on standard error, the
# result line and its "Interrupted at" line, the report of the notes played
# so far (some, not all), the results marked as cut short in the shell's
# folder (not the program folder), and the replay.
#   InterruptSong.sh <program> <program folder> <arrangement> INT|TERM <exit code>
# Runs in a scratch folder of its own, made under the current folder.
program=$1 folder=$2 arrangement=$3 signal=$4 code=$5
work=$(pwd)/interrupt-$signal
rm -rf "$work" "$folder/Tmp/Replays" "$folder/results.json" && mkdir -p "$work" && cd "$work" || exit 1
"$program" --program-folder "$folder" Headless.Game=TQGame_PlaySong_Flow \
    Headless.Arrangement="$arrangement" TQ.EnableAutoPlay=true \
    Headless.Report=notes.csv Headless.Results=results.json \
    Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
    > out.txt 2> err.txt &
pid=$!
# The marker of the zone from 5 s comes into view about a second before.
tries=0
until grep -q 'zone marker at fret [0-9]* from 5[.]00' out.txt; do
    tries=$((tries + 1))
    if [ $tries -gt 1200 ] || ! kill -0 $pid 2> /dev/null; then
        echo "the song never reached its fifth second"; kill -KILL $pid 2> /dev/null; cat err.txt; exit 1
    fi
    sleep 0.1
done
kill -s "$signal" $pid
wait $pid
got=$?
problems=""
[ "$got" -eq "$code" ] || problems="$problems exit code $got, expected $code;"
grep -qx 'fretvault: interrupted' err.txt || problems="$problems no \"interrupted\" on standard error;"
grep -q '^Generated 1 (Lead): [1-9][0-9]* of [1-9][0-9]* notes hit' out.txt || problems="$problems no result line;"
grep -q '^Interrupted at [0-9.]* s of the song' out.txt || problems="$problems no line of the interrupt;"
if [ -f notes.csv ]; then
    notes=$(grep -c ',hit,' notes.csv)
    { [ "$notes" -ge 1 ] && [ "$notes" -lt 30 ]; } || problems="$problems the report holds $notes hit notes;"
else
    problems="$problems no report;"
fi
grep -q '"CutShort" : true' results.json 2> /dev/null || problems="$problems no results marked as cut short in the shell's folder;"
[ ! -e "$folder/results.json" ] || problems="$problems the results landed in the program folder;"
ls "$folder"/Tmp/Replays/*.rep0 > /dev/null 2>&1 || problems="$problems no replay;"
if [ -n "$problems" ]; then
    echo "$problems"; echo "--- stdout"; tail -20 out.txt; echo "--- stderr"; cat err.txt
    exit 1
fi
