#!/usr/bin/env bash
# GUI tests of the Windows toolkit under Wine, on a private virtual display.
#
# Usage: tests/gui/run.sh [BUILD_DIR]   (default $KESTROVA_MINGW_BUILD_DIR, else build/mingw;
#                                       builds nothing)
#
#   1. kestrova_gui_tests checks: the scripted checks of the controls, the About and
#      Preferences windows and the language setting; then the stored "LanguageId" is
#      read back from outside the program with `wine reg query`.
#   2. kestrova_gui_tests shots, at 96 and at 144 DPI (100% and 150%): the About and
#      Preferences windows in English and German, each checked for clipped or
#      overlapping controls and photographed into BUILD_DIR/gui-screenshots/.
# Exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-${KESTROVA_MINGW_BUILD_DIR:-${root}/build/mingw}}" && pwd)
exe="${build}/tests/gui/kestrova_gui_tests.exe"
if [ ! -f "${exe}" ]; then
    echo "gui: ${exe} is missing; build the target kestrova_gui_tests first" >&2
    exit 1
fi
for tool in xdotool import; do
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

echo "--- scripted checks"
set +e
wine "${exe}" checks 2>"${shots}/checks.stderr"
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

# Runs the shots mode and answers each "SHOT name|title" line with a screenshot of
# that window. $1: suffix for the file names.
take_shots() {
    local suffix=$1 line name title wid rc
    coproc SHOTS { wine "${exe}" shots 2>"${shots}/shots-${suffix}.stderr"; }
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
        fail "kestrova_gui_tests shots at ${suffix} exited with ${rc}"
    fi
    if crashed "${shots}/shots-${suffix}.stderr"; then
        fail "kestrova_gui_tests shots crashed at ${suffix}"
    fi
}

for dpi in 96 144; do
    percent=$((dpi * 100 / 96))
    echo "--- windows at ${percent}%"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${dpi}" /f \
        >/dev/null 2>&1
    # A new server, so that the whole session starts at the new DPI.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p
    take_shots "${percent}"
done

if [ "${failed}" -ne 0 ]; then
    echo "gui: ${failed} failure(s); screenshots in ${shots}"
    exit 1
fi
echo "gui: all checks passed; screenshots in ${shots}"
