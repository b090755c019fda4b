// vtsavedump FILE...: prints each save file's header, directory, entries
// and records, for looking into a save by hand.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/script/save_data/save_file_builder.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vtsavedump FILE...\n");
        return 2;
    }
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vtsavedump: cannot read %s\n", argv[i]);
            result = 1;
            continue;
        }
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("%s: %s", argv[i], DumpSaveFile(file).c_str());
    }
    return result;
}
