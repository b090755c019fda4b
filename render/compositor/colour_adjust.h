// Tone and saturation of a layer's picture, and the weights of a masked
// blend.
#pragma once

#include <cstdint>

struct LayerImage;

// Source pixels (x, y) with x0 <= x <= x1 and y0 <= y <= y1 go to
// destination (x - x0, y - y0); rows advance by sourceWidth and
// destinationWidth pixels. Alpha is copied.
//
// Tone 0x00RRGGBB: per channel value c of the tone, 128 keeps a value,
// below 128 scales it toward 0 by c / 128, above 128 moves it toward 255 by
// (c - 128) / 128 of the remaining distance.
void ApplyToneRgb(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t sourceWidth, int32_t destinationWidth, uint32_t tone);
// Saturation 128 keeps a pixel, 0 makes it grey, above 128 spreads the
// channels away from their mean as far as none leaves 0..255. Destination
// and source may be the same block when the regions coincide.
void ApplySaturation(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int32_t sourceWidth, int32_t destinationWidth, int32_t saturation);

// Fills MaskAlphaTable from the image's mask threshold, mask vagueness and
// opacity.
void BuildMaskAlphaTable(const LayerImage* image);
