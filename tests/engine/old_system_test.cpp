// The engine on a system it cannot run on, made by Wine's per-program
// version setting.
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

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

}  // namespace
}  // namespace engine_test
