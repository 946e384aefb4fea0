#!/usr/bin/env bash
# The main job: installs what is missing, builds everything natively (build/native)
# and for 32-bit Windows (build/mingw), makes the sample document, packs it into the
# Windows program, lists and rebrands the packed program with kestrova, and opens it
# under Wine when a display is there.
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

echo "=== kestrova text --marked -8- -8-"
"${kestrova}" text "${sample}" --marked -8- -8-

# --- The Windows program carrying the sample ------------------------------------
program=build/mingw/KestrovaOndrel.exe
packed="${sample_dir}/KestrovaSample.exe"
echo "=== kestrova pack ${program} (carries ${sample})"
"${kestrova}" pack --exe "${program}" --pdf "${sample}" -o "${packed}" --affiliate 4711
echo "=== kestrova list ${packed}"
"${kestrova}" list "${packed}"
echo "=== kestrova rebrand ${packed}"
"${kestrova}" rebrand "${packed}" -o "${sample_dir}/sample-rebranded.pdf" \
    --set PARTNER123=RESELLER77 --set SAVE10=WELCOME5
qpdf --check "${sample_dir}/sample-rebranded.pdf" | tail -n 1
pdftotext "${sample_dir}/sample-rebranded.pdf" - | head -n 5
if [ -n "${DISPLAY:-}" ]; then
    echo "=== opening the packed program under Wine"
    wine "${packed}" &
else
    echo "=== no display: to open the program, run: wine ${packed}"
fi
