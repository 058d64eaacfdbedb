# Sourced by the live sound tests: joins the PulseAudio server the live
# audio fixture (cmake/LiveAudio.sh) started in its folder, or exits 77
# (skipped) with a "skipped: ..." line when none could start or it does not
# answer.
#   live_server=FOLDER
#   . LiveAudio.sh
# The folder comes in a variable for the reason LiveDisplay.sh gives: a
# script sourced with `.` under sh keeps its caller's arguments.
if [ -z "${live_server:-}" ]; then
  echo "LiveAudio.sh: set live_server to the live audio fixture's folder before sourcing it"
  exit 1
fi
if [ -f "$live_server/skipped" ]; then
  echo "skipped: $(cat "$live_server/skipped")"
  exit 77
fi
eval "$(sh "$(dirname "$0")/../../../cmake/LiveAudio.sh" env "$live_server")"
export XDG_RUNTIME_DIR PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_COOKIE PULSE_SERVER \
  PULSE_CLIENTCONFIG
if ! pactl info > /dev/null 2>&1; then
  echo "skipped: the tests' PulseAudio server in $live_server does not answer"
  exit 77
fi
