/*
 * Copies a layer image into its window, unscaled or by way of ScreenBuffer. PresentWindow takes
 * one of three routes: a centred copy of the whole picture for a full-screen or maximised main
 * window, a copy of the update rectangle when no scaling is needed, or a scaled copy of the whole
 * picture. RepaintWindow widens the update rectangle to the full image and then goes through
 * PresentWindow. PresentationSize and ScreenBuffer must have been set up together beforehand; a
 * buffer too small for that size means nothing is drawn.
 */
#include "render/presentation/present_window.h"

#include "core/engine_state.h"
#include "core/object_tree.h"
#include "core/startup/user_settings.h"
#include "image/layer_image.h"
#include "image/processor_level.h"
#include "platform/window_api.h"
#include "render/display_modes.h"
#include "render/presentation/screen_scale.h"
#include "render/presentation/screen_scalers.h"
#include "render/window_records.h"

namespace {

bool SseScalingAllowed() { return CpuFeatureFlags.Sse != 0 && SseKernelsAllowed != 0; }

// The bilinear scalers count in 1/100 pixel: an image 640 wide has its last pixel at 63900, and a
// destination of 1280 is passed as 128000.
void ScaleWholeBilinear(LayerImage* image, SizeI32 size, bool paintTables) {
    const int32_t right = (image->Width - 1) * 100;
    const int32_t bottom = (image->Height - 1) * 100;
    // paintTables is tested first, because the threaded and the plain scaler both write the frame
    // tables that a paint has to leave alone.
    auto scaler = paintTables          ? ScaleImageBilinearPaintThread
                  : SseScalingAllowed() ? ScaleImageBilinearThreaded
                                        : ScaleImageBilinear;
    scaler(ScreenBuffer.data(), image->CurrentPixels, 0, 0, right, bottom, image->Width, image->Height, size.w * 100,
           size.h * 100);
}

void ScaleWholeNearest(LayerImage* image, SizeI32 size) {
    ScaleImageNearestThreaded(ScreenBuffer.data(), image->CurrentPixels, 0, 0, image->Width - 1, image->Height - 1,
                              image->Width, image->Height, size.w, size.h);
}

// The scalers write a full picture without checking the buffer's length, and ScreenBuffer is empty
// after a failed reallocation.
bool ScreenBufferHolds(SizeI32 size) {
    return !ScreenBuffer.empty() && ScreenBuffer.size() >= ScreenBufferBytes(size);
}

}  // namespace

void RepaintWindow(WindowRecord* window) {
    if (window == nullptr || window->ScreenImage == nullptr) return;
    LayerImage* image = window->ShownLayerSet != nullptr ? static_cast<LayerImage*>(window->ShownLayerSet->Payload)
                                                         : nullptr;
    if (image == nullptr) return;
    // Right and Bottom are inclusive, so a width of 640 gives 0 to 639.
    image->UpdateRectangle = {0, 0, static_cast<int64_t>(image->Width) - 1, static_cast<int64_t>(image->Height) - 1};
    PresentWindow(window, image);
    image->Redraw = 1;
}

