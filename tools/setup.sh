#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent; run as root (or through sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  # GUI framework (JUCE 7 modules) and what it needs on Linux
  juce-modules-source
  libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libxi-dev libxkbcommon-dev
  libasound2-dev libcurl4-openssl-dev
  # maths, updater libraries
  libeigen3-dev
  libboost-log-dev libboost-thread-dev libboost-filesystem-dev libboost-system-dev
  libpoco-dev
  # tests; a host whose garbage collector stops its threads with signals
  googletest libgtest-dev libgmock-dev libgc-dev
  # fuzz targets (libFuzzer runtime); locale sources for the decimal-comma tests
  clang libclang-rt-dev locales
  # the checks of .ci/run: formatting and the layers (tools/check_layers.py)
  clang-format python3 git
  # audio checks and a virtual display for window tests
  sox xvfb matchbox-window-manager openbox xauth
  # audio files in the command-line host
  libsndfile1-dev
  # the embedded font of the drawing layer; synthetic input for window tests
  fonts-dejavu-core xdotool libxtst-dev x11-utils
  # fontconfig's fc-list: the window font test shows its watch sees it list fonts
  fontconfig
)

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Third-party plug-ins and a real host, used by the interoperability tests only.
if [ "${1:-}" = "--with-hosts" ]; then
  HOST_PACKAGES=(dragonfly-reverb-vst dpf-plugins-vst zam-plugins amsynth ardour)
  missing=()
  for p in "${HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
