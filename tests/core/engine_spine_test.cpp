// Start-up, the engine thread and shut-down over the recording platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/files/appended_package.h"
#include "core/startup/desktop_composition.h"
#include "core/startup/engine_main.h"
#include "core/engine_state.h"
#include "core/startup/engine_thread.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/frame_pacer.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/joysticks.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/startup/platform_probes.h"
#include "core/startup/screen_sizes.h"
#include "core/startup/user_settings.h"
#include "render/display_modes.h"
#include "render/direct3d/emote_players.h"
#include "render/menu_handles.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/core/compiled_fixture.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/fake_spine.h"
#include "tests/fakes/fake_threads.h"
#include "tests/fakes/recording_message_box.h"
#include "tools/vtpack/pack_writer.h"

namespace {

constexpr const char* kInstance = "c::games:demo:vantor.exe";
// The part of kInstance up to the last colon. Programs in one folder share this name but have
// instance names of their own.
constexpr const char* kFolder = "c::games:demo:";
// "エンジン設定.exe"
constexpr const char* kSettingsProgram = "\x83G\x83\x93\x83W\x83\x93\x90\xDD\x92\xE8.exe";
// "■ライセンスについて"
constexpr const char* kLicenceHeading = "\x81\xA1\x83\x89\x83" "C\x83Z\x83\x93\x83X\x82\xC9\x82\xC2\x82\xA2\x82\xC4";

// Tests either run EngineMain as a whole or call StartEngine and ShutdownEngine themselves. Those
// that call StartEngine need PrepareStart first, and have to release the mutexes on their own if
// they are to leave none behind.
class EngineSpine : public ::testing::Test {
protected:
    // Some tests call this again inside a loop, so it must clear everything that an earlier run
    // could have left in the engine's globals and in the fakes.
    void SetUp() override {
        ResetFake();
        ResetMachine();
        ResetFakeSpine();
        ResetFakeThreads();
        ResetRecordedBoxes();
        ResetErrorFake();
        ResetErrorReportState();
        ResetEngineState();
        ResetAppendedPackageState();
        ResetUserSettings();
        ResetPlatformProbes();
        ResetFrameLoopState();
        ResetFramePacerState();
        ResetFakeLibraries();
        // Shut-down destroys the menus it finds in these tables, so leftovers from another test
        // would appear among the destroyed ones.
        for (auto& table : MenuHandleTables)
            for (platform::MenuHandle& menu : table) menu = 0;
        FullScreenActive = 0;
        // The game's script is scrambled with the key start-up sets.
        BuildPackNameTableAndScriptKey();
        compiled_test::ServeCompiledGame();
        const platform::LibraryEntry entry = [] {};
        FakeLibs().available["RAVOD.DLL"].ordinals = {{1, entry}, {2, entry}};
        FakeLibs().available["ZADOV.DLL"].ordinals = {{1, entry}, {2, entry}, {3, entry}};
        for (const char* name :
             {"VURoz_Compress", "VURoz_Uncompress", "VURoz_UncompressedLength", "VURoz_CompressedLength"})
            FakeLibs().available["VUROZ.DLL"].names[name] = entry;
    }
    void TearDown() override {
        compiled_test::StopServingCompiledGame();
        // Needed by tests that create the lock or start the engine directly. After a whole run
        // through EngineMain the lock's impl is already null.
        platform::DeleteEngineLockObject(EngineLock);
        ScreenBuffer.clear();
    }
    // What WinMain has done before StartEngine: paths and the instance mutex.
    void PrepareStart() {
        // The paths come first because InstanceName, used for the mutex below, is made from them.
        // The start-up mutex is left out, so it is missing from the lists these tests expect.
        InitPaths();
        bool existed = false;
        InstanceMutex = platform::CreateNamedMutex(InstanceName, &existed);
    }
    int EngineWindows() {
        int n = 0;
        for (auto& [handle, window] : Fake().windows) n += window.className == kInstance;
        return n;
    }
};

// ---------------------------------------------------------------- switches

struct SwitchCase {
    // The arguments after the program's own path, which the test puts in front as element 0.
    std::vector<std::string> args;
    bool settingsStarted;
    bool licenceShown;
};

TEST_F(EngineSpine, StartupSwitchesCountOnlyAsTheFirstArgumentInAnyCase) {
    const SwitchCase cases[] = {
        {{"/vtcfg"}, true, false},
        {{"/VTCFG"}, true, false},
        {{"/VtCfg", "more"}, true, false},
        {{"/info"}, false, true},
        {{"/INFO"}, false, true},
        {{"x", "/vtcfg"}, false, false},
        {{"x", "/info"}, false, false},
        {{"/vtcfgx"}, false, false},
        {{"/inf"}, false, false},
        {{"vtcfg"}, false, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Every case needs a fresh engine and fresh fakes, as the cases without a valid switch go
        // through a complete run.
        SetUp();
        Machine().commandLine = {"C:\\Games\\Demo\\Vantor.exe"};
        for (const std::string& arg : c.args) Machine().commandLine.push_back(arg);
        Fake().pumpsBeforeQuit = 2;
        EXPECT_EQ(EngineMain(1, 1), 0);
        if (c.settingsStarted) {
            ASSERT_EQ(ErrorFake().started.size(), 1u);
            EXPECT_EQ(ErrorFake().started[0].program, kSettingsProgram);
            // The parameter is the fixed lower-case text, not the player's argument: /VTCFG and
            // /VtCfg also arrive as /vtcfg.
            EXPECT_EQ(ErrorFake().started[0].parameters, "/vtcfg");
            EXPECT_EQ(ErrorFake().started[0].owner, 0u);
        } else {
            EXPECT_TRUE(ErrorFake().started.empty());
        }
        if (c.licenceShown) {
            ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
            EXPECT_EQ(ErrorFake().dialogs[0].caption, "License Information");
            // Only the heading is compared, so the licence text below it can change freely.
            EXPECT_EQ(ErrorFake().dialogs[0].text.rfind(kLicenceHeading, 0), 0u);
            EXPECT_EQ(ErrorFake().dialogs[0].owner, 0u) << "no window exists yet";
        } else {
            for (const FakeErrorDialog& dialog : ErrorFake().dialogs)
                EXPECT_NE(dialog.caption, "License Information");
        }
        // Either switch ends the run before a window is made. Otherwise the game starts normally
        // and its one window remains in the fake's list.
        const bool stopped = c.settingsStarted || c.licenceShown;
        EXPECT_EQ(EngineWindows(), stopped ? 0 : 1);
        EXPECT_TRUE(Fake().openMutexes.empty());
    }
}

// ---------------------------------------------------------------- folder mutex

TEST_F(EngineSpine, FolderMutexTakesOverFromTheInstanceMutex) {
    PrepareStart();
    ASSERT_EQ(StartEngine(), 0) << (ErrorFake().dialogs.empty() ? std::string("none") : ErrorFake().dialogs[0].text);
    EXPECT_EQ(Fake().mutexesCreated, (std::vector<std::string>{kInstance, kFolder}));
    EXPECT_EQ(InstanceMutex, 0u) << "released once the folder mutex holds";
    ASSERT_NE(FolderMutex, 0u);
    // Two mutexes were created but one is still open, which shows that the instance mutex was
    // really closed and not just forgotten.
    EXPECT_EQ(Fake().openMutexes.size(), 1u);
    ShutdownEngine();
}

TEST_F(EngineSpine, AnotherGameInTheSameFolderEndsSilently) {
    Fake().heldByOthers.insert(kFolder);
    uintptr_t other = AddForeignWindow("c::games:demo:other.exe", true);
    EXPECT_EQ(EngineMain(1, 1), 0);
    EXPECT_EQ(EngineWindows(), 0);
    EXPECT_TRUE(Fake().windows[other].minimised) << "another executable's window is left alone";
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_TRUE(Fake().openMutexes.empty());
    // The start-up, instance and folder mutexes. The folder mutex belongs to the other game, yet
    // the handle this run got for it has to be closed as well.
    EXPECT_EQ(Fake().mutexCloses, 3);
}

TEST_F(EngineSpine, SingleFileGameKeepsItsInstanceMutexAndTakesNoFolderMutex) {
    // The executable carries its pack (an empty one) from its first byte.
    const std::string disk = ::testing::TempDir() + "vt-spine-single-" + std::to_string(::getpid());
    // The process number in the folder's name keeps test programs running at the same time out of
    // each other's files.
    ResetFakeDisk(disk);
    WriteFakeDiskFile("c:\\games\\demo\\vantor.exe", vtpack::BuildPack({}, vtpack::PackOptions{}));
    PrepareStart();
    // Set by hand because these tests skip the part of the start that finds the package. The pack
    // begins at byte 0 of the executable, so both offsets are 0.
    SingleFilePackage = 1;
    PackageOffset = 0;
    PackBaseOffset = 0;
    // If the folder mutex were asked for, this would end the start. StartEngine returning 0
    // therefore shows that it was not.
    Fake().heldByOthers.insert(kFolder);
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(Fake().mutexesCreated, std::vector<std::string>{kInstance});
    EXPECT_NE(InstanceMutex, 0u);
    EXPECT_EQ(FolderMutex, 0u);
    ShutdownEngine();
    // ShutdownEngine leaves the instance mutex to its caller. In a whole run EngineMain sees to
    // that.
    ReleaseInstanceMutexes();
    // The engine has to forget the pack before the file behind it is removed.
    ResetPackArchiveState();
    std::filesystem::remove_all(disk);
}

// ---------------------------------------------------------------- screen buffer

TEST_F(EngineSpine, ScreenSaverPictureWiderThanTheLimitStopsWithItsBoxAndError) {
    PrepareStart();
    ScreenSaverMode = 1;
    // Eight pixels over the limit of 8192, which the next test uses exactly. In screen saver mode
    // the picture takes its size from the desktop.
    Fake().desktopWidth = 8200;
    Fake().desktopHeight = 600;
    EXPECT_EQ(StartEngine(), -1);
    EXPECT_EQ(LogicalScreenSize.w, 8200) << "a screen saver covers the desktop";
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    // The literal is split wherever a letter from A to F in either case follows an escape, since
    // it would otherwise be read as another hex digit.
    EXPECT_EQ(RecordedBoxes()[0].text,
              "\x82" "b\x82" "f\x83T\x83" "C\x83Y\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B"
              "X=8200, Y=600");
    // The player sees two messages: the box with the measured size, then the engine's own error
    // report, which also sets HaltFlag.
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_NE(ErrorFake().dialogs[0].text.find(GetErrorText(kErrorOutOfMemory)), std::string::npos) << ErrorFake().dialogs[0].text;
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(EngineWindows(), 0);
    EXPECT_TRUE(ScreenBuffer.empty());
    // Shut-down must also work after a start that failed halfway, with no window and no picture
    // buffer.
    ShutdownEngine();
    ReleaseInstanceMutexes();
}

TEST_F(EngineSpine, ScreenSaverPictureAtTheLimitIsAllocated) {
    PrepareStart();
    ScreenSaverMode = 1;
    Fake().desktopWidth = 8192;
    Fake().desktopHeight = 2;
    ASSERT_EQ(StartEngine(), 0);
    // Four bytes for each pixel: two rows of 32768 bytes, then one spare row and four more bytes,
    // 98308 in all. The height is kept at 2 so that the buffer stays small.
    EXPECT_EQ(ScreenBuffer.size(), 8192u * 4 * 2 + 8192 * 4 + 4);
    // The input method is detached from the main window only in screen saver mode; the test of a
    // normal start expects an empty list.
    EXPECT_EQ(Spine().inputMethodDetached, std::vector<uintptr_t>{WindowRecords[0].Window});
    ShutdownEngine();
    ReleaseInstanceMutexes();
}

// ---------------------------------------------------------------- main window

TEST_F(EngineSpine, MainWindowThatCannotBeCreatedStopsWithItsBox) {
    PrepareStart();
    Fake().windowCreationFails = true;
    EXPECT_NE(StartEngine(), 0);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].caption, "\x83\x47\x83\x89\x81\x5B");  // "エラー"
    // "ウィンドウが生成できませんでした。"
    EXPECT_EQ(RecordedBoxes()[0].text,
              "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xAA\x90\xB6\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
              "\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42");
    // The window comes before the threads, so this failure leaves no thread for shut-down to wait
    // for.
    EXPECT_EQ(FakeThreadState().threadsStarted.load(), 0) << "nothing after the window is started";
    ShutdownEngine();
    ReleaseInstanceMutexes();
}

