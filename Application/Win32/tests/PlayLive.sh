#!/bin/sh
# Plays a song live against the tests' own PulseAudio server
# (cmake/LiveAudio.sh): the game captures ALSA's "pulse" device (named as
# its InstrumentDevice), whose source is the monitor of the null sink
# "cable", and plays to the default sink "speakers". Once the song's 0 is
# heard (the game's log says when its time passed 0, and how far the output
# lags its mix), the take is played into "cable" in real time, as a player
# would play along; the share of notes hit must lie in
# [LEAST, MOST] %. With WAVCHECK and SONG, the monitor of "speakers" is
# recorded meanwhile and must hold the song's own audio and the take
# through its tone. The take plays with 250 ms of buffer: with 20 ms paplay
# ran dry on a loaded machine and every later note came late. Its samples are
# laid on the song's clock (the time of the game's log line less the song
# time it gives, plus the output latency), not on when this script gets to
# start them, and start once the cable's stream delivers (docs/live-audio.md).
#
#   PlayLive.sh [--window STATE] PROGRAM FOLDER ARRANGEMENT TAKE SERVER LEAST MOST [WAVCHECK SONG]
#
# SERVER is the fixture's folder. With --window the song plays in a window
# (Headless.Renderer=gl-window) on the display the live display fixture's
# STATE names, and that window must be there while the take plays. Where no
# server or no display could start, it says "skipped: ..." and exits with
# 77, which CTest counts as skipped.
set -u
window_state=""
if [ "${1:-}" = --window ]; then
  window_state=$2
  shift 2
fi
program=$1 folder=$2 arrangement=$3 take=$4 server=$5 least=$6 most=$7
wavcheck=${8:-} song=${9:-}
here=$(dirname "$0")

window_settings=""
if [ -n "$window_state" ]; then
  live_state=$window_state
  . "$here/LiveDisplay.sh"
  window_settings="Headless.Renderer=gl-window Renderer.Win32.Fullscreen=0"
fi
live_server=$server
. "$here/LiveAudio.sh"

work=$(mktemp -d "$server/run.XXXXXX") || exit 1
recorder=""
player=""
game=""
stop_started() {
  for pid in $player $recorder $game; do kill "$pid" 2> /dev/null; done
}
trap stop_started EXIT

if [ -n "$wavcheck" ]; then
  parecord -d speakers.monitor --rate=48000 --channels=2 --format=s16le --file-format=wav \
    "$work/speakers.wav" &
  recorder=$!
fi

# The take's format, as the synthesiser writes it: 16-bit PCM, its samples
# after a 44-byte header.
[ -f "$take" ] || { echo "no take $take"; exit 1; }
format=$(od -A n -t u2 -j 20 -N 4 "$take" | tr -s ' ')
rate=$(od -A n -t u4 -j 24 -N 4 "$take" | tr -d ' ')
channels=$(echo "$format" | cut -d ' ' -f 3)
if [ "$(echo "$format" | cut -d ' ' -f 2)" != 1 ] || [ -z "$channels" ] ||
   [ "$(od -A n -t u2 -j 34 -N 2 "$take" | tr -d ' ')" != 16 ] ||
   [ "$(od -A n -c -j 36 -N 4 "$take" | tr -d ' ')" != data ]; then
  echo "the take $take is not plain 16-bit PCM"
  exit 1
fi
frame=$((channels * 2))

"$program" --program-folder "$folder" Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement="$arrangement" Audio.InstrumentDevice=pulse \
  Headless.Report="$work/notes.csv" Tuner.PreSongTuner=false $window_settings \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
  > "$work/run.log" 2>&1 &
game=$!

# The take starts when the song's 0 is heard, as a player plays to what they
# hear: the song's time passes 0 when its mix does, and the speakers carry it
# the sound output's latency later (the game logs that latency). Not before
# the cable's stream delivers, though: the server gives it nothing for a
# second and more after it starts, often not before the song's 0, and a
# take that reached the cable before the stream's first samples was heard
# 0.2 to 0.25 s late for the whole song.
tries=0
until grep -q "the song's time passes 0" "$work/run.log" &&
      grep -q "audio input: pulse in capture slot 0 delivers its first samples" "$work/run.log"; do
  if ! kill -0 "$game" 2> /dev/null; then
    echo "the game ended before its song started and the cable's stream delivered"
    cat "$work/run.log"
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 12000 ]; then
    echo "the song did not start within two minutes"
    exit 1
  fi
  sleep 0.01
done
heard=$(sed -n "s/.*slot 0's sound is placed .* output \([0-9.]*\) ms.*/\1/p" "$work/run.log" |
  tail -n 1)
