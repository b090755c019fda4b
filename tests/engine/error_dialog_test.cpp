// The error dialog as a player sees it. The test program starts a copy of
// itself that makes a report; the parent finds the dialog from outside, reads
// it, presses its buttons and checks how the copy ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/errors/debug_log.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/errors/script_location.h"
#include "tests/engine/engine_fixture.h"

namespace {

constexpr char kChildSwitch[] = "--report-child";
constexpr DWORD kTimeoutMs = 15000;
// The child's exit code: this base plus the stop flag the report left.
constexpr DWORD kChildExitBase = 0x40;
// Relative to the game folder. The extension is the one ScriptAssociation registers, and the lower
// case matters because the editor test compares the path in lower case.
constexpr char kScriptFile[] = "scene\\op.vterrtest";
constexpr int32_t kScriptLine = 12;

// ---------------------------------------------------------------- the child

bool ChildLocation(ScriptLocation* out) {
    out->file = kScriptFile;
    out->line = kScriptLine;
    return true;
}

// mode: "plain", "debug", "debug-located" or "sound-thread"; folder: the
// game folder standing for the executable's folder.
int RunChild(const std::string& mode, const std::string& folder) {
    // The folder arrives without its closing '\', so one is added here. The paths and the lock are
    // set up before any mode makes its report.
    BuildEnginePaths((folder + "\\vantor.exe").c_str());
    EngineLock = platform::CreateEngineLockObject();
    if (mode == "plain") {
        SetScriptLocationSource(ChildLocation);
        ReportScriptError(104060, 1, "a.png");
    } else if (mode == "debug") {
        DebugMode = 1;
        ReportError(104060, 1, "a.png");
    } else if (mode == "debug-located") {
        DebugMode = 1;
        SetScriptLocationSource(ChildLocation);
        ReportScriptError(104060, 1, "a.png");
    } else if (mode == "sound-thread") {
        // The main window belongs to this thread, which then waits for the
        // engine lock that the reporting thread holds while its dialog is open.
        HWND window = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        MainWindow = reinterpret_cast<uintptr_t>(window);
        // Signalled once the sound thread holds the lock. Without it this thread could take the
        // lock first, and the case under test would not arise.
        HANDLE locked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread sound([locked] {
            EngineLockGuard hold;
            SetEvent(locked);
            ReportError(104010, 1, "voice.ogg");
        });
        WaitForSingleObject(locked, INFINITE);
        { EngineLockGuard wait; }
        // The window is destroyed only after the report has finished, so it exists for as long as
        // the dialog is open.
        sound.join();
        DestroyWindow(window);
    } else {
        // An unknown mode ends with a code below kChildExitBase, so it cannot pass for a finished
        // report.
        return 2;
    }
    // With the stop flag at 1 the code is 0x41, which QuitAndExpectExit looks for.
    return static_cast<int>(kChildExitBase + HaltFlag);
}

// ---------------------------------------------------------------- the parent

std::wstring SelfPath() {
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    return std::wstring(module, n);
}

std::optional<vtdriver::Process> StartChild(const std::string& mode, const std::wstring& folder) {
    // Without its closing '\', which would escape the closing quote.
    std::wstring bare = folder.substr(0, folder.size() - 1);
    // Gives the three arguments main expects after the program name: the switch, the mode and the
    // folder. The quotes keep a folder with spaces in one argument.
    std::wstring args = vtdriver::FromUtf8(std::string(kChildSwitch) + " " + mode) + L" \"" + bare + L"\"";
    return vtdriver::Launch(SelfPath(), folder, args);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// What the edit control shows: the engine's text with CR LF line ends.
std::string DialogTextOf(const std::string& utf8) {
    std::string out;
    // Expects bare '\n' in the input: "a\nb" becomes "a\r\nb", but an existing "\r\n" would get a
    // second '\r'.
    for (char c : utf8) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

int DefaultButton(HWND dialog) {
    LRESULT id = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    // The high word tells whether a default button exists, and the low word is its id only in that
    // case; -1 matches no button the tests expect.
    return HIWORD(id) == DC_HASDEFID ? LOWORD(id) : -1;
}

class ErrorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all, so no child is started.
        if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
    }

    // Waits for the child's dialog and checks what every dialog shares.
    vtdriver::DialogInfo WaitForErrorDialog(const vtdriver::Process& child) {
        auto dialog = vtdriver::WaitForDialog(child, kTimeoutMs);
        EXPECT_TRUE(dialog) << "no error dialog";
        // A missing dialog comes back as an empty DialogInfo, which is why the tests assert on
        // hwnd() before going further.
        if (!dialog) return {};
        EXPECT_EQ(dialog->caption(), "VANTOR Debug Info.");
        // FALSE reads the menu as the dialog has changed it; TRUE would reset it to the default.
        // GetMenuState answers -1 for an item that does not exist.
        HMENU menu = GetSystemMenu(dialog->hwnd(), FALSE);
        EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1)) << "Close is removed";
        return *dialog;
    }

    // Also ends the child, so its game folder can be removed afterwards. The expected code is 0x40
    // + 1 = 0x41, so a crash or an unknown mode does not pass as a normal quit.
    void QuitAndExpectExit(const vtdriver::Process& child, HWND dialog) {
        ASSERT_TRUE(vtdriver::PressButton(dialog, 1034));
        vtdriver::ExitResult exit = vtdriver::WaitExit(child, kTimeoutMs);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, kChildExitBase + 1) << "a fatal report leaves the stop flag set";
    }
};

