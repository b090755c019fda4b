// vtbundle: makes a single-file game (or, with a preview picture, a screen
// saver) from the engine executable and a pack.
//
//   vtbundle OUT.exe ENGINE.exe GAME.vpf [--preview PICTURE.bmp]
//
// The preview is a 24-bit uncompressed BMP file; a game with a preview
// answers the screen-saver switches (rename it to .scr).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/vtbundle/exe_bundle.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--preview")) {
        std::fprintf(stderr, "usage: vtbundle OUT.exe ENGINE.exe GAME.vpf [--preview PICTURE.bmp]\n");
        return 2;
    }
    std::vector<uint8_t> exe, pack, preview;
    for (auto [path, bytes] : {std::pair{argv[2], &exe}, std::pair{argv[3], &pack}}) {
        if (!ReadWhole(path, bytes)) {
            std::fprintf(stderr, "vtbundle: cannot read %s\n", path);
            return 1;
        }
    }
    if (argc == 6 && !ReadWhole(argv[5], &preview)) {
        std::fprintf(stderr, "vtbundle: cannot read %s\n", argv[5]);
        return 1;
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!BundleExecutable(exe, preview, pack, &out, &error)) {
        std::fprintf(stderr, "vtbundle: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
        std::fprintf(stderr, "vtbundle: cannot write %s\n", argv[1]);
        if (file != nullptr) std::fclose(file);
        return 1;
    }
    std::fclose(file);
    std::printf("%s: program %zu bytes, preview %zu bytes, pack %zu bytes\n", argv[1], exe.size(), preview.size(),
                pack.size());
    return 0;
}