# When the song's 0 is heard, on the wall clock: the line's own time, less
# the song time that had passed when the frame logged it, plus the output's
# latency. Under load this script sees the line a good while after that (it
# polls, and its tools wait for a core), and a take started "now" came 90 to
# 120 ms late on top of what it is allowed, so that every note missed. The
# take's samples are laid on that clock instead: the silence still to come
# before it is written first, or the part of its lead-in already gone is cut.
zero_line=$(grep -m 1 "the song's time passes 0" "$work/run.log")
logged=$(printf '%s\n' "$zero_line" | cut -f 1 | tr / -)
passed=$(printf '%s\n' "$zero_line" | sed -n 's/.*(song time \([0-9.]*\) s).*/\1/p')
zero=$(date -d "$logged" +%s.%N 2> /dev/null) || zero=""
if [ -z "$zero" ] || [ -z "$passed" ]; then
  echo "cannot tell when the song's 0 was heard from \"$zero_line\""
  exit 1
fi
now=$(date +%s.%N)
lead=$(awk -v zero="$zero" -v passed="$passed" -v ms="${heard:-0}" -v now="$now" \
  -v rate="$rate" 'BEGIN { printf "%d", (zero - passed + ms / 1000 - now) * rate }')
echo "the take is placed on the song's clock: $(awk -v f="$lead" -v rate="$rate" \
  'BEGIN { printf "%.0f", 1000 * f / rate }') ms of lead-in added (cut where below 0)"
if [ "$lead" -ge 0 ]; then
  { head -c $((lead * frame)) /dev/zero; tail -c +45 "$take"; } |
    paplay --raw --format=s16le --rate="$rate" --channels="$channels" --latency-msec=250 \
      -d cable 2> "$work/paplay.log" &
else
  tail -c +$((45 - lead * frame)) "$take" |
    paplay --raw --format=s16le --rate="$rate" --channels="$channels" --latency-msec=250 \
      -d cable 2> "$work/paplay.log" &
fi
player=$!
# The song plays by now, so its window is up; SDL may have put it on another
# display and still logged it on the screen.
window_problem=""
if [ -n "$window_state" ]; then
  window_problem=$(live_window_shown) || true
fi

wait "$game"
code=$?
game=""
[ -n "$recorder" ] && kill "$recorder" 2> /dev/null && wait "$recorder" 2> /dev/null
recorder=""
kill "$player" 2> /dev/null
player=""

problems=""
# A take the server cut off never reached the cable: say so, where the
# result line alone would only show notes missed.
if [ -s "$work/paplay.log" ]; then
  problems="${problems}the take did not play into the cable: $(head -n 3 "$work/paplay.log" | tr '\n' ' ')
"
fi
[ -n "$window_problem" ] && problems="${problems}${window_problem}
"
grep -E "audio input: |tone: |song's time passes 0" "$work/run.log"
line=$(grep -E "^[^ ].* [(][A-Za-z]+[)]: [0-9]+ of [0-9]+ notes hit" "$work/run.log" | head -n 1)
[ "$code" -eq 0 ] || problems="${problems}exit code $code
"
grep -q "audio input: pulse is the instrument of capture slot 0" "$work/run.log" ||
  problems="${problems}the game did not take the cable \"pulse\"
"
if [ -n "$window_state" ]; then
  grep -q "window: on the screen" "$work/run.log" ||
    problems="${problems}the game did not say its window was on the screen
"
fi
grep -q "tone: .* activated for player 0" "$work/run.log" ||
  problems="${problems}the live instrument's tone was not activated
"
if [ -z "$line" ]; then
  problems="${problems}no result line
"
else
  hits=$(echo "$line" | sed -E 's/.*: ([0-9]+) of ([0-9]+) notes hit.*/\1/')
  notes=$(echo "$line" | sed -E 's/.*: ([0-9]+) of ([0-9]+) notes hit.*/\2/')
  percent=$((100 * hits / notes))
  echo "$line ($percent %)"
  if [ "$percent" -lt "$least" ] || [ "$percent" -gt "$most" ]; then
    problems="${problems}$hits of $notes notes hit, expected $least to $most %
"
  fi
fi
if [ -n "$wavcheck" ]; then
  if ! "$wavcheck" --song "$song" --take "$take" "$work/speakers.wav"; then
    problems="${problems}the speakers lack the song or the instrument through its tone
"
  fi
fi
if [ -n "$problems" ]; then
  printf '%s' "$problems"
  echo "--- the game's log"
  grep -v "^Cannot connect\|^jack server\|^JackShm\|^ALSA lib" "$work/run.log" | tail -n 80
  exit 1
fi
rm -rf "$work"
exit 0
