// The pack folder scan from a folder tree the input describes, one item a
// line: a path below the game folder ('/' between folders, a final '/' for
// a folder), a file's contents after '=' ("pack" and "update" stand for
// valid packs from the writer). The tree is made on the fake disk, kept in
// memory, then the scan registers, merges and loads what it finds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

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
#include "tests/fuzz/pack_reading.h"
#include "tools/vtpack/pack_writer.h"

namespace {

constexpr const char* kGame = "c:\\game\\";
constexpr size_t kMaxItems = 40;

const std::string& SeedPack(bool update) {
    static const std::string pack = vtpack::BuildPack(
        {{"data\\notes.txt", "row one;", 0, vtpack::kTypeByExtension},
         {"data\\rows.txt", std::string(3000, 'r'), 1, vtpack::kTypeByExtension},
         {"vtbin\\vtcfg.vbn", "cfg", 0, vtpack::kTypeByExtension}},
        {});
    static const std::string updatePack =
        vtpack::BuildPack({{"data\\notes.txt", "updated", 0, vtpack::kTypeByExtension}}, {});
    return update ? updatePack : pack;
}

void MakeItem(const std::string& line) {
    const size_t eq = line.find('=');
    std::string path = line.substr(0, eq);
    if (path.empty() || path.size() > 200) return;
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == ':') return;
    for (char& c : path)
        if (c == '/') c = '\\';
    try {
        if (eq == std::string::npos) {
            if (path.back() == '\\') MakeFakeDiskFolder(kGame + path);
            return;
        }
        const std::string contents = line.substr(eq + 1);
        WriteFakeDiskFile(kGame + path, contents == "pack" ? SeedPack(false) : contents == "update" ? SeedPack(true) : contents);
    } catch (const std::filesystem::filesystem_error&) {
        // A path through a file: no such item.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        LoadRealZlibLibrary();
        return true;
    }();
    (void)once;
    fuzz::StartFakeGameFolder("", kGame);
    fuzz::ResetPackReadingState();

    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t items = 0; start < text.size() && items < kMaxItems; ++items) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        MakeItem(text.substr(start, end - start));
        start = end + 1;
    }
    if (BuildPackDirectory() != 0) return 0;
    fuzz::LoadEveryPackEntry(16);
    return 0;
}
