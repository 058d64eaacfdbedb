#!/bin/sh
# The live tuner against the tests' own PulseAudio server
# (cmake/LiveAudio.sh): Headless.Game=TQGame_Tuner without a take takes the
# cable "pulse" (named as its InstrumentDevice) while a take is played into
# it, says each pitch that holds, never the same one twice running, and
# plays until it is told to stop, here by Headless.TunerSeconds=12: past
# the 5 s after which an input game that hears nothing ends.
#
#   LiveTuner.sh PROGRAM FOLDER TAKE SERVER
#
# SERVER is the fixture's folder. Where no server could start, it says
# "skipped: ..." and exits with 77, which CTest counts as skipped.
set -u
program=$1 folder=$2 take=$3 server=$4
here=$(dirname "$0")
seconds=12

live_server=$server
. "$here/LiveAudio.sh"

work=$(mktemp -d "$server/tuner.XXXXXX") || exit 1
player=""
game=""
stop_started() {
  for pid in $player $game; do kill "$pid" 2> /dev/null; done
}
trap stop_started EXIT

"$program" --program-folder "$folder" Headless.Game=TQGame_Tuner Audio.InstrumentDevice=pulse \
  Headless.TunerSeconds=$seconds \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
  > "$work/run.log" 2>&1 &
game=$!

# The take is played once the tuner holds the cable.
tries=0
until grep -q "audio input: pulse is the instrument of capture slot 0" "$work/run.log"; do
  if ! kill -0 "$game" 2> /dev/null; then
    echo "the tuner ended before it took the cable"
    cat "$work/run.log"
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 6000 ]; then
    echo "the tuner did not take the cable within a minute"
    exit 1
  fi
  sleep 0.01
done
paplay --latency-msec=250 -d cable "$take" &
player=$!

wait "$game"
code=$?
game=""
kill "$player" 2> /dev/null
player=""

problems=""
grep -E "audio input: |tuner hears a stable|ends after" "$work/run.log"
[ "$code" -eq 0 ] || problems="${problems}exit code $code
"
sed -n 's/.*tuner hears a stable \([A-G]#*-*[0-9]*\) .*/\1/p' "$work/run.log" > "$work/pitches.txt"
heard=$(wc -l < "$work/pitches.txt")
[ "$heard" -ge 3 ] || problems="${problems}$heard stable pitches said, not 3 or more
"
repeated=$(uniq -d < "$work/pitches.txt" | head -n 1)
[ -z "$repeated" ] || problems="${problems}$repeated was said twice running
"
# The tuner's end: after its seconds, not at the idle input game's 5 s.
ended=$(sed -n 's/.*headless: TQGame_Tuner ends after \([0-9.]*\) s.*/\1/p' "$work/run.log" | head -n 1)
if [ -z "$ended" ]; then
  problems="${problems}the tuner never said it ended
"
elif ! awk -v s="$ended" -v least="$seconds" 'BEGIN { exit !(s >= least) }'; then
  problems="${problems}the tuner ended after $ended s, not after its $seconds s
"
fi
if [ -n "$problems" ]; then
  printf '%s' "$problems"
  echo "--- the tuner's log"
  grep -v "^Cannot connect\|^jack server\|^JackShm\|^ALSA lib" "$work/run.log" | tail -n 80
  exit 1
fi
rm -rf "$work"
exit 0
