// Bitmap files into the BMP reader.
#include "image/readers/bmp_reader.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImageReader(ReadBmp, data, size);
    return 0;
}
