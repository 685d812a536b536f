#!/usr/bin/env bash
# Runs a command on a private virtual X display with a small window manager,
# for tests that open real windows. (A JUCE window on a bare Xvfb ends the
# process with an X error about a missing window-manager atom.)
#   bash tools/with-display.sh COMMAND [ARGS...]
# Needs xvfb and matchbox-window-manager (tools/setup.sh installs both).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

fdfile=$(mktemp)
# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xpid=$!
wmpid=""
cleanup() {
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
  kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$fdfile"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$fdfile" ] && break
  kill -0 "$xpid" 2>/dev/null || { echo "with-display: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$fdfile")"
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
wmpid=$!
sleep 0.2
status=0
"$@" || status=$?
exit "$status"
