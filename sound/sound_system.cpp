/*
 * Brings sound output up and down: it opens the DirectSound device on the main window, starts the
 * sound thread and queues a silent loop for it to play. DirectSoundDevice is shared with the
 * stream code, where 0 means there is no device and buffer work is skipped. StartSoundSystem needs
 * its order: the ring must exist before the thread that serves it, and the silent loop comes last
 * because it is only a set of posted requests. The device is opened separately, through
 * InitDirectSound.
 */
#include "sound/sound_system.h"

#include <cstring>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "platform/thread_api.h"
#include "render/window_records.h"
#include "sound/audio_request_queue.h"
#include "sound/sound_messages.h"
#include "sound/sound_stream.h"
#include "sound/sound_thread.h"

platform::SoundDeviceHandle DirectSoundDevice = 0;

namespace {

constexpr ErrorCode kErrorCooperativeLevel = 110010;

void PutU32(uint8_t* p, uint32_t v) {
    // Low byte first, as RIFF wants it: 8000 is 0x1F40 and becomes 40 1F 00 00.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void BuildSilenceImage(uint8_t* out) {
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out the tag and the size field itself, 8 bytes in all.
    PutU32(out + 4, kSilenceImageBytes - 8);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    PutU32(out + 16, 16);
    // PCM, mono, 8000 Hz, 8 bits: a frame is one byte, so the byte rate equals the sample rate.
    PutU16(out + 20, 1);
    PutU16(out + 22, 1);
    PutU32(out + 24, 8000);
    PutU32(out + 28, 8000);
    PutU16(out + 32, 1);
    PutU16(out + 34, 8);
    std::memcpy(out + 36, "data", 4);
    PutU32(out + 40, kSilenceImageBytes - 44);
    // 8-bit PCM is unsigned with its midpoint at 0x80; zeros would be the lowest level, not
    // silence.
    std::memset(out + 44, 0x80, kSilenceImageBytes - 44);
}

int32_t InitDirectSound() {
    platform::SoundDeviceHandle device = 0;
    const uint32_t result = platform::CreateSoundDevice(&device);
    if (result != platform::kDsOk || device == 0) {
        if (const char* text = DirectSoundInitMessage(result)) ShowMessageBox(kSoundInitCaption, "%s", text);
        return 0;
    }
    DirectSoundDevice = device;
    if (!platform::SetSoundCooperativeLevel(DirectSoundDevice, WindowRecords[0].Window, true)) {
        ReportErrorPlain(kErrorCooperativeLevel, 0);
        // Sound is off from here on, so nothing would ever release it.
        platform::ReleaseSoundDevice(DirectSoundDevice);
        DirectSoundDevice = 0;
        return 0;
    }
    return 1;
}

void ReleaseDirectSound() {
    if (SoundMode == 0 || DirectSoundDevice == 0) return;
    platform::SetSoundCooperativeLevel(DirectSoundDevice, WindowRecords[0].Window, false);
    platform::ReleaseSoundDevice(DirectSoundDevice);
    DirectSoundDevice = 0;
}

int32_t StartSoundThread() {
    // Marked running before it starts, so that a shut-down coming first
    // still waits for it.
    {
        EngineLockGuard hold;
        SoundThreadState = 0;
    }
    const platform::ThreadHandle thread = platform::StartThread(SoundThreadMain, nullptr);
    if (thread == 0) {
        EngineLockGuard hold;
        // Takes back the running mark, or a shut-down would wait for a thread that never started.
        SoundThreadState = 0xFF;
        return -1;
    }
    // Prefers the last processor, index 3 of 4; a count of 0 gives 0 instead of wrapping around.
    platform::SetIdealProcessor(thread, ProcessorCount > 0 ? ProcessorCount - 1u : 0u);
    platform::SetThreadBelowNormalPriority(thread);
    // The thread reports its end through SoundThreadState; its handle is not kept.
    platform::CloseThread(thread);
    return 0;
}

int32_t StartSilenceLoop() {
    ObjectNode* node = CreateNamedNode(SoundRoot, "ROOT", 0, kSilenceLoopPriority);
    SoundStream* stream = node != nullptr ? AttachSoundPayload(node) : nullptr;
    if (stream == nullptr) return -1;
    // The name must not be empty, because SoundReqPlay ignores an idle sound without one. The
    // image itself is chosen by the node's priority.
    std::strcpy(stream->fileName, " ");
    stream->kind = kSoundKindWave;
    // The level goes first: opening leaves it alone, so the play request rises to 2 of 256 rather
    // than to the default 256.
    PostAudioRequest(node, kRequestSetVolume, 2);
    PostAudioRequest(node, kRequestOpen, 0, " ");
    PostAudioRequest(node, kRequestPlay, 0);
    return 0;
}

int32_t StartSoundSystem() {
    if (InitAudioRequestQueue() != 0) return -1;
    // Without its thread nothing would ever serve the ring, and every wait
    // on it would end at once: start-up stops instead.
    if (StartSoundThread() != 0) return -1;
    if (SoundMode != 0 && StartSilenceLoop() != 0) return -1;
    return 0;
}
