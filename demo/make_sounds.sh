#!/usr/bin/env bash
# The demo game's sounds, made by our own tone writer: make_sounds.sh VTSOUNDGEN FOLDER
# writes FOLDER/sound/music.ogg (220 Hz then 330 Hz, four seconds, looped by
# the game) and FOLDER/sound/chime.wav (a short 880 Hz tone), to be packed
# with the compiled scripts.
set -euo pipefail
gen=$1
out=$2/sound
mkdir -p "$out"
"$gen" ogg "$out/music.ogg" --channels 2 --rate 44100 --freq 220 --then-freq 330 --amp 0.3 --ms 4000
"$gen" wav "$out/chime.wav" --channels 1 --rate 22050 --bits 16 --freq 880 --amp 0.4 --ms 150
