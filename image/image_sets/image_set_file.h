// Image-set files: many animation frames in one file, each a colour JPEG
// stream with an optional greyscale JPEG stream for its alpha channel. This
// is the file side only: checking a file, unscrambling its streams and
// decoding a frame into a pixel block; hanging a set on a layer is the
// layer's business.
//
// The file (integers unsigned 32-bit little-endian, n = frame count):
//   0   8 bytes not read        16  first stored value
//   8   n                       20  second stored value
//   12  alpha flag              24  third stored value
//   28  not read
//   32        n frame offsets (from the start of the file)
//   32 + 4n   n colour stream sizes
//   32 + 8n   n alpha stream sizes (0: no alpha)
// Frame k's colour stream lies at its offset, its alpha stream right behind.
// Byte j of every stream is stored XORed with (j mod 16) + 0x3E.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kImageSetHeaderBytes = 32;
inline constexpr size_t kImageSetCountOffset = 8;
inline constexpr size_t kImageSetAlphaFlagOffset = 12;
inline constexpr size_t kImageSetValuesOffset = 16;
inline constexpr uint8_t kImageSetScrambleKey = 0x3E;

struct ImageSetHeader {
    uint32_t FrameCount;
    uint32_t AlphaFlag;  // 0 no alpha; 1 alpha used; other: alpha decoded, image opaque
    uint32_t StoredValues[3];
};

struct ImageSetFrame {
    const uint8_t* Colour;
    uint32_t ColourSize;
    const uint8_t* Alpha;  // nullptr when the frame has none
    uint32_t AlphaSize;
};

// XORs byte j of a stream with (j mod 16) + 0x3E; the same call scrambles
// and unscrambles.
void ScrambleImageSetStream(uint8_t* stream, size_t size);

// Checks a whole file in memory and unscrambles every stream in place. The
// header and tables must lie inside the file, and every frame's colour and
// alpha streams inside the file behind the tables, all in 64-bit arithmetic.
// Returns 0 with the header filled, or -1 with the data untouched.
int32_t OpenImageSetFile(uint8_t* data, size_t size, ImageSetHeader* header);

// Frame k of a file OpenImageSetFile accepted.
ImageSetFrame GetImageSetFrame(const uint8_t* data, uint32_t k);

// The frame a script's number shows: clamped to 0..count - 1; -1 for a set
// without frames, which shows nothing.
int64_t ClampImageSetFrame(int64_t k, uint32_t count);

// The pixel block a frame is decoded into: 32-bit pixels 0xAARRGGBB, rows
// packed at width * 4 bytes.
struct ImageSetPixels {
    uint8_t* Pixels;
    int32_t Width;
    int32_t Height;
};
// Called when a frame's size differs from the block's: replaces the block
// with one of the frame's size and returns it, or Pixels nullptr when none
// can be had.
using ImageSetResize = ImageSetPixels (*)(void* context, int32_t width, int32_t height);

inline constexpr int32_t kImageSetDecodeOk = 0;
inline constexpr int32_t kImageSetNoPixels = -1;
inline constexpr int32_t kImageSetDecoderFailed = -2;
inline constexpr int32_t kImageSetFrameTooLarge = -3;  // a side above 8192

// Decodes a colour stream into the block, replacing it through resize when
// the sizes differ: three components give 0xFF000000 | R << 16 | G << 8 | B,
// any other layout the grey pixel of each row's first width samples. A
// failure leaves the block as far as it was written and the decoder ready.
int32_t DecodeImageSetColour(const uint8_t* stream, uint32_t size, ImageSetPixels* target,
                             ImageSetResize resize, void* context);
// The width and height a colour stream's header gives; false when the
// header cannot be read.
bool ImageSetFrameSize(const uint8_t* stream, uint32_t size, int64_t* width, int64_t* height);
// Decodes a greyscale alpha stream into the alpha bytes of the block, colour
// untouched; only the part that lies inside the block is written. A stream
// with other than one component writes nothing.
int32_t DecodeImageSetAlpha(const uint8_t* stream, uint32_t size, const ImageSetPixels& target);

// Ends the shared decompressor (end of a run, start of a test).
void ReleaseImageSetDecoder();
