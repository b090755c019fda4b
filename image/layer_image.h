// The image and display record of a layer, the payload of every node of the
// graphics tree. Only the leading fields the object trees and start-up need
// are here so far, in their final order; the image records grow the rest.
#pragma once

#include <cstdint>

struct ObjectNode;

// Left, top, right, bottom, inclusive, in the coordinates of the image the
// rectangle belongs to.
struct DirtyRect {
    int64_t Left;
    int64_t Top;
    int64_t Right;
    int64_t Bottom;
};

struct LayerImage {
    uint8_t WindowShown;
    uint32_t PreviousMergeCount;
    uint32_t CurrentMergeCount;
    DirtyRect UpdateRectangle;
    DirtyRect DirtyRectangle;
    uint8_t DirtyValid;
    uint8_t FullUpdate;
    char* MaskPath;
    uint64_t ReferenceCount;   // nodes that show this record
    int64_t StoredA;
    int64_t StoredB;
    int64_t X;
    int64_t Y;
    int32_t Saturation;
    uint32_t Tone;
    int32_t Width;
    int32_t Height;
    int16_t Opacity;
    int16_t MaskThreshold;
    int16_t MaskVagueness;
    uint8_t HasAlpha;
    uint8_t BlendMode;
    uint8_t Visible;
    uint8_t* CurrentPixels;
    uint8_t* OwnPixels;
    uint8_t* AdjustedCopy;
    int64_t AdjustmentStamp;
    int32_t AllocatedWidth;
    int32_t AllocatedHeight;
};

// Gives the node a new image record with a reference count of 1. Returns 0,
// or 1 when the record cannot be allocated (fatal 100010; the node keeps
// no payload).
int32_t CreateImagePayload(ObjectNode* node);
