#!/bin/sh
# The capture devices fv_notedetect lists against the tests' own PulseAudio
# server (cmake/LiveAudio.sh), each marked with whether the game takes it
# and why: without an InstrumentDevice, ALSA's "pulse" is not taken, being a
# sound server's device; with "--instrument-device pulse" it is the
# instrument of capture slot 0, its name holding the setting, and "default"
# is not taken, the setting naming another device.
#
#   ListLiveDevices.sh NOTEDETECT SERVER
#
# SERVER is the fixture's folder. Where no server could start, it says
# "skipped: ..." and exits with 77, which CTest counts as skipped.
set -u
notedetect=$1 server=$2
here=$(dirname "$0")

live_server=$server
. "$here/LiveAudio.sh"

problems=""
# The line of the list that names the device exactly (its number first).
device_line() {
  grep -E "^ *[0-9]+  $2 [(][0-9]+ input channels[)]  " "$1" | head -n 1
}
expect() {
  list=$1 device=$2 mark=$3
  line=$(device_line "$list" "$device")
  if [ -z "$line" ]; then
    problems="${problems}$list lists no device \"$device\"
"
  elif ! printf '%s\n' "$line" | grep -qF -- "$mark"; then
    problems="${problems}$list: \"$line\" lacks \"$mark\"
"
  fi
}

work=$(mktemp -d "$server/devices.XXXXXX") || exit 1
"$notedetect" --list-devices > "$work/plain.txt" 2>> "$work/errors.txt" || problems="${problems}the plain list failed
"
"$notedetect" --list-devices --instrument-device pulse > "$work/named.txt" 2>> "$work/errors.txt" ||
  problems="${problems}the list with --instrument-device pulse failed
"
expect "$work/plain.txt" pulse "-- not taken (a sound server's device: taken only when InstrumentDevice names it)"
expect "$work/plain.txt" default "-- not taken (a sound server's device: taken only when InstrumentDevice names it)"
expect "$work/named.txt" pulse "<- the game takes it: instrument of capture slot 0 (its name holds InstrumentDevice)"
expect "$work/named.txt" default "-- not taken (InstrumentDevice names another device)"
# Named, nothing but the named device is taken.
taken=$(grep -c "<- the game takes it" "$work/named.txt")
[ "$taken" -eq 1 ] || problems="${problems}$taken devices taken with --instrument-device pulse, not 1
"

for list in plain named; do
  echo "--- fv_notedetect --list-devices ($list)"
  cat "$work/$list.txt"
done
if [ -n "$problems" ]; then
  printf '%s' "$problems"
  grep -v "^Cannot connect\|^jack server\|^JackShm\|^ALSA lib" "$work/errors.txt" | tail -n 20
  exit 1
fi
rm -rf "$work"
exit 0
