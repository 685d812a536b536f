#!/usr/bin/env bash
# Runs a command on a private virtual X display with a small window manager,
# for tests that open real windows. (A JUCE window on a bare Xvfb ends the
# process with an X error about a missing window-manager atom.)
#   bash tools/with-display.sh [--window-manager matchbox|openbox] COMMAND [ARGS...]
# Needs xvfb, matchbox-window-manager, openbox and xprop (tools/setup.sh
# installs them). matchbox (the default) keeps the focus where clients put
# it; openbox behaves as desktop window managers do: a click into a window
# focuses it and asks its client to take the focus (WM_TAKE_FOCUS). openbox
# runs with a home of its own in a temporary folder.
#
# Every run gets a display of its own: the server reports its number only
# once it holds that display and accepts connections (-displayfd), and a
# number another server holds makes it exit, so two runs started at once
# never share one. Numbers are drawn from a wide range well away from :0
# (JUCE connects to ":0" when DISPLAY is unset, so a private server there
# would capture other processes' windows); a server whose window manager
# cannot connect (its number taken over meanwhile) is replaced. The command
# starts once the window manager manages windows (openbox announces itself
# before it is ready, and a window mapped in between may never be shown): a
# probe window (xmessage) is mapped, one more every PROBE_SECONDS while the
# manager has marked none (WM_STATE), and all are closed. Waits poll with
# deadlines, long enough for a busy machine.
set -euo pipefail
usage() { echo "usage: $0 [--window-manager matchbox|openbox] COMMAND [ARGS...]" >&2; exit 2; }
manager=matchbox
if [ "${1:-}" = "--window-manager" ]; then
  [ $# -ge 2 ] || usage
  manager=$2
  shift 2
fi
case "$manager" in matchbox|openbox) ;; *) usage ;; esac
[ $# -gt 0 ] || usage

readonly START_SECONDS=60
readonly STOP_SECONDS=30
readonly FIRST_NUMBER=1000
readonly NUMBERS=30000
readonly PROBE_SECONDS=10
readonly probe_name="with-display-probe-$$"
xpid=""
wmpid=""
ready=$(mktemp)
wmhome=$(mktemp -d)
# Ends the window manager and the server: asked first, killed when they are
# still there after STOP_SECONDS, so the run's end never waits on them.
stop_display() {
  local pids pid
  pids="$wmpid $xpid"
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  local deadline=$((SECONDS + STOP_SECONDS))
  for pid in $pids; do
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.02; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  wmpid=""
  xpid=""
}
cleanup() {
  stop_probes
  stop_display
  rm -f "$ready"
  rm -rf "$wmhome"
}
trap cleanup EXIT

# Polls COMMAND every 20 ms until it succeeds; false after START_SECONDS.
poll() {
  local deadline=$((SECONDS + START_SECONDS))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
reported() { [ -s "$ready" ] || ! kill -0 "$xpid" 2>/dev/null; }
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_settled() { wm_ready || ! kill -0 "$wmpid" 2>/dev/null; }
probepids=""
next_probe=0
# Whether the window manager shows a probe window; maps another one when the
# last has waited PROBE_SECONDS unmarked.
probe_managed() {
  local id
  for id in $(xdotool search --classname "$probe_name" 2>/dev/null); do
    xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Normal' && return 0
  done
  if [ "$SECONDS" -ge "$next_probe" ]; then
    xmessage -name "$probe_name" probe >/dev/null 2>&1 &
    probepids="$probepids $!"
    next_probe=$((SECONDS + PROBE_SECONDS))
  fi
  return 1
}
stop_probes() {
  local pid
  for pid in $probepids; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  probepids=""
  next_probe=0
}

# Starts a server on a free number and sets DISPLAY; false when none started.
start_server() {
  local n
  for _ in $(seq 50); do
    n=$(( FIRST_NUMBER + (RANDOM * 32768 + RANDOM) % NUMBERS ))
    [ -e "/tmp/.X$n-lock" ] && continue
    : >"$ready"
    Xvfb ":$n" -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    xpid=$!
    poll reported || true
    if [ -s "$ready" ] && kill -0 "$xpid" 2>/dev/null; then
      export DISPLAY=":$(tr -d '[:space:]' <"$ready")"
      return 0
    fi
    stop_display   # lost a race for this number: try another
  done
  return 1
}

started=""
for _ in 1 2 3; do
  start_server || { echo "with-display: Xvfb did not start" >&2; exit 1; }
  if [ "$manager" = openbox ]; then
    HOME="$wmhome" XDG_CONFIG_HOME="$wmhome/config" XDG_CACHE_HOME="$wmhome/cache" \
      XDG_DATA_HOME="$wmhome/data" openbox >/dev/null 2>&1 &
  else
    matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
  fi
  wmpid=$!
  poll wm_settled || true
  if wm_ready && poll probe_managed; then
    stop_probes
    started=1
    break
  fi
  stop_probes
  stop_display
done
[ -n "$started" ] || { echo "with-display: the window manager did not start" >&2; exit 1; }
export VYR_PRIVATE_DISPLAY=1
status=0
"$@" || status=$?
exit "$status"
