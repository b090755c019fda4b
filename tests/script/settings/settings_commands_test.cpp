// Commands 78, 93, 94 and 100 from scripts: registry values into each kind
// of variable, the logical size and its bounds, the game timers' stop and
// start, the script list, and the tray icon's calls, tooltip, icon and menu.
#include <gtest/gtest.h>

#include "core/compiled_data/compiled_data_scripts.h"
#include "core/object_tree.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/screen_sizes.h"
#include "render/display_modes.h"
#include "render/menu_handles.h"
#include "render/window_procedure.h"
#include "script/game_timers.h"
#include "script/settings/settings_commands.h"
#include "script/command_handler.h"
#include "script/task_runner.h"
#include "tests/fakes/fake_menus.h"
#include "tests/script/settings/settings_fixture.h"

namespace {

// Short scripts are run through the settings commands, and the cases then read back what changed:
// script variables through T, N and G, engine globals such as the screen sizes, GameTimers and
// TrayIcon, and the calls that the fakes recorded. The fixture resets the fake settings and
// TrayIcon before a case. Window records, timers and the full-screen flag are globals, so a case
// sets the values it depends on before Run, and one that gives window 0 a handle clears it at the
// end. A second Run in the same case starts from the engine state the first one left.
class SettingsCommands : public SettingsScripts {};

// The match is case-sensitive and needs the backslash after the root name, so a bare
// HKEY_CURRENT_USER gives -1. The subkey is the offset just past that backslash: HKEY_CURRENT_USER
// has 17 characters, so its subkey starts at 18.
TEST_F(SettingsCommands, RegistryRootIsChosenByItsExactPrefix) {
    const struct {
        const char* path;
        int32_t root;
        size_t subkey;
    } cases[] = {
        {"HKEY_CLASSES_ROOT\\a", 0, 18},  {"HKEY_CURRENT_USER\\Software", 1, 18}, {"HKEY_LOCAL_MACHINE\\x", 2, 19},
        {"HKEY_USERS\\.DEFAULT", 3, 11}, {"HKEY_PERFORMANCE_DATA\\p", 4, 22},    {"HKEY_CURRENT_CONFIG\\c", 5, 20},
        {"HKEY_DYN_DATA\\d", 6, 14},      {"hkey_current_user\\Software", -1, 0}, {"HKEY_CURRENT_USER", -1, 0},
        {"Software\\x", -1, 0},           {"", -1, 0},
    };
    for (const auto& c : cases) {
        size_t subkey = 0;
        EXPECT_EQ(RegistryRootOfPath(c.path, &subkey), c.root) << c.path;
        // The offset has a meaning only when a root was found; the 0 beside a root of -1 fills the
        // table and is not compared.
        if (c.root >= 0) {
            EXPECT_EQ(subkey, c.subkey) << c.path;
        }
    }
}

TEST_F(SettingsCommands, RegistryValuesReachEachKindOfVariable) {
    // The fake registry is keyed by root index and subkey, and 1 is the index that
    // HKEY_CURRENT_USER has in the table above.
    FakeSettings().registry[{1, "Software\\Vantor\\Test"}]["Name"] = "hello";
    // The targets of the missing value start non-zero or non-empty, so that a stored 0 or empty
    // text can be told from no store at all. Setting $n[0] to 9 before its second read shows that
    // a value which is found leaves a number variable alone.
    Run("  $n[1] = 7\n  $g[1] = 2.5\n  $t[1] = \"old\"\n"
        "  @regread key=\"HKEY_CURRENT_USER/Software/Vantor/Test\" value=\"Name\" result=$t[0]\n"
        "  @regread key=\"HKEY_CURRENT_USER/Software/Vantor/Test\" value=\"Name\" result=$n[0]\n"
        "  $n[0] = 9\n"
        "  @regread key=\"HKEY_CURRENT_USER/Software/Vantor/Test\" value=\"Name\" result=$n[0]\n"
        "  @regread key=\"HKEY_CURRENT_USER/Software/Vantor/Test\" value=\"Missing\" result=$n[1]\n"
        "  @regread key=\"HKEY_CURRENT_USER/Software/Vantor/Test\" value=\"Missing\" result=$g[1]\n"
        "  @regread key=\"HKEY_CURRENT_USER/Software/Vantor/Test\" value=\"Missing\" result=$t[1]\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(T(0), "hello");
    EXPECT_EQ(N(0), 9) << "a number variable receives nothing from a value that was read";
    EXPECT_EQ(N(1), 0);
    EXPECT_EQ(G(1), 0.0);
    EXPECT_EQ(T(1), "");
    ASSERT_FALSE(FakeSettings().registryCalls.empty());
    EXPECT_EQ(FakeSettings().registryCalls[0], "read 1 Software\\Vantor\\Test Name") << "'/' becomes '\\'";
}

TEST_F(SettingsCommands, RegistryPathWithoutAKnownRootStoresNothing) {
    // The first command fails on its lower-case root and the second has a good root but no result
    // variable. Either one alone must keep the registry from being asked.
    Run("  $t[0] = \"kept\"\n"
        "  @regread key=\"hkey_current_user/Software\" value=\"x\" result=$t[0]\n"
        "  @regread key=\"HKEY_CURRENT_USER/Software\" value=\"x\"\n");
    EXPECT_EQ(T(0), "kept");
    EXPECT_TRUE(FakeSettings().registryCalls.empty()) << "no read without a root or a result variable";
}

TEST_F(SettingsCommands, LogicalSizeChangesOnlyWithinItsBounds) {
    // All three sizes and the window record start at 640x480, so each 320 or 200 below must come
    // from the command.
    WindowRecords[0].LogicalWidth = 640;
    WindowRecords[0].LogicalHeight = 480;
    LogicalScreenSize = SavedScreenSize = PresentationSize = {640, 480};
    Run("  @syssettings width=320 height=200\n");
    EXPECT_EQ(LogicalScreenSize.w, 320);
    EXPECT_EQ(SavedScreenSize.h, 200);
    EXPECT_EQ(PresentationSize.w, 320);
    EXPECT_EQ(WindowRecords[0].LogicalWidth, 320);
    EXPECT_EQ(WindowRecords[0].LogicalHeight, 200);
    // A pair counts only when both sides are given and above zero. The valid half, such as
    // width=100, must not be stored by itself, so each round still finds the 320x200 of the Run
    // before.
    for (const char* params : {"width=0 height=100", "width=100 height=0", "width=100"}) {
        Run(std::string("  @syssettings ") + params + "\n");
        EXPECT_EQ(LogicalScreenSize.w, 320) << params;
        EXPECT_EQ(LogicalScreenSize.h, 200) << params;
    }
    // Too large a size is reported, unlike the zero sizes above, and the report carries the limit
    // of 8192. The width stays 320 here as well.
    Run("  @syssettings width=9000 height=100\n");
    EXPECT_EQ(ReportedCode(), 101000u) << ReportedText();
    EXPECT_NE(ReportedText().find("|8192"), std::string::npos) << ReportedText();
    EXPECT_EQ(LogicalScreenSize.w, 320);
}

TEST_F(SettingsCommands, LogicalSizeInFullScreenKeepsTheScreenAndPaintsBlack) {
    WindowRecords[0].Window = 0x77;
    // Equal starting sizes make the split visible: in full screen the logical size follows the
    // script while the saved screen size stays at 640.
    LogicalScreenSize = SavedScreenSize = PresentationSize = {640, 480};
    FullScreenActive = 1;
    // The counter is read first because the check is on the difference: exactly one more black
    // paint than before the command.
    const int paints = Fake().blackPaints;
    Run("  @syssettings width=320 height=240\n");
    FullScreenActive = 0;
    EXPECT_EQ(LogicalScreenSize.w, 320);
    EXPECT_EQ(SavedScreenSize.w, 640) << "the screen keeps its size";
    EXPECT_EQ(Fake().blackPaints, paints + 1);
    EXPECT_EQ(WindowRecords[0].BitmapHeader.Width, 1);
    WindowRecords[0].Window = 0;
}

TEST_F(SettingsCommands, OptionsAndRunWhileInactiveOnlyWhenActive) {
    WindowRecords[0].Active = 0;
    RunWhileInactiveOption = 1;
    // Both options come in one command, yet they differ: screensaver takes effect at once, while
    // runinactive needs the main window to be active.
    Run("  @syssettings screensaver=0 runinactive=0\n");
    EXPECT_EQ(ScreenSaverBlockOption, 0);
    EXPECT_EQ(RunWhileInactiveOption, 1) << "left while the main window is inactive";
    WindowRecords[0].Active = 1;
    // 257 is 0x101, so keeping the low byte gives 1.
    Run("  @syssettings screensaver=257 runinactive=0\n");
    EXPECT_EQ(ScreenSaverBlockOption, 1) << "the low byte";
    EXPECT_EQ(RunWhileInactiveOption, 0);
    // Both globals go back to the values the case began with, since they outlive it.
    WindowRecords[0].Active = 0;
    RunWhileInactiveOption = 1;
}

TEST_F(SettingsCommands, StoppingOneTimerHoldsOnlyThatTimer) {
    // The fields are Running, StopTime and Offset, in that order. Timer 3 by index is already
    // stopped at 4000 and the others run with an offset of 1000.
    for (GameTimer& t : GameTimers) t = {1, 0, 1000};
    GameTimers[3] = {0, 4000, 1000};
    Fake().clockMs = 5000;
    // Script timers count from 1, so timer2 is GameTimers[1] and timer4 is GameTimers[3].
    // Overwriting the 4000 of a timer that is already stopped would lose the time it had been held
    // so far.
    Run("  @syssettings timer2=0 timer4=0\n");
    EXPECT_EQ(GameTimers[1].Running, 0);
    EXPECT_GE(GameTimers[1].StopTime, 5000u);
    EXPECT_EQ(GameTimers[3].StopTime, 4000u) << "a stopped timer switched to 0 is left";
    Fake().clockMs = 5500;
    // Restarting adds the time spent stopped to the offset: 1000 + (5500 - 5000) = 1500. timer1
    // was never stopped, so the same switch must add nothing to it, and GameTimers[2] is not named
    // at all.
    Run("  @syssettings timer1=1 timer2=1\n");
    EXPECT_EQ(GameTimers[1].Running, 1);
    EXPECT_EQ(GameTimers[1].Offset, 1500u) << "500 ms behind";
    EXPECT_EQ(GameTimers[1].StopTime, 0u);
    EXPECT_EQ(GameTimers[0].Offset, 1000u) << "a running timer switched to 1 is left";
    EXPECT_EQ(GameTimers[2].Offset, 1000u);
}

TEST_F(SettingsCommands, ScriptInfoAnswersByTheFirstQuestionAsked) {
    EmoteAvailable = 1;
    // The commands ask several questions at once to fix their order: count wins over value, value
    // over name, and name over emote. The index counts from 1, so index=1 reads entry 0 of the
    // lists, while 0 and 9 fall outside and answer 0 or empty text. The seeds "x" and 8 show that
    // those answers really are stored.
    Run("  $t[1] = \"x\"\n  $t[2] = \"x\"\n"
        "  @scriptinfo count=1 value=1 index=1 result=$n[0]\n"
        "  @scriptinfo value=1 name=1 index=1 result=$n[1]\n"
        "  @scriptinfo value=1 index=9 result=$n[2]\n"
        "  @scriptinfo value=1 index=0 result=$n[3]\n"
        "  @scriptinfo name=1 emote=1 index=1 result=$t[0]\n"
        "  @scriptinfo name=1 index=9 result=$t[1]\n"
        "  @scriptinfo name=1 index=0 result=$t[2]\n"
        "  @scriptinfo emote=1 result=$n[4]\n"
        "  $n[5] = 8\n"
        "  @scriptinfo index=1 result=$n[5]\n");
    EmoteAvailable = 0;
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // The checks below read entry 0 of the script lists, so there must be at least one script.
    ASSERT_GE(ScriptCount, 1u);
    EXPECT_EQ(N(0), ScriptCount);
    EXPECT_EQ(N(1), ScriptFileValues[0]);
    EXPECT_EQ(N(2), 0) << "an index past the list";
    EXPECT_EQ(N(3), 0);
    EXPECT_EQ(T(0), ScriptFileNames[0]);
    EXPECT_EQ(T(1), "");
    EXPECT_EQ(T(2), "");
    EXPECT_EQ(N(4), 1);
    EXPECT_EQ(N(5), 0) << "no question answers 0";
}

TEST_F(SettingsCommands, TrayIconAddsThenModifiesThenRemoves) {
    WindowRecords[0].Window = 0x77;
    const std::string longTip(100, 'x');
    // Four commands give three calls: add (0), modify (1) because an icon is present, remove (2),
    // and nothing for the last one. The 100 letters are well past the 63 that the tooltip keeps.
    Run("  @trayicon show=1 tip=\"" + longTip + "\"\n  @trayicon show=1 tip=\"second\"\n  @trayicon show=0\n"
        "  @trayicon show=0\n");
    const auto& calls = FakeSettings().trayCalls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].action, 0u);
    EXPECT_EQ(calls[0].owner, 0x77u);
    EXPECT_EQ(calls[0].icon, 10001u) << "no layer: the executable's icon";
    EXPECT_EQ(calls[0].tip, std::string(63, 'x'));
    EXPECT_EQ(calls[1].action, 1u);
    EXPECT_EQ(calls[1].tip, "second");
    EXPECT_EQ(calls[2].action, 2u) << "a second removal does nothing";
    EXPECT_EQ(TrayIcon.Present, 0);
    WindowRecords[0].Window = 0;
}

