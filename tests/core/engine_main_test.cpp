/*
 * Runs EngineMain from beginning to end over a fake platform and checks each way it can finish.
 * Three named mutexes decide how far it gets, taken in the order start-up, instance, folder: a
 * held start-up mutex ends the run at once, and a held instance mutex brings the running copy's
 * window forward. The package check and the helper libraries come next, before a window is opened,
 * and then the frame loop runs until the quit message. Each of these ways returns 0, so the tests
 * tell them apart by windows, boxes and mutexes.
 */
#include "core/startup/engine_main.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/files/pack_archive.h"
#include "tests/core/compiled_fixture.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"

namespace {

constexpr const char* kInstance = "c::games:demo:vantor.exe";

class EngineMainRoads : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetRecordedBoxes();
        ResetEngineState();
        ResetAppendedPackageState();
        ResetFakeLibraries();
        // A game ships the helper libraries beside the engine, complete.
        const platform::LibraryEntry entry = [] {};
        // Start-up looks these entries up by ordinal and the VUROZ.DLL ones by name. They do
        // nothing; they only have to exist for the start to go on.
        FakeLibs().available["RAVOD.DLL"].ordinals = {{1, entry}, {2, entry}};
        FakeLibs().available["ZADOV.DLL"].ordinals = {{1, entry}, {2, entry}, {3, entry}};
        for (const char* name : {"VURoz_Compress", "VURoz_Uncompress", "VURoz_UncompressedLength", "VURoz_CompressedLength"})
            FakeLibs().available["VUROZ.DLL"].names[name] = entry;
        // The game's script is scrambled with the key start-up sets.
        BuildPackNameTableAndScriptKey();
        compiled_test::ServeCompiledGame();
    }
    void TearDown() override { compiled_test::StopServingCompiledGame(); }
    // Every handle the run opened was closed again, each exactly once.
    void ExpectAllMutexesClosed() {
        EXPECT_TRUE(Fake().openMutexes.empty());
        // The count catches a handle closed twice, which an empty list of open ones would not
        // show.
        EXPECT_EQ(Fake().mutexCloses, static_cast<int>(Fake().mutexesCreated.size()));
        EXPECT_EQ(StartupMutex, 0u);
        EXPECT_EQ(InstanceMutex, 0u);
        EXPECT_EQ(FolderMutex, 0u);
    }
    // Counts windows by class, so a window added with AddForeignWindow under kInstance is
    // included.
    int EngineWindows() {
        int n = 0;
        for (auto& [handle, window] : Fake().windows) n += window.className == kInstance;
        return n;
    }
};

TEST_F(EngineMainRoads, AnotherCopyStartingEndsAtOnce) {
    Fake().heldByOthers.insert("vantor1");
    AddForeignWindow(kInstance, true);
    EXPECT_EQ(EngineMain(1, 1), 0);
    EXPECT_EQ(Fake().mutexesCreated, std::vector<std::string>{"vantor1"});
    // The run ends before it has even set its working folder, and the window of the other copy
    // stays as it was.
    EXPECT_TRUE(Fake().currentFolder.empty());
    EXPECT_TRUE(Fake().windows.begin()->second.minimised) << "the running copy is left alone";
    EXPECT_TRUE(RecordedBoxes().empty());
    ExpectAllMutexesClosed();
}

TEST_F(EngineMainRoads, UncreatableStartupMutexEndsAtOnce) {
    Fake().mutexCreationFails = true;
    EXPECT_EQ(EngineMain(1, 1), 0);
    EXPECT_EQ(EngineWindows(), 0);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(EngineMainRoads, RunningCopyIsRestoredAndBroughtForward) {
    // Only the instance mutex is held, so the run passes the start-up mutex and then looks for a
    // window of its class.
    Fake().heldByOthers.insert(kInstance);
    uintptr_t running = AddForeignWindow(kInstance, true);
    uintptr_t otherGame = AddForeignWindow("c::games:demo:other.exe", true);
    EXPECT_EQ(EngineMain(1, 1), 0);
    EXPECT_FALSE(Fake().windows[running].minimised);
    EXPECT_EQ(Fake().windows[running].restoreCalls, 1);
    EXPECT_EQ(Fake().windows[running].frontCalls, 1);
    EXPECT_TRUE(Fake().windows[otherGame].minimised);
    // The one window counted is the foreign one from above.
    EXPECT_EQ(EngineWindows(), 1) << "no window of its own";
    ExpectAllMutexesClosed();
}

TEST_F(EngineMainRoads, RunningCopyNotMinimisedIsOnlyBroughtForward) {
    Fake().heldByOthers.insert(kInstance);
    uintptr_t running = AddForeignWindow(kInstance, false);
    EXPECT_EQ(EngineMain(1, 1), 0);
    // Restoring a window that is not minimised would undo a maximised one, so only the call to the
    // front is expected.
    EXPECT_EQ(Fake().windows[running].restoreCalls, 0);
    EXPECT_EQ(Fake().windows[running].frontCalls, 1);
}

TEST_F(EngineMainRoads, MissingPackageResourceShowsFsBeforeAnyWindow) {
    Fake().packageResource.reset();
    EXPECT_EQ(EngineMain(1, 1), 0);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].text, "FS");
    EXPECT_EQ(EngineWindows(), 0);
    // The folder is set before the package is looked for, so it is already in place although the
    // start fails.
    EXPECT_EQ(Fake().currentFolder, "c:\\games\\demo\\");
    ExpectAllMutexesClosed();
}

TEST_F(EngineMainRoads, MissingSnappyLibraryStopsStartUpBeforeAnyWindow) {
    FakeLibs().available.erase("VUROZ.DLL");
    EXPECT_EQ(EngineMain(1, 1), 0);
    EXPECT_EQ(EngineWindows(), 0);
    ASSERT_FALSE(RecordedBoxes().empty());
    // A search by rfind at position 0 asks whether the text starts with the library's name,
    // whatever the message says after it.
    EXPECT_EQ(RecordedBoxes().back().text.rfind("VUROZ.DLL ", 0), 0u) << RecordedBoxes().back().text;
    ExpectAllMutexesClosed();
}

// The served game's system script stops the engine in its first frame, before
// the window's first show (that show is a frame's own test): the stop takes
// the quit road through the main window.
TEST_F(EngineMainRoads, NormalStartOpensTheMainWindowUnderTheInstanceClass) {
    Fake().pumpsBeforeQuit = 3;
    EXPECT_EQ(EngineMain(1, 1), 0);
    // The order is part of the check: start-up, instance, folder. The last name is the folder
    // alone, so it is shared by all executables in it.
    EXPECT_EQ(Fake().mutexesCreated, (std::vector<std::string>{"vantor1", kInstance, "c::games:demo:"}));
    EXPECT_EQ(Fake().currentFolder, "c:\\games\\demo\\");
    ASSERT_EQ(EngineWindows(), 1);
    EXPECT_EQ(Fake().windows.begin()->second.closeMessages, 1) << "the stop asked the main window to close";
    EXPECT_EQ(Fake().pumpCalls, 3) << "the loop ran until the quit message";
    EXPECT_TRUE(RecordedBoxes().empty());
    ExpectAllMutexesClosed();
}

}  // namespace
