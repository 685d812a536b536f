#!/usr/bin/env bash
# Runs a command on a private virtual X display with a small window manager,
# for tests that open real windows. (A JUCE window on a bare Xvfb ends the
# process with an X error about a missing window-manager atom.)
#   bash tools/with-display.sh COMMAND [ARGS...]
# Needs xvfb and matchbox-window-manager (tools/setup.sh installs both).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

# A display number well away from :0: JUCE connects to ":0" when DISPLAY is
# unset, so a private server there would capture other processes' windows.
xpid=""
wmpid=""
cleanup() {
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
n=$(( 100 + (RANDOM % 800) ))
for _ in $(seq 20); do
  n=$(( n + 1 ))
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$xpid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then break; fi
  xpid=""   # lost a race for this number: try the next
done
[ -n "$xpid" ] || { echo "with-display: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$n"
export VYR_PRIVATE_DISPLAY=1
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
wmpid=$!
sleep 0.2
status=0
"$@" || status=$?
exit "$status"
