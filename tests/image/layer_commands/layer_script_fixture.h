// Layer commands run from scripts assembled from source: the main window's
// layer set "W0" as the engine makes it, a game folder on the test disk for
// image files, and the real command list's definitions of the layer
// commands. Reports show as "#code|args".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/render/layer_scene.h"
#include "tests/script/assembled_scripts.h"

// The built-in text of 100010, which no project text replaces.
inline bool IsOutOfMemoryReport(const std::string& text) {
    return text.find("\x83\x81\x83\x82\x83\x8a\x95\x73\x91\xab\x82\xc5\x82\xb7\x81\x42") != std::string::npos;
}

class LayerScripts : public AssembledScripts {
protected:
    static constexpr const char* kGame = "c:\\games\\layers\\";

    void SetUp() override;
    void TearDown() override;

    // Runs main (statements after SYSTEM_START) and stops. The layer tree
    // and the reports carry over from one run to the next.
    void Run(const std::string& main);
    // The engine's handlers of the commands the scripts use, after each boot.
    virtual void InstallCommandHandlers();
    // A fresh layer set, no reports, no boxes.
    void ResetScene();
    // A 32-bit bitmap of width x height, pixel(x, y) as 0xAARRGGBB, written
    // into the game folder.
    static void WriteBitmap(const std::string& name, int width, int height,
                            const std::function<uint32_t(int, int)>& pixel);

    static int64_t R(int64_t k) { return GetIntElement(1000, k); }
    static std::string S(int64_t k) {
        const char* t = GetStringElement(1001, k);
        return t != nullptr ? t : "";
    }
    static double F(int64_t k) { return GetFloatElement(1002, k); }

    // The layer at a resolved path ("W0/bg", "W0/ui" with group 1).
    static ObjectNode* Layer(const char* path, int32_t group = 0) { return FindObjectByPath(GraphicsRoot, path, group); }
    static LayerImage* ImageAt(const char* path, int32_t group = 0) {
        ObjectNode* node = Layer(path, group);
        return node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr;
    }
    // Names of the group's children, lowest priority first.
    static std::string ChildNames(const ObjectNode* group);

    // The command list's lines of these commands.
    static std::string CommandLines(const std::vector<uint8_t>& commands);

    // The commands whose definitions and handlers the scripts get; a
    // fixture built on this one adds its own before SetUp.
    std::vector<uint8_t> commands_ = {1, 2, 3, 4, 14, 26, 61, 109, 110, 111};
    // Declarations after $r (1000), $s (1001) and $f (1002).
    std::string declarations_;
    std::unique_ptr<LayerScene> scene_;
    std::string diskRoot_;
};
