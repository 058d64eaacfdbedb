#!/usr/bin/env bash
# A display server of the live tests' own: an Xvfb on a display number found
# free, its pid and number kept in STATE, stopped by that pid.
#   LiveDisplay.sh start STATE   starts it (STATE says "skipped: why" when it cannot)
#   LiveDisplay.sh stop STATE    stops the one STATE names
# Starting never fails the fixture: a machine without Xvfb gets a STATE the
# live tests read as their reason to be skipped.
set -u
action=${1:-}
state=${2:-}
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: LiveDisplay.sh start|stop STATE" >&2
  exit 2
fi

case "$action" in
  start)
    rm -f "$state"
    if ! command -v Xvfb >/dev/null 2>&1; then
      echo "skipped: no Xvfb (tools/install-deps.sh installs xvfb)" >"$state"
      exit 0
    fi
    for number in $(seq 91 160); do
      if [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; then
        continue
      fi
      Xvfb ":${number}" -screen 0 1600x1000x24 -nolisten tcp -noreset >"${state}.log" 2>&1 &
      pid=$!
      # Ready once its socket is there; a server that died gave the number up.
      for _ in $(seq 1 100); do
        if [ -S "/tmp/.X11-unix/X${number}" ]; then
          printf 'display=:%s\npid=%s\n' "$number" "$pid" >"$state"
          exit 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    done
    echo "skipped: Xvfb would not start on any display from :91 to :160 ($(tail -1 "${state}.log" 2>/dev/null))" >"$state"
    exit 0
    ;;
  stop)
    if [ -f "$state" ] && grep -q '^pid=' "$state"; then
      pid=$(sed -n 's/^pid=//p' "$state")
      kill "$pid" 2>/dev/null
      for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    rm -f "$state"
    exit 0
    ;;
  *)
    echo "usage: LiveDisplay.sh start|stop STATE" >&2
    exit 2
    ;;
esac