const std::string kMissingText = "[a.png]ファイルが\n存在しません。";

TEST_F(ErrorDialog, OutsideDebugModeOnlyTheQuitButtonRemains) {
    engine_test::GameFolder game;
    auto child = StartChild("plain", game.path());
    ASSERT_TRUE(child);
    vtdriver::DialogInfo dialog = WaitForErrorDialog(*child);
    ASSERT_NE(dialog.hwnd(), nullptr);
    // The location set by the child adds the file and line sections before the message, even
    // outside debug mode.
    EXPECT_EQ(vtdriver::ControlText(dialog.hwnd(), 1032),
              DialogTextOf("[対象ファイル]\nscene\\op.vterrtest\n\n[場所]\n12 行目\n\n[内容]\n\n" + kMissingText));
    EXPECT_EQ(dialog.ButtonList(), "1034:終了(&X)");
    EXPECT_EQ(GetDlgItem(dialog.hwnd(), 1033), nullptr);
    EXPECT_EQ(DefaultButton(dialog.hwnd()), 1034);
    const vtdriver::Control* edit = dialog.FindControl(1032);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->style & ES_READONLY);
    EXPECT_TRUE(edit->style & ES_MULTILINE);
    EXPECT_TRUE(edit->style & WS_VSCROLL);
    QuitAndExpectExit(*child, dialog.hwnd());
}

TEST_F(ErrorDialog, DebugModeWithoutALocationDisablesTheEditorButton) {
    engine_test::GameFolder game;
    auto child = StartChild("debug", game.path());
    ASSERT_TRUE(child);
    vtdriver::DialogInfo dialog = WaitForErrorDialog(*child);
    ASSERT_NE(dialog.hwnd(), nullptr);
    // Plain ReportError with no location source shows the message alone, without the file and line
    // sections.
    EXPECT_EQ(vtdriver::ControlText(dialog.hwnd(), 1032), DialogTextOf(kMissingText));
    EXPECT_EQ(dialog.ButtonList(), "1033:編集(&E),1034:終了(&X)");
    HWND editor = GetDlgItem(dialog.hwnd(), 1033);
    ASSERT_NE(editor, nullptr);
    // The button is present but disabled, since there is no script to open, so the default falls
    // to the quit button.
    EXPECT_FALSE(IsWindowEnabled(editor));
    EXPECT_EQ(DefaultButton(dialog.hwnd()), 1034);
    QuitAndExpectExit(*child, dialog.hwnd());
}

// Registers the extension of the test scripts as opened by `program`.
class ScriptAssociation {
public:
    // Links the extension to a class name and that class to an open command. The quotes around %1
    // keep a script path with spaces in one argument. Both keys are shared by the whole system's
    // file associations, so the destructor removes them again.
    explicit ScriptAssociation(const std::wstring& program) {
        SetValue(L".vterrtest", L"vantor.errtest");
        SetValue(L"vantor.errtest\\shell\\open\\command", L"\"" + program + L"\" \"%1\"");
    }
    ~ScriptAssociation() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"vantor.errtest");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L".vterrtest");
    }

private:
    static void SetValue(const wchar_t* key, const std::wstring& value) {
        // The size is given in bytes, and a wchar_t takes two on Windows.
        RegSetValueW(HKEY_CLASSES_ROOT, key, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() * 2));
    }
};

