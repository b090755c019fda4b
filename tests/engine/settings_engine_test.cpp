// The settings commands and system functions in a released game under
// Wine: registry values the test writes (in both registry views), the debug
// log, a folder listing read back through the file-name built-ins, the
// text-edit dialog driven like a player, and the tray icon's menu opened by
// notifications posted to the main window and chosen by keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Drives a released game from outside and checks what it did. The first three tests put a pack
// beside the executable as game.vpf, launch it, then walk through its boxes in the script's fixed
// order: wait for a box, compare its text, close it, wait for the next. A box left open marks a
// known point in the script, so windows and registry keys are inspected before its OK is pressed.
// Registry values and folders have to exist before the launch, and output files are read after the
// clean exit. The last test compares pixels of a screenshot instead.
constexpr wchar_t kSettingsPack[] = L"boot_settings.vpf";

// Creates the key or opens an existing one, so it can be called repeatedly for the same root. The
// view flag is merged into the access mask; 0 leaves the choice of view to Windows. A failed
// ASSERT_EQ leaves only this helper, with the failure recorded, and the calling test goes on.
void WriteRegistryText(HKEY root, REGSAM view, const char* name, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, "Software\\VantorTest", 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ value is stored with its terminating zero, so the size is one more than the length:
    // "hello" is written as 6 bytes.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(SettingsGame, RegistryLogListingDialogAndTray) {
    WriteRegistryText(HKEY_CURRENT_USER, 0, "Greeting", "hello");
    // The engine reads the view 32-bit installers wrote, whichever build runs.
    WriteRegistryText(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "View", "32-bit view");
    // The same name holds a different text in each view, so the first box tells which one was
    // read: "32-bit view" passes, "64-bit view" would fail the comparison.
    WriteRegistryText(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "View", "64-bit view");

    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kSettingsPack, game.path() + L"game.vpf");
    const std::filesystem::path folder(game.path());
    std::filesystem::create_directories(folder / L"list" / L"sub");
    // Each stream is a temporary closed at the end of its statement, so the files are complete
    // before the launch. The upper-case B.TXT and the c.png are there to show which names the
    // listing takes: the first is expected in the answer, the second is not.
    for (const wchar_t* name : {L"a.txt", L"B.TXT", L"c.png"}) std::ofstream(folder / L"list" / name) << "x";
    std::optional<vtdriver::Process> engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);

    std::optional<vtdriver::DialogInfo> registry = NextBox(*engine, "registry");
    // Without the first box there is nothing to drive. The open dialogs are reported before the
    // kill, because they disappear with the process.
    if (!registry) {
        ReportOpenDialogs(*engine);
        vtdriver::Kill(*engine);
        return;
    }
    EXPECT_EQ(registry->message, "[hello] [32-bit view] 0");
    PressAndWaitClosed(*engine, registry->hwnd(), IDOK);

    std::optional<vtdriver::DialogInfo> list = NextBox(*engine, "list");
    ASSERT_TRUE(list);
    // The message is a count followed by names, separated by white space. "3 a.txt B.TXT sub/"
    // splits into four words: the first is checked as the count and removed, the rest are the
    // entries. This works because no listed name contains a space.
    std::istringstream words(list->message);
    std::vector<std::string> names{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    ASSERT_FALSE(names.empty()) << list->message;
    EXPECT_EQ(names[0], "3") << list->message;
    names.erase(names.begin());
    // The order in which a folder is enumerated is not relied on. The sort compares bytes, so the
    // upper-case B (0x42) comes before the lower-case a (0x61), which is why B.TXT leads the
    // expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt", "sub/"})) << list->message;
    PressAndWaitClosed(*engine, list->hwnd(), IDOK);

    // The text-edit dialog: the initial text, no Close item, the text typed.
    std::optional<vtdriver::DialogInfo> edit = vtdriver::WaitForDialog(*engine, kDialogTimeoutMs);
    ASSERT_TRUE(edit);
    // A missing control gives "(none)", so the failure message tells it apart from a control with
    // the wrong text.
    EXPECT_EQ(edit->ControlText(1057).value_or("(none)"), "initial");
    EXPECT_FALSE(vtdriver::HasCloseItem(edit->hwnd()));
    ASSERT_TRUE(vtdriver::SetControlText(edit->hwnd(), 1057, "typed text"));
    PressAndWaitClosed(*engine, edit->hwnd(), IDOK);
    std::optional<vtdriver::DialogInfo> answer = NextBox(*engine, "edit");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->message, "1 [typed text]");
    PressAndWaitClosed(*engine, answer->hwnd(), IDOK);

    // The icon is shown while this box is open: its notifications reach the
    // main window, which raises itself and asks for the tray menu.
    std::optional<vtdriver::DialogInfo> tray = NextBox(*engine, "tray");
    ASSERT_TRUE(tray);
    std::optional<vtdriver::WindowInfo> main = vtdriver::WaitForWindow(
        *engine, [&](const vtdriver::WindowInfo& w) { return w.class_name == InstanceClassName(exe); }, kDialogTimeoutMs);
    ASSERT_TRUE(main);
    // Follows the shell's convention for tray callbacks: wParam carries the icon's identifier,
    // lParam the mouse message. It is posted, not sent, so the test does not wait inside the
    // engine's handler, which matters once a handler opens a menu.
    PostMessageA(main->hwnd, WM_USER + 10, 123, WM_LBUTTONDOWN);
    PressAndWaitClosed(*engine, tray->hwnd(), IDOK);
    // A right click's release opens the menu the script gave the icon; the
    // script reads the chosen item's id, and 0 when Esc dismisses it.
    const struct {
        // Pressed in order on a freshly opened menu, where nothing is selected yet: the first Down
        // selects the first item, the second Down the next one, and Return chooses it.
        std::vector<WORD> keys;
        const char* chosen;
    } choices[] = {{{VK_DOWN, VK_DOWN, VK_RETURN}, "52"}, {{VK_ESCAPE}, "0"}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.chosen);
        PostMessageA(main->hwnd, WM_USER + 10, 123, WM_RBUTTONUP);
        // The unsigned subtraction in the loop stays right when the tick count wraps: a start of
        // 0xFFFFFFF0 and a current value of 0x10 give 32 ms.
        const DWORD start = GetTickCount();
        while (!PopupShown(*engine) && GetTickCount() - start < kDialogTimeoutMs) Sleep(50);
        ASSERT_TRUE(PopupShown(*engine)) << "no tray menu";
        Sleep(200);
        // PressKeys is given no window, so the menu has to be up and taking input before this
        // call.
        ASSERT_TRUE(PressKeys(c.keys));
        std::optional<vtdriver::DialogInfo> chosen = NextBox(*engine, "traymenu");
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->message, c.chosen);
        // The old menu has to be gone here, otherwise the next round's wait could be satisfied by
        // it.
        EXPECT_FALSE(PopupShown(*engine));
        PressAndWaitClosed(*engine, chosen->hwnd(), IDOK);
    }

    std::optional<vtdriver::DialogInfo> done = NextBox(*engine, "done");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->message, "502");
    PressOkAndExpectCleanExit(*engine, done->hwnd());

    // Binary mode keeps the line ends as written, so the search below matches only bare line
    // feeds. Text before or after the two lines is allowed.
    std::ifstream log(folder / L"debuglog.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("log one\nlog two\n"), std::string::npos) << text;
}

