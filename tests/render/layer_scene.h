// Layer trees for the render tests, built through the engine's own tree
// calls, and a reference compositor: a plain per-pixel loop over the blend
// kernels that draws every layer in tree order over the dirty area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "image/layer_image.h"

// The main window's layer set "W0" of width x height, shown by window 0
// with a screen image, plain kernels and blend tables installed.
class LayerScene {
public:
    LayerScene(int32_t width, int32_t height);
    ~LayerScene();
    LayerScene(const LayerScene&) = delete;
    LayerScene& operator=(const LayerScene&) = delete;

    ObjectNode* Set() const { return set_; }
    LayerImage* SetImage() const { return static_cast<LayerImage*>(set_->Payload); }
    // A layer at path (below the root, e.g. "W0/a"), with its own pixels
    // filled from seed (0: transparent black), alpha kept as drawn when
    // hasAlpha. A group of width or height 0 has no pixels.
    ObjectNode* AddLayer(const std::string& path, uint8_t group, int64_t priority, int32_t width, int32_t height,
                         int64_t x, int64_t y, uint32_t seed, uint8_t hasAlpha = 1);
    // Fills the set's picture with one pixel value.
    void FillSet(uint32_t pixel);

private:
    ObjectNode* set_ = nullptr;
    LayerImage screen_{};
};

inline LayerImage* ImageOf(const ObjectNode* node) { return static_cast<LayerImage*>(node->Payload); }

uint32_t PixelOf(const LayerImage* image, int64_t x, int64_t y);
void FillPicture(LayerImage* image, uint32_t seed);
std::vector<uint32_t> PictureOf(const LayerImage* image);

// Window mode: the picture of the set after zeroing rect and drawing every
// drawable leaf below the set over it, flattened, each clipped to the
// groups with pixels above it. start is the picture before composing.
std::vector<uint32_t> ReferenceWindowPicture(const ObjectNode* set, const std::vector<uint32_t>& start,
                                             const DirtyRect& rect);
// Group mode over the whole picture: child groups composed into their own
// pictures first, then blended like layers.
std::vector<uint32_t> ReferenceGroupPicture(const ObjectNode* group);
