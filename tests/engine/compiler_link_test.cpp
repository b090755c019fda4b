// Development mode with our stand-in script compiler: the compiled files it
// serves run the game, and every misbehaviour of the exchange ends the start
// as a player would see it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

const std::string kDataExchangeText = "VANTORコンパイラとデータ通信が出来ませんでした。";

// Binary mode keeps the "\r\n" line ends that the log checks search for. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadWholeFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The window game's compiled files (bin/served_window) as the compiler's
// output, or copied as loose files.
std::wstring ServedFolder() { return BuildFolder() + L"served_window"; }

// `to` must end in a backslash, as names are appended to it directly. The served folder has no
// trailing one, so the + 1 skips the separator: "...\served_window\vtbin\vtcfg.vbn" becomes `to` +
// "vtbin\vtcfg.vbn".
void CopyCompiledFiles(const std::wstring& to) {
    for (const auto& item : std::filesystem::recursive_directory_iterator(ServedFolder())) {
        // Below the served folder by name: the paths share its spelling.
        const std::filesystem::path target = to + item.path().wstring().substr(ServedFolder().size() + 1);
        if (item.is_directory()) {
            std::filesystem::create_directories(target);
        } else {
            // Files at the top level have no directory entry visited before them, so this makes
            // `to` itself when it does not exist yet, as with the work folder.
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::copy_file(item.path(), target);
        }
    }
    ASSERT_TRUE(std::filesystem::exists(to + L"vtbin\\vtcfg.vbn"));
}

class CompilerLink : public ::testing::Test {
protected:
    void SetUp() override { exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe"); }

    // `switches` follows the /serve line, one switch to a line, each ended by "\n".
    void UseCompiler(const std::string& switches) {
        game_.AddScriptCompiler("/serve " + vtdriver::ToUtf8(ServedFolder()) + "\n" + switches);
    }

    std::string CompilerLog() { return ReadWholeFile(game_.path() + L"system\\DORuv\\DORuv.log"); }

    void Start() {
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
        ASSERT_TRUE(engine_);
    }

    std::optional<vtdriver::WindowInfo> MainWindow() {
        vtdriver::WindowFilter main;
        main.class_name = InstanceClassName(exe_);
        return vtdriver::WaitForWindow(*engine_, main, kStartTimeoutMs);
    }

    // Boxes are reported before the window is asserted, so a start that ended in a box fails with
    // that box's text and not only with "did not start".
    void ExpectGameRuns() {
        auto window = MainWindow();
        for (const vtdriver::DialogInfo& d : vtdriver::ListDialogs(*engine_))
            ADD_FAILURE() << "a box: " << d.caption() << ": " << vtdriver::Escape(d.message) << " "
                          << vtdriver::Escape(vtdriver::ControlText(d.hwnd(), 1032).value_or(""));
        ASSERT_TRUE(window) << "the game did not start";
        EXPECT_TRUE(vtdriver::ListDialogs(*engine_).empty());
        vtdriver::RequestClose(window->hwnd);
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine_, kStartTimeoutMs);
        EXPECT_TRUE(exit.exited());
    }

    void ExpectSilentEnd() {
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine_, kStartTimeoutMs);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
        EXPECT_TRUE(vtdriver::ListWindows(*engine_).empty());
    }

    // Declared before engine_, so it is destroyed after it: the folder outlasts the process
    // handle.
    GameFolder game_;
    std::wstring exe_;
    std::optional<vtdriver::Process> engine_;
};

TEST_F(CompilerLink, ServedFilesRunTheGameAndTheCompilerSeesVersionAndFolder) {
    UseCompiler("");
    Start();
    ExpectGameRuns();
    const std::string log = CompilerLog();
    EXPECT_NE(log.find("version 555\r\n"), std::string::npos) << log;
    // The engine hands over its own folder, lower-cased as it keeps its paths.
    std::string folder = vtdriver::ToUtf8(game_.path());
    // Only ASCII letters change; the bytes of multi-byte UTF-8 characters are all above 'Z' or
    // negative as char, and stay as they are.
    for (char& c : folder)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    EXPECT_NE(log.find("folder " + folder + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("item vtbin\\vtcfg.vbn\r\n"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(game_.path() + L"vtbin")) << "nothing came from loose files";
}

TEST_F(CompilerLink, FailedCompileOrEarlyExitEndsSilently) {
    // The three rounds share one game folder, so each engine must have ended before the next
    // compiler is set up.
    for (const char* switches : {"/result 0\n", "/result 2\n", "/exit-early\n"}) {
        SCOPED_TRACE(switches);
        UseCompiler(switches);
        Start();
        ExpectSilentEnd();
    }
}

TEST_F(CompilerLink, WithoutItemsTheGameComesFromLooseFiles) {
    UseCompiler("/no-items\n");
    CopyCompiledFiles(game_.path());
    Start();
    ExpectGameRuns();
    EXPECT_EQ(CompilerLog().find("item "), std::string::npos);
}

TEST_F(CompilerLink, ReplacedWorkFolderServesLooseFilesAndBecomesCurrent) {
    const std::wstring work = game_.path() + L"work\\";
    // The game folder itself gets no loose files here, so a running game must have read them from
    // the work folder.
    CopyCompiledFiles(work);
    UseCompiler("/no-items\n/work-folder " + vtdriver::ToUtf8(work) + "\n");
    Start();
    ExpectGameRuns();
}

TEST_F(CompilerLink, MalformedExchangeShowsTheDataBox) {
    for (const char* kind : {"name", "nul", "data", "folder"}) {
        SCOPED_TRACE(kind);
        UseCompiler(std::string("/malformed ") + kind + "\n");
        Start();
        auto box = vtdriver::WaitForDialog(*engine_, kStartTimeoutMs);
        ASSERT_TRUE(box) << "no box";
        // The wording is compared only under the Japanese code page 932; the button and the clean
        // exit are checked under every code page.
        if (GetACP() == 932) EXPECT_EQ(box->message, kDataExchangeText);
        EXPECT_EQ(box->ButtonList(), "1:OK");
        ExpectOnlyDialogsVisible(*engine_);
        PressOkAndExpectCleanExit(*engine_, box->hwnd());
    }
}

TEST_F(CompilerLink, NoCompilerAndNoPacksShowsTheLicenceNotice) {
    CopyCompiledFiles(game_.path());  // loose files alone do not make a game
    Start();
    auto dialog = vtdriver::WaitForDialog(*engine_, kStartTimeoutMs);
    ASSERT_TRUE(dialog) << "no licence dialog";
    EXPECT_EQ(dialog->caption(), "License Information");
    ExpectOnlyDialogsVisible(*engine_);
    ASSERT_TRUE(vtdriver::PressButton(dialog->hwnd(), 1034));
    ExpectSilentEnd();
}

}  // namespace
}  // namespace engine_test
