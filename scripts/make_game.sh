#!/usr/bin/env bash
# Puts a runnable game folder together: the 64-bit engine, its five helper
# DLLs, and the game's data.
#
#   scripts/make_game.sh GAME_FOLDER [SOURCE...]
#
# Without a SOURCE only the engine is put (beside packs already there). Each
# SOURCE is one of
#   PROJECT.vtp   assembled with vtasm and packed with vtpack into NAME.vpf
#                 (NAME: the name of the project's folder)
#   PACK.vpf      copied as it is
#   FOLDER        packed with vtpack into NAME.vpf (NAME: the folder's name;
#                 a compiled folder with its vtbin, pictures, sounds, ...)
# The engine comes from build/win64/bin (`make engine`; VANTOR_ENGINE_BIN
# names another folder), the tools from the optimised build/tools (`make
# tools`), else from build/native (VANTOR_TOOLS_DIR names another folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTOR_BUILD:-$root/build}
bin=${VANTOR_ENGINE_BIN:-$build/win64/bin}
dlls=(RAVOD.DLL VUROZ.DLL ZADOV.DLL REDID.DLL vttch.dll TheoraLib.dll)

usage() {
    sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
}
[[ $# -ge 1 && ( $1 == -h || $1 == --help ) ]] && usage
[[ $# -ge 1 ]] || usage
game=$1
shift

tool() {
    local found
    for found in ${VANTOR_TOOLS_DIR:+"$VANTOR_TOOLS_DIR/$1"} "$build/tools/tools/$1" "$build/native/tools/$1"; do
        if [[ -x $found ]]; then echo "$found"; return; fi
    done
    echo "make_game: the tool $1 is not built: run 'make tools'" >&2
    exit 1
}
for file in vantor.exe "${dlls[@]}"; do
    if [[ ! -f $bin/$file ]]; then
        echo "make_game: $bin/$file is missing: run 'make engine'" >&2
        exit 1
    fi
done
# Every source is checked before anything is written.
for source in "$@"; do
    if [[ ! -e $source ]]; then
        echo "make_game: $source does not exist" >&2
        exit 1
    fi
    if [[ -f $source && $source != *.vtp && $source != *.vpf ]]; then
        echo "make_game: $source is neither a project (.vtp), a pack (.vpf) nor a folder" >&2
        exit 1
    fi
done

mkdir -p "$game"
cp "$bin/vantor.exe" "${dlls[@]/#/$bin/}" "$game/"
for source in "$@"; do
    if [[ -d $source ]]; then
        name=$(basename "$(cd "$source" && pwd)")
        "$(tool vtpack)" -q "$game/$name.vpf" "$source"
        echo "make_game: packed $source into $game/$name.vpf"
    elif [[ $source == *.vtp ]]; then
        name=$(basename "$(cd "$(dirname "$source")" && pwd)")
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        "$(tool vtasm)" -q "$source" "$work"
        "$(tool vtpack)" -q "$game/$name.vpf" "$work"
        rm -rf "$work"
        echo "make_game: assembled $source into $game/$name.vpf"
    else
        cp "$source" "$game/"
        echo "make_game: copied $source"
    fi
done
echo "make_game: $game is ready; run it with scripts/run_game.sh $game"
