// Script command 1: finds or makes a layer, gives it an image (a file, an
// image shared with another layer, or a blank buffer for a group), copies a
// mask into its alpha and sets its display attributes. It never draws:
// every change reaches the screen through dirty marking.
#pragma once

#include <cstdint>

struct LayerImage;

inline constexpr uint8_t kLayerImageCommand = 1;

// "レイヤ画像とマスクレイヤ画像のサイズが異なります。"
extern const char kMaskSizeMismatchText[];

// 0 (the task goes on) or -1 (after a report, or with HaltFlag set).
int32_t RunLayerImageCommand();

// A group layer at the resolved path under GraphicsRoot with a zeroed
// width x height buffer, wholly dirty. The record, or none when the node,
// the record or the block cannot be made (the node is then removed again).
LayerImage* CreateBlankLayerImage(const char* path, int32_t width, int32_t height, int64_t priority);

// Gives the record a new pixel block as own and current pixels; the old
// block and the adjusted copy are freed, the adjustment stamp cleared, and
// the sizes (allocated ones too) set. Returns 0.
int32_t InstallCgPixels(LayerImage* image, uint8_t* pixels, int32_t width, int32_t height);

// The block of the image commands: sides of 1 to 8192, else the box "ＣＧサイズ
// が大きすぎます。X=%d, Y=%d" and 100010 (fatal); old reallocated when given;
// without memory 104030 (fatal). none on failure (old is then freed).
uint8_t* AllocCommandPixels(uint8_t* old, int64_t width, int64_t height);
