#!/usr/bin/env bash
# The game maker's first game (tools/vtasm/README.md, tests/engine/games/first)
# made and run as the top README says: scripts/make_game.sh puts it together,
# scripts/run_game.sh runs it and keeps a screenshot of its window, which
# must show the picture and the line of text; then Space must change the
# line and Esc end the game with exit code 0.
#   tests/engine/first_game_test.sh BUILD_DIR   (the folder holding win64/)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export VANTOR_BUILD=$1
driver=${VANTOR_ENGINE_BIN:-$VANTOR_BUILD/win64/bin}/vtdriver.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The colour at x,y of a picture, as RRGGBB.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6; }
# Whether two RRGGBB colours are within 12 in every channel.
near() {
    local a=$1 b=$2 i
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        ((d < -12 || d > 12)) && return 1
    done
    return 0
}
expect_colour() {  # NAME PICTURE X Y RRGGBB
    local seen
    seen=$(pixel "$2" "$3" "$4")
    if [[ -n $seen ]] && near "$seen" "$5"; then echo "ok: $1"; else fail "$1: $seen at $3,$4, wanted $5"; fi
}
# How many pixels of the text strip (x 18..300, y 204..224) are light: the
# letters, white on the strip's dark blue.
text_pixels() {
    convert "$1" -crop 282x20+18+204 +repage -colorspace Gray -threshold 60% -format "%[fx:round(mean*w*h)]" info:
}

games=$root/tests/engine/games
out=$("$root/scripts/make_game.sh" "$work/first" "$games/first/project.vtp" 2>&1)
if [[ $? == 0 && $out == *"is ready"* ]]; then echo "ok: the folder from the project"; else fail "make_game: $out"; fi

out=$("$root/scripts/run_game.sh" "$work/first" --timeout 8 --screenshot "$work/first.png" 2>&1)
status=$?
sed 's/^/    /' <<<"$out"
[[ $status == 124 ]] || fail "run_game ended with $status, wanted 124 (the game runs until it is closed)"
grep -q "message box" <<<"$out" && fail "the game showed a box"
grep -qF "run_game: screenshot saved to $work/first.png" <<<"$out" || fail "no screenshot"
if [[ -f $work/first.png ]]; then
    expect_colour "the sky" "$work/first.png" 10 10 4080C0
    expect_colour "the grass" "$work/first.png" 10 180 3C8C3C
    expect_colour "the sun" "$work/first.png" 270 40 F0D040
    expect_colour "the house" "$work/first.png" 70 120 C04030
    expect_colour "the door" "$work/first.png" 100 150 603020
    expect_colour "the text strip" "$work/first.png" 305 210 202040
    lit=$(text_pixels "$work/first.png")
    if ((lit > 150)); then echo "ok: the line of text ($lit light pixels)"; else fail "no text in the strip ($lit light pixels)"; fi
fi

# Space changes the line (one more number: "... + 11 = 66"), Esc ends the
# game. The keys go in as a player's do, held for a fifth of a second, on
# the test environment's X display (xdotool) while the driver watches: the
# driver raises the window before each capture.
source "$root/scripts/wine_env.sh"
vt_wine_start >/dev/null || fail "the Wine environment did not start"
vt_wine_export
winpath() { echo "Z:${1//\//\\}"; }
press() {  # KEY once FILE exists
    local i
    for ((i = 0; i < 300; i++)); do [[ -s $2 ]] && break; sleep 0.1; done
    sleep 0.5
    xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"
}
(press space "$work/before.bmp"; press Escape "$work/after.bmp") &
keys=$!
vt_wine "$driver" --timeout 30000 start "$(winpath "$work/first/vantor.exe")" --cwd "$(winpath "$work/first")" \; \
    wait-window \; sleep 2000 \; capture "$(winpath "$work/before.bmp")" \; sleep 3000 \; \
    capture "$(winpath "$work/after.bmp")" \; wait-exit --timeout 15000 </dev/null >"$work/keys.log" 2>&1
wait $keys
sed 's/^/    /' "$work/keys.log"
grep -q "^exit code=0 " "$work/keys.log" && echo "ok: Esc ends the game with code 0" || fail "Esc did not end the game with code 0"
if [[ -f $work/before.bmp && -f $work/after.bmp ]]; then
    changed=$(compare -metric AE -extract 282x20+18+204 "$work/before.bmp" "$work/after.bmp" null: 2>&1)
    unchanged=$(compare -metric AE -extract 300x180+0+0 "$work/before.bmp" "$work/after.bmp" null: 2>&1)
    if [[ $changed =~ ^[0-9]+$ ]] && ((changed > 20)); then echo "ok: Space changed the line ($changed pixels)"
    else fail "Space did not change the line ($changed pixels)"; fi
    if [[ $unchanged == 0 ]]; then echo "ok: the picture stayed as it was"; else fail "the picture changed ($unchanged pixels)"; fi
else
    fail "no pictures before and after Space"
fi

[[ $failures == 0 ]] || { echo "$failures failed"; exit 1; }
echo "all passed"
