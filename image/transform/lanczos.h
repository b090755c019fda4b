// The separable Lanczos-2 resampler: a horizontal pass into an intermediate
// picture, then a vertical pass into the output, each with a weight table
// rebuilt for the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A tap t of a line of n pixels: mirrored at the left edge without repeating
// it, at the right edge repeating it, then kept inside the line (a small
// picture can be shorter than the kernel's reach).
int32_t ResampleMirrorTap(int32_t t, int32_t n);

// sinc(x) = sin(x pi) / (x pi), 1 at 0, with pi taken at single precision.
double Sinc(double x);
// Sinc(|x|) * Sinc(|x| / 2) inside |x| < 2, else 0.
double Lanczos2Kernel(double x);

// One pass's taps: for destination index i (0..count inclusive), source
// taps First[i]..Last[i] with 16.16 weights Weight(t - First[i], i).
struct ResampleTable {
    double Scale = 0;    // destination steps per source step
    double Support = 0;  // reach in source pixels: 2 / Scale
    int32_t Taps = 0;    // trunc(1 + 2 * Support)
    int32_t Stride = 0;  // destination count + 1
    std::vector<int32_t> First;
    std::vector<int32_t> Last;
    std::vector<int32_t> Weights;  // (Taps + 3) rows of Stride
    // The source index nearest to each destination index, taken where all
    // of an index's weights are 0.
    std::vector<int32_t> Nearest;
    int32_t Weight(int32_t row, int32_t i) const {
        return Weights[static_cast<size_t>(row) * static_cast<size_t>(Stride) + static_cast<size_t>(i)];
    }
};

// Scale, support and taps for a pass over w -> W (horizontal) or h -> H.
// A pass to a single pixel from more than one takes the scale W / w.
void PrepareResample(ResampleTable* table, bool horizontal, int32_t w, int32_t h, int32_t W, int32_t H);
// Fills the tap ranges and weights of a prepared table. An enlargement of
// more than four times leaves destination indexes between two source pixels
// with no weight at all; they take the nearest source pixel, where they
// would otherwise come out black.
void BuildResampleWeights(ResampleTable* table, bool horizontal, int32_t W, int32_t H);

// The w x h source picture to W x H into dst. Returns 0, or -1 without
// writing dst when the intermediate picture cannot be had (W above 8192:
// the size box and 100010; no memory: 104030; both fatal).
int32_t ResampleLanczos(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t W, int32_t H);
// The same with 64-bit sums in every pass: what ResampleLanczos takes where a
// pass's weights do not fit the vector passes or there is no SSE2.
int32_t ResampleLanczos64(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t W, int32_t H);