TEST_F(ErrorDialog, EditorButtonOpensTheScriptInTheAssociatedEditor) {
    struct Row {
        const wchar_t* editorName;
        std::string parameters;  // after the program, with {path} for the script's path
    };
    // The line number's place depends on the editor's file name: after a quoted path for the
    // first, before the path for the second. The third stands for an editor with no known switch
    // and gets the path alone.
    const Row rows[] = {
        {L"sakura.exe", " \"{path}\" -Y=12"},
        {L"TeraPad.exe", " /jl=12 {path}"},
        {L"notes.exe", " {path}"},
    };
    for (const Row& row : rows) {
        // A new folder for each row, so the output file awaited below cannot be left over from the
        // row before.
        engine_test::GameFolder game;
        std::filesystem::create_directories(game.path() + L"scene");
        std::ofstream(std::filesystem::path(game.path() + L"scene\\op.vterrtest")) << "script\n";
        // The same fake editor is copied under each row's name, because the name is what selects
        // the parameters.
        std::wstring editor = game.AddExecutable(L"error_dialog_fake_editor.exe", row.editorName);
        ScriptAssociation association(editor);

        auto child = StartChild("debug-located", game.path());
        ASSERT_TRUE(child);
        vtdriver::DialogInfo dialog = WaitForErrorDialog(*child);
        ASSERT_NE(dialog.hwnd(), nullptr);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog.hwnd(), 1033)));
        EXPECT_EQ(DefaultButton(dialog.hwnd()), 1033);

        ASSERT_TRUE(vtdriver::PressButton(dialog.hwnd(), 1033));
        std::wstring output = game.path() + L"editor_command_line.txt";
        ASSERT_TRUE(vtdriver::WaitUntil([&] { return std::filesystem::exists(output); }, kTimeoutMs))
            << "the editor " << vtdriver::ToUtf8(row.editorName) << " was not started";
        std::stringstream commandLine;
        commandLine << std::ifstream(std::filesystem::path(output)).rdbuf();

        // The engine passes the path in lower case. Only the folder needs lowering here, as
        // kScriptFile already is.
        std::string path = Lower(vtdriver::ToUtf8(game.path())) + kScriptFile;
        std::string expected = row.parameters;
        expected.replace(expected.find("{path}"), 6, path);
        std::string line = commandLine.str();
        // Guards the subtraction below, which would wrap round for a line shorter than the
        // expected ending.
        ASSERT_GE(line.size(), expected.size()) << line;
        // Only the ending is compared, because the line begins with the editor's own path, which
        // differs with each folder. The next check finds the editor's name in that part.
        EXPECT_EQ(line.substr(line.size() - expected.size()), expected) << line;
        EXPECT_NE(line.find(vtdriver::ToUtf8(row.editorName)), std::string::npos) << line;

        EXPECT_TRUE(IsWindow(dialog.hwnd())) << "the dialog stays open";
        // Opening the editor does not end the child, so it still has to be quit before the folder
        // goes.
        QuitAndExpectExit(*child, dialog.hwnd());
    }
}

TEST_F(ErrorDialog, AReportFromAThreadHoldingTheEngineLockDoesNotHang) {
    engine_test::GameFolder game;
    auto child = StartChild("sound-thread", game.path());
    ASSERT_TRUE(child);
    vtdriver::DialogInfo dialog = WaitForErrorDialog(*child);
    ASSERT_NE(dialog.hwnd(), nullptr) << "the dialog never came: the threads wait on each other";
    // The main window's thread is blocked on the engine lock and handles no messages, so the
    // dialog must not depend on that window as its owner.
    EXPECT_EQ(GetWindow(dialog.hwnd(), GW_OWNER), nullptr) << "owned by another thread's window";
    EXPECT_EQ(vtdriver::ControlText(dialog.hwnd(), 1032), DialogTextOf("[voice.ogg]ファイルを\n読み込めませんでした。"));
    QuitAndExpectExit(*child, dialog.hwnd());
}

TEST(DebugLogFile, WritesTheRealFileBesideTheExecutable) {
    engine_test::GameFolder game;
    BuildEnginePaths((vtdriver::ToUtf8(game.path()) + "vantor.exe").c_str());
    EngineLock = platform::CreateEngineLockObject();
    // Makes the next append count as the first of a run, which must replace the old file; the
    // second append must then add to it.
    ResetDebugLogState();
    std::filesystem::path log = game.path() + L"debuglog.txt";
    std::ofstream(log) << "from the last run\n";

    AppendDebugLog(kDebugLogName, 1, "%s", "first");
    AppendDebugLog(kDebugLogName, 1, "%s", "second");
    std::stringstream content;
    content << std::ifstream(log, std::ios::binary).rdbuf();
    std::string text = content.str();
    const std::string rule = "//----------------------------------------------------------------------------";
    // rfind from position 0 can match only at the start, so this checks that the log begins with
    // the rule line.
    EXPECT_EQ(text.rfind(rule + "\n//", 0), 0u) << text;
    EXPECT_EQ(text.find("from the last run"), std::string::npos);
    ASSERT_GE(text.size(), 14u);
    // "first\n" has 6 characters and "second\n" has 7, so the last 13 must be exactly the two
    // messages, in order and with nothing between them.
    EXPECT_EQ(text.substr(text.size() - 13), "first\nsecond\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 0) << "binary: no carriage returns";

    DeleteDebugLog();
    EXPECT_FALSE(std::filesystem::exists(log));
    platform::DeleteEngineLockObject(EngineLock);
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before GoogleTest starts, so that a child makes its one report and exits with its own
    // code instead of running the tests, which would start further children.
    if (argc == 4 && std::string(argv[1]) == kChildSwitch) return RunChild(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
