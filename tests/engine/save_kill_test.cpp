// A save is never torn: the engine is killed at many points while it
// rewrites a large save file every frame, and after every kill the file is
// a whole save (old or new) whose two entries agree with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/little_endian.h"
#include "core/startup/helper_libraries.h"
#include "script/save_data/save_format.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr wchar_t kSaveKillPack[] = L"boot_save_kill.vpf";
constexpr uint32_t kBigElements = 200000;

std::vector<uint8_t> ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The expanded record of an entry, or empty when it does not expand.
std::vector<uint8_t> Record(const std::vector<uint8_t>& file, const SaveFileLayout::Entry& entry) {
    const uint8_t* block = file.data() + entry.offset + 4;
    const uint32_t stored = ReadLe32(block + 4);
    std::vector<uint8_t> out(ReadLe32(block + 8));
    size_t produced = out.size();
    if (SnappyUncompress(block + 12, stored, out.data(), &produced) != 0 || produced != out.size()) return {};
    return out;
}

// The counter the save holds, or -1 with a failure when the file is not a
// whole save of the game.
int64_t CheckSave(const std::vector<uint8_t>& file) {
    SaveFileLayout layout;
    uint32_t bad = 0;
    if (ReadSaveFileLayout(file.data(), file.size(), &layout, &bad) != SaveChainFault::kNone) {
        ADD_FAILURE() << "the entry chain is broken (" << file.size() << " bytes)";
        return -1;
    }
    if (layout.count != 2 || layout.entries.size() != 2 || layout.entries[0].dataNumber != 1 ||
        layout.entries[1].dataNumber != 2) {
        ADD_FAILURE() << "entries: " << layout.entries.size() << ", count " << layout.count;
        return -1;
    }
    const std::vector<uint8_t> big = Record(file, layout.entries[0]);
    const std::vector<uint8_t> n = Record(file, layout.entries[1]);
    if (big.size() != 16 + 8 * kBigElements || n.size() != 20) {
        ADD_FAILURE() << "records of " << big.size() << " and " << n.size() << " bytes";
        return -1;
    }
    const int64_t counter = static_cast<int64_t>(ReadLe64(n.data() + 12));
    EXPECT_EQ(static_cast<int64_t>(ReadLe64(big.data() + 16)), counter) << "the two entries come from one save";
    return counter;
}

TEST(SaveKill, AKilledRewriteLeavesAWholeSave) {
    LoadSnappyLibrary();
    ASSERT_NE(SnappyDllEntries.uncompress, nullptr);
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kSaveKillPack, game.path() + kSaveKillPack);
    const std::wstring save = game.path() + L"save\\kill.sd";
    int64_t highest = 0;
    int checked = 0;
    for (int run = 0; run < 8; ++run) {
        auto engine = vtdriver::Launch(exe, game.path(), L"");
        ASSERT_TRUE(engine);
        // The first run waits for a save; later ones are killed at points
        // spread over the rewrite.
        if (run == 0 && !vtdriver::WaitUntil([&] { return std::filesystem::exists(save); }, kStartTimeoutMs)) {
            for (const vtdriver::DialogInfo& dialog : vtdriver::ListDialogs(*engine))
                ADD_FAILURE() << "box: " << dialog.caption() << ": " << dialog.message
                              << vtdriver::ControlText(dialog.hwnd(), 1032).value_or("");
            vtdriver::Kill(*engine);
            vtdriver::WaitExit(*engine, kStartTimeoutMs);
            FAIL() << "no save file was written";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700 + 173 * run));
        vtdriver::Kill(*engine);
        vtdriver::WaitExit(*engine, kStartTimeoutMs);
        const int64_t counter = CheckSave(ReadAll(save));
        ASSERT_GE(counter, 1) << "run " << run;
        ++checked;
        highest = std::max(highest, counter);
    }
    EXPECT_EQ(checked, 8);
    EXPECT_GT(highest, 1) << "the kills came while the game was rewriting its save";
    FreeHelperLibraries();
}

}  // namespace
}  // namespace engine_test