// The save dialog answers the path typed into it, Cancel leaves the answer;
// the folder picker opens at its starting folder and answers it on OK.
TEST(SettingsGame, SaveDialogAndFolderPickerDrivenLikeAPlayer) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + L"boot_pickers.vpf", game.path() + L"game.vpf");
    std::optional<vtdriver::Process> engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);

    std::optional<vtdriver::DialogInfo> save = vtdriver::WaitForDialog(*engine, kDialogTimeoutMs);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->caption(),
              "\xe4\xbf\x9d\xe5\xad\x98\xe3\x81\x99\xe3\x82\x8b\xe5\xa0\xb4\xe6\x89\x80\xe3\x82\x92\xe6\x8c\x87"
              "\xe5\xae\x9a\xe3\x81\x97\xe3\x81\xa6\xe3\x81\x8f\xe3\x81\xa0\xe3\x81\x95\xe3\x81\x84\xe3\x80\x82");
    // The folder path already ends with a separator, so the name is appended directly. The full
    // path makes the answer independent of the folder the dialog opens in.
    const std::string chosen = vtdriver::ToUtf8(game.path()) + "chosen.bmp";
    // The file name box: the combo box of the Explorer-style dialog, or
    // the edit of the old one.
    if (!vtdriver::SetControlText(save->hwnd(), 1148, chosen)) ASSERT_TRUE(vtdriver::SetControlText(save->hwnd(), 1152, chosen));
    PressAndWaitClosed(*engine, save->hwnd(), IDOK);
    std::optional<vtdriver::DialogInfo> answer = NextBox(*engine, "save");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->message, "[" + chosen + "]");
    PressAndWaitClosed(*engine, answer->hwnd(), IDOK);

    save = vtdriver::WaitForDialog(*engine, kDialogTimeoutMs);
    ASSERT_TRUE(save);
    // Nothing is typed this time. The path from the first round is still expected, so an answer
    // that was emptied or replaced would show.
    PressAndWaitClosed(*engine, save->hwnd(), IDCANCEL);
    answer = NextBox(*engine, "save again");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->message, "[" + chosen + "]") << "Cancel stores nothing";
    PressAndWaitClosed(*engine, answer->hwnd(), IDOK);

    std::optional<vtdriver::DialogInfo> picker = vtdriver::WaitForDialog(*engine, kDialogTimeoutMs);
    ASSERT_TRUE(picker);
    PressAndWaitClosed(*engine, picker->hwnd(), IDOK);
    std::optional<vtdriver::DialogInfo> folder = NextBox(*engine, "folder");
    ASSERT_TRUE(folder);
    std::string lower = folder->message;
    // The case of the Windows folder's name may differ, so both sides are compared in lower case.
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes from 0x80 up would be in a signed char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower, "[c:\\windows]") << "the picker starts at the folder given";
    PressOkAndExpectCleanExit(*engine, folder->hwnd());
}

