#!/usr/bin/env bash
# Builds the plug-in's concurrency stress test and its knob test with the
# thread sanitizer (in build-tsan, only those tests) and runs them for a
# bounded time each, and the soak test through the module for as long; then
# the updater's threaded tests (diagnostic log rings, the update log,
# configuration re-reads, HTTP requests stopped from another thread,
# downloads, the helper-tool message client, installs and the update
# manager); then the controller maps' audio thread against
# another instance's edits; then hosts that end their process with
# instances (and an editor, on a private display) open or close them from
# their exit handlers (or from a signal's handler, or from another thread
# while the editor idles), hosts that call exit() in the middle of their
# calls (a signal's handler, a callback), forked children of such hosts, and sub-bank
# selects a host automates from its own thread while the loader names MIDI
# selects.
#   bash tools/tsan.sh [SECONDS]     (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYR_TSAN=ON -DVYR_WERROR=ON >/dev/null
cmake --build build-tsan -j4 --target hostplay_stress_tests hostplay_knob_tests soak_tests updater_tests control_tests \
  vst2_process_end_tests navigation_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" VYR_STRESS_SECONDS="$seconds" \
  build-tsan/tests/hostplay/hostplay_stress_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" VYR_KNOB_SECONDS="$seconds" VYR_KNOB_RACES_ONLY=1 \
  build-tsan/tests/hostplay/hostplay_knob_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" VYR_SOAK_SECONDS="$seconds" \
  build-tsan/tests/soak/soak_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/tests/updater/updater_tests --gtest_brief=1 --gtest_filter="${VYR_TSAN_UPDATER_TESTS:-Rings.*:LogEngine.*:UpdateLog*:HttpClient*:MessageClient.*:Download.*:Install*:UpdateManager.*}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/tests/control/control_tests --gtest_brief=1 --gtest_filter="Client.*:ControlMap.*"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/tests/vst2/vst2_process_end_tests --gtest_brief=1 --gtest_filter="HostExit/*"
# The signalled hosts call exit() from their signal handler on purpose.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 report_signal_unsafe=0" \
  build-tsan/tests/vst2/vst2_process_end_tests --gtest_brief=1 --gtest_filter="Signalled/*:ExitMidCall/*"
# Forked children that close the parent's copies at their exit. (Children
# that start threads of their own after a fork of a process with threads
# are beyond the sanitizer, which takes their threads for the parent's.)
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0" \
  build-tsan/tests/vst2/vst2_process_end_tests --gtest_brief=1 --gtest_filter="ChildOfAClosingHost/*"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 report_signal_unsafe=0" bash tools/with-display.sh \
  build-tsan/tests/vst2/vst2_process_end_tests --gtest_brief=1 --gtest_filter="EditorAtExit/*:EditorExitMidCall/*"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build-tsan/tests/navigation/navigation_tests --gtest_brief=1 --gtest_filter="Navigation.ExitWithAnInstanceOpenEndsCleanly:SelectionTree.SelectsNamedFromTheHostAndTheLoaderAtOnce"
