#!/usr/bin/env bash
# The main job: installs what is missing, builds everything natively (build/native)
# and for 32-bit Windows (build/mingw), then runs the command-line steps whose
# programs exist. A step whose program is not built yet is reported as such.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/deps.sh

echo "=== native build (build/native)"
cmake --preset linux-debug >/dev/null
cmake --build --preset linux-debug -j 2

echo "=== Windows build (build/mingw)"
cmake --preset mingw-i686-release >/dev/null
cmake --build --preset mingw-i686-release -j 2

echo "=== built programs"
find build/native/tools -maxdepth 1 -type f -perm -u+x 2>/dev/null | sort || true
find build/mingw -name CMakeFiles -prune -o -type f -name '*.exe' -print | sort

# --- Steps with the command-line tool -------------------------------------------
# Packing a document into the program, listing its rebrandable elements and
# rebranding it go here, each behind a check that its program was built.
kestrova=build/native/tools/kestrova
if [ -x "${kestrova}" ]; then
    echo "=== ${kestrova} is built; its pack, list and rebrand steps are not wired in yet"
else
    echo "=== ${kestrova} not built yet: no steps to run beyond the builds"
fi