TEST_F(SettingsCommands, DestroyingTheMainWindowRemovesTheIcon) {
    WindowRecords[0].Window = 0x77;
    Run("  @trayicon show=1 tip=\"shown\"\n");
    ASSERT_EQ(TrayIcon.Present, 1);
    // The handler is called directly, with the icon known to be present. The removal must still
    // name 0x77, the same owner the icon was added with.
    OnDestroy(&WindowRecords[0]);
    ASSERT_EQ(FakeSettings().trayCalls.size(), 2u);
    EXPECT_EQ(FakeSettings().trayCalls[1].action, 2u);
    EXPECT_EQ(FakeSettings().trayCalls[1].owner, 0x77u);
    EXPECT_EQ(TrayIcon.Present, 0);
    WindowRecords[0].Window = 0;
}

TEST_F(SettingsCommands, TrayIconFromASixteenPixelLayerOnly) {
    WriteBitmap("icon.bmp", 16, 16, [](int, int) { return 0xFF00FF00u; });
    WriteBitmap("big.bmp", 32, 32, [](int, int) { return 0xFF0000FFu; });
    // The three layers take three paths. "icon" has the right size and becomes a new icon, "big"
    // shows a message box and falls back to the executable's icon 10001, and "none" ends the
    // command before any tray call.
    Run("  @layer name=\"icon\" file=\"icon.bmp\" priority=1\n  @layer name=\"big\" file=\"big.bmp\" priority=2\n"
        "  @trayicon show=1 layer=\"icon\"\n  @trayicon show=1 layer=\"big\"\n  @trayicon show=1 layer=\"none\"\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const auto& calls = FakeSettings().trayCalls;
    ASSERT_EQ(calls.size(), 2u) << "a missing layer returns before the icon";
    EXPECT_EQ(FakeSettings().iconsCreated, 1);
    EXPECT_NE(calls[0].icon, 10001u);
    EXPECT_EQ(calls[1].icon, 10001u);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text,
              "ICON ERR.\r\n\x83\x8C\x83\x43\x83\x84\x83\x54\x83\x43\x83\x59\x82\xAA 16x16 "
              "\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42");
    ASSERT_EQ(FakeSettings().iconsDestroyed.size(), 1u) << "the first icon goes when replaced";
    EXPECT_EQ(FakeSettings().iconsDestroyed[0], calls[0].icon);
    // The icon is taken down after the checks, so that the recorded calls and destroyed icons are
    // counted without this removal.
    RemoveTrayIcon();
}

