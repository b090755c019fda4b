// Feeds packs to the registration, the directory merge, the lookups and the
// entry loader with its repair. An input that starts with the pack magic is
// the pack itself; one that starts with kPackFixed is a flags byte and a pack
// whose name hashes, data hashes and block checks are made right (as the
// flags choose) before it is read, so that changes to its structure pass the
// checks; any other input changes a valid pack from the writer (a stored
// entry of three blocks, a compressed one, a small one, an update pack's
// override): each group of five bytes XORs one byte at a position.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_zlib_library.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_seed_layout.h"
#include "tests/fuzz/pack_checks.h"
#include "tests/fuzz/pack_reading.h"
#include "tools/vtpack/pack_writer.h"

namespace {

constexpr const char* kGame = "c:\\game\\";

const std::string& BasePack() {
    static const std::string pack = [] {
        std::string noise(2500, '\0');
        uint32_t x = 12345;
        for (char& c : noise) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        std::string text;
        for (int i = 0; text.size() < 6000; ++i) text += "row " + std::to_string(i) + ";";
        std::vector<vtpack::EntryInput> entries(4);
        entries[0] = {"data\\noise.bin", noise, 0, vtpack::kTypeByExtension};
        entries[1] = {"text\\rows.txt", text, 1, vtpack::kTypeByExtension};
        entries[2] = {"vtbin\\vtcfg.vbn", "cfg", 0, vtpack::kTypeByExtension};
        entries[3] = {"data\\notes.txt", "row one;", 0, vtpack::kTypeByExtension};
        return vtpack::BuildPack(entries, {});
    }();
    return pack;
}

void Fresh() { fuzz::ResetPackReadingState(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        fuzz::StartFakeGameFolder("", kGame);
        LoadRealZlibLibrary();
        // An update pack that overrides one name, so the merge's override road runs too.
        WriteFakeDiskFile(std::string(kGame) + "pac\\update1.vpf",
                          vtpack::BuildPack({{"data\\notes.txt", "updated", 0, vtpack::kTypeByExtension}}, {}));
        return true;
    }();
    (void)once;
    Fresh();

    std::string pack;
    if (size >= 3 && std::memcmp(data, "VPF", 3) == 0) {
        pack.assign(reinterpret_cast<const char*>(data), size);
    } else if (size >= 2 && data[0] == fuzz_seeds::kPackFixed) {
        pack.assign(reinterpret_cast<const char*>(data + 2), size - 2);
        fuzz::FixPackChecks(&pack, data[1]);
    } else {
        pack = BasePack();
        for (size_t i = 0; i + 5 <= size; i += 5) {
            const uint32_t at = uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                                uint32_t{data[i + 3]} << 24;
            pack[at % pack.size()] = static_cast<char>(pack[at % pack.size()] ^ data[i + 4]);
        }
        if (size % 5 == 1) pack.resize(pack.size() * data[size - 1] / 256);
    }
    WriteFakeDiskFile(std::string(kGame) + "game.vpf", pack);

    if (BuildPackDirectory() != 0) return 0;
    fuzz::LoadEveryPackEntry(64);
    return 0;
}
