#!/usr/bin/env bash
# GUI tests of the Windows toolkit under Wine, on a private virtual display.
#
# Usage: tests/gui/run.sh [BUILD_DIR]   (default $KESTROVA_MINGW_BUILD_DIR, else build/mingw;
#                                       builds nothing)
#
#   0. The program KestrovaOndrel.exe is packed with the sample document (and with a
#      damaged one) by `kestrova pack` (build/native's kestrova, else the cross-built
#      one under Wine) into BUILD_DIR/gui-program/.
#   1. kestrova_gui_tests checks: the scripted checks of the controls, the About and
#      Preferences windows, the language setting and the main window over the packed
#      sample; then the stored "LanguageId" is read back from outside the program
#      with `wine reg query`.
#   2. kestrova_program_checks: the real program from outside. Without a document it
#      shows message 148 and exits with 1; with the damaged one it shows the "-8-"
#      message; with the sample it lists the rows `kestrova list` finds, sorts, edits,
#      resets, saves the unbranded copy and rebrands through the real save dialog (both
#      outputs are then read back with pdftotext).
#   3. At 96 and at 144 DPI (100% and 150%): kestrova_gui_tests shots (the About,
#      Preferences and main windows in English and German, each checked for clipped
#      or overlapping controls) and the real program when ready, photographed into
#      BUILD_DIR/gui-screenshots/.
# Exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-${KESTROVA_MINGW_BUILD_DIR:-${root}/build/mingw}}" && pwd)
exe="${build}/tests/gui/kestrova_gui_tests.exe"
checker="${build}/tests/gui/kestrova_program_checks.exe"
program="${build}/KestrovaOndrel.exe"
for file in "${exe}" "${checker}" "${program}"; do
    if [ ! -f "${file}" ]; then
        echo "gui: ${file} is missing; build the cross build first" >&2
        exit 1
    fi
done
for tool in xdotool import python3 pdftotext; do
    command -v "${tool}" >/dev/null || { echo "gui: ${tool} not found (scripts/deps.sh)" >&2; exit 1; }
done

shots="${build}/gui-screenshots"
rm -rf "${shots}"
mkdir -p "${shots}"

# shellcheck source=../../scripts/wine-env.sh
source "${root}/scripts/wine-env.sh" --display

failed=0
fail() {
    echo "FAIL - $*"
    failed=$((failed + 1))
}

crashed() { # stderr file
    grep -q -E 'Unhandled|wine: .*exception' "$1"
}

echo "--- packing the program"
work="${build}/gui-program"
rm -rf "${work}"
mkdir -p "${work}"
native_kestrova=${KESTROVA_NATIVE_KESTROVA:-${root}/build/native/tools/kestrova}
if [ -x "${native_kestrova}" ]; then
    kestrova=("${native_kestrova}")
else
    kestrova=(wine "${build}/tools/kestrova.exe")
