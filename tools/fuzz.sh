#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and
# undefined-behaviour sanitizers and runs each for a bounded time, from a
# seed corpus of valid inputs that each target writes itself.
#   bash tools/fuzz.sh [seconds per target] [target...]   (default 60, all)
# Prints the executions of each target; exits non-zero when one finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-60}"
shift || true
BUILD=build-fuzz
# target name, binary path, maximum input length
TARGETS=(
  "programme_chunk_fuzz tests/programme/programme_chunk_fuzz 8192"
  "bankfile_fuzz tests/presettree/bankfile_fuzz 4096"
  "treecache_fuzz tests/presettree/treecache_fuzz 4096"
  "autoloadrecord_fuzz tests/presettree/autoloadrecord_fuzz 8192"
  "prefs_fuzz tests/presets/prefs_fuzz 4096"
  "soundmap_cache_fuzz tests/soundmap/soundmap_cache_fuzz 4096"
  "control_files_fuzz tests/control/control_files_fuzz 8192"
  "patchtext_fuzz tests/patchtext/patchtext_fuzz 8192"
  "midi_events_fuzz tests/soak/midi_events_fuzz 2048"
  "product_description_fuzz tests/updater/product_description_fuzz 4096"
)
export CCACHE_SLOPPINESS=time_macros
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVYR_FUZZ=ON >/dev/null
selected=()
for entry in "${TARGETS[@]}"; do
  read -r name binary maxlen <<<"$entry"
  if [ "$#" -eq 0 ] || [[ " $* " == *" $name "* ]]; then
    selected+=("$entry")
  fi
done
names=()
for entry in "${selected[@]}"; do read -r name _ _ <<<"$entry"; names+=("$name"); done
cmake --build "$BUILD" -j "${VYR_FUZZ_JOBS:-$(nproc)}" --target "${names[@]}"
for entry in "${selected[@]}"; do
  read -r name binary maxlen <<<"$entry"
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  log="$BUILD/$name.log"
  VYR_FUZZ_SEED_DIR="$corpus" "$BUILD/$binary" -max_total_time="$SECONDS_TO_RUN" \
    -max_len="$maxlen" -print_final_stats=1 "$corpus" >"$log" 2>&1 || { tail -50 "$log"; exit 1; }
  echo "$name: $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') executions in ${SECONDS_TO_RUN} s"
done
