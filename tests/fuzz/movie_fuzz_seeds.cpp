// The Theora fuzz target's seeds, written by our own movie writer: small
// movies of several sizes and colours, one with a sound track.
#include <string>

#include "tools/vtmoviegen/movie_fixture_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string out = argv[1];
    struct Seed {
        const char* name;
        int width, height, frames;
        double tone;
    };
    const Seed seeds[] = {{"flat16.ogv", 16, 16, 4, 0}, {"odd40x24.ogv", 40, 24, 6, 0}, {"tone.ogv", 32, 16, 3, 441}};
    for (const Seed& s : seeds) {
        moviegen::MovieSpec spec;
        spec.width = s.width;
        spec.height = s.height;
        spec.frames = s.frames;
        spec.colours = {0xFF0000, 0x00FF00, 0x0000FF};
        spec.toneHz = s.tone;
        if (!moviegen::WriteTheoraMovieFile(spec, out + "/" + s.name)) return 1;
    }
    return 0;
}
