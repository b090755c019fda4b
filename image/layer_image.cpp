#include "image/layer_image.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/frame_pacer.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "image/image_sets/image_set_table.h"
#include "image/pixel_kernels.h"
#include "image/readers/gif_reader.h"

// "ＣＧサイズが大きすぎます。X=%d, Y=%d"
extern const char kImageTooLargeText[] =
    "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42"
    "X=%d, Y=%d";

namespace {

// "メモリ確保エラーです。[%s](%d, %d)"
constexpr char kPixelAllocationTrace[] =
    "\x83\x81\x83\x82\x83\x8a\x8a\x6d\x95\xdb\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42[%s](%d, %d)";

void SetDefaults(LayerImage* image) {
    image->ReferenceCount = 0;
    image->Saturation = kNeutralSaturation;
    image->Tone = kNeutralTone;
    image->Width = 1;
    image->Height = 1;
    image->Opacity = 256;
    image->MaskThreshold = 256;
    image->Visible = 1;
    image->AllocatedWidth = 1;
    image->AllocatedHeight = 1;
    image->ScaleX = 10000;
    image->ScaleY = 10000;
    image->SecondSaturation = kNeutralSaturation;
    image->SecondTone = kNeutralTone;
}

}  // namespace

uint8_t* AllocZeroed(size_t n) {
    void* block = std::malloc(n == 0 ? 1 : n);
    if (block == nullptr) return nullptr;
    auto* bytes = static_cast<uint8_t*>(block);
    // The kernel takes a signed 32-bit count; larger blocks are cleared in pieces.
    constexpr size_t kPiece = size_t{1} << 30;
    for (size_t done = 0; done < n; done += kPiece) {
        const size_t piece = n - done < kPiece ? n - done : kPiece;
        PixelKernelTable.ZeroBytes(bytes + done, static_cast<int32_t>(piece));
    }
    return bytes;
}

uint64_t PixelBlockBytes(int32_t width, int32_t height) {
    const uint64_t w = width < 0 ? 0 : static_cast<uint64_t>(width);
    const uint64_t h = height < 0 ? 0 : static_cast<uint64_t>(height);
    return w * 4 * h + w * 4 + 4;
}

int32_t CreateImagePayload(ObjectNode* node) {
    auto* image = reinterpret_cast<LayerImage*>(AllocZeroed(sizeof(LayerImage)));
    char* maskPath = reinterpret_cast<char*>(AllocZeroed(kLayerPathBytes));
    char* crossFadePath = reinterpret_cast<char*>(AllocZeroed(kLayerPathBytes));
    if (image == nullptr || maskPath == nullptr || crossFadePath == nullptr) {
        std::free(image);
        std::free(maskPath);
        std::free(crossFadePath);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return 1;
    }
    SetDefaults(image);
    image->MaskPath = maskPath;
    image->CrossFadePath = crossFadePath;
    node->Payload = image;
    image->ReferenceCount += 1;
    return 0;
}

uint64_t ReleaseImagePayload(LayerImage* image) {
    if (image == nullptr) return 0;
    if (image->ReferenceCount > 1) return --image->ReferenceCount;
    if (image->AdjustedCopy != image->OwnPixels) std::free(image->AdjustedCopy);
    std::free(image->OwnPixels);
    ReleaseGifFrames(image);
    ReleaseImageSet(image);
    std::free(image->MaskPath);
    std::free(image->CrossFadePath);
    std::free(image);
    return 0;
}

uint8_t* AllocImagePixels(uint8_t* old, int32_t width, int32_t height, const char* name) {
    // Both sides are limited, and the size is computed in 64 bits: a height
    // from a script could otherwise wrap the size and let row fills overrun.
    if (width < 0 || width > kMaxImageSide || height < 0 || height > kMaxImageSide) {
        ShowMessageBox("", kImageTooLargeText, width, height);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        std::free(old);
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(PixelBlockBytes(width, height));
    void* block = old != nullptr ? std::realloc(old, bytes) : std::malloc(bytes);
    if (block == nullptr) {
        Trace("AllocImagePixels", kPixelAllocationTrace, name != nullptr ? name : "", width, height);
        // The caller stores the result as its pixels, so the old block goes.
        std::free(old);
        if (name != nullptr) {
            ReportErrorPlain(kErrorOutOfMemory, 1);
        } else {
            ReportError(kErrorFileOutOfMemory, 1, "");
        }
        return nullptr;
    }
    // A reallocated block keeps what it held where the spare row now lies
    // (a part of the larger picture before): cleared as in a new block.
    ClearSpareRow(static_cast<uint8_t*>(block), width, height);
    return static_cast<uint8_t*>(block);
}

void ClearSpareRow(uint8_t* block, int32_t width, int32_t height) {
    if (block == nullptr || width < 0 || height < 0) return;
    const size_t picture = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::memset(block + picture, 0, static_cast<size_t>(PixelBlockBytes(width, height)) - picture);
}

int32_t MakeEmptyLayerImage(LayerImage* image) {
    image->HasAlpha = 0;
    image->Width = 1;
    image->Height = 1;
    image->AllocatedWidth = 1;
    image->AllocatedHeight = 1;
    // An adjusted copy that is the own block itself must not outlive the
    // reallocation below as a second pointer to it.
    if (image->AdjustedCopy == image->OwnPixels) image->AdjustedCopy = nullptr;
    image->OwnPixels = AllocImagePixels(image->OwnPixels, 1, 1, "");
    image->CurrentPixels = image->OwnPixels;
    if (image->OwnPixels == nullptr) return -1;
    std::memset(image->OwnPixels, 0, 4);
    FillTransparentPixels(image);
    if (image->AdjustedCopy != image->OwnPixels) std::free(image->AdjustedCopy);
    image->AdjustedCopy = nullptr;
    ResetFrameClock();
    return 0;
}

void FillTransparentPixels(LayerImage* image) {
    uint8_t* pixels = image->CurrentPixels;
    if (pixels == nullptr || image->Width < 1 || image->Height < 1) return;
    const size_t count = static_cast<size_t>(image->Width) * static_cast<size_t>(image->Height);
    // Whole words with a select, so the compiler vectorises the pass every
    // image read ends with.
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, pixels + i * 4, 4);
        v = (v >> 24) == 0 ? kBlankPixel : v;
        std::memcpy(pixels + i * 4, &v, 4);
    }
}

void FinishImageRead(LayerImage* image, bool mayBeTransparent) {
    image->AllocatedWidth = image->Width;
    image->AllocatedHeight = image->Height;
    // Readers leave the new block as current pixels; the fix-up belongs to it,
    // never to an adjusted copy about to be dropped.
    image->CurrentPixels = image->OwnPixels;
    if (mayBeTransparent) FillTransparentPixels(image);
    if (image->AdjustedCopy != image->OwnPixels) std::free(image->AdjustedCopy);
    image->AdjustedCopy = nullptr;
    ResetFrameClock();
}
