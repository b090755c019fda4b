/*
 * Chooses the size at which the main window's picture is presented and keeps ScreenBuffer matched
 * to it. ComputeScreenScale derives the size from the scale mode and window state, stores it in
 * PresentationSize and has the buffer remade when the size differs from the last one.
 */
#include "render/presentation/screen_scale.h"

#include <new>

#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/errors/message_box.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "image/layer_image.h"
#include "render/display_modes.h"

int32_t PresentationOffset[2] = {0, 0};

namespace {

// r is the height the picture would have at full target width. For 640 × 480 in 1920 × 1080 it is
// 1440, too tall, so the height limits and the result is 1440 × 1080.
SizeI32 FitInside(int32_t lw, int32_t lh, int32_t tw, int32_t th) {
    const double r = static_cast<double>(lh) * tw / (lw > 1 ? lw : 1);
    if (th > r) return {tw, lw != 0 ? static_cast<int32_t>(static_cast<int64_t>(lh) * tw / lw) : tw};
    return {lh != 0 ? static_cast<int32_t>(static_cast<int64_t>(lw) * th / lh) : th, th};
}

// The opposite choice to FitInside: the same 640 × 480 in 1920 × 1080 becomes 1920 × 1440 and
// overhangs the target.
SizeI32 Cover(int32_t lw, int32_t lh, int32_t tw, int32_t th) {
    const double r = static_cast<double>(lh) * tw / (lw > 1 ? lw : 1);
    if (th > r) return {lh != 0 ? static_cast<int32_t>(static_cast<int64_t>(lw) * th / lh) : th, th};
    return {tw, lw != 0 ? static_cast<int32_t>(static_cast<int64_t>(lh) * tw / lw) : tw};
}

}  // namespace

int32_t ReallocateScreenBuffer(SizeI32 size) {
    // Both sides are limited: cover mode with an extreme aspect gives heights
    // far beyond any display, and the byte count is computed in 64 bits.
    if (size.w > kMaxPictureWidth || size.h > kMaxPictureWidth) {
        ScreenBuffer.clear();
        ScreenBuffer.shrink_to_fit();
        ShowMessageBox("", kImageTooLargeText, size.w, size.h);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }
    try {
        // The new block is complete before the swap, so the old and new buffers exist together for
        // a moment.
        std::vector<uint8_t> block(ScreenBufferBytes(size), 0);
        ScreenBuffer.swap(block);
    } catch (const std::bad_alloc&) {
        ScreenBuffer.clear();
        ScreenBuffer.shrink_to_fit();
        ReportError(kErrorFileOutOfMemory, 1, "");
        return -1;
    }
    return 0;
}

int32_t ComputeScreenScale(int32_t lw, int32_t lh, int32_t tw, int32_t th) {
    const SizeI32 old = PresentationSize;
    // An unknown mode keeps the previous size.
    SizeI32 size = old;
    const bool fitForced = FullScreenActive == 0 && MaximisedState != 0;
    if (ScreenScaleMode == 1 || fitForced) {
        size = FitInside(lw, lh, tw, th);
    } else if (ScreenScaleMode == 2) {
        size = Cover(lw, lh, tw, th);
    } else if (ScreenScaleMode == 3) {
        size = {tw, th};
    } else if (ScreenScaleMode == 0) {
        size = {lw, lh};
    }
    // Outside cover mode a size beyond the desktop in either direction is replaced by half the
    // desktop, such as 960 × 540 on 1920 × 1080.
    if (ScreenScaleMode != 2 && (size.w > DesktopMetrics.width || size.h > DesktopMetrics.height))
        size = {DesktopMetrics.width / 2, DesktopMetrics.height / 2};
    PresentationSize = size;
    if (size.w != old.w || size.h != old.h) ReallocateScreenBuffer(size);
    return 0;
}
