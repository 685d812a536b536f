#!/usr/bin/env bash
# tools/with-display.sh ends soon after its command, with the command's
# status, even when its window manager no longer answers: the command stops
# the manager (SIGSTOP, so a request to end stays pending) and exits with a
# status of its own. Under each manager the script runs with.
#   bash display_stops.sh WITH_DISPLAY
set -euo pipefail
# Far above the script's own bound for a manager that does not end.
readonly LIMIT_SECONDS=300
readonly STATUS=3
with_display=$1

# The process name (as the kernel keeps it, 15 characters) of each manager.
for manager in matchbox:matchbox-window openbox:openbox; do
  status=0
  timeout "$LIMIT_SECONDS" bash "$with_display" --window-manager "${manager%%:*}" \
    bash -c 'kill -STOP $(pgrep -P "$PPID" -x "$1"); exit "$2"' _ "${manager#*:}" "$STATUS" || status=$?
  if [ "$status" -ne "$STATUS" ]; then
    echo "under ${manager%%:*}: ended with $status, not the command's $STATUS (124: still running after ${LIMIT_SECONDS} s)" >&2
    exit 1
  fi
done
echo "each run ended with its command's status"
