// What command 89's open and play cost the script that waits for them: the
// sound thread's pass that serves an open request and a play request (the
// file read whole, its Ogg stream opened, the first half decoded, the buffer
// started) with the file in the compiler output (a memory copy), loose on
// the disk, and in a pack compressed with zlib; beside the floor of the
// pack case, the pack entry read and inflated alone. Same file bytes in
// every case, read from the page cache; the platform is the recording fake.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "core/object_tree.h"
#include "sound/audio_request_queue.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"
#include "sound/sound_thread.h"
#include "tests/fakes/fake_direct_sound.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_zlib_library.h"
#include "tools/vtpack/pack_writer.h"
#include "tools/vtsoundgen/sound_fixture_writer.h"

namespace {

constexpr const char* kGame = "c:\\game\\";

// A minute of 44.1 kHz stereo music.
const std::vector<uint8_t>& MusicOgg() {
    static const std::vector<uint8_t> ogg = [] {
        soundgen::ToneSpec tone;
        tone.channels = 2;
        tone.rate = 44100;
        tone.ms = 60000;
        tone.frequency = 441;
        tone.thenFrequency = 660;
        return soundgen::ToneOgg(tone);
    }();
    return ogg;
}

struct SoundWorld {
    SoundWorld() {
        ResetFake();
        ResetFakeSound();
        ResetEngineState();
        ResetFakeDisk("/tmp/vt-sound-request-bench-" + std::to_string(::getpid()));
        LoadRealZlibLibrary();
        Fake().currentFolder = kGame;
        std::strcpy(ExeFolder, kGame);
        const std::vector<uint8_t>& ogg = MusicOgg();
        const std::string bytes(ogg.begin(), ogg.end());
        WriteFakeDiskFile(std::string(kGame) + "loose.ogg", bytes);
        WriteFakeDiskFile(std::string(kGame) + "music.vpf",
                          vtpack::BuildPack({{"packed.ogg", bytes, 1, vtpack::kTypeByExtension}}, {}));
        ResetPackArchiveState();
        BuildPackDirectory();
        item = CompilerItem{"compiled.ogg", static_cast<uint32_t>(ogg.size()), ogg.data()};
        CompilerItems = &item;
        CompilerItemCount = 1;
        EngineLock = platform::CreateEngineLockObject();
        SoundMode = 1;
        CreateSystemObjects();
        InitDirectSound();
        InitAudioRequestQueue();
        node = CreateNamedNode(SoundRoot, "S0/bgm", 0, 1);
        AttachSoundPayload(node);
    }
    ~SoundWorld() {
        DiscardSoundStream(SoundStreamOf(node));
        ReleaseSystemObjects();
        DirectSoundDevice = 0;
        platform::DeleteEngineLockObject(EngineLock);
        CompilerItems = nullptr;
        CompilerItemCount = 0;
        ResetPackArchiveState();
        std::filesystem::remove_all(FakeDiskState().root);
    }
    CompilerItem item{};
    ObjectNode* node = nullptr;
};

void OpenAndPlay(benchmark::State& state, const char* name) {
    SoundWorld world;
    SoundStream* stream = SoundStreamOf(world.node);
    for (auto _ : state) {
        stream->kind = kSoundKindOgg;
        PostAudioRequest(world.node, kRequestOpen, 0, name);
        PostAudioRequest(world.node, kRequestPlay, 0);
        RunSoundPassForTest();
        state.PauseTiming();
        if (stream->state != kSoundFadingIn) state.SkipWithError("not started");
        PostAudioRequest(world.node, kRequestUnload, 0);
        RunSoundPassForTest();
        ResetFakeSound();
        state.ResumeTiming();
    }
    state.counters["file_kB"] = static_cast<double>(MusicOgg().size()) / 1024.0;
}
void OpenAndPlayFromCompilerOutput(benchmark::State& state) { OpenAndPlay(state, "compiled.ogg"); }
void OpenAndPlayLoose(benchmark::State& state) { OpenAndPlay(state, "loose.ogg"); }
void OpenAndPlayFromPack(benchmark::State& state) { OpenAndPlay(state, "packed.ogg"); }
BENCHMARK(OpenAndPlayFromCompilerOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndPlayLoose)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndPlayFromPack)->Unit(benchmark::kMillisecond);

// The floor of the pack case: the entry read and inflated, nothing opened.
void ReadPackEntryAlone(benchmark::State& state) {
    SoundWorld world;
    ResourceFile record;
    if (LocateResourceFile(&record, "packed.ogg", 0) != kSourcePack) state.SkipWithError("not found");
    for (auto _ : state) {
        if (LoadResourceData(&record, "packed.ogg") != 0) state.SkipWithError("load failed");
        FreeResourceData(&record);
    }
}
BENCHMARK(ReadPackEntryAlone)->Unit(benchmark::kMillisecond);

}  // namespace