TEST_F(SettingsCommands, TrayLayerWithoutPixelsIsRefusedLikeAWrongSize) {
    WriteBitmap("icon.bmp", 16, 16, [](int, int) { return 0xFF00FF00u; });
    Run("  @layer name=\"icon\" file=\"icon.bmp\" priority=1\n");
    LayerImage* image = ImageAt("W0/icon");
    ASSERT_NE(image, nullptr);
    // The pointer is kept so that the layer can lack pixels for one Run only. It goes back before
    // the checks, and teardown meets the layer as it was made.
    uint8_t* pixels = image->CurrentPixels;
    image->CurrentPixels = nullptr;
    Run("  @trayicon show=1 layer=\"icon\"\n");
    image->CurrentPixels = pixels;
    EXPECT_EQ(FakeSettings().iconsCreated, 0);
    EXPECT_EQ(RecordedBoxes().size(), 1u);
    ASSERT_EQ(FakeSettings().trayCalls.size(), 1u);
    EXPECT_EQ(FakeSettings().trayCalls[0].icon, 10001u);
    RemoveTrayIcon();
}

// The menu commands make definitions; here the probe command stands in.
int32_t MakeMenuDefinition() {
    // The number is the slot of CommandHandlerTable that TrayMenu puts this handler in, and the
    // two must stay the same.
    FetchCommandArguments(16);
    return CreateNamedNode(MenuRoot, "M0/traymenu", 1, 0) != nullptr ? 0 : -1;
}

