#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite.
#   bash tools/test.sh            release build and all tests
#   VYR_SANITIZE=1 bash tools/test.sh   the same under ASan + UBSan (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --with-hosts

export CCACHE_SLOPPINESS=time_macros
JOBS=$(nproc)
if [ "${VYR_SANITIZE:-0}" = "1" ]; then
  BUILD=build-asan; EXTRA=(-DCMAKE_BUILD_TYPE=Debug -DVYR_SANITIZE=ON)
else
  BUILD=build; EXTRA=(-DCMAKE_BUILD_TYPE=Release)
fi

t0=$(date +%s)
# Warnings are errors, as in CI (VYR_WERROR=OFF to look past them locally).
cmake -S . -B "$BUILD" -G Ninja "${EXTRA[@]}" -DVYR_WERROR="${VYR_WERROR:-ON}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
t1=$(date +%s)
echo "build time: $((t1 - t0)) s ($BUILD)"
ctest --test-dir "$BUILD" -j "$JOBS" --timeout 600 --output-on-failure ${CTEST_ARGS:-}
t2=$(date +%s)
echo "test time: $((t2 - t1)) s ($BUILD)"
