#!/usr/bin/env bash
# Runs a game folder's vantor.exe under Wine (the test environment: Xvfb,
# code page 932) and reports what a player would have seen and the end:
# every message box (caption and text, in UTF-8; each is answered with its
# default button so that the game goes on) and the exit code.
#
#   scripts/run_game.sh GAME_FOLDER [--timeout SECONDS] [--screenshot FILE.png]
#                       [--args "ARGUMENTS"]
#
# --timeout      end the game after SECONDS (default 20): a game that is still
#                running then is reported and ended, never waited on
# --screenshot   save the game's first window after two seconds
# --args         the engine's command line arguments
#
# Exit status: the game's exit code; 124 when it was ended at the time-out;
# 1 when it could not be started.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTOR_BUILD:-$root/build}
driver=${VANTOR_ENGINE_BIN:-$build/win64/bin}/vtdriver.exe
source "$root/scripts/wine_env.sh"

usage() {
    sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
}
[[ $# -ge 1 && ( $1 == -h || $1 == --help ) ]] && usage
[[ $# -ge 1 ]] || usage
game=$1
shift
timeout=20
shot=""
args=""
while [[ $# -gt 0 ]]; do
    case $1 in
    --timeout) [[ ${2:-} =~ ^[0-9]+$ ]] || usage; timeout=$2; shift 2 ;;
    --screenshot) [[ -n ${2:-} ]] || usage; shot=$2; shift 2 ;;
    --args) [[ $# -ge 2 ]] || usage; args=$2; shift 2 ;;
    *) echo "run_game: unknown option $1" >&2; usage ;;
    esac
done
if [[ ! -f $game/vantor.exe ]]; then
    echo "run_game: $game has no vantor.exe: make the folder with scripts/make_game.sh" >&2
    exit 1
fi
if [[ ! -f $driver ]]; then
    echo "run_game: $driver is missing: run 'make engine'" >&2
    exit 1
fi
game=$(cd "$game" && pwd)
winpath() { echo "Z:${1//\//\\}"; }

vt_wine_start || exit 1
vt_wine_export
steps=(start "$(winpath "$game/vantor.exe")" --cwd "$(winpath "$game")")
[[ -n $args ]] && steps+=(--args "$args")
bmp=""
if [[ -n $shot ]]; then
    bmp=$(mktemp --suffix=.bmp)
    steps+=(\; wait-window \; sleep 2000 \; capture "$(winpath "$bmp")")
fi
steps+=(\; watch --timeout "$((timeout * 1000))")

out=$(mktemp)
vt_wine "$driver" --timeout $((timeout * 1000)) "${steps[@]}" </dev/null >"$out" 2>&1
driver_status=$?
status=1
# The driver's texts are escaped: \r\n and \n are line ends.
unescape() {
    local t=${1//\\r\\n/$'\n'}
    t=${t//\\n/$'\n'}
    t=${t//\\t/$'\t'}
    t=${t//\\\"/\"}
    printf '%s\n' "${t//\\\\/\\}"
}

# The driver's lines, told for a person.
while IFS= read -r line; do
    case $line in
    started*) ;;
    box\ *)
        caption=$(sed -E 's/.* caption="(([^"\\]|\\.)*)".*/\1/' <<<"$line")
        text=$(sed -E 's/.* text="(([^"\\]|\\.)*)".*/\1/' <<<"$line")
        buttons=$(sed -E 's/.* buttons="(([^"\\]|\\.)*)".*/\1/' <<<"$line")
        echo "run_game: message box \"$(unescape "$caption")\":"
        printf '%s\n' "$(unescape "$text")" | sed 's/^/    /' ;;
    pressed\ id=*)
        id=${line#pressed id=}
        label=$(tr ',' '\n' <<<"$buttons" | sed -n "s/^$id://p")
        echo "run_game: answered it with button $id${label:+ ($label)}" ;;
    window\ *|slept*) ;;
    capture\ *) ;;
    exit\ code=*)
        status=${line#exit code=}
        status=${status%% *}
        echo "run_game: the game exited with code $status" ;;
    timeout\ step=watch*)
        status=124
        echo "run_game: the game was still running after $timeout s and was ended" ;;
    *) echo "run_game: $line" ;;
    esac
done <"$out"
rm -f "$out"
if [[ -n $bmp ]]; then
    if [[ -s $bmp ]] && convert "$bmp" "$shot" 2>/dev/null; then
        echo "run_game: screenshot saved to $shot"
    else
        echo "run_game: no screenshot" >&2
    fi
    rm -f "$bmp"
fi
[[ $driver_status == 2 ]] && exit 1
# Exit codes are 32-bit; the shell keeps the low byte.
exit $((status & 255))
