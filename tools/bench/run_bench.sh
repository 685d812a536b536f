#!/usr/bin/env bash
# Builds the plug-in and the benchmarks, then measures our instrument (default
# programme, 32-voice poly, a typical patch with the effects, the heavy patch)
# against the peer synthesizers installed from Debian (amsynth, the
# dpf-plugins-vst synths, zynaddsubfx-vst) in one run, interleaved, pinned to
# one core (VYR_BENCH_CORE, default 3), followed by the engine benchmark.
#   bash tools/bench/run_bench.sh [--rounds N] [PEER.so ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target bench_peers engine_bench vyr7391v_vst2 >/dev/null
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
core="${VYR_BENCH_CORE:-3}"
rounds=()
if [ "${1:-}" = "--rounds" ]; then rounds=(--rounds "$2"); shift 2; fi
VYR7391_ROOT="$root" taskset -c "$core" build/tools/bench_peers "${rounds[@]}" build/src/vyr7391v_vst2.so "$@"
echo
taskset -c "$core" build/tools/engine_bench
