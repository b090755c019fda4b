// The image and display record of a layer, the payload of every node of the
// graphics tree, and the pixel blocks it owns.
//
// Pixel blocks: 32 bits per pixel, bytes blue, green, red, alpha (the
// little-endian word 0xAARRGGBB), not premultiplied; rows top-down, packed
// at width * 4 bytes. A block for w x h pixels has w * 4 * h + w * 4 + 4
// bytes: one spare row and four spare bytes that row kernels reading one
// pixel or one row beyond the last may touch. The spare bytes mean nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct ObjectNode;
struct GifFrameTable;
struct ImageSetRecord;

// Left, top, right, bottom, inclusive, in the coordinates of the image the
// rectangle belongs to.
struct DirtyRect {
    int64_t Left;
    int64_t Top;
    int64_t Right;
    int64_t Bottom;
};

inline constexpr int32_t kMaxImageSide = 8192;    // widths and heights of pixel blocks
// A layer's position in pixels stays within this distance of its parent's
// origin (100 times it in 1/100 pixel): far beyond any picture, and small
// enough that the hundredths, and every sum of positions and sizes along a
// branch of the layer tree, stay inside 64 bits.
inline constexpr int64_t kLayerPositionLimit = int64_t{1} << 40;
inline constexpr size_t kLayerPathBytes = 261;    // mask and cross-fade path buffers
inline constexpr int kTextureTileSlots = 256;
inline constexpr int kTextureTileSides = 32;
inline constexpr uint32_t kBlankPixel = 0x00808080;  // what a fully transparent pixel holds
inline constexpr uint32_t kNeutralTone = 0x808080;
inline constexpr int32_t kNeutralSaturation = 128;

struct LayerImage {
    uint8_t WindowShown;          // a window shows this layer as its layer set
    uint32_t PreviousMergeCount;  // dirty-merge bookkeeping
    uint32_t CurrentMergeCount;
    DirtyRect UpdateRectangle;    // area to present
    DirtyRect DirtyRectangle;     // area to recompose, inclusive
    uint8_t DirtyValid;
    uint8_t FullUpdate;
    char* MaskPath;               // kLayerPathBytes; "" = no mask
    uint64_t ReferenceCount;      // nodes that show this record
    int64_t StoredA;              // kept for the layer image command only
    int64_t StoredB;
    int64_t X;                    // pixels, relative to the parent layer
    int64_t Y;
    int32_t Saturation;           // 0..256, 128 = unchanged
    uint32_t Tone;                // 0x00RRGGBB multiplied in, 0x808080 = unchanged
    int32_t Width;
    int32_t Height;
    int16_t Opacity;              // 0..256, 256 = opaque
    int16_t MaskThreshold;        // 0..256
    int16_t MaskVagueness;
    uint8_t HasAlpha;             // 0: the picture counts as opaque
    uint8_t BlendMode;            // 0..18
    uint8_t Visible;
    uint8_t* CurrentPixels;       // own pixels, or the adjusted copy
    uint8_t* OwnPixels;           // what readers and effects write
    uint8_t* AdjustedCopy;        // tone and saturation applied
    int64_t AdjustmentStamp;      // FrameCounter when the copy was made
    int32_t AllocatedWidth;       // size the own block was last read or scaled to
    int32_t AllocatedHeight;
    uint8_t Redraw;
    uint8_t KeepLargerBlock;      // the scaler may keep a larger block
    GifFrameTable* GifFrames;
    ImageSetRecord* ImageSet;
    uint8_t TextureKind;          // 0 processor, 1 texture tiles, 2 E-mote player
    uint8_t UploadCarried;        // texture upload state
    uint32_t TileWidthLimit;      // 0 = no limit
    uint32_t TileHeightLimit;
    uint8_t TileColumns;
    uint8_t TileRows;
    uint32_t TileWidths[kTextureTileSides];
    uint32_t TileHeights[kTextureTileSides];
    int64_t XHundredths;          // position in 1/100 pixel
    int64_t YHundredths;
    int64_t ScaleX;               // 1/10000, 10000 = 100 %
    int64_t ScaleY;
    int64_t TextureParameters[5];
    float TextureFactors[3];
    int32_t SecondSaturation;     // copied with the attributes, read by nothing else
    uint32_t SecondTone;
    uint8_t StoredByte;
    char* CrossFadePath;          // kLayerPathBytes; "" = none
    int16_t CrossFadeAmount;
    void* Textures[kTextureTileSlots];  // tile (row, column) in slot row * columns + column
    void* EmotePlayer;
};

// "ＣＧサイズが大きすぎます。X=%d, Y=%d" (Shift-JIS): the box shown, with an
// empty caption, before 100010 for a picture too large to allocate.
extern const char kImageTooLargeText[];

// n bytes from the runtime heap, zero-filled; nullptr when the heap is
// exhausted (nothing is reported).
uint8_t* AllocZeroed(size_t n);

// Bytes of a pixel block for width x height, spare row and bytes included,
// computed in 64 bits. Sides below 0 count as 0.
uint64_t PixelBlockBytes(int32_t width, int32_t height);

// Gives the node a new image record with its defaults and a reference count
// of 1. Returns 0, or 1 when an allocation fails (fatal 100010; the node
// keeps no payload).
int32_t CreateImagePayload(ObjectNode* node);

// Drops one sharing node. The last release frees the record with its pixel
// blocks and path buffers; the owners of texture tiles, GIF frames, image
// sets and E-mote players free theirs before (the image set goes here too).
// Returns the count left.
uint64_t ReleaseImagePayload(LayerImage* image);

// A pixel block for width x height: old reallocated (the picture's contents
// kept as far as they fit) when given, else a new block with undefined
// picture contents; either way the spare row and bytes are 0. A side
// below 0 or above 8192 shows "ＣＧサイズが大きすぎます。X=%d, Y=%d" with an
// empty caption and reports 100010 (fatal). Without memory, 100010 (fatal)
// when name is given, else 104030 (fatal) with an empty name. nullptr on
// failure; the old block is then freed, because every caller stores the
// result as its own pixels in its place.
uint8_t* AllocImagePixels(uint8_t* old, int32_t width, int32_t height, const char* name);

// Zeroes the spare row and bytes after a width x height picture in block
// (which holds at least PixelBlockBytes(width, height) bytes). The scalers
// read the right and lower neighbours of the last column and row from them,
// some with a weight above 0: a block that held a larger picture before
// must give the same pixels as a fresh one.
void ClearSpareRow(uint8_t* block, int32_t width, int32_t height);

// The blank 1 x 1 picture: one pixel 0x00808080, has alpha 0. Returns 0, or
// -1 when the block cannot be allocated (reported).
int32_t MakeEmptyLayerImage(LayerImage* image);

// Every pixel of current pixels whose alpha is 0 becomes 0x00808080.
void FillTransparentPixels(LayerImage* image);

// The end of every successful image read: the allocated size becomes the
// picture's size, transparent pixels are normalised, the adjusted copy is
// dropped so the compositor rebuilds it, and the frame clock restarts. A
// reader whose pictures are always opaque (JPEG) passes false to skip the
// pass over the pixels, which would change none of them.
void FinishImageRead(LayerImage* image, bool mayBeTransparent = true);
