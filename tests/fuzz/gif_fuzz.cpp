// GIF files into the GIF reader (blocks, extensions, LZW, drawing).
#include "image/readers/gif_reader.h"
#include "tests/fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImageReader(ReadGif, data, size);
    return 0;
}
