# shellcheck shell=bash
# A private, quiet and fast Wine for tests. Source it from bash:
#
#   source scripts/wine-env.sh             # console programs only (no X display)
#   source scripts/wine-env.sh --display   # also a private Xvfb display for windows
#
# (Or set KESTROVA_WINE_DISPLAY=1 before sourcing; other arguments are ignored.)
#
# It creates a fresh 32-bit prefix in a temporary folder, keeps one wineserver
# running for it (so each program starts in milliseconds), turns off the crash
# dialog and the window-manager integration that makes every window close wait,
# and installs an EXIT trap that ends the wineserver and Xvfb and deletes the
# folder. A caller that sets its own EXIT trap afterwards must call
# kestrova_wine_stop from it. Sourcing it in a subshell, ( source ...; ctest ),
# scopes the whole thing to that subshell.
#
# Exports WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES KESTROVA_WINE_TMP, and
# DISPLAY with --display (otherwise DISPLAY is unset so no window can appear on
# the developer's desktop). Wine runs in the C locale: test other languages
# through explicit language ids.

kestrova_wine_stop() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX}" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "${KESTROVA_XVFB_PID:-}" ]; then
        kill "${KESTROVA_XVFB_PID}" >/dev/null 2>&1 || true
        wait "${KESTROVA_XVFB_PID}" 2>/dev/null || true
        KESTROVA_XVFB_PID=
    fi
    if [ -n "${KESTROVA_WINE_TMP:-}" ] && [ -d "${KESTROVA_WINE_TMP}" ]; then
        rm -rf "${KESTROVA_WINE_TMP}"
    fi
    KESTROVA_WINE_TMP=
}

# Starts Xvfb on a display number it picks itself (-displayfd) and exports DISPLAY.
kestrova_wine_start_xvfb() {
    local fdfile="${KESTROVA_WINE_TMP}/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"${fdfile}" >/dev/null 2>&1 &
    KESTROVA_XVFB_PID=$!
    local tries=100 number
    while [ "${tries}" -gt 0 ]; do
        tries=$((tries - 1))
        if [ -s "${fdfile}" ]; then
            number=$(head -n 1 "${fdfile}" | tr -d '[:space:]')
            export DISPLAY=":${number}"
            return 0
        fi
        if ! kill -0 "${KESTROVA_XVFB_PID}" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    echo "wine-env: Xvfb did not start" >&2
    return 1
}

kestrova_wine_start() {
    local want_display="${KESTROVA_WINE_DISPLAY:-0}"
    local arg
    for arg in "$@"; do
        case "${arg}" in
            --display) want_display=1 ;;
            # Anything else is ignored: `source file` with no arguments passes
            # the caller's own arguments along.
            *) ;;
        esac
    done
    local tool
    for tool in wine wineboot wineserver; do
        if ! command -v "${tool}" >/dev/null 2>&1; then
            echo "wine-env: ${tool} not found (run scripts/deps.sh)" >&2
            return 1
        fi
    done

    KESTROVA_WINE_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-wine.XXXXXX")
    export KESTROVA_WINE_TMP
    trap kestrova_wine_stop EXIT
    # Without these the EXIT trap does not run when the script is interrupted.
    trap 'exit 130' INT
    trap 'exit 143' TERM

    export WINEPREFIX="${KESTROVA_WINE_TMP}/prefix"
    export WINEARCH=win32
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winebrowser.exe=d"

    if [ "${want_display}" = 1 ]; then
        command -v Xvfb >/dev/null 2>&1 || { echo "wine-env: Xvfb not found" >&2; return 1; }
        kestrova_wine_start_xvfb || return 1
    else
        unset DISPLAY
    fi

    mkdir -p "${WINEPREFIX}"
    # One server for the prefix until kestrova_wine_stop, so programs start fast.
    if ! wineserver -p; then
        echo "wine-env: wineserver did not start for ${WINEPREFIX}" >&2
        return 1
    fi
    if ! wineboot -i >/dev/null 2>&1; then
        echo "wine-env: wineboot failed for ${WINEPREFIX}" >&2
        return 1
    fi
    # Unmanaged windows: else every window close waits ~2 s for a window manager.
    # No crash dialog: else a crash waits for a click.
    if ! wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
            >/dev/null 2>&1 ||
        ! wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
            >/dev/null 2>&1; then
        echo "wine-env: could not set the registry values in ${WINEPREFIX}" >&2
        return 1
    fi
    if [ "${want_display}" = 1 ] && command -v dpkg >/dev/null 2>&1; then
        # Glyphs for captions and dialog texts.
        dpkg -L fonts-wine 2>/dev/null | grep '\.ttf$' |
            xargs -r -I{} cp {} "${WINEPREFIX}/drive_c/windows/Fonts/" || true
    fi
    return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    echo "wine-env: source this file from bash, do not run it" >&2
    exit 2
fi
kestrova_wine_start "$@"
