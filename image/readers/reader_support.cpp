#include "image/readers/reader_support.h"

uint8_t* StartReadPicture(LayerImage* image, int32_t width, int32_t height, const char* path) {
    image->Width = width;
    image->Height = height;
    // An adjusted copy that is the own block itself must not survive the
    // reallocation as a second pointer to it.
    if (image->AdjustedCopy == image->OwnPixels) image->AdjustedCopy = nullptr;
    image->OwnPixels = AllocImagePixels(image->OwnPixels, width, height, path);
    image->CurrentPixels = image->OwnPixels;
    return image->OwnPixels;
}