void PresentWindow(WindowRecord* window, LayerImage* image) {
    if (HaltFlag != 0 || window == nullptr || image == nullptr || window->Window == 0) return;
    const SizeI32 presented = PresentationSize;
    const SizeI32 target = SavedScreenSize;
    const DirtyRect& update = image->UpdateRectangle;
    // With inclusive edges, Left 10 and Right 10 is one column; an empty rectangle comes out below
    // 1 and ends the call.
    const int64_t uw = update.Right - update.Left + 1;
    const int64_t uh = update.Bottom - update.Top + 1;
    if (uw < 1 || uh < 1 || presented.w < 1 || presented.h < 1) return;
    if (image->CurrentPixels == nullptr || image->Width < 1 || image->Height < 1) return;

    WindowBitmapHeader& header = window->BitmapHeader;
    // The header lives in the window record and a scaled present leaves ScreenBuffer's size in it,
    // so it is set back to the image each time. A negative height marks the rows as stored
    // top-down.
    header.Width = image->Width;
    header.Height = -image->Height;
    const bool main = window->Number == 0;

    if (main && (FullScreenActive != 0 || MaximisedState != 0)) {
        // A 1440 wide picture on a 1920 wide target starts at 240. In cover mode the offset can be
        // negative, which crops both sides equally.
        PresentationOffset[0] = (target.w - presented.w) / 2;
        PresentationOffset[1] = (target.h - presented.h) / 2;
        platform::PictureCopy copy{PresentationOffset[0], PresentationOffset[1], presented.w, presented.h,
                                   0, 0, presented.w, presented.h};
        // A maximised window outside full screen is smoothed whatever ScaleQualityOption says.
        const bool bilinear = (ScreenScaleMode != 0 && ScaleQualityOption == 1) ||
                              (FullScreenActive == 0 && MaximisedState != 0);
        if (bilinear || ScreenScaleMode != 0) {
            if (!ScreenBufferHolds(presented)) return;
            header.Width = presented.w;
            header.Height = -presented.h;
            if (bilinear)
                ScaleWholeBilinear(image, presented, false);
            else
                ScaleWholeNearest(image, presented);
            platform::CopyPictureToWindow(window->Window, &header, ScreenBuffer.data(), copy, true);
        } else {
            // GDI stretches the picture itself.
            copy.SourceWidth = image->Width;
            copy.SourceHeight = image->Height;
            platform::CopyPictureToWindow(window->Window, &header, image->CurrentPixels, copy, true);
        }
        return;
    }

    // The offset is where the main window's picture starts: the input step
    // maps the main window's mouse with it, so a sub-window's paint leaves it.
    if (main) PresentationOffset[0] = PresentationOffset[1] = 0;
    // Sub-windows are never scaled, so PresentationSize does not matter to them.
    if (!main || (image->Width == presented.w && image->Height == presented.h)) {
        const int64_t dx = image->X + update.Left;
        const int64_t dy = image->Y + update.Top;
        platform::PictureCopy copy{};
        // A strip that starts at the left edge and reaches the bottom is widened to the full image
        // height, so its source y is simply 0. Otherwise y is flipped: in an image 480 high, rows
        // 0 to 99 have source y 480 - 1 - 99 = 380.
        if (dx == 0 && dy > 0 && dy + uh >= image->Height) {
            copy = {static_cast<int32_t>(dx), static_cast<int32_t>(image->Y), static_cast<int32_t>(uw), image->Height,
                    static_cast<int32_t>(update.Left), 0, static_cast<int32_t>(uw), image->Height};
        } else {
            // GDI counts a DIB's source y from its bottom row.
            copy = {static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(uw), static_cast<int32_t>(uh),
                    static_cast<int32_t>(update.Left), static_cast<int32_t>(image->Height - 1 - update.Bottom),
                    static_cast<int32_t>(uw), static_cast<int32_t>(uh)};
        }
        platform::CopyPictureToWindow(window->Window, &header, image->CurrentPixels, copy, false);
        return;
    }

    if (!ScreenBufferHolds(presented)) return;
    header.Width = presented.w;
    header.Height = -presented.h;
    // With EngineThreadMode set, the bilinear scaler works on the paint tables and leaves the
    // frame tables untouched.
    if (ScaleQualityOption == 1)
        ScaleWholeBilinear(image, presented, EngineThreadMode != 0);
    else
        ScaleWholeNearest(image, presented);
    const platform::PictureCopy copy{static_cast<int32_t>(image->X), static_cast<int32_t>(image->Y), presented.w,
                                     presented.h, 0, 0, presented.w, presented.h};
    platform::CopyPictureToWindow(window->Window, &header, ScreenBuffer.data(), copy, true);
}
