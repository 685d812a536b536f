#!/usr/bin/env bash
# Builds the chunk-restore fuzz target with clang under the address and
# undefined-behaviour sanitizers and runs it for a bounded time.
#   bash tools/fuzz.sh [seconds]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-60}"
BUILD=build-fuzz
export CCACHE_SLOPPINESS=time_macros
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVYR_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target programme_chunk_fuzz
CORPUS="$BUILD/chunk-corpus"
mkdir -p "$CORPUS"
VYR_FUZZ_SEED_DIR="$CORPUS" "$BUILD/tests/programme/programme_chunk_fuzz" -max_total_time="$SECONDS_TO_RUN" \
  -max_len=8192 -print_final_stats=1 "$CORPUS"
