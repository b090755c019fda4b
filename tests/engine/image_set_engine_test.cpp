// Image sets in released games: a game that steps a set's frames on a layer
// and checks them itself, and damaged sets laid beside a game's pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr wchar_t kImageSetsPack[] = L"boot_image_sets.vpf";
constexpr wchar_t kHostilePack[] = L"boot_image_set_hostile.vpf";

// Frames with their alpha stepped one by one, numbers clamped to the set,
// a frame of another size, the stored values, and the set released: the
// game checks its answers and stops.
TEST(ImageSetGame, FramesAreSteppedWithTheirAlpha) {
    RunPackToItsEnd(kImageSetsPack);
}

// The game shows a sound set's frame, then loads the damaged bad.vis, asks
// for its first frame and then for its second.
TEST(ImageSetGame, DamagedSetsAreRefusedAndABrokenFrameSparesTheNext) {
    struct Case {
        const wchar_t* file;
        bool refused;  // a box names the file; else the game runs to its end
    };
    const Case cases[] = {
        {L"imgset_tables.vis", true},
        {L"imgset_offset.vis", true},
        {L"imgset_size.vis", true},
        // A frame whose JPEG data is garbage loads and leaves the decoder
        // for the next frame.
        {L"imgset_frame.vis", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vtdriver::ToUtf8(c.file));
        GameFolder game;
        const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + kHostilePack, game.path() + L"game.vpf");
        std::filesystem::copy_file(BuildFolder() + c.file, game.path() + L"bad.vis");
        auto engine = vtdriver::Launch(exe, game.path(), L"");
        ASSERT_TRUE(engine);
        if (c.refused) {
            auto dialog = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
            ASSERT_TRUE(dialog) << "no error was shown";
            const std::string text = vtdriver::ControlText(dialog->hwnd(), 1032).value_or("");
            EXPECT_NE(text.find("[bad.vis]"), std::string::npos) << text;
            ASSERT_TRUE(vtdriver::PressButton(dialog->hwnd(), 1034));
        }
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
        if (!exit.exited()) ReportOpenDialogs(*engine);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
    }
}

}  // namespace
}  // namespace engine_test
