#include "image/image_sets/image_set_file.h"

// Apart from the reader, so that writers of set files link it alone.
void ScrambleImageSetStream(uint8_t* stream, size_t size) {
    for (size_t j = 0; j < size; ++j) stream[j] ^= static_cast<uint8_t>((j & 15) + kImageSetScrambleKey);
}
