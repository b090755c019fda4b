// JPEG files into the JPEG reader: its source manager, error exit and layouts.
#include "image/readers/jpeg_reader.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImageReader(ReadJpeg, data, size);
    return 0;
}