// ---------------------------------------------------------------- what a normal start leaves

TEST_F(EngineSpine, NormalStartPreparesTheRunAndShutDownUndoesIt) {
    PrepareStart();
    Spine().joystickSlots = 3;
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(Spine().commonControlsInits, 1);
    // The cursor is hidden and shown again within the start, so a player is not left without one
    // while the game runs.
    EXPECT_EQ(Spine().cursorShows, (std::vector<bool>{false, true}));
    EXPECT_TRUE(Spine().inputMethodDetached.empty()) << "only a screen saver detaches the input method";
    EXPECT_EQ(FullScreenDepth, 32);
    EXPECT_EQ(JoysticksPresent, 1);
    EXPECT_EQ(JoystickCount, 3u);
    // The fake clock's default time. It shows that the start stores the local time down to the
    // milliseconds.
    EXPECT_EQ(StartTime.year, 2026);
    EXPECT_EQ(StartTime.milliseconds, 123);
    // The timer resolution is raised here and must be given back with the same value at shut-down,
    // which is checked below.
    EXPECT_EQ(Fake().timerPeriodsBegun, std::vector<uint32_t>{1});
    EXPECT_EQ(FrameNow, 0u);
    EXPECT_TRUE(FakeThreadState().threadsStarted >= 1) << "the drawing workers";
    EXPECT_EQ(EngineThreadHandle, 0u) << "no engine thread unless the project asks";

    // The first entry, one in the middle and the last one, each in another table, so a loop that
    // stops early in a table or skips one is caught.
    MenuHandleTables[0][0] = 0x501;
    MenuHandleTables[1][64] = 0x502;
    MenuHandleTables[2][127] = 0x503;
    ShutdownEngine();
    EXPECT_EQ(Spine().menusDestroyed, (std::vector<uintptr_t>{0x501, 0x502, 0x503}));
    // The entry is cleared after the menu is destroyed, so a second shut-down would not destroy
    // the same handle again.
    EXPECT_EQ(MenuHandleTables[2][127], 0u);
    EXPECT_EQ(Spine().cursorShows.back(), true);
    EXPECT_EQ(Fake().timerPeriodsEnded, std::vector<uint32_t>{1});
    // For example, four threads started means three joined. The sound thread is the one left over;
    // it reports its end by setting SoundThreadState to 1.
    EXPECT_EQ(FakeThreadState().threadsJoined.load() + 1, FakeThreadState().threadsStarted.load())
        << "every thread but the sound thread, which is awaited through its state";
    EXPECT_EQ(SoundThreadState, 1);
    EXPECT_EQ(FakeLibs().frees.size(), 3u) << "RAVOD, ZADOV and VUROZ";
    ReleaseInstanceMutexes();
}

