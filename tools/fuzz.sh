#!/usr/bin/env bash
# Builds the chunk-restore and sound-map cache-reader fuzz targets with clang under the address and
# undefined-behaviour sanitizers and runs each for a bounded time.
#   bash tools/fuzz.sh [seconds]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-60}"
BUILD=build-fuzz
export CCACHE_SLOPPINESS=time_macros
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVYR_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target programme_chunk_fuzz soundmap_cache_fuzz
CORPUS="$BUILD/chunk-corpus"
mkdir -p "$CORPUS"
VYR_FUZZ_SEED_DIR="$CORPUS" "$BUILD/tests/programme/programme_chunk_fuzz" -max_total_time="$SECONDS_TO_RUN" \
  -max_len=8192 -print_final_stats=1 "$CORPUS"
CACHE_CORPUS="$BUILD/cache-corpus"
mkdir -p "$CACHE_CORPUS"
VYR_FUZZ_SEED_DIR="$CACHE_CORPUS" "$BUILD/tests/soundmap/soundmap_cache_fuzz" -max_total_time="$SECONDS_TO_RUN" \
  -max_len=4096 -print_final_stats=1 "$CACHE_CORPUS"
