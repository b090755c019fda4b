// Sound files as the sound thread opens and plays them: WAV (chunk walk,
// formats, conversion) and Ogg Vorbis (through the memory callbacks), with
// loop points from the input, a few passes of refills and tracking, on the
// recording DirectSound. The first four bytes choose kind and loop points.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/object_tree.h"
#include "sound/audio_request_queue.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"
#include "sound/sound_thread.h"
#include "sound/stream/wave_stream.h"
#include "tests/fakes/fake_direct_sound.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/sound/sound_start.h"

namespace {

ObjectNode* Prepare() {
    EngineLock = platform::CreateEngineLockObject();
    SoundMode = 1;
    CreateSystemObjects();
    InitDirectSound();
    InitAudioRequestQueue();
    ObjectNode* node = CreateNamedNode(SoundRoot, "S0/fuzz", 0, 1);
    AttachSoundPayload(node);
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ObjectNode* node = Prepare();
    if (size < 4) return 0;
    SoundStream* s = StreamOfNode(node);
    const std::vector<uint8_t> image(data + 4, data + size);
    // Formats whose one-second buffer runs to hundreds of megabytes are
    // legal but make every run slow; the fuzzer spends its time elsewhere.
    WaveChunks chunks;
    if ((data[0] & 1) == 0 && FindWaveChunks(image.data(), static_cast<uint32_t>(image.size()), &chunks)) {
        const uint8_t* f = image.data() + chunks.fmtOffset;
        const uint64_t rate = f[4] | f[5] << 8 | f[6] << 16 | static_cast<uint64_t>(f[7]) << 24;
        if (rate * (f[12] | f[13] << 8) > (4u << 20)) return 0;
    }
    if (LoadSoundImage(node, image, (data[0] & 1) != 0 ? kSoundKindOgg : kSoundKindWave) == 0) {
        if (data[1] != 0) s->loopEnd = data[1] * 10;
        s->loopStart = data[2] * 5;
        s->startPosition = static_cast<int8_t>(data[3] & 0xF0) * 10;
        s->loopsLeft = s->playCount = data[3] & 3;
        if (StartLoadedSound(node) == 0) {
            for (int pass = 0; pass < 8 && s->buffer != 0; ++pass) {
                FakeSoundBuffer& b = FakeBuffer(s->buffer);
                b.playCursor = (b.playCursor + b.bytes / 3) % (b.bytes != 0 ? b.bytes : 1);
                if (!RunSoundPassForTest()) break;
            }
        }
    }
    DiscardSoundStream(s);
    s->state = kSoundIdle;
    s->pcmSource = 0;
    HaltFlag = 0;
    FakeSound().buffers.clear();
    FakeSound().bufferOrder.clear();
    ResetRecordedBoxes();
    return 0;
}
