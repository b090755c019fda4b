// The job record of a drawing worker and the work of each job kind.
//
// The record keeps the word order of the engine's 25-word job layout (word 0
// the worker's index, word 1 the kind, words 2 to 24 the parameters of the
// kind), with pointer-sized fields where a word holds a pointer. The kinds'
// parameters share the space after word 1; the comments give each field's
// word.
#pragma once

#include <cstddef>
#include <cstdint>

struct LayerImage;

inline constexpr uint32_t kJobScaleNearest = 11;
inline constexpr uint32_t kJobScaleBilinear = 21;
inline constexpr uint32_t kJobScaleSubsampled = 41;
inline constexpr uint32_t kJobBlend = 101;              // layer alpha ignored, no mask
inline constexpr uint32_t kJobBlendMasked = 102;
inline constexpr uint32_t kJobBlendAlpha = 103;
inline constexpr uint32_t kJobBlendAlphaMasked = 104;
inline constexpr uint32_t kJobComposeBands = 105;       // a composition list, band by band
inline constexpr uint32_t kJobVcgStored = 1000;
inline constexpr uint32_t kJobVcgZlib = 1001;
inline constexpr uint32_t kJobVcgSnappy = 1002;
inline constexpr uint32_t kJobVcgWebp = 1003;

// Kinds 11, 21 and 41. Rows and columns count from 0; end values are
// exclusive. The coordinate tables belong to the poster and are only read.
struct ScaleJobParameters {
    int32_t FirstRow;            // word 2
    int32_t EndRow;              // word 3
    int32_t FirstColumn;         // word 4
    int32_t EndColumn;           // word 5
    int32_t Left;                // word 6: x0 (11), left (21), x1 (41); 21 and 41 in 1/100 pixel
    int32_t Top;                 // word 7: y0, top, y1
    int32_t Right;               // word 8: right (21), x2 (41)
    int32_t Bottom;              // word 9: bottom (21), y2 (41)
    int32_t SourceWidth;         // word 10
    int32_t SourceHeight;        // word 11
    int32_t DestinationWidth;    // word 12: pixels (11), x 100 (21, 41)
    int32_t DestinationHeight;   // word 13: pixels (11), x 100 (21, 41)
    uint8_t* Destination;        // word 14
    const uint8_t* Source;       // word 15
    // 11: source row offset per destination row (RY) and source column
    // offset per destination column (CX). 21: byte offset into the source
    // row per destination column, and its weight 0..255. 41: the 8.8 source
    // offset from x1 / 100 per half output column (two per output pixel).
    const int32_t* RowTable;
    const int32_t* ColumnTable;
    const int32_t* ColumnWeights;
};

// Kinds 101 to 104.
struct BlendJobParameters {
    int32_t FirstRow;            // word 7
    int32_t EndRow;              // word 9
    int32_t PixelsPerRow;        // word 16
    int32_t SourceX;             // word 17
    int32_t SourceY;             // word 18
    int32_t DestinationX;        // word 19
    int32_t DestinationY;        // word 20
    LayerImage* Target;          // word 21
    LayerImage* Source;          // word 22
    LayerImage* Mask;            // word 23 (102, 104)
    const uint8_t* MaskPixels;   // word 24 (102, 104)
};

// Kind 105: the steps of a composition list (compose_steps.h) over the
// target rows [FirstRow, EndRow).
struct ComposeStep;
struct ComposeBandsParameters {
    int32_t FirstRow;
    int32_t EndRow;
    const ComposeStep* Steps;
    int32_t StepCount;
};

// Kinds 1000 to 1003: worker 0 decodes part 1, worker 1 part 2.
struct VcgPartJobParameters {
    uint32_t Part1Size;          // word 6
    uint32_t Part1StoredSize;    // word 7
    uint32_t Part2Size;          // word 8
    uint32_t Part2StoredSize;    // word 9
    int32_t Width;               // word 12
    int32_t Height;              // word 13
    uint8_t* Destination;        // word 14
    const uint8_t* FileData;     // word 15
    size_t FileSize;             // bytes at FileData; no part is read past it
};

struct WorkerJob {
    uint32_t WorkerIndex;        // word 0, written once at start-up
    uint32_t Kind;               // word 1
    union {
        ScaleJobParameters Scale;
        BlendJobParameters Blend;
        VcgPartJobParameters Vcg;
        ComposeBandsParameters Compose;
    };
    // What the job found: 0 done, non-zero when a part could not be decoded
    // (kinds 1000 to 1003). Written by the job, read by the poster after done.
    int32_t Result;
    // Room for the two sample rows of kind 41 (4 x 8192 samples), or nullptr.
    uint32_t* Scratch;
};

// Samples of scratch a kind-41 job needs at most.
inline constexpr size_t kSubsampleScratchSamples = 4 * 8192;

// Runs the work of the record's kind on the calling thread; a kind not
// listed does nothing.
void RunWorkerJob(WorkerJob* job);
