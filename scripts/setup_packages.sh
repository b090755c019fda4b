#!/usr/bin/env bash
# Installs the Debian 12 packages that vantor needs to build, cross-build and
# test. Idempotent: installs only what is missing; with nothing missing it
# touches neither the network nor apt's lists.
#
# Usage: scripts/setup_packages.sh        (as root)
set -euo pipefail

packages=(
    # Cross toolchain and build tools.
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
    cmake ninja-build make pkg-config dpkg-dev xz-utils patch nasm googletest
    autoconf automake libtool
    # Running and testing Win32 programs under Wine on a virtual X display.
    wine wine64 xvfb xauth x11-utils x11-apps xdotool imagemagick
    libgl1 libglx-mesa0 libgl1-mesa-dri libxrandr2 libxrender1 libxi6
    libxcursor1 libxinerama1 libxcomposite1 libxxf86vm1 libxfixes3 fonts-wine
    # Japanese locale and fonts (code page 932, text drawing).
    locales fonts-ipafont-gothic fonts-ipafont-mincho
    # Wine's DirectShow and MCI decode window movies (.ogv) through GStreamer.
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    # Native build of the portable code (sanitizers).
    g++ libjpeg62-turbo-dev libogg-dev libvorbis-dev libpng-dev libwebp-dev
    libsnappy-dev libtheora-dev zlib1g-dev libgtest-dev libbenchmark-dev
    # Fuzzing (libFuzzer) and the reference points of the benchmarks.
    clang libclang-rt-14-dev lua5.4 liblua5.4-dev libpixman-1-dev
    # giflib, the GIF reader's reference in its tests and benchmark.
    libgif-dev
)

# One dpkg-query call for all packages. Unknown packages print nothing on
# stdout (only an error on stderr), so a package counts as present only when
# a line says "install ok installed".
declare -A installed=()
while IFS=$'\t' read -r name status; do
    [[ $status == "install ok installed" ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
    [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    echo "setup_packages: all ${#packages[@]} packages present"
    exit 0
fi

echo "setup_packages: missing ${#missing[@]}: ${missing[*]}"
if ((EUID != 0)); then
    echo "setup_packages: error: must run as root to install them" \
         "(e.g. sudo $0)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup_packages: installed ${#missing[@]} packages"
