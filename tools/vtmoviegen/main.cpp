// vtmoviegen: writes an Ogg Theora movie of flat-coloured frames, with an
// optional sine tone. See README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/vtmoviegen/movie_fixture_writer.h"

namespace {

// Returns the exit code for a bad command line, so callers can return its result directly; 1 is
// kept for a movie that could not be made.
int Usage() {
    std::fprintf(stderr,
                 "usage: vtmoviegen OUT.ogv [--width N] [--height N] [--frames N] [--fps N]\n"
                 "                  [--colours RRGGBB,RRGGBB,...] [--hold FRAMES] [--tone HZ] [--rate HZ] [--amp 0..1]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) return Usage();
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("vtmoviegen 1.0");
        return 0;
    }
    moviegen::MovieSpec spec;
    // Options are name and value pairs after the output path, hence the step of two. Fields left
    // unnamed keep the MovieSpec defaults, and a repeated option overrides the earlier one.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        // atoi gives 0 for text that is not a number, and the writer refuses 0 for size, frames,
        // fps and hold.
        if (option == "--width") spec.width = std::atoi(value);
        else if (option == "--height") spec.height = std::atoi(value);
        else if (option == "--frames") spec.frames = std::atoi(value);
        else if (option == "--fps") spec.fps = std::atoi(value);
        else if (option == "--hold") spec.hold = std::atoi(value);
        else if (option == "--tone") spec.toneHz = std::atof(value);
        else if (option == "--rate") spec.toneRate = std::atoi(value);
        else if (option == "--amp") spec.toneAmplitude = std::atof(value);
        else if (option == "--colours") {
            // The given list replaces the default colour instead of extending it.
            spec.colours.clear();
            for (const char* p = value; *p != '\0';) {
                char* end = nullptr;
                spec.colours.push_back(static_cast<uint32_t>(std::strtoul(p, &end, 16)));
                // No hex digit was consumed. In "FF0000,00FF00" the first parse ends at the comma,
                // and p then moves on to the second colour.
                if (end == p) return Usage();
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            return Usage();
        }
    }
    if (!moviegen::WriteTheoraMovieFile(spec, argv[1])) {
        std::fprintf(stderr, "vtmoviegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
