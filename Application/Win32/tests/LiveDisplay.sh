# Sourced by the live window tests: joins the Xvfb the live display fixture
# (cmake/LiveDisplay.sh) started, whose display its state file names, or
# exits 77 (skipped) with a "skipped: ..." line when it left none.
#   live_state=STATE
#   . LiveDisplay.sh
# The state comes in a variable: under sh a script sourced with `.` gets no
# arguments of its own and keeps its caller's, so an argument would be read
# as whatever the caller's $1 was.
# Then live_window_shown says whether the game's window ("Fretvault - ...")
# is on that display, where xdotool can tell; live_require_shot_tools skips
# a test that takes window shots without xwd or xdotool; and
# live_checker_refuses_blank XWDCHECK fails the test unless the shot checker
# calls the still empty screen blank (run in the test's work folder);
# live_song_folder writes the song folder the window tests play, in a fresh
# work folder; live_watch_run follows a game run started in the background
# (its window's shot, its end), live_window_like_picture checks that shot
# against one of the run's pictures, and live_fail ends a test with the
# reason and the logs.
if [ -z "${live_state:-}" ]; then
  echo "LiveDisplay.sh: set live_state to the live display fixture's state file before sourcing it"
  exit 1
fi
if [ ! -f "$live_state" ]; then
  echo "skipped: the live display fixture left no state ($live_state)"
  exit 77
fi
if grep -q '^skipped:' "$live_state"; then
  cat "$live_state"
  exit 77
fi
DISPLAY=$(sed -n 's/^display=//p' "$live_state")
if [ -z "$DISPLAY" ]; then
  echo "the live display fixture's state ($live_state) names no display"
  exit 1
fi
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# True when a window whose name starts "Fretvault - " is on the fixture's
# display, or when there is no xdotool to look; otherwise says so, false.
# SDL may open its window elsewhere and still log it on the screen, so the
# log alone does not show it.
live_window_shown() {
  command -v xdotool >/dev/null 2>&1 || return 0
  if [ -z "$(xdotool search --name '^Fretvault - ' 2>/dev/null | head -n 1)" ]; then
    echo "no window named \"Fretvault - ...\" on the display $DISPLAY"
    return 1
  fi
  return 0
}

# Exits 77 (skipped) with a "skipped: ..." line without xwd or xdotool.
live_require_shot_tools() {
  for tool in xwd xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: no $tool (tools/install-deps.sh installs x11-apps and xdotool)"
      exit 77
    fi
  done
}

# Nothing shown yet: the screen is one colour, which the checker must refuse;
# exits 1 when it does not.
live_checker_refuses_blank() {
  xwd -silent -root -out empty.xwd || exit 1
  "$1" empty.xwd empty.xwd >empty.txt 2>&1
  if [ $? -eq 0 ] || ! grep -q 'the shot is blank' empty.txt; then
    echo "the checker took the empty screen for a picture"
    cat empty.txt
    exit 1
  fi
}

# Follows the game run PID, started in the background with its output in
# out.txt and err.txt: waits at most SHOW_WAITS tenths of a second for
# PICTURE, then shoots the game's window into window.xwd (live_shot yes or
# no); waits at most END_WAITS tenths for the run to end by itself
# (live_ended yes or no), closing a run that hangs with XCLOSE, which then
# fails; live_code is the run's exit code.
#   live_watch_run PID PICTURE SHOW_WAITS END_WAITS XCLOSE
live_watch_run() {
  for _ in $(seq 1 "$3"); do
    kill -0 "$1" 2>/dev/null || break
    [ -s "$2" ] && break
    sleep 0.1
  done
  live_window=$(xdotool search --onlyvisible --name '^Fretvault' 2>/dev/null | head -1)
  live_shot=no
  if [ -s "$2" ] && [ -n "$live_window" ] && xwd -silent -id "$live_window" -out window.xwd; then
    live_shot=yes
  fi
  live_ended=no
  for _ in $(seq 1 "$4"); do
    kill -0 "$1" 2>/dev/null || { live_ended=yes; break; }
    sleep 0.1
  done
  if [ "$live_ended" != yes ]; then
    "$5" Fretvault >/dev/null 2>&1
  fi
  wait "$1"
  live_code=$?
}

# Fails the test with REASON and the ends of the run's logs.
live_fail() {
  echo "$1"
  tail -n 20 out.txt err.txt
  exit 1
}

# Makes WORK anew, enters it and writes the folder "song" of BARS bars with
# the highway kit and one more kit (the venue's or the menus') over it.
#   live_song_folder WORK BARS SONGGEN HIGHWAYKIT KIT
live_song_folder() {
  rm -rf "$1"
  mkdir -p "$1"
  cd "$1" || exit 1
  "$3" folder song --bars "$2" >/dev/null || exit 1
  "$4" song >/dev/null || exit 1
  "$5" song >/dev/null || exit 1
}

# The window's shot (window.xwd) is not blank and has the size of PICTURE,
# one of the run's back-buffer pictures; the game moves on between the two,
# so the colours are not compared. Fails the test otherwise.
#   live_window_like_picture XWDCHECK PICTURE
live_window_like_picture() {
  "$1" window.xwd "$2" --tolerance 255 >check.txt 2>&1
  if [ $? -ne 0 ]; then
    cat check.txt
    live_fail "the window's shot is blank or not the back buffer's size"
  fi
  cat check.txt
}