TEST_F(EngineSpine, WholeRunInitialisesComAndTheLockAndReleasesBoth) {
    Fake().pumpsBeforeQuit = 2;
    EXPECT_EQ(EngineMain(1, 1), 0);
    EXPECT_EQ(Spine().comInits, 1);
    EXPECT_EQ(Spine().comUninits, 1);
    // ShutdownEngine still takes the lock while it waits for the threads, so the lock has to
    // outlive it.
    EXPECT_EQ(EngineLock.impl, nullptr) << "deleted after shut-down";
    EXPECT_TRUE(Spine().relaunches.empty());
}

TEST_F(EngineSpine, RelaunchStartsThePlainPathAfterEveryMutexIsReleased) {
    Fake().pumpsBeforeQuit = 2;
    Machine().commandLine = {"C:\\Games\\Demo\\Vantor.exe", "-x"};
    // Set before the run in place of a script asking for it, so the run must not clear it on the
    // way.
    RelaunchFlag = 1;
    EXPECT_EQ(EngineMain(1, 1), 0);
    // The new copy gets the path alone; the -x of the current command line is dropped.
    EXPECT_EQ(Spine().relaunches, std::vector<std::string>{"c:\\games\\demo\\vantor.exe"});
    // A new copy that met a mutex still held by this one would take it for a running game and end,
    // so none may be open at this moment.
    EXPECT_EQ(Spine().mutexesOpenAtRelaunch, std::vector<size_t>{0});
}

