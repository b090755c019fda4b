// A sound tree on the fake DirectSound and the test clock, with a way to
// start a sound as the play request does and to hear what its buffer plays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "platform/time_api.h"
#include "script/task_runner.h"
#include "sound/audio_request_queue.h"
#include "sound/levels/sound_levels.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"
#include "sound/sound_thread.h"
#include "tests/fakes/fake_direct_sound.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/sound/sound_start.h"

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetFakeSound();
        ResetRecordedBoxes();
        ResetErrorFake();
        ResetErrorReportState();
        ResetEngineState();
        EngineLock = platform::CreateEngineLockObject();
        SoundMode = 1;
        SoundFocusPaused = 0;
        RunWhileInactiveOption = 1;
        InactivePauseFlag = 0;
        MainWindowActive = 1;
        ASSERT_EQ(CreateSystemObjects(), 0);
        ASSERT_EQ(InitDirectSound(), 1);
        ASSERT_EQ(InitAudioRequestQueue(), 0);
        Fake().clockMs = 5000;
    }

    void TearDown() override {
        DiscardTree(SoundRoot);
        ReleaseSystemObjects();
        DirectSoundDevice = 0;
        platform::DeleteEngineLockObject(EngineLock);
        HaltFlag = 0;
        SoundMode = 1;
        SoundFocusPaused = 0;
    }

    static void DiscardTree(ObjectNode* node) {
        for (; node != nullptr; node = node->NextSibling) {
            if (node->Payload != nullptr && node != SoundRoot) DiscardSoundStream(Stream(node));
            DiscardTree(node->FirstChild);
        }
    }

    // Back to idle without a file, as the unload request leaves a sound.
    static void Drop(SoundStream* s) {
        DiscardSoundStream(s);
        s->state = kSoundIdle;
    }

    static SoundStream* Stream(ObjectNode* node) { return static_cast<SoundStream*>(node->Payload); }
    static ObjectNode* Folder() { return FindObjectByPath(SoundRoot, "S0", kLookupGroup); }

    // A node under S0 (or under the given path) with its sound record.
    static ObjectNode* AddSound(const char* path, uint8_t group = 0) {
        ObjectNode* node = CreateNamedNode(SoundRoot, path, group, 1);
        if (node != nullptr) AttachSoundPayload(node);
        return node;
    }

    static int32_t Load(ObjectNode* node, const std::vector<uint8_t>& image, uint8_t kind) {
        return LoadSoundImage(node, image, kind);
    }
    static int32_t Start(ObjectNode* node) { return StartLoadedSound(node); }

    // Plays step bytes at a time, one pass after each step, until the sound
    // has played `bytes` bytes or has ended; what was heard.
    static std::vector<uint8_t> Hear(ObjectNode* node, uint32_t bytes, uint32_t step = 0) {
        std::vector<uint8_t> heard;
        const uintptr_t buffer = Stream(node)->buffer;
        if (step == 0) step = SoundHalfBytes(Stream(node)) / 4;
        while (heard.size() < bytes) {
            const uint32_t n = std::min<uint32_t>(step, bytes - static_cast<uint32_t>(heard.size()));
            AdvanceFakeBuffer(buffer, n, &heard);
            Fake().clockMs += 1;
            if (!RunSoundPassForTest()) break;
        }
        return heard;
    }
};
