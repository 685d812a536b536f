#!/usr/bin/env bash
# Builds the plug-in and the benchmark, then measures our instrument (default
# programme) against the peer synthesizers installed from Debian (amsynth,
# the dpf-plugins-vst synths, zynaddsubfx-vst) in one run.
#   bash tools/bench/run_bench.sh [PEER.so ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target bench_peers vyr7391v_vst2 >/dev/null
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
VYR7391_ROOT="$root" build/tools/bench_peers build/src/vyr7391v_vst2.so "$@"
