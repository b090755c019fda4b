// Pixel blocks and layer records as the transform routines need them.
#pragma once

#include <cstddef>
#include <cstdint>

struct LayerImage;
struct ObjectNode;

// A zeroed block for a w x h work picture (spare row and bytes included).
// none after a fatal 104030 when memory is exhausted.
uint8_t* AllocWorkPicture(int32_t width, int32_t height);

// Where the work pictures' memory comes from (AllocZeroed): a test puts a
// heap that is exhausted in its place to follow the failure.
extern uint8_t* (*WorkPictureHeap)(size_t bytes);

// A zeroed pixel block for a picture the routine will install: the image
// commands' size rules (a side below 1 or above 8192 shows "ＣＧサイズが
// 大きすぎます。X=%d, Y=%d" and reports 100010, fatal) and 104030 (fatal)
// without memory. Sizes arrive in 64 bits so that no sum of script values
// wraps before the test.
uint8_t* AllocFreshPicture(int64_t width, int64_t height);

// The record a layer node shows, or none.
LayerImage* ImageOfNode(const ObjectNode* node);

// The pixels a routine reads: current pixels, else own pixels.
const uint8_t* ReadablePixels(const LayerImage* image);

// What a routine that gives a layer a whole new picture works on: the
// source record with the pixels it reads, and the node and record that take
// the result (the source itself or a target).
struct TransformPair {
    ObjectNode* resultNode = nullptr;
    LayerImage* source = nullptr;
    LayerImage* result = nullptr;
    const uint8_t* pixels = nullptr;  // the source's readable pixels
};

// Fills pair and marks the result's layer dirty when both records exist.
// false when there is nothing to do: a record is missing, or the source
// has no pixels or no area.
bool OpenTransformPair(ObjectNode* sourceNode, ObjectNode* resultNode, TransformPair* pair);