class TrayMenu : public SettingsCommands {
protected:
    void InstallCommandHandlers() override {
        // The base installs its handlers first and slot 16 is replaced afterwards, so the override
        // is the one that stays.
        SettingsCommands::InstallCommandHandlers();
        CommandHandlerTable[16] = MakeMenuDefinition;
    }
};

TEST_F(TrayMenu, BuiltOnlyForAnExistingDefinition) {
    ResetFakeMenus();
    // No definition exists yet, so not even an empty menu may be created. The next script makes
    // one with @probe before asking again.
    Run("  @trayicon menu=\"traymenu/\"\n");
    EXPECT_TRUE(Menus().menus.empty());
    Run("  @probe\n  @trayicon menu=\"traymenu/\"\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // The handles are copied out because the last Run replaces the table's entries, and the old
    // top handle is compared with the new one. Entry 0 is the outer menu, whose single item opens
    // entry 1 as its submenu.
    const platform::MenuHandle top = MenuHandleTables[2][0];
    const platform::MenuHandle sub = MenuHandleTables[2][1];
    ASSERT_NE(top, 0u);
    ASSERT_EQ(Menus().menus[top].size(), 1u);
    const FakeMenuItem& holder = Menus().menus[top][0];
    EXPECT_EQ(holder.id, 1u);
    EXPECT_EQ(holder.text, "MENUSET");
    EXPECT_EQ(holder.submenu, sub);
    Run("  @probe\n  @trayicon menu=\"traymenu/\"\n");
    EXPECT_NE(MenuHandleTables[2][0], top) << "the table is built anew";
    // The table is a global, so its handles are cleared rather than left pointing at menus of this
    // case's fake.
    for (platform::MenuHandle& m : MenuHandleTables[2]) m = 0;
}

}  // namespace
