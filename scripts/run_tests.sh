#!/usr/bin/env bash
# Runs every test: the native suites (sanitizers) and the Win32 suites under
# Wine, then prints one closing line with the totals.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
source "$root/scripts/wine_env.sh"

vt_wine_start || { echo "run_tests: the Wine environment did not start" >&2; exit 1; }
trap vt_wine_stop EXIT
# The Windows tests that need a desktop of their own get one of these.
desktops=$build/win64/wine_desktops.json
if [[ -f $desktops ]]; then
    vt_wine_start_desktops "$(grep -o '"id"' "$desktops" | wc -l)" ||
        { echo "run_tests: a desktop's Wine environment did not start" >&2; exit 1; }
fi

jobs=$(nproc)
passed=0
failed=0
status=0

run_suite() {
    local name=$1 dir=$2 log extra=()
    log=$(mktemp)
    echo "== $name tests"
    [[ -f $dir/wine_desktops.json ]] && extra=(--resource-spec-file "$(cd "$dir" && pwd)/wine_desktops.json")
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 --no-tests=error "${extra[@]}" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    rm -f "$log"
    if [[ -z $line ]]; then
        echo "run_tests: $name: ctest reported no totals" >&2
        failed=$((failed + 1))
        status=1
        return
    fi
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + t - f))
    failed=$((failed + f))
    ((rc == 0)) || status=1
}

run_suite native "$build/native"
run_suite win64 "$build/win64"

echo "tests: $passed passed, $failed failed"
exit $status
