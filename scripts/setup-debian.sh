#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing Halvorn TAVRO needs.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates patch ccache
  clang libclang-rt-14-dev clang-format
  # JUCE 7.0.5 as Debian ships it, and the system libraries its modules link
  juce-modules-source juce-tools
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
  libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libcurl4-gnutls-dev
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  # JACK for the Linux standalone: the headers (JUCE opens the library at run time), and the
  # server its test runs with the dummy driver
  libjack-jackd2-dev jackd2
  # tavro-render's command line (header-only)
  libcli11-dev
  # the engine's vector maths (header-only; the Windows build uses the same headers)
  libxsimd-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the LV2 test host (lilv) and the Turtle validator (lv2_validate runs sord_validate)
  lv2-dev liblilv-dev sordi
  # a comma-decimal locale for the state tests (generated below)
  locales
  # the real window under a virtual display, and screenshots of it
  xvfb xauth x11-utils x11-apps imagemagick fonts-dejavu-core
  # the logo recipe (Resources/make-logo.sh)
  fonts-league-spartan
  # reading the built binaries
  binutils file
  # Windows: the mingw-w64 cross compilers (posix threads), zlib for mingw, Debian's source
  # packages of libpng and libjpeg-turbo unpacked (dpkg-dev), Wine to run the tests, the zip
  # archive for Windows users
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev dpkg-dev wine wine64 zip unzip
  # the packages for users: the Debian package checked by lintian and installed into a minimal
  # Debian root made by debootstrap (desktop entry and manual pages checked there), and the
  # Windows installer made with NSIS
  lintian debootstrap desktop-file-utils man-db nsis
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "setup: run as root or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages already installed"
else
  echo "setup: installing ${missing[*]}"
  # jackd2 asks whether to give the audio group realtime limits: answered no, without a prompt
  # (sudo drops the environment, hence env).
  echo 'jackd2 jackd/tweak_rt_limits boolean false' | "${sudo_cmd[@]}" debconf-set-selections
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale: the state tests check that saved sessions read the same in a host
# process that runs with one.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The compile cache (ccache, ~/.cache/ccache) holds every configuration that the test command
# builds, so that a new clone on this machine compiles next to nothing; its default 5 GB is too
# small for that. It is only ever made larger here (0 means no limit).
cache_gb=20
current=$(ccache --get-config max_size 2>/dev/null || echo 5G)
if awk -v size="$current" -v want="$cache_gb" 'BEGIN {
     n = size + 0; unit = substr(size, length(size))
     gb = unit == "T" ? n * 1024 : unit == "G" ? n : unit == "M" ? n / 1024 : unit == "K" ? n / 1048576 : n / 1073741824
     exit !(n > 0 && gb < want) }'; then
  ccache --max-size "${cache_gb}G" >/dev/null
  echo "setup: compile cache limit raised from $current to ${cache_gb} GB"
fi