// Reads in binary so that "\r\n" stays two characters. A file that cannot be opened gives an empty
// string, which fails the callers' comparisons.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool KeyExists(HKEY root, REGSAM view, const char* subkey) {
    HKEY key = nullptr;
    // Any failure to open counts as absent, a refused access included, not just a missing key.
    if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(HKEY root, REGSAM view, const char* subkey, const char* name) {
    // With no buffers given, this only asks whether the value can be found, whatever its type.
    // RegGetValueA chooses the view by its own flag, so KEY_WOW64_32KEY is translated; any other
    // view falls back to the default one.
    return RegGetValueA(root, subkey, name, RRF_RT_ANY | (view == KEY_WOW64_32KEY ? RRF_SUBKEY_WOW6432KEY : 0), nullptr,
                        nullptr, nullptr) == ERROR_SUCCESS;
}

// Counts descendants at every depth, since EnumChildWindows also visits children of children. The
// lambda captures nothing, so that it converts to a plain callback, and reaches the counter
// through the LPARAM.
int EditChildCount(HWND parent) {
    int count = 0;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM counter) -> BOOL {
            char name[16] = {};
            GetClassNameA(child, name, sizeof name);
            if (lstrcmpiA(name, "Edit") == 0) ++*reinterpret_cast<int*>(counter);
            // TRUE continues the enumeration; FALSE would end it at the first child and
            // undercount.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Every system function without a dialog of its own, from one game: the
// boxes it shows, the files it writes, the registry keys it deletes, its
// edit box and its main window hidden and shown.
TEST(SettingsGame, SystemFunctionsWithoutDialogs) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VantorDelete", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Gone", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\VantorMachine\\Sub", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Creating Sub above also created its parent, so this call opens the existing key to give it a
    // value. The game is later expected to remove the value and Sub but keep this key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\VantorMachine", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(key);

    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + L"boot_functions.vpf", game.path() + L"game.vpf");
    const std::filesystem::path folder(game.path());
    std::filesystem::create_directories(folder / L"sub");
    std::optional<vtdriver::Process> engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);

    const struct {
        // True only where the empty caption is part of the check; false leaves the caption
        // unexamined.
        bool captioned;
        const char* text;
    } boxes[] = {{true, "= hello"}, {false, "COM:10 Deleted."}, {false, "COM:30 Deleted."}, {false, "COM:31 Deleted."}};
    for (const auto& b : boxes) {
        std::optional<vtdriver::DialogInfo> box = vtdriver::WaitForDialog(*engine, kDialogTimeoutMs);
        ASSERT_TRUE(box) << b.text;
        EXPECT_EQ(box->message, b.text);
        if (b.captioned) EXPECT_EQ(box->caption(), "");
        PressAndWaitClosed(*engine, box->hwnd(), IDOK);
    }
    std::optional<vtdriver::DialogInfo> answers = NextBox(*engine, "answers");
    ASSERT_TRUE(answers);
    std::string text = answers->message;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(text, "6 f() 52 6 1 1 [c:\\windows] 0")
        << "tokens, the first texts, a type, the non-empty count, free space, administrator, Windows folder, 20021";
    // Found once while the box is open; the same handle then serves the edit box checks and the
    // hiding and showing.
    std::optional<vtdriver::WindowInfo> main = vtdriver::WaitForWindow(
        *engine, [&](const vtdriver::WindowInfo& w) { return w.class_name == InstanceClassName(exe); }, kDialogTimeoutMs);
    ASSERT_TRUE(main);
    PressAndWaitClosed(*engine, answers->hwnd(), IDOK);

    std::optional<vtdriver::DialogInfo> editBox = NextBox(*engine, "edit box");
    ASSERT_TRUE(editBox);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, 0, "Software\\VantorDelete")) << "value, then key";
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "Software\\VantorMachine", "Value"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "Software\\VantorMachine\\Sub"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "Software\\VantorMachine"));
    EXPECT_EQ(vtdriver::ControlText(main->hwnd, 2).value_or("(no edit box)"), "box text");
    EXPECT_EQ(EditChildCount(main->hwnd), 1) << "the second edit box replaced the first";
    // Has to precede the OK below, since the next box reports the text read from the edit box.
    EXPECT_TRUE(vtdriver::SetControlText(main->hwnd, 2, "typed"));
    PressAndWaitClosed(*engine, editBox->hwnd(), IDOK);
    std::optional<vtdriver::DialogInfo> editText = NextBox(*engine, "edit text");
    ASSERT_TRUE(editText);
    EXPECT_EQ(editText->message, "[typed]");
    EXPECT_FALSE(GetDlgItem(main->hwnd, 2)) << "closed";
    PressAndWaitClosed(*engine, editText->hwnd(), IDOK);

    std::optional<vtdriver::DialogInfo> hidden = NextBox(*engine, "hidden");
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(IsWindowVisible(main->hwnd));
    PressAndWaitClosed(*engine, hidden->hwnd(), IDOK);
    std::optional<vtdriver::DialogInfo> shown = NextBox(*engine, "shown");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(IsWindowVisible(main->hwnd));
    PressAndWaitClosed(*engine, shown->hwnd(), IDOK);

    std::optional<vtdriver::DialogInfo> done = NextBox(*engine, "done");
    ASSERT_TRUE(done);
    PressOkAndExpectCleanExit(*engine, done->hwnd());
    // Only the two-byte signature that starts a BMP file is checked, not the picture.
    EXPECT_EQ(ReadWhole(folder / L"copied.bmp").substr(0, 2), "BM");
    EXPECT_EQ(ReadWhole(folder / L"written.txt"), "written line\r\n");
    EXPECT_EQ(ReadWhole(folder / L"sub" / L"in_sub.txt"), "here\r\n") << "written in the folder made current";
    EXPECT_FALSE(std::filesystem::exists(folder / L"debuglog.txt")) << "written, then deleted";
}

