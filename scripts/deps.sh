#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are
# missing: a run on a prepared machine costs a couple of seconds.
set -euo pipefail

packages=(
    cmake ninja-build g++ zlib1g-dev libgtest-dev googletest
    python3                                          # generates the interface string tables
    clang libclang-rt-14-dev                         # libFuzzer and sanitizer runtimes
    g++-mingw-w64-i686-posix libz-mingw-w64-dev      # the 32-bit Windows build
    wine wine32:i386 fonts-wine                      # running it
    xvfb x11-utils xdotool imagemagick               # GUI tests on a private display
    qpdf poppler-utils                               # reference tools for output checks
    python3-reportlab ghostscript                    # fixture producers (tests/fixtures)
    fonts-dejavu-core fonts-urw-base35               # the fonts they embed
)

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg -s "${pkg}" >/dev/null 2>&1; then
        missing+=("${pkg}")
    fi
done
if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "deps: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