TEST_F(EngineSpine, DesktopCompositionIsTouchedOnlyWhenThePlayerAsks) {
    for (uint8_t option : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(option));
        SetUp();
        PrepareStart();
        // Set after SetUp, which resets the engine's state and would wipe the option.
        DisableDwmOption = option;
        ASSERT_EQ(StartEngine(), 0);
        bool asked = false;
        // The fake offers no dwmapi.dll, but it records the attempt to load it. That is enough to
        // tell whether the option was followed, and the start succeeds without the library.
        for (const std::string& name : FakeLibs().loads) asked |= name == "dwmapi.dll";
        EXPECT_EQ(asked, option == 1);
        ShutdownEngine();
        ReleaseInstanceMutexes();
    }
}

// ---------------------------------------------------------------- shut-down waits

TEST_F(EngineSpine, ShutDownWaitsForBothThreadsToReportTheirEnd) {
    EngineLock = platform::CreateEngineLockObject();
    {
        EngineLockGuard lock;
        // 0 stands for a running thread in both states. The sound thread ends with 1 and the
        // engine thread with 9.
        SoundThreadState = 0;
        EngineThreadState = 0;
    }
    // The two ends come 30 milliseconds apart, the sound thread's first. A shut-down that waited
    // for one of them only would return before the engine thread's 9 is there.
    std::thread threads([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        {
            EngineLockGuard lock;
            SoundThreadState = 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EngineLockGuard lock;
        EngineThreadState = 9;
    });
    ShutdownEngine();
    // The states are copied before the join. Afterwards both would hold their final values anyway,
    // and the checks would prove nothing about the waiting.
    uint8_t sound, engine;
    {
        EngineLockGuard lock;
        sound = SoundThreadState;
        engine = EngineThreadState;
    }
    threads.join();
    EXPECT_EQ(sound, 1);
    EXPECT_EQ(engine, 9);
    // A thread that waits without serving sent messages would block another thread that is sending
    // one to its windows, and the two would wait for each other.
    EXPECT_GT(Spine().sentMessageServes, 0) << "messages sent to this thread are served while waiting";
    EXPECT_EQ(HaltFlag, 1);
}

TEST_F(EngineSpine, ShutDownDoesNotWaitForThreadsNeverStarted) {
    ShutdownEngine();
    // With no thread started there must not be a single round of waiting, neither a sleep nor a
    // serving of messages.
    EXPECT_EQ(Spine().sentMessageServes, 0);
    EXPECT_TRUE(Fake().sleeps.empty());
}

// ---------------------------------------------------------------- engine thread

TEST_F(EngineSpine, EngineThreadRunsFramesUntilHaltAndReportsItsEnd) {
    EngineLock = platform::CreateEngineLockObject();
    CreateWindowRecords();
    // The thread asks for the quit through the main window, so a window must exist for the close
    // message to be counted.
    WindowRecords[0].Window = platform::CreateNativeWindow(0, kInstance, "vantor", 0, 0, 0, 640, 480, 0, nullptr);
    EngineThreadMode = 1;
    HaltFlag = 1;  // the first frame ends at once
    ASSERT_EQ(StartEngineThread(), 0);
    ASSERT_NE(EngineThreadHandle, 0u);
    ShutdownEngine();
    // ShutdownEngine returns only after the thread has reported its end, so the state can be read
    // here without a further wait.
    EXPECT_EQ(EngineThreadState, 9);
    EXPECT_EQ(EngineThreadHandle, 0u);
    EXPECT_EQ(Fake().windows.at(WindowRecords[0].Window).closeMessages, 1) << "the thread asked to quit";
    // The close mode tells the window procedure to end the program when the close message arrives.
    EXPECT_EQ(WindowRecords[0].CloseMode, kCloseQuits);
}

TEST_F(EngineSpine, EngineThreadThatCannotStartStopsTheStartWithoutAWaitAtShutDown) {
    EngineThreadMode = 1;
    // Lets no thread start, so the first attempt fails.
    FakeThreadState().threadsBeforeFailure = 0;
    EXPECT_EQ(StartEngineThread(), -1);
    EXPECT_EQ(HaltFlag, 1);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_NE(ErrorFake().dialogs[0].text.find(GetErrorText(kErrorOutOfMemory)), std::string::npos);
    // The state must stay at 0xFF, never started. Had it been set to 0 before the failed attempt
    // and left there, the shut-down below would wait for an end that no thread reports.
    EXPECT_EQ(EngineThreadState, 0xFF);
    ShutdownEngine();  // returns: nothing to wait for
}

TEST_F(EngineSpine, NoEngineThreadWithoutTheMode) {
    // Not starting a thread is a success here; the frames are then run by the main loop.
    EXPECT_EQ(StartEngineThread(), 0);
    EXPECT_EQ(FakeThreadState().threadsStarted.load(), 0);
    EXPECT_EQ(EngineThreadState, 0xFF);
}

// ---------------------------------------------------------------- joysticks

TEST_F(EngineSpine, JoystickRecordsFollowTheDriverSlots) {
    struct Case {
        uint32_t slots;
        int32_t result;
        uint32_t count;
    };
    // No slots gives 0 and no joysticks. Above that the count follows the driver up to the 16
    // records there are, so 40 slots are cut to 16.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{16, 1, 16}, Case{40, 1, 16}}) {
        SCOPED_TRACE(c.slots);
        Spine().joystickSlots = c.slots;
        // A value no case expects, so a count that was not written is noticed, also when there are
        // no slots.
        JoystickCount = 99;
        JoystickRecords[15] = JoystickRecord{};
        // Stale data in the last record. It must be gone even when the driver reports a single
        // slot, because all 16 records are prepared and not just the counted ones.
        JoystickRecords[15].Xpos = 7;
        EXPECT_EQ(InitJoysticks(0), c.result);
        EXPECT_EQ(JoystickCount, c.count);
        // Without slots nothing is promised about the records, so they are not looked at.
        if (c.result == 0) continue;
        for (const JoystickRecord& record : JoystickRecords) {
            EXPECT_EQ(record.Size, 52u);
            EXPECT_EQ(record.Flags, 0x83u);
        }
        EXPECT_EQ(JoystickRecords[15].Xpos, 0u) << "every record is cleared";
        // The mask of button n is bit n. The two ends are checked: button 0 gives 1 and button 31
        // gives the top bit.
        EXPECT_EQ(JoystickButtonMasks[0], 1u);
        EXPECT_EQ(JoystickButtonMasks[31], 0x80000000u);
    }
}

