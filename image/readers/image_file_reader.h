// Image files into a layer's record: the name is resolved, the reader of the
// file's type decodes into the record's own block, and every successful read
// ends the same way (FinishImageRead).
#pragma once

#include <cstdint>

#include "image/readers/reader_support.h"

inline constexpr uint32_t kErrorNotAnImage = 100030;     // (command name, name as given)
inline constexpr uint32_t kErrorJpegUnreadable = 100210;
inline constexpr uint32_t kErrorGifUnreadable = 100215;
inline constexpr uint32_t kErrorPhotoshopFile = 100220;

// The layer image command's entry: an empty name gives the blank 1 x 1
// picture, any other goes to LoadImageFile. 0, or -1 after a report.
int32_t LoadLayerImage(LayerImage* image, char* name);
// A missing file gives the blank picture and no error. name is normalised in
// place by the locator. 0, or -1 after a report.
int32_t LoadImageFile(LayerImage* image, char* name);

// Photoshop files are never shown: always 100220.
int32_t RejectPsd(ResourceFile* file, LayerImage* image, const char* path);
// E-mote data: a 2 x 2 empty picture, and with the E-mote library present the
// record's player made from the file.
int32_t LoadEmoteData(ResourceFile* file, LayerImage* image, const char* path);
