#!/usr/bin/env bash
# The demo game's movie, made by our own Theora writer: make_movie.sh
# VTMOVIEGEN FOLDER writes FOLDER/movie.ogv (96 x 64, three seconds at 30
# frames a second cycling through six colours, with a 440 Hz tone). A Theora
# movie must lie loose in the game's folder, beside the engine.
set -euo pipefail
gen=$1
mkdir -p "$2"
"$gen" "$2/movie.ogv" --width 96 --height 64 --frames 90 \
    --colours e04040,e0a040,e0e040,40c060,4080e0,a040e0 --tone 440 --amp 0.2
