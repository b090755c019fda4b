// Scripts that use the settings commands (78, 93, 94, 100) and the system
// functions (116) over the test disk, the recording dialogs and the
// in-memory registry.
#pragma once

#include <string>

#include "core/tray_icon.h"
#include "script/system_functions/system_functions.h"
#include "tests/fakes/fake_system_settings.h"
#include "tests/script/files_and_dialogs/files_fixture.h"

class SettingsScripts : public FileScripts {
protected:
    void SetUp() override {
        commands_.insert(commands_.end(), {78, 93, 94, 100, 116});
        FileScripts::SetUp();
        // $t 1003, $n 1004, $g 1005, $ref 1006.
        declarations_ = "global str $t[40]\nglobal int $n[40]\nglobal float $g[8]\nglobal int $ref[8]\n";
        ResetFakeSettings();
        ResetSystemFunctionState();
        TrayIcon = TrayIconState{};
    }
    void TearDown() override {
        ResetSystemFunctionState();
        TrayIcon = TrayIconState{};
        FileScripts::TearDown();
    }
    static int64_t N(int64_t k) { return GetIntElement(1004, k); }
    static double G(int64_t k) { return GetFloatElement(1005, k); }
    static int64_t Ref(uint32_t variable, int64_t element) {
        return static_cast<int64_t>((static_cast<uint64_t>(variable) << 32) + static_cast<uint64_t>(element));
    }
};
