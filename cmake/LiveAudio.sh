#!/bin/sh
# A sound server of the tests' own for the live CTests: a PulseAudio server
# in a folder of its own (its runtime folder, socket, state and cookie all
# there), reached by no other client, with two null sinks: "cable", the
# virtual instrument cable a take is played into (its monitor is the
# server's default source, which ALSA's "pulse" device captures), and
# "speakers", the default sink the game plays to and a test records from.
#
#   LiveAudio.sh start FOLDER   starts it (the pid in FOLDER/pid), or writes
#                               why it cannot in FOLDER/skipped and says so
#   LiveAudio.sh stop FOLDER    stops the server of that pid, and only it
#   LiveAudio.sh env FOLDER     the environment a client needs, as
#                               shell assignments
#
# A start that cannot run a server is no failure: the live tests read
# FOLDER/skipped and say "skipped: ..." themselves.
set -u

command=${1:-}
folder=${2:-}
if [ -z "$command" ] || [ -z "$folder" ]; then
  echo "usage: LiveAudio.sh start|stop|env FOLDER" >&2
  exit 2
fi

runtime="$folder/runtime"
socket="$runtime/pulse/native"

print_env() {
  echo "XDG_RUNTIME_DIR='$runtime'"
  echo "PULSE_RUNTIME_PATH='$runtime/pulse'"
  echo "PULSE_STATE_PATH='$folder/state'"
  echo "PULSE_COOKIE='$folder/cookie'"
  echo "PULSE_SERVER='unix:$socket'"
  echo "PULSE_CLIENTCONFIG='$folder/client.conf'"
}

skip() {
  echo "$1" > "$folder/skipped"
  echo "skipped: $1"
  exit 0
}

case "$command" in
  env)
    print_env
    ;;
  start)
    # A server an earlier start left in the folder (a repeated or cut-off
    # run) goes first: the folder it answers from is about to go.
    [ -f "$folder/pid" ] && sh "$0" stop "$folder" > /dev/null
    rm -rf "$folder"
    mkdir -p "$runtime/pulse" "$folder/state" || exit 1
    chmod 700 "$runtime" "$runtime/pulse"
    command -v pulseaudio > /dev/null 2>&1 ||
      skip "no PulseAudio server on this machine (tools/install-deps.sh installs pulseaudio)"
    command -v pactl > /dev/null 2>&1 ||
      skip "no pactl on this machine (tools/install-deps.sh installs pulseaudio-utils)"
    # Only this script's modules: no device of the machine, no session bus,
    # no other client's socket.
    cat > "$folder/server.pa" <<EOF
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=cable rate=48000 sink_properties=device.description=cable
load-module module-null-sink sink_name=speakers rate=48000 sink_properties=device.description=speakers
set-default-sink speakers
set-default-source cable.monitor
EOF
    # No memfd blocks: a client sending a block from a memfd the server has
    # not registered yet gets "Cannot send block reference with
    # non-registered memfd" and its stream is cut, which once dropped a
    # whole take on its way into the cable. Plain shared memory has no
    # such race.
    printf 'autospawn = no\nenable-memfd = no\n' > "$folder/client.conf"
    eval "$(print_env)"
    export XDG_RUNTIME_DIR PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_COOKIE PULSE_SERVER \
      PULSE_CLIENTCONFIG
    # A root user's server refuses to start without --system; this one is
    # a user's server all the same, so it is told it may.
    HOME="$folder" setsid pulseaudio -n -F "$folder/server.pa" --daemonize=no \
      --exit-idle-time=-1 --use-pid-file=no --disallow-module-loading=no \
      --log-target=file:"$folder/server.log" > "$folder/server.out" 2>&1 < /dev/null &
    pid=$!
    echo "$pid" > "$folder/pid"
    # It answers once its socket and modules are up.
    tries=0
    while ! pactl info > /dev/null 2>&1; do
      if ! kill -0 "$pid" 2> /dev/null; then
        skip "the PulseAudio server did not start: $(tail -n 3 "$folder/server.log" "$folder/server.out" 2>/dev/null | tr '\n' ' ')"
      fi
      tries=$((tries + 1))
      if [ "$tries" -gt 100 ]; then
        kill "$pid" 2> /dev/null
        skip "the PulseAudio server did not answer"
      fi
      sleep 0.1
    done
    pactl list short sinks | grep -q "cable" || skip "the server has no sink \"cable\""
    echo "PulseAudio server $pid on $socket: sinks cable and speakers"
    ;;
  stop)
    if [ -f "$folder/pid" ]; then
      pid=$(cat "$folder/pid")
      kill "$pid" 2> /dev/null
      # Gone before the folder goes.
      tries=0
      while kill -0 "$pid" 2> /dev/null && [ "$tries" -lt 50 ]; do
        tries=$((tries + 1))
        sleep 0.1
      done
      kill -9 "$pid" 2> /dev/null
      rm -f "$folder/pid"
      echo "PulseAudio server $pid stopped"
    fi
    ;;
  *)
    echo "usage: LiveAudio.sh start|stop|env FOLDER" >&2
    exit 2
    ;;
esac
