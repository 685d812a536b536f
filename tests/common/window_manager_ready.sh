#!/usr/bin/env bash
# The command tools/with-display.sh runs may map a window at once: the window
# manager shows it. (openbox announces itself a moment before it takes
# windows into its care; a window mapped in between is never shown.) Each
# round starts a display of its own and maps one window (xmessage) first
# thing, then waits for the manager's mark on it (WM_STATE).
#   bash window_manager_ready.sh WITH_DISPLAY [ROUNDS]
set -euo pipefail
readonly WAIT_SECONDS=30

if [ "${1:-}" = "--map-one" ]; then
  name="early-window-$$"
  xmessage -name "$name" shown >/dev/null 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  deadline=$((SECONDS + WAIT_SECONDS))
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(xdotool search --classname "$name" 2>/dev/null); do
      xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Normal' && exit 0
    done
    sleep 0.02
  done
  echo "a window mapped as the command started was never shown" >&2
  exit 1
fi

with_display=$1
rounds=${2:-20}
for round in $(seq "$rounds"); do
  bash "$with_display" --window-manager openbox bash "$0" --map-one || { echo "round $round of $rounds" >&2; exit 1; }
done
echo "$rounds windows shown"
