// The start-up roads that end before the game runs, seen from outside: the
// required compression library, the settings program and the licence notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

std::string ReadWholeFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EngineStart, MissingSnappyLibraryShowsItsBoxAndNoWindow) {
    GameFolder game;
    std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    ASSERT_TRUE(std::filesystem::remove(game.path() + L"VUROZ.DLL"));
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);

    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "no box for the missing library";
    EXPECT_EQ(box->caption(), "") << "an empty caption, not the system's default one";
    EXPECT_EQ(box->message.rfind("VUROZ.DLL エラーです。\r\n\r\nエラー番号 = 126\r\n\r\n", 0), 0u)
        << vtdriver::Escape(box->message);
    EXPECT_EQ(box->ButtonList(), "1:OK");
    ExpectOnlyDialogsVisible(*engine);
    PressOkAndExpectCleanExit(*engine, box->hwnd());
}

// The settings program stands in as a program that writes the arguments it
// was given to "args.txt" in its current folder.
TEST(EngineStart, SettingsSwitchStartsTheSettingsProgramAndEnds) {
    for (const wchar_t* given : {L"/vtcfg", L"/VTCFG"}) {
        SCOPED_TRACE(vtdriver::ToUtf8(given));
        GameFolder game;
        std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + L"args_echo.exe", game.path() + L"エンジン設定.exe");
        auto engine = vtdriver::Launch(exe, game.path(), given);
        ASSERT_TRUE(engine);
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
        const std::wstring args = game.path() + L"args.txt";
        ASSERT_TRUE(vtdriver::WaitUntil([&] { return ReadWholeFile(args).find("/vtcfg\n") != std::string::npos; },
                                        kStartTimeoutMs))
            << "the settings program did not start with /vtcfg";
        EXPECT_EQ(ReadWholeFile(args).substr(0, 2), "1\n") << "its one argument is the switch";
    }
}

// Only the first argument is looked at for the switches: the game starts.
TEST(EngineStart, SwitchAsSecondArgumentIsAnOrdinaryArgument) {
    GameFolder game;
    std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + L"args_echo.exe", game.path() + L"エンジン設定.exe");
    std::filesystem::copy_file(BuildFolder() + L"boot_window.vpf", game.path() + L"boot_window.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"x /vtcfg");
    ASSERT_TRUE(engine);
    vtdriver::WindowFilter main;
    main.class_name = InstanceClassName(exe);
    EXPECT_TRUE(vtdriver::WaitForWindow(*engine, main, kStartTimeoutMs)) << "the game did not start";
    EXPECT_TRUE(engine->running());
    EXPECT_FALSE(std::filesystem::exists(game.path() + L"args.txt")) << "the settings program was started";
    vtdriver::Kill(*engine);
    vtdriver::WaitExit(*engine, kStartTimeoutMs);
}

TEST(EngineStart, InfoSwitchShowsTheLicenceNoticeAndEnds) {
    GameFolder game;
    std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    auto engine = vtdriver::Launch(exe, game.path(), L"/Info");
    ASSERT_TRUE(engine);
    auto dialog = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(dialog) << "no licence dialog";
    EXPECT_EQ(dialog->caption(), "License Information");
    std::optional<std::string> text = vtdriver::ControlText(dialog->hwnd(), 1032);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("■ライセンスについて", 0), 0u) << vtdriver::Escape(*text);
    ExpectOnlyDialogsVisible(*engine);
    ASSERT_TRUE(vtdriver::PressButton(dialog->hwnd(), 1034));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

// Another executable of the same folder holds the folder's mutex while it
// runs (the test holds it here): the new start ends silently, with neither a
// window nor a box.
TEST(EngineStart, AnotherGameRunningInTheSameFolderEndsTheStartSilently) {
    GameFolder game;
    std::wstring exe = game.AddExecutable(L"vantor.exe", L"second.exe");
    std::string folderName = InstanceClassName(exe);
    folderName.erase(folderName.rfind(':') + 1);
    HANDLE running = CreateMutexA(nullptr, FALSE, folderName.c_str());
    ASSERT_NE(running, nullptr);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    CloseHandle(running);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace engine_test
