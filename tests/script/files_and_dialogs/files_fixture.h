// Scripts that use the file, text-file, dialog and clipboard commands next
// to the layer commands, over the test disk and the recording dialogs.
#pragma once

#include <string>

#include "core/files/resource_locator.h"
#include "core/startup/helper_libraries.h"
#include "script/dialogs/cursor_request.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_file_commands.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

// Adds the file, dialog and clipboard commands to the layer script fixture and gives tests short
// helpers for the game folder on the fake disk. SetUp registers the commands and declarations
// before the base SetUp, then resets the fakes and globals that the tests change; TearDown frees
// the libraries before the base is torn down.
class FileScripts : public LayerScripts {
protected:
    void SetUp() override {
        commands_.insert(commands_.end(), {5, 6, 7, 8, 10, 20, 21, 98});
        declarations_ = "global str $t[3]\n";  // variable 1003
        LayerScripts::SetUp();
        ResetFakeUser();
        LoadCodecLibraries();
        // The project's extension orders: ".png" first for images, ".wav" for sounds.
        ImageExtensionOrder[0] = 1;
        SoundExtensionOrder[0] = 2;
        CursorShown = 1;
        CursorRequest = 0;
    }
    void TearDown() override {
        FreeHelperLibraries();
        ResetFakeLibraries();
        LayerScripts::TearDown();
    }
    static void WriteGameFile(const std::string& name, const std::string& bytes) {
        // The name is appended to kGame as it stands, so it is relative to the game folder.
        WriteFakeDiskFile(std::string(kGame) + name, bytes);
    }
    static std::string GameFile(const std::string& name) { return ReadFakeDiskFile(std::string(kGame) + name); }
    static bool GamePathExists(const std::string& name);
    static bool GameFolderExists(const std::string& name);
    static std::string T(int64_t k) {
        // The id has to match the array declared in SetUp. A missing element reads as an empty
        // string.
        const char* t = GetStringElement(1003, k);
        return t != nullptr ? t : "";
    }
};

#include <sys/stat.h>

// True for files and folders alike; GameFolderExists is the stricter check.
inline bool FileScripts::GamePathExists(const std::string& name) {
    struct stat st;
    return ::stat(FakeDiskPath(std::string(kGame) + name).c_str(), &st) == 0;
}

inline bool FileScripts::GameFolderExists(const std::string& name) {
    struct stat st;
    return ::stat(FakeDiskPath(std::string(kGame) + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
