# Sourced by the live window tests: joins the Xvfb the live display fixture
# (cmake/LiveDisplay.sh) started, whose display its state file names, or
# exits 77 (skipped) with a "skipped: ..." line when it left none.
#   . LiveDisplay.sh STATE
live_state=$1
if [ ! -f "$live_state" ]; then
  echo "skipped: the live display fixture left no state ($live_state)"
  exit 77
fi
if grep -q '^skipped:' "$live_state"; then
  cat "$live_state"
  exit 77
fi
export DISPLAY=$(sed -n 's/^display=//p' "$live_state")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