// The window keeps its 160 x 120 client; the whole picture is presented in
// the logical 80 x 60 at its top-left corner.
TEST(SettingsGame, HalvedLogicalSizeShowsTheWholePictureSmaller) {
    auto shot = ShotAfterAFewFrames(L"boot_logical_size.vpf");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 160);
    ASSERT_EQ(shot->height, 120);
    const struct {
        // Window pixels. Scaled to 80 wide, the red half covers x 0 to 39 and the blue half 40 to
        // 79, so 20 and 60 are their middles. Unscaled, x = 60 would still be red. Likewise y = 55
        // lies just above the scaled bottom at 60.
        int x, y;
        uint32_t rgb;
        const char* what;
    } spots[] = {
        {20, 30, 0xFF0000, "the red half, scaled"},
        {60, 30, 0x0000FF, "the blue half, scaled into the left of the window"},
        {60, 55, 0x0000FF, "the blue half's bottom"},
    };
    // The scaling filter may round a full channel down by one.
    auto within = [](uint32_t a, uint32_t b) {
        // Compares the three colour bytes separately: 0xFE0000 passes for 0xFF0000, while 0xFC0000
        // is 3 away and fails. The bytes become int before the subtraction, so a negative
        // difference does not wrap.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
        return true;
    };
    for (const auto& s : spots)
        EXPECT_TRUE(within(shot->Rgb(s.x, s.y), s.rgb)) << s.what << " at " << s.x << "," << s.y << std::hex << ": "
                                                     << shot->Rgb(s.x, s.y);
}

}  // namespace
}  // namespace engine_test
