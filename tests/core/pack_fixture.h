// A game folder on the test disk with packs written by the project's pack
// writer, and the engine's pack and locator state reset around each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_zlib_library.h"
#include "tests/fakes/recording_message_box.h"
#include "tools/vtpack/pack_writer.h"

// Tests describe files with Entry, put them on the fake disk with WritePack and read them back
// with LoadFromPacks. The engine keeps its state in globals that outlive the test object, so both
// SetUp and TearDown reset it.
class PackFixture : public ::testing::Test {
public:
    static constexpr const char* kGame = "c:\\games\\demo\\";

    void SetUp() override {
        static int counter = 0;
        // The process id separates test programs running side by side, the counter separates tests
        // within one process. Process ids get reused, so anything left under the same name is
        // removed first.
        root_ = ::testing::TempDir() + "vt-packs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        std::filesystem::remove_all(root_);
        ResetFake();
        ResetFakeDisk(root_);
        Fake().currentFolder = kGame;
        MakeFakeDiskFolder(kGame);
        std::strcpy(ExeFolder, kGame);
        ResetEngineState();
        ResetErrorReportState();
        ResetErrorFake();
        ResetRecordedBoxes();
        ResetAppendedPackageState();
        ResetPackArchiveState();
        ResetResourceLocatorState();
        ResetFakeLibraries();
        // Must follow ResetFakeLibraries, so that the reset cannot undo it.
        LoadRealZlibLibrary();
    }

    void TearDown() override {
        ResetPackArchiveState();
        ResetResourceLocatorState();
        FreeHelperLibraries();
        ExeFolder[0] = '\0';
        std::filesystem::remove_all(root_);
    }

    // Writes a pack at a path relative to the game folder; returns its bytes.
    std::string WritePack(const std::string& path, const std::vector<vtpack::EntryInput>& entries,
                          const vtpack::PackOptions& options = {}, std::vector<vtpack::EntryLayout>* layout = nullptr) {
        std::string bytes = vtpack::BuildPack(entries, options, layout, true);
        // The path is appended directly to kGame, which already ends in a separator, so it must
        // not start with one.
        WriteFakeDiskFile(std::string(kGame) + path, bytes);
        return bytes;
    }

    static vtpack::EntryInput Entry(const std::string& name, const std::string& data, int method = vtpack::kMethodAuto) {
        vtpack::EntryInput input;
        input.name = name;
        input.data = data;
        input.method = method;
        return input;
    }

    // Finds and loads a name through the pack directory alone.
    struct Loaded {
        int32_t found = 0;
        int32_t loaded = 0;
        std::string data;
        ResourceFile record;
    };
    // Check found before loaded: a name that is not in a pack returns early with loaded still 0,
    // the same value a successful load gives.
    static Loaded LoadFromPacks(const std::string& name) {
        Loaded result;
        result.found = FindInPackDirectory(&result.record, name.c_str());
        if (result.found != kSourcePack) return result;
        result.loaded = LoadPackEntry(&result.record, name.c_str());
        if (result.loaded == 0) {
            // Copied by size, so zero bytes inside the data survive, and before FreeResourceData
            // below. Callers should read the contents from data, not through the returned record.
            result.data.assign(reinterpret_cast<const char*>(result.record.data), result.record.size);
            EXPECT_EQ(result.record.data[result.record.size], 0) << "loaded data ends in a zero byte";
        }
        FreeResourceData(&result.record);
        return result;
    }

    // Only the fixed Japanese text is converted; pack and name are appended byte for byte, so a
    // caller must pass them already in CP932.
    static std::string DamagedText(const std::string& pack, const std::string& name) {
        return Cp932("パックファイル中に破損ファイルが見つかりました。\n\nPacFile = ") + pack + "\nFile = " + name;
    }

    std::string root_;
};

// Bytes that do not compress and differ from block to block.
inline std::string NoiseBytes(size_t n, uint32_t seed = 1) {
    std::string out(n, '\0');
    // A xorshift generator, so one seed gives the same bytes on every run. The + 1 makes seed 0
    // start at 1; a zero state would stay zero and yield only zero bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

// Text that compresses well.
inline std::string TextBytes(size_t n) {
    std::string out;
    for (size_t i = 0; out.size() < n; ++i) out += "line " + std::to_string(i) + " of the test text\n";
    out.resize(n);
    return out;
}
