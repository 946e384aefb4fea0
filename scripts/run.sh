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
sample_dir=build/sample
mkdir -p "${sample_dir}"
sample="${sample_dir}/sample.pdf"
python3 tools/sample/make_sample.py "${sample}"
echo "=== sample document: ${sample}"

echo "=== kestrova info"
"${kestrova}" info "${sample}"

echo "=== kestrova save --compress (the unbranded copy)"
"${kestrova}" save "${sample}" -o "${sample_dir}/sample-copy.pdf" --compress
qpdf --check "${sample_dir}/sample-copy.pdf" | tail -n 1

# Commands that later parts of the program add; each runs once it exists.
if "${kestrova}" text --help >/dev/null 2>&1; then
    echo "=== kestrova text --marked -8- -8-"
    "${kestrova}" text "${sample}" --marked -8- -8-
fi
if "${kestrova}" list --help >/dev/null 2>&1; then
    echo "=== kestrova list"
    "${kestrova}" list "${sample}"
    echo "=== kestrova rebrand"
    "${kestrova}" rebrand "${sample}" -o "${sample_dir}/sample-rebranded.pdf" \
        --set PARTNER123=RESELLER77 --set SAVE10=WELCOME5
    pdftotext "${sample_dir}/sample-rebranded.pdf" - | head -n 5
fi

program=$(find build/mingw -path '*/CMakeFiles' -prune -o -type f -name 'KestrovaOndrel*.exe' -print | head -n 1)
if [ -n "${program}" ]; then
    echo "=== kestrova pack ${program}"
    "${kestrova}" pack --exe "${program}" --pdf "${sample}" -o "${sample_dir}/KestrovaSample.exe"
    if [ -n "${DISPLAY:-}" ]; then
        echo "=== opening the packed program under Wine"
        wine "${sample_dir}/KestrovaSample.exe" &
    fi
else
    echo "=== the Windows program with its main window is not built yet: nothing to pack"
fi
