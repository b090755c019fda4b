// The project configuration and the boot of the system script as a player
// sees them: the engine in a game folder whose compiled files are written by
// the test, each boot error in the error dialog with its exact text, and the
// main window made with the project's size and title.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_files.h"
#include "tests/core/compiled_file_builder.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

using namespace compiled_test;

constexpr int kErrorTextControl = 1032;
constexpr int kQuitButton = 1034;

std::string Cp932FromUtf8(const std::string& utf8) {
    std::wstring wide = vtdriver::FromUtf8(utf8);
    int n = WideCharToMultiByte(932, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// What the edit control shows: the engine's text with CR LF line ends.
std::string DialogTextOf(const std::string& utf8) {
    std::string out;
    for (char c : utf8) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const std::string kUnknownCodeText =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";

// A game whose error table gives each boot error a text of the project.
std::map<std::string, std::vector<uint8_t>> BootGame() {
    std::map<std::string, std::vector<uint8_t>> files = MinimalGame();
    files[kErrorMessageFileName] = ErrorTextBytes({
        {105000, "project: variable table version"},
        {901030, "project: script number"},
        {108180, "project: no label %s"},
        {901020, "project: configuration value"},
    });
    return files;
}

class Boot : public ::testing::Test {
protected:
    void SetUp() override {
        if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
        exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe");
        // Development mode: the compiler serves nothing, the files are loose.
        game_.AddScriptCompiler("/no-items\n");
    }

    void WriteGame(const std::map<std::string, std::vector<uint8_t>>& files) {
        for (const auto& [name, bytes] : files) {
            std::filesystem::path path = game_.path() + vtdriver::FromUtf8(name);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Starts the engine, waits for its error dialog and returns its text;
    // the dialog stays open.
    std::string StartAndReadError() {
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
        if (!engine_) return "(not started)";
        dialog_ = vtdriver::WaitForDialog(*engine_, kStartTimeoutMs);
        if (!dialog_) return "(no dialog)";
        EXPECT_EQ(dialog_->caption(), "VANTOR Debug Info.");
        return vtdriver::ControlText(dialog_->hwnd(), kErrorTextControl).value_or("(no text)");
    }

    // The engine's main window, shown or not.
    std::optional<vtdriver::WindowInfo> MainWindow() {
        vtdriver::WindowFilter filter;
        filter.class_name = InstanceClassName(exe_);
        filter.visible_only = false;
        return vtdriver::WaitForWindow(*engine_, filter, 2000);
    }

    void QuitAndExpectCleanExit() {
        ASSERT_TRUE(dialog_);
        ASSERT_TRUE(vtdriver::PressButton(dialog_->hwnd(), kQuitButton));
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine_, kStartTimeoutMs);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
    }

    GameFolder game_;
    std::wstring exe_;
    std::optional<vtdriver::Process> engine_;
    std::optional<vtdriver::DialogInfo> dialog_;
};

// The configuration is read before the windows and before the project's
// error texts, so its errors show the engine's text for an unknown code and
// no window of the engine exists.
TEST_F(Boot, ProjectConfigurationErrorsStopBeforeAnyWindow) {
    struct Row {
        const char* name;
        ProjectConfigFields fields;
        bool present;
        std::string text;
    };
    ProjectConfigFields narrow;
    narrow.width = 0;
    narrow.height = 480;
    ProjectConfigFields longTitle;
    longTitle.title = std::string(129, 'T');
    ProjectConfigFields threadMode;
    threadMode.engineThreadMode = 2;
    const Row rows[] = {
        {"no configuration", {}, false, "[vtbin\\vtcfg.vbn]ファイルが\n存在しません。"},
        {"width 0 with a height", narrow, true, kUnknownCodeText},
        {"title of 129 bytes", longTitle, true, kUnknownCodeText},
        {"engine-thread mode 2", threadMode, true, kUnknownCodeText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, std::vector<uint8_t>> files = BootGame();
        if (row.present) {
            files[kProjectConfigFileName] = ProjectConfigBytes(row.fields);
        } else {
            files.erase(kProjectConfigFileName);
        }
        std::filesystem::remove_all(game_.path() + L"vtbin");
        WriteGame(files);
        EXPECT_EQ(StartAndReadError(), DialogTextOf(row.text));
        if (!dialog_) continue;
        ExpectOnlyDialogsVisible(*engine_);
        vtdriver::WindowFilter filter;
        filter.class_name = InstanceClassName(exe_);
        filter.visible_only = false;
        EXPECT_FALSE(vtdriver::WaitForWindow(*engine_, filter, 200)) << "the main window comes later";
        QuitAndExpectCleanExit();
    }
}

TEST_F(Boot, EachBootErrorShowsItsText) {
    struct Row {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;  // empty: the file is missing
        std::string text;
    };
    const Row rows[] = {
        {"variable table of version 554", kVariableTableFileName, VariableTableBytes(10, 554),
         "project: variable table version"},
        {"script number equal to the count", kScriptListFileName, ScriptListBytes({{1, "system.txt", 0}}),
         "project: script number"},
        {"label table missing", kLabelTableFileName, {}, "[vtbin\\vtl.vbn]ファイルが\n存在しません。"},
        {"no start label", kLabelTableFileName, LabelTableBytes({{"START", 0, 0, 0, 0}}),
         "project: no label SYSTEM_START"},
        {"start label's script missing", "vtbin\\vtt00000.vbn", {},
         "[vtbin\\vtt00000.vbn]ファイルが\n存在しません。"},
        {"command list cut short", kCommandDefinitionFileName, std::vector<uint8_t>(20, 0),
         "[vtbin\\vtc.vbn]ファイルを\n読み込めませんでした。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, std::vector<uint8_t>> files = BootGame();
        if (row.bytes.empty()) {
            files.erase(row.file);
        } else {
            files[row.file] = row.bytes;
        }
        std::filesystem::remove_all(game_.path() + L"vtbin");
        WriteGame(files);
        EXPECT_EQ(StartAndReadError(), DialogTextOf(row.text));
        if (!dialog_) continue;
        QuitAndExpectCleanExit();
    }
}

// The boot comes after the main window: a boot error leaves it hidden, with
// the project's logical size and title.
TEST_F(Boot, MainWindowHasTheProjectsSizeAndTitle) {
    std::map<std::string, std::vector<uint8_t>> files = BootGame();
    ProjectConfigFields fields;
    fields.width = 320;
    fields.height = 200;
    fields.title = Cp932FromUtf8("ブート試験 320x200");
    files[kProjectConfigFileName] = ProjectConfigBytes(fields);
    files[kLabelTableFileName] = LabelTableBytes({{"START", 0, 0, 0, 0}});
    WriteGame(files);
    EXPECT_EQ(StartAndReadError(), DialogTextOf("project: no label SYSTEM_START"));
    ASSERT_TRUE(dialog_);
    auto main = MainWindow();
    ASSERT_TRUE(main) << "no main window";
    EXPECT_EQ(main->caption, "ブート試験 320x200");
    EXPECT_EQ(main->client_width, 320);
    EXPECT_EQ(main->client_height, 200);
    EXPECT_FALSE(main->visible) << "the boot failed before the first frame";
    QuitAndExpectCleanExit();
}

// Width and height 0 ask for the desktop's size.
TEST_F(Boot, ZeroSizeMakesTheMainWindowAsLargeAsTheDesktop) {
    std::map<std::string, std::vector<uint8_t>> files = BootGame();
    ProjectConfigFields fields;
    fields.width = 0;
    fields.height = 0;
    files[kProjectConfigFileName] = ProjectConfigBytes(fields);
    files[kLabelTableFileName] = LabelTableBytes({{"START", 0, 0, 0, 0}});
    WriteGame(files);
    EXPECT_EQ(StartAndReadError(), DialogTextOf("project: no label SYSTEM_START"));
    ASSERT_TRUE(dialog_);
    auto main = MainWindow();
    ASSERT_TRUE(main) << "no main window";
    EXPECT_EQ(main->client_width, GetSystemMetrics(SM_CXSCREEN));
    // A framed window as high as the screen is trimmed by the system to fit
    // its frame on the screen, so the height is only nearly the desktop's.
    EXPECT_GT(main->client_height, GetSystemMetrics(SM_CYSCREEN) * 9 / 10);
    EXPECT_LE(main->client_height, GetSystemMetrics(SM_CYSCREEN));
    QuitAndExpectCleanExit();
}

}  // namespace
}  // namespace engine_test
