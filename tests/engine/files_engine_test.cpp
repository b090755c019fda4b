// The file, dialog and clipboard commands in a released game under Wine.
// The game checks its own exports, copies, queries and the helper program's
// marker (a failed check stops it with a box naming it); the test presses
// each button of its message boxes, types into its input box, and reads the
// last box, which lists the button codes, the typed text and the text that
// came back from the clipboard.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr wchar_t kFilesPack[] = L"boot_files.vpf";

TEST(FilesGame, ExportsFilesBoxesInputAndClipboardWorkTogether) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kFilesPack, game.path() + L"game.vpf");
    std::filesystem::copy_file(BuildFolder() + L"sleep_marker.exe", game.path() + L"sleep_marker.exe");
    std::optional<vtdriver::Process> engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);

    // Yes, No and Cancel in the Yes/No/Cancel boxes, Cancel in the
    // OK/Cancel box, Yes in the Yes/No box.
    const struct {
        const char* caption;
        int button;
    } presses[] = {{"Q1", IDYES}, {"Q2", IDNO}, {"Q3", IDCANCEL}, {"Q4", IDCANCEL}, {"Q5", IDYES}};
    for (const auto& p : presses) {
        std::optional<vtdriver::DialogInfo> box = NextBox(*engine, p.caption);
        if (!box) {
            ReportOpenDialogs(*engine);
            vtdriver::Kill(*engine);
            return;
        }
        SCOPED_TRACE(p.caption);
        PressAndWaitClosed(*engine, box->hwnd(), p.button);
    }

    // The input box: its prompt and default text, no Close item, and the
    // text typed over the default.
    std::optional<vtdriver::DialogInfo> input = NextBox(*engine, "Name");
    ASSERT_TRUE(input);
    EXPECT_EQ(vtdriver::ControlText(input->hwnd(), 1001).value_or(""), "Your name?");
    EXPECT_EQ(vtdriver::ControlText(input->hwnd(), 1000).value_or(""), "nobody");
    EXPECT_FALSE(vtdriver::HasCloseItem(input->hwnd())) << "the input box has no Close item";
    ASSERT_TRUE(vtdriver::SetControlText(input->hwnd(), 1000, "Mio"));
    PressAndWaitClosed(*engine, input->hwnd(), IDOK);

    std::optional<vtdriver::DialogInfo> codes = NextBox(*engine, "codes");
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->message, "codes 123211 [Mio] [clip Mio]");
    PressAndWaitClosed(*engine, codes->hwnd(), IDOK);

    // A program is opened by itself: FindExecutableA gives its full path.
    std::optional<vtdriver::DialogInfo> program = NextBox(*engine, "program");
    ASSERT_TRUE(program);
    std::string lower = program->message;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_GT(lower.size(), std::string("\\sleep_marker.exe").size()) << program->message;
    EXPECT_EQ(lower.substr(lower.size() - 17), "\\sleep_marker.exe") << program->message;
    PressOkAndExpectCleanExit(*engine, program->hwnd());

    const std::filesystem::path folder(game.path());
    EXPECT_EQ(std::filesystem::file_size(folder / L"out" / L"shot.bmp"), 134u);
    // The 160 x 120 window's picture: rows of 480 bytes.
    EXPECT_EQ(std::filesystem::file_size(folder / L"out" / L"screen.bmp"), 54u + 120u * 480u);
    // The tile's colours where the tile lies (rows stored bottom-up).
    std::ifstream screen(folder / L"out" / L"screen.bmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(screen)), std::istreambuf_iterator<char>());
    auto pixel = [&](int x, int y) {
        const size_t at = 54 + static_cast<size_t>(119 - y) * 480 + static_cast<size_t>(x) * 3;
        return at + 2 < bytes.size() ? (static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                         static_cast<uint8_t>(bytes[at]))
                                      : -1;
    };
    EXPECT_EQ(pixel(0, 0), 0x204060);
    EXPECT_EQ(pixel(1, 1), 0xFF0000);
    for (const wchar_t* name : {L"shot.png", L"shot.jpg", L"shot.webp"})
        EXPECT_TRUE(std::filesystem::exists(folder / L"out" / name)) << vtdriver::ToUtf8(name);
    EXPECT_FALSE(std::filesystem::exists(folder / L"out" / L"copy.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder / L"marker.txt"));
}

}  // namespace
}  // namespace engine_test
