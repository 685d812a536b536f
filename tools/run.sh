#!/usr/bin/env bash
# Main job: sets up the machine, builds the plug-ins and the command-line
# host, and plays a short phrase through the instrument plug-in into a WAV
# file, whose path it prints.
#   bash tools/run.sh [OUTPUT.wav]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

export CCACHE_SLOPPINESS=time_macros
t0=$(date +%s)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vsthost vyr7391v_vst2 vyr7391v_efx_vst2
echo "build time: $(( $(date +%s) - t0 )) s"

out=${1:-$PWD/build/phrase.wav}
# A short phrase: an arpeggio, then a chord (note,start s,length s,velocity).
# The default programme is mono, holds released keys and triggers its envelopes from the sample-and-hold clock: keyboard trigger (126), hold off (172), 4-voice poly (253, 254).
build/tools/vsthost build/src/vyr7391v_vst2.so \
  --set 126=1 --set 172=1 --set 253=0 --set 254=3 \
  --note 60,0.0,0.25,100 --note 64,0.25,0.25,90 --note 67,0.5,0.25,90 --note 72,0.75,0.5,110 \
  --note 60,1.5,1.0,80 --note 64,1.5,1.0,80 --note 67,1.5,1.0,80 \
  --seconds 3.5 --out "$out"
echo "phrase written to: $out"
