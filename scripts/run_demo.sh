#!/usr/bin/env bash
# Puts the demo game together in build/demo/game and runs the engine on it:
# in a window on the user's display when there is one, otherwise under Xvfb
# for a few seconds, keeping a screenshot of the engine's window.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/win64/bin
demo=$build/demo
game=$demo/game
source "$root/scripts/wine_env.sh"

rm -rf "$game"
mkdir -p "$game"
cp "$bin/vantor.exe" "$game/"
# Our stand-ins for the engine maker's helper libraries sit beside the engine.
for dll in RAVOD.DLL VUROZ.DLL ZADOV.DLL REDID.DLL vttch.dll TheoraLib.dll; do
    if [[ -f $bin/$dll ]]; then cp "$bin/$dll" "$game/"; fi
done
# The E-mote pair (kept apart in the build): with it the engine draws with Direct3D.
for dll in emotedriver.dll VTEmote.dll; do
    if [[ -f $bin/emote/$dll ]]; then cp "$bin/emote/$dll" "$game/"; fi
done

# The demo game's compiled files, assembled from demo/ by vtasm and packed by
# vtpack (the optimised build's, else the native build's), as a released game
# keeps them.
tool() {
    local found
    for found in "$build/tools/tools/$1" "$build/native/tools/$1"; do
        if [[ -f $found && -x $found ]]; then echo "$found"; return; fi
    done
    echo "demo: the tool $1 is not built (make tools)" >&2
    exit 1
}
rm -rf "$demo/data"
"$(tool vtasm)" -q "$root/demo/project.vtp" "$demo/data" 2>"$demo/vtasm.log" ||
    { cat "$demo/vtasm.log" >&2; exit 1; }
"$root/demo/make_sounds.sh" "$(tool vtsoundgen)" "$demo/data" >"$demo/sounds.log" 2>&1 ||
    { cat "$demo/sounds.log" >&2; exit 1; }
# Its Theora movie, loose beside the engine as the movie command wants it.
"$root/demo/make_movie.sh" "$(tool vtmoviegen)" "$game" >"$demo/movie.log" 2>&1 ||
    { cat "$demo/movie.log" >&2; exit 1; }
# Its pictures, drawn from the list in demo/pictures.txt.
cmake -DVTPICTURE="$(tool vtpicture)" -DLIST="$root/demo/pictures.txt" -DOUT="$demo/data" \
    -P "$root/tools/vtpicture/make_pictures.cmake" >"$demo/pictures.log" 2>&1 ||
    { cat "$demo/pictures.log" >&2; exit 1; }
# Its E-mote character, for the stand-in E-mote library.
"$(tool vtemotegen)" "$root/demo/character.txt" "$demo/data/character.psb"
"$(tool vtpack)" -q "$game/demo.vpf" "$demo/data" 2>"$demo/vtpack.log" ||
    { cat "$demo/vtpack.log" >&2; exit 1; }
echo "demo: assembled and packed demo/ into $game/demo.vpf"

winpath() { echo "Z:${1//\//\\}"; }

user_display=${DISPLAY:-}
if [[ -n $user_display ]] && xdpyinfo -display "$user_display" >/dev/null 2>&1; then
    # The test environment's wineserver belongs to its Xvfb: end it first.
    vt_wine_stop
    vt_wine_prepare_files
    vt_wine_export
    export DISPLAY=$user_display
    [[ -f $WINEPREFIX/.vantor-ready ]] || vt_create_prefix
    echo "demo: running $game/vantor.exe on $DISPLAY (close its window to end)"
    cd "$game"
    vt_wine "$game/vantor.exe" </dev/null >"$demo/wine.log" 2>&1 || true
    exit 0
fi

vt_wine_start
trap vt_wine_stop EXIT
vt_wine_export
shot=$demo/screenshot
rm -f "$shot.bmp" "$shot.png"
echo "demo: no display; running the engine under Xvfb for a few seconds"
vt_wine "$bin/vtdriver.exe" --timeout 20000 \
    start "$(winpath "$game/vantor.exe")" --cwd "$(winpath "$game")" \; \
    wait-window \; sleep 3000 \; capture "$(winpath "$shot.bmp")" \; close \; wait-exit \
    </dev/null >"$demo/driver.log" 2>&1 || { cat "$demo/driver.log"; echo "demo: the engine did not run as expected" >&2; exit 1; }
convert "$shot.bmp" "$shot.png"
rm -f "$shot.bmp"
echo "demo: screenshot of the engine's window saved to $shot.png"
