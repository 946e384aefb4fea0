#!/usr/bin/env bash
# Every test, as CI runs it:
#   deps    Debian packages (scripts/deps.sh)
#   native  g++ debug build, unit tests and fuzz-seed replay        build/native
#   asan    the same under AddressSanitizer + UBSan                  build/asan
#   mingw   32-bit Windows build, unit tests under a private Wine    build/mingw
#   fuzz    clang libFuzzer build, each harness for a few seconds    build/fuzz
#   gui     tests/gui/run.sh, when it exists
# Warnings are errors in every build. The first failing stage stops the run.
#
# Usage: scripts/test.sh [--quick]
#   --quick   native build and tests only
# Environment: KESTROVA_FUZZ_SECONDS (default 8) per harness.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

quick=0
for arg in "$@"; do
    case "${arg}" in
        --quick) quick=1 ;;
        -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "test.sh: unknown argument ${arg} (try --help)" >&2; exit 2 ;;
    esac
done

jobs=2
fuzz_seconds=${KESTROVA_FUZZ_SECONDS:-8}
hostile="${root}/../shared/corpus/hostile"

run_start=${SECONDS}
stage=""
stage_start=0
summary=()

begin() {
    stage=$1
    stage_start=${SECONDS}
    echo
    echo "=== ${stage}: $2"
}

# Records the finished stage with its time and a short note.
end() {
    summary+=("$(printf '%-7s ok      %4ds  %s' "${stage}" $((SECONDS - stage_start)) "$1")")
    stage=""
}

print_summary() {
    local rc=$1
    echo
    echo "=== summary"
    local line
    for line in "${summary[@]+"${summary[@]}"}"; do
        echo "${line}"
    done
    if [ -n "${stage}" ]; then
        printf '%-7s FAILED  %4ds  (exit %d; see the output above)\n' \
            "${stage}" $((SECONDS - stage_start)) "${rc}"
    fi
    echo "total   $((SECONDS - run_start))s"
}

on_exit() {
    local rc=$?
    print_summary "${rc}"
    if [ "${rc}" -ne 0 ]; then
        echo "test.sh: FAILED in stage '${stage:-?}'" >&2
    fi
}
trap on_exit EXIT

# configure_and_build <preset> [cmake -D options...]
configure_and_build() {
    local preset=$1
    shift
    cmake --preset "${preset}" -DKESTROVA_WERROR=ON "$@" >/dev/null
    cmake --build --preset "${preset}" -j "${jobs}"
}

# ---------------------------------------------------------------------------
begin deps "Debian packages"
scripts/deps.sh
end "all present"

# ---------------------------------------------------------------------------
begin native "g++ debug build and tests (build/native)"
configure_and_build linux-debug
# The corpus of outside documents takes longest; a full run reads it once, in the
# sanitizer build below, and only the quick run reads it here.
native_exclude=()
if [ "${quick}" = 0 ]; then
    native_exclude=(-E '^corpus$')
fi
ctest --preset linux-debug -j "${jobs}" --no-tests=error "${native_exclude[@]}"
end "$(ctest --preset linux-debug -N "${native_exclude[@]}" | tail -n 1 | sed 's/^ *//')"

if [ "${quick}" = 1 ]; then
    exit 0
fi

# ---------------------------------------------------------------------------
begin asan "AddressSanitizer + UBSan build and tests (build/asan)"
configure_and_build linux-asan-ubsan
ctest --preset linux-asan-ubsan -j "${jobs}" --no-tests=error
end "$(ctest --preset linux-asan-ubsan -N | tail -n 1 | sed 's/^ *//')"

# ---------------------------------------------------------------------------
begin mingw "mingw-w64 i686 build, tests under Wine (build/mingw)"
configure_and_build mingw-i686-release
(
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh
    ctest --preset mingw-i686-release -j "${jobs}" --no-tests=error
)
end "$(ctest --preset mingw-i686-release -N | tail -n 1 | sed 's/^ *//') under Wine"

# ---------------------------------------------------------------------------
begin fuzz "libFuzzer harnesses, ${fuzz_seconds}s each (build/fuzz)"
shopt -s nullglob
harnesses=(fuzz/*_fuzzer.cpp)
shopt -u nullglob
if [ "${#harnesses[@]}" -eq 0 ]; then
    echo "no fuzz harnesses yet (fuzz/*_fuzzer.cpp)"
    end "no harnesses"
else
    configure_and_build linux-fuzz
    mkdir -p build/fuzz/artifacts build/fuzz/logs
    fuzz_tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-fuzz.XXXXXX")
    fuzzed=()
    for src in "${harnesses[@]}"; do
        name=$(basename "${src}" _fuzzer.cpp)
        exe="build/fuzz/fuzz/${name}_fuzzer"
        # New inputs go to a scratch copy of the seeds, never into the repository.
        corpus="${fuzz_tmp}/${name}"
        mkdir -p "${corpus}"
        if [ -d "fuzz/seeds/${name}" ]; then
            cp -R "fuzz/seeds/${name}/." "${corpus}/"
        fi
        dirs=("${corpus}")
        if [ -d "${hostile}" ]; then
            dirs+=("${hostile}")
        fi
        options=(-max_total_time="${fuzz_seconds}" -rss_limit_mb=2048 -timeout=10
                 -artifact_prefix="${root}/build/fuzz/artifacts/${name}-")
        if [ -f "fuzz/${name}.dict" ]; then
            options+=(-dict="fuzz/${name}.dict")
        elif [ -f fuzz/pdf.dict ]; then
            options+=(-dict=fuzz/pdf.dict)
        fi
        log="build/fuzz/logs/${name}.log"
        if ! "${exe}" "${options[@]}" "${dirs[@]}" >"${log}" 2>&1; then
            tail -n 60 "${log}"
            rm -rf "${fuzz_tmp}"
            echo "fuzz: ${name} failed; full log ${log}, reproducer in build/fuzz/artifacts/" >&2
            exit 1
        fi
        runs=$(grep -o 'Done [0-9]* runs' "${log}" | tail -n 1 || true)
        echo "fuzz: ${name}: ${runs:-done}"
        fuzzed+=("${name}")
    done
    rm -rf "${fuzz_tmp}"
    end "${fuzzed[*]}"
fi

# ---------------------------------------------------------------------------
if [ -f tests/gui/run.sh ]; then
    begin gui "tests/gui/run.sh"
    KESTROVA_MINGW_BUILD_DIR="${root}/build/mingw" bash tests/gui/run.sh
    end "passed"
else
    summary+=("$(printf '%-7s skipped        tests/gui/run.sh does not exist yet' gui)")
fi
