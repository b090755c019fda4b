#!/usr/bin/env bash
# The game maker's two commands end to end: scripts/make_game.sh makes a
# runnable folder from a project, scripts/run_game.sh runs it under Wine and
# reports the engine's box, the exit code, a time-out and the boxes of a
# folder without its DLLs; wrong use is refused with a reason.
#   tests/engine/game_maker_test.sh BUILD_DIR   (the folder holding win64/)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export VANTOR_BUILD=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS PATTERN... -- COMMAND...: the status and every pattern.
expect() {
    local name=$1 want=$2
    shift 2
    local patterns=()
    while [[ $1 != -- ]]; do patterns+=("$1"); shift; done
    shift
    local out status
    out=$("$@" 2>&1)
    status=$?
    local ok=1
    [[ $status == "$want" ]] || ok=0
    for p in "${patterns[@]}"; do grep -qF -- "$p" <<<"$out" || ok=0; done
    if [[ $ok == 1 ]]; then
        echo "ok: $name"
    else
        echo "FAILED: $name (status $status, wanted $want)"
        sed 's/^/    /' <<<"$out"
        failures=$((failures + 1))
    fi
}

games=$root/tests/engine/games
expect "a folder from a project" 0 "is ready" -- \
    "$root/scripts/make_game.sh" "$work/first" "$games/first/project.vtp"
expect "the engine's box and the exit code" 0 \
    'run_game: message box "VANTOR Debug Info.":' \
    "Label [the sum is 55] does not exist." \
    "run_game: answered it with button 1034" \
    "run_game: the game exited with code 0" -- \
    bash -c "'$root/scripts/make_game.sh' '$work/missing_label' '$games/missing_label/project.vtp' >/dev/null &&
             '$root/scripts/run_game.sh' '$work/missing_label' --timeout 30"

expect "a game that runs on is ended at the time-out" 124 \
    "run_game: the game was still running after 3 s and was ended" -- \
    bash -c "'$root/scripts/make_game.sh' '$work/endless' '$games/endless/project.vtp' >/dev/null &&
             '$root/scripts/run_game.sh' '$work/endless' --timeout 3"

mkdir -p "$work/nodll"
cp "$work/first/vantor.exe" "$work/first/first.vpf" "$work/nodll/"
expect "a folder without its DLLs reports the engine's boxes" 0 \
    "RAVOD.DLL エラーです。" "run_game: answered it with button 1 (OK)" \
    "run_game: the game exited with code" -- \
    "$root/scripts/run_game.sh" "$work/nodll" --timeout 30

expect "make_game: a source that does not exist" 1 "make_game: $work/nosuch.vtp does not exist" -- \
    "$root/scripts/make_game.sh" "$work/x" "$work/nosuch.vtp"
expect "make_game: a file that is no game source" 1 "is neither a project (.vtp), a pack (.vpf) nor a folder" -- \
    "$root/scripts/make_game.sh" "$work/x" "$games/first/sum.vts"
expect "run_game: a folder without the engine" 1 "has no vantor.exe" -- \
    "$root/scripts/run_game.sh" "$work/nosuch"
expect "run_game: a wrong option" 2 "unknown option --frob" -- \
    "$root/scripts/run_game.sh" "$work/first" --frob

[[ $failures == 0 ]] || { echo "$failures failed"; exit 1; }
echo "all passed"