// ---------------------------------------------------------------- desktop composition

int32_t compositionQueryResult = 0;
// What the fake library functions below answer and record. These are globals because the functions
// are handed over as plain entry addresses and cannot carry state of their own.
int32_t compositionOn = 0;
std::vector<uint32_t> compositionCalls;

// Writes the state even when the result is a failure, so the caller has to look at the result
// before it trusts the state.
int32_t FakeIsCompositionEnabled(int32_t* enabled) {
    *enabled = compositionOn;
    return compositionQueryResult;
}

int32_t FakeEnableComposition(uint32_t action) {
    compositionCalls.push_back(action);
    return 0;
}

TEST_F(EngineSpine, CompositionIsSwitchedOffOnlyWhenItIsOnAndBothEntriesExist) {
    struct Case {
        const char* name;
        bool library, query, enable;
        int32_t queryResult, on;
        bool switchedOff;
    };
    // Each row after the first takes away one condition. In the row of the failing query the
    // composition still reads as on, so only the negative result can hold the switch back.
    const Case cases[] = {
        {"on", true, true, true, 0, 1, true},
        {"already off", true, true, true, 0, 0, false},
        {"query fails", true, true, true, static_cast<int32_t>(0x80004005), 1, false},
        {"no library", false, true, true, 0, 1, false},
        {"no query entry", true, false, true, 0, 1, false},
        {"no enable entry", true, true, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the library of the previous row, whose entries would otherwise still be found in
        // the rows that leave something out.
        ResetFakeLibraries();
        compositionCalls.clear();
        compositionQueryResult = c.queryResult;
        compositionOn = c.on;
        if (c.library) {
            FakeLibrary& dwm = FakeLibs().available["dwmapi.dll"];
            if (c.query)
                dwm.names["DwmIsCompositionEnabled"] =
                    reinterpret_cast<platform::LibraryEntry>(&FakeIsCompositionEnabled);
            if (c.enable)
                dwm.names["DwmEnableComposition"] = reinterpret_cast<platform::LibraryEntry>(&FakeEnableComposition);
        }
        DisableDesktopComposition();
        // Exactly one call with 0, the action that disables composition, or no call at all.
        EXPECT_EQ(compositionCalls, c.switchedOff ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
    }
}

// ---------------------------------------------------------------- main loop in the engine-thread mode

// Runs the main loop on a thread of its own for at most two seconds; false
// when it did not end by itself (it is then stopped).
bool MainLoopEndsByItself() {
    // The loop may never return, as one test expects, so it gets a thread of its own while this
    // one watches RunningFlag.
    std::thread loop([] { RunMainLoop(); });
    bool ended = false;
    // 200 rounds of 10 milliseconds are the two seconds. A loop that ends sooner is noticed within
    // one round.
    for (int i = 0; i < 200 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = RunningFlag == 0;
    }
    // Stops a loop that is still going, as the join below would otherwise hang. The answer was
    // stored before this, so the forced stop does not count as an end of its own.
    RunningFlag = 0;
    loop.join();
    return ended;
}

TEST_F(EngineSpine, MessagesWaitWhileTheEngineThreadRunsAFrame) {
    EngineLock = platform::CreateEngineLockObject();
    CreateWindowRecords();
    EngineThreadMode = 1;
    EngineThreadState = 0;  // running, outside the pacer
    // A single pump would bring the quit message and end the loop, so a loop still running after
    // two seconds shows that messages were held back.
    Fake().pumpsBeforeQuit = 1;
    EXPECT_FALSE(MainLoopEndsByItself());
    EXPECT_EQ(Fake().pumpCalls, 0) << "nothing was dispatched during the frame";
    // The main thread must not be left marked as busy in the window procedure while it only waits.
    EXPECT_EQ(WindowProcBusy.load(), 0u);
}

TEST_F(EngineSpine, MessagesFlowOnceTheEngineThreadHasEnded) {
    EngineLock = platform::CreateEngineLockObject();
    CreateWindowRecords();
    EngineThreadMode = 1;
    EngineThreadState = 9;  // its last frame asked to quit
    // State 9 together with the halt is what a finished engine thread leaves behind. The main loop
    // must go on pumping then, or the quit message that the thread asked for would never be taken.
    HaltFlag = 1;
    Fake().pumpsBeforeQuit = 3;
    EXPECT_TRUE(MainLoopEndsByItself()) << "the quit message never came";
    // The loop stops at the quit message itself, with no pump after it.
    EXPECT_EQ(Fake().pumpCalls, 3);
}

}  // namespace
