// Layers of the engine's own layer set for the transform tests: a fresh
// scene, recorded boxes and the halt flag reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/engine_state.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

class TransformLayers : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ = std::make_unique<LayerScene>(320, 240);
        ResetRecordedBoxes();
    }
    void TearDown() override {
        scene_.reset();
        HaltFlag = 0;
    }
    // A layer "W0/name" with its own pixels from seed (0: transparent black).
    ObjectNode* Add(const std::string& name, int32_t w, int32_t h, uint32_t seed, uint8_t hasAlpha = 1) {
        return scene_->AddLayer("W0/" + name, 0, ++priority_, w, h, 0, 0, seed, hasAlpha);
    }
    static void Set(ObjectNode* node, int32_t x, int32_t y, uint32_t v) {
        LayerImage* image = ImageOf(node);
        std::memcpy(image->OwnPixels + (static_cast<size_t>(y) * image->Width + x) * 4, &v, 4);
    }
    static void Fill(ObjectNode* node, uint32_t v) {
        LayerImage* image = ImageOf(node);
        for (int32_t y = 0; y < image->Height; ++y)
            for (int32_t x = 0; x < image->Width; ++x) Set(node, x, y, v);
    }

    std::unique_ptr<LayerScene> scene_;
    int64_t priority_ = 0;
};
