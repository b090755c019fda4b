// The engine on a system it cannot run on, and on systems that report
// their version only to programs declaring them, made by Wine's per-program
// version setting.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// The error dialog's text and its quit button.
constexpr int kErrorTextControl = 1032;
constexpr int kQuitButton = 1034;

// Sets Wine's reported Windows version for one executable file name, and
// removes the setting again when it goes.
class WineVersionForExe {
public:
    WineVersionForExe(const std::wstring& exeFileName, const wchar_t* version)
        : key_(L"Software\\Wine\\AppDefaults\\" + exeFileName) {
        HKEY key = nullptr;
        ok_ = RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr) == ERROR_SUCCESS;
        if (!ok_) return;
        DWORD bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
        ok_ = RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), bytes) ==
              ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~WineVersionForExe() { RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::wstring key_;
    bool ok_ = false;
};

TEST(EngineStart, WindowsNt4IsRefusedWithABox) {
    // A file name of its own, so that no other test's engine sees the setting.
    const std::wstring exeName = L"vt_refused_on_nt40.exe";
    WineVersionForExe nt4(exeName, L"nt40");
    ASSERT_TRUE(nt4.ok());
    GameFolder game;
    std::wstring exe = game.AddExecutable(L"vantor.exe", exeName);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);

    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "no refusal box";
    EXPECT_EQ(box->caption(), "エラー");
    EXPECT_EQ(box->message, "Windows95/NT3.5/NT4 では起動できません。");
    EXPECT_EQ(box->ButtonList(), "1:OK");
    ExpectOnlyDialogsVisible(*engine);
    PressOkAndExpectCleanExit(*engine, box->hwnd());
}

// Windows 8.1 and later tell a program their own version only when its
// manifest names them; otherwise they report Windows 8 (6.2, build 9200),
// and the engine would count Windows 10 as code 90 instead of the newest.
TEST(EngineStart, NewerSystemsReportTheirOwnVersionToTheEngine) {
    struct Case {
        const wchar_t* version;
        const char* label;
    };
    const Case cases[] = {
        {L"win8", "os 90"},    // 6.2, build 9200
        {L"win81", "os 91"},   // 6.3, build 9600
        {L"win10", "os 255"},  // 10.0: a build the table does not list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring exeName = std::wstring(L"vt_os_") + c.version + L".exe";
        WineVersionForExe setting(exeName, c.version);
        ASSERT_TRUE(setting.ok());
        GameFolder game;
        const std::wstring exe = game.AddExecutable(L"vantor.exe", exeName);
        std::filesystem::copy_file(BuildFolder() + L"boot_os_version.vpf", game.path() + L"game.vpf");
        auto engine = vtdriver::Launch(exe, game.path(), L"");
        ASSERT_TRUE(engine);
        auto box = NextBox(*engine, "VANTOR Debug Info.");
        ASSERT_TRUE(box) << "no box naming the code";
        EXPECT_NE(vtdriver::ControlText(box->hwnd(), kErrorTextControl).value_or("").find(
                      std::string("Label [") + c.label + "] does not exist."),
                  std::string::npos)
            << vtdriver::ControlText(box->hwnd(), kErrorTextControl).value_or("(no text)");
        ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), kQuitButton));
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
    }
}

}  // namespace
}  // namespace engine_test
