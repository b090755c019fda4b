/*
 * Works out the rectangle one coordinate at a time, even indexes measured against the width and
 * odd ones against the height. Pixels are settled first, because hundredths that were not given
 * are derived from them.
 */
#include "image/edit/edit_rectangle.h"

#include <algorithm>
#include <cstdint>

namespace {

// An image side of 0 makes the limit -1; raising it to 0 keeps std::clamp's bounds in order.
int32_t Hold(int64_t value, int64_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::max<int64_t>(limit, 0))); }

}  // namespace

EditRectangle ComputeEditRectangle(int32_t width, int32_t height, const EditRectangleArgs& args, bool keepGiven) {
    EditRectangle r{};
    for (int k = 0; k < 4; ++k) {
        const bool across = k % 2 == 0;
        const int32_t side = across ? width : height;
        const int32_t fallback = k < 2 ? 0 : side - 1;
        const int64_t last = int64_t{side} - 1;
        if (args.Given[k]) {
            // Narrowing comes before clamping, so 4294967301 counts as 5.
            const auto value = static_cast<int32_t>(args.Pixels[k]);
            r.Effect[k] = Hold(value, last);
            r.Pixels[k] = keepGiven ? value : r.Effect[k];
        } else {
            r.Effect[k] = fallback;
            r.Pixels[k] = fallback;
        }
        if (args.HundredthsGiven[k]) {
            const auto value = static_cast<int32_t>(args.Hundredths[k]);
            // With a side of 640, held values end at 63900, the last pixel's start.
            r.Hundredths[k] = keepGiven ? value : Hold(value, int64_t{side} * 100 - 100);
        } else {
            // A coordinate taken as given may lie beyond what 1/100 pixel
            // holds in 32 bits: it stays at the nearest end.
            r.Hundredths[k] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.Pixels[k]} * 100, INT32_MIN, INT32_MAX));
        }
    }
    return r;
}
