// The sound thread's costs: decoding an Ogg Vorbis file through the engine's
// stream (reopened and re-seeked for every half buffer, as the thread does)
// against vorbisfile decoding the same file alone from memory, and one pass
// of the thread with 1, 8 and 32 playing streams. The platform is the
// recording fake; the decoding comparison runs without a device, so both
// sides do the same work: decode every sample of the file into memory.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/object_tree.h"
#include "sound/audio_request_queue.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"
#include "sound/sound_thread.h"
#include "sound/stream/ogg_stream.h"
#include "tests/fakes/fake_direct_sound.h"
#include "tests/fakes/fake_platform.h"
#include "tests/sound/sound_start.h"
#include "tools/vtsoundgen/sound_fixture_writer.h"

namespace {

// Thirty seconds of 44.1 kHz stereo, encoded once per run.
const std::vector<uint8_t>& MusicOgg() {
    static const std::vector<uint8_t> ogg = [] {
        soundgen::ToneSpec tone;
        tone.channels = 2;
        tone.rate = 44100;
        tone.ms = 30000;
        tone.frequency = 441;
        return soundgen::ToneOgg(tone);
    }();
    return ogg;
}

struct SoundWorld {
    SoundWorld() {
        ResetFake();
        ResetFakeSound();
        ResetEngineState();
        EngineLock = platform::CreateEngineLockObject();
        SoundMode = 1;
        CreateSystemObjects();
        InitAudioRequestQueue();
    }
    ~SoundWorld() {
        DiscardAll(SoundRoot != nullptr ? SoundRoot->FirstChild : nullptr);
        ReleaseSystemObjects();
        DirectSoundDevice = 0;
        platform::DeleteEngineLockObject(EngineLock);
    }
    static void DiscardAll(ObjectNode* node) {
        for (; node != nullptr; node = node->NextSibling) {
            if (node->Payload != nullptr) DiscardSoundStream(StreamOfNode(node));
            DiscardAll(node->FirstChild);
        }
    }
    ObjectNode* Add(const std::string& name) {
        ObjectNode* node = CreateNamedNode(SoundRoot, ("S0/" + name).c_str(), 0, 1);
        AttachSoundPayload(node);
        return node;
    }
};

void BM_EngineStreamDecodesOgg(benchmark::State& state) {
    SoundWorld world;
    DirectSoundDevice = 0;  // no buffer: only the decoding is measured
    ObjectNode* node = world.Add("music");
    const std::vector<uint8_t>& ogg = MusicOgg();
    int64_t bytes = 0;
    for (auto _ : state) {
        LoadSoundImage(node, ogg, kSoundKindOgg);
        SoundStream* s = StreamOfNode(node);
        s->loopsLeft = 1;
        SeekSound(s, 0);
        const int64_t total = SoundMsToBytes(s, s->length);
        for (int64_t done = 0; done < total; done += SoundHalfBytes(s)) FillSoundHalf(s);
        bytes += total;
        benchmark::DoNotOptimize(s->workBuffer[0]);
        DiscardSoundStream(s);
        s->state = kSoundIdle;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EngineStreamDecodesOgg)->Unit(benchmark::kMillisecond);

void BM_VorbisfileDecodesOggAlone(benchmark::State& state) {
    const std::vector<uint8_t>& ogg = MusicOgg();
    SoundStream source = {};
    source.fileImage = const_cast<uint8_t*>(ogg.data());
    source.fileImageSize = static_cast<uint32_t>(ogg.size());
    ov_callbacks callbacks = {OggMemRead, [](void* d, ogg_int64_t o, int w) { return OggMemSeek(d, o, w); },
                              OggMemClose, OggMemTell};
    std::vector<char> out(44100 * 4 / 2 + 4096);
    int64_t bytes = 0;
    for (auto _ : state) {
        source.readPosition = 0;
        OggVorbis_File file;
        ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
        // Into a half-second buffer, as the engine's work buffer, in the
        // same 4096-byte reads.
        size_t at = 0;
        int section = 0;
        long n;
        while ((n = ov_read(&file, out.data() + at, 4096, 0, 2, 1, &section)) > 0) {
            bytes += n;
            at += static_cast<size_t>(n);
            if (at >= 44100 * 2) at = 0;
        }
        benchmark::DoNotOptimize(out[0]);
        ov_clear(&file);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_VorbisfileDecodesOggAlone)->Unit(benchmark::kMillisecond);

// One pass of the sound thread after 20 ms of play (the thread's idle
// sleep) with N Ogg streams playing: the processor time the thread spends
// per 20 ms of sound, refills included as they fall due.
void BM_SoundPassWithPlayingStreams(benchmark::State& state) {
    SoundWorld world;
    InitDirectSound();
    const int count = static_cast<int>(state.range(0));
    std::vector<ObjectNode*> nodes;
    for (int i = 0; i < count; ++i) {
        ObjectNode* node = world.Add("s" + std::to_string(i));
        LoadSoundImage(node, MusicOgg(), kSoundKindOgg);
        StartLoadedSound(node);
        nodes.push_back(node);
    }
    const uint32_t step = 44100 * 4 / 50;
    for (auto _ : state) {
        state.PauseTiming();
        for (ObjectNode* node : nodes) {
            FakeSoundBuffer& b = FakeBuffer(StreamOfNode(node)->buffer);
            b.playCursor = (b.playCursor + step) % b.bytes;
        }
        Fake().clockMs += 20;
        state.ResumeTiming();
        RunSoundPassForTest();
    }
    state.counters["streams"] = count;
}
BENCHMARK(BM_SoundPassWithPlayingStreams)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