fi
python3 "${root}/tools/sample/make_sample.py" "${work}/sample.pdf"
# A document with a header and nothing a reader can use: the load fails.
printf '%%PDF-1.4\n1 0 obj\n<< /Type /Catalog\n' >"${work}/damaged.pdf"
packed="${work}/sample-packed.exe"
"${kestrova[@]}" pack --exe "${program}" --pdf "${work}/sample.pdf" -o "${packed}"
"${kestrova[@]}" pack --exe "${program}" --pdf "${work}/damaged.pdf" -o "${work}/damaged-packed.exe"
# The rows the window must list: every element, and one per text with duplicates hidden.
"${kestrova[@]}" list "${packed}" --json >"${work}/list.json"
read -r rows all_rows < <(python3 -c '
import json, sys
elements = json.load(open(sys.argv[1]))
print(sum(1 for e in elements if e["leader"] < 0), len(elements))' "${work}/list.json")
echo "ok - packed ${packed}: ${rows} rows, ${all_rows} with duplicates"
# The packed program carries the document unchanged, and the command-line program
# treats it as it treats the PDF itself.
"${kestrova[@]}" unpack "${packed}" -o "${work}/unpacked.pdf"
cmp "${work}/sample.pdf" "${work}/unpacked.pdf"
echo "ok - kestrova unpack returns the document byte for byte"
"${kestrova[@]}" list "${work}/sample.pdf" --json >"${work}/list-pdf.json"
cmp "${work}/list-pdf.json" "${work}/list.json"
echo "ok - kestrova list gives the same elements for the packed program and the PDF"
for source in sample.pdf sample-packed.exe; do
    "${kestrova[@]}" rebrand "${work}/${source}" -o "${work}/${source}.rebranded.pdf" \
        --index 0=NEWVALUE0 >/dev/null
    pdftotext "${work}/${source}.rebranded.pdf" "${work}/${source}.rebranded.txt"
done
cmp "${work}/sample.pdf.rebranded.txt" "${work}/sample-packed.exe.rebranded.txt"
grep -q NEWVALUE0 "${work}/sample-packed.exe.rebranded.txt"
echo "ok - kestrova rebrand gives the same text for the packed program and the PDF"
packed_win=$(winepath -w "${packed}")

echo "--- scripted checks"
set +e
wine "${exe}" checks --package "${packed_win}" 2>"${shots}/checks.stderr"
rc=$?
set -e
if [ "${rc}" -ne 0 ]; then
    fail "kestrova_gui_tests checks exited with ${rc}"
fi
if crashed "${shots}/checks.stderr"; then
    fail "kestrova_gui_tests checks crashed (see ${shots}/checks.stderr)"
fi

key='HKCU\Software\Kestrova\Kestrova Ondrel Edition'
if wine reg query "${key}" /v LanguageId 2>/dev/null | grep -q -E 'REG_DWORD\s+0x407\b'; then
    echo "ok - LanguageId 1031 is stored under the product's key"
else
    fail "LanguageId 1031 is not stored under the product's key"
fi

echo "--- the program from outside"
# (In the language the scripted checks left stored: German. The checker reads its
# expected texts in the same language.)
# Runs kestrova_program_checks with the arguments given; $1 names the run.
program_checks() {
    local name=$1 rc
    shift
    set +e
    wine "${checker}" "$@" 2>"${shots}/program-${name}.stderr" </dev/null
    rc=$?
    set -e
    if [ "${rc}" -ne 0 ]; then
        fail "kestrova_program_checks ${name} exited with ${rc}"
    fi
    if crashed "${shots}/program-${name}.stderr"; then
        fail "kestrova_program_checks ${name} crashed (see ${shots}/program-${name}.stderr)"
    fi
}
program_checks nopayload nopayload "$(winepath -w "${program}")"
program_checks damaged damaged "$(winepath -w "${work}/damaged-packed.exe")"
rebranded="${work}/sample-rebranded.pdf"
program_checks sample start "${packed_win}" "${rows}" "${all_rows}" sample.pdf \
    --rebrand PARTNER123 RESELLER77 "$(winepath -w "${work}")\\sample-rebranded.pdf"
if [ -f "${rebranded}" ] && pdftotext "${rebranded}" - | grep -q 'partner page, id RESELLER77'; then
    echo "ok - the rebranded document's text carries the new value"
else
    fail "the rebranded document ${rebranded} does not carry the new value"
fi
unbranded="${work}/sample-rebranded-unbranded.pdf"
if [ -f "${unbranded}" ] && pdftotext "${unbranded}" - | grep -q 'partner page, id -8-PARTNER123-8-'; then
    echo "ok - the unbranded copy's text still carries the marked value"
else
    fail "the unbranded copy ${unbranded} does not carry the marked value"
fi

# Runs a program that prints "SHOT name|title" lines and answers each with a
# screenshot of that window. $1: suffix for the file names; $2: name of its stderr
# log; the rest: the command.
take_shots() {
    local suffix=$1 log="${shots}/$2.stderr" line name title wid rc
    shift 2
    coproc SHOTS { "$@" 2>"${log}"; }
    local out=${SHOTS[0]} in=${SHOTS[1]} pid=${SHOTS_PID}
    while IFS= read -r line <&"${out}"; do
        line=${line%$'\r'}
        case "${line}" in
            SHOT\ *)
                name=${line#SHOT }
                title=${name#*|}
                name=${name%%|*}
                wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" |
                    head -n 1 || true)
                if [ -n "${wid}" ] && import -window "${wid}" "${shots}/${name}-${suffix}.png"; then
                    echo "ok - screenshot ${name}-${suffix}.png"
                else
                    fail "no screenshot of \"${title}\" at ${suffix}"
                fi
                echo GO >&"${in}"
                ;;
            FAIL*)
                echo "${line}"
                failed=$((failed + 1))
                ;;
            *) echo "${line}" ;;
        esac
    done
    set +e
    wait "${pid}"
    rc=$?
    set -e
    if [ "${rc}" -ne 0 ]; then
        fail "$(basename "$2") at ${suffix} exited with ${rc}"
    fi
    if crashed "${log}"; then
        fail "$(basename "$2") crashed at ${suffix}"
    fi
}

# The program ran in German above (the language stored by the scripted checks); the
# pictures show it in English.
wine reg delete "${key}" /v LanguageId /f >/dev/null 2>&1 || true

for dpi in 96 144; do
    percent=$((dpi * 100 / 96))
    echo "--- windows at ${percent}%"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${dpi}" /f \
        >/dev/null 2>&1
    # A new server, so that the whole session starts at the new DPI.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p
    take_shots "${percent}" "shots-${percent}" wine "${exe}" shots --package "${packed_win}"
    take_shots "${percent}" "program-shot-${percent}" wine "${checker}" start "${packed_win}" \
        "${rows}" "${all_rows}" sample.pdf --shot program
done

if [ "${failed}" -ne 0 ]; then
    echo "gui: ${failed} failure(s); screenshots in ${shots}"
    exit 1
fi
echo "gui: all checks passed; screenshots in ${shots}"
