// The engine's Snappy-style compressor: Snappy's raw format through its plain
// function interface. Status 0 is success, 1 bad input, 2 a buffer too small.
#include <snappy-c.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// The largest compressed size of length bytes; callers size their buffers with it.
size_t VURoz_CompressedLength(size_t length) { return snappy_max_compressed_length(length); }

// outputLen holds the room on entry (at least VURoz_CompressedLength) and the
// compressed size on return.
int32_t VURoz_Compress(const uint8_t* input, size_t inputLen, uint8_t* output, size_t* outputLen) {
    if (input == nullptr || output == nullptr || outputLen == nullptr) return SNAPPY_INVALID_INPUT;
    return snappy_compress(reinterpret_cast<const char*>(input), inputLen, reinterpret_cast<char*>(output),
                           outputLen);
}

// Damaged data or too little room fail without writing past outputLen.
int32_t VURoz_Uncompress(const uint8_t* compressed, size_t compressedLen, uint8_t* output, size_t* outputLen) {
    if (compressed == nullptr || output == nullptr || outputLen == nullptr) return SNAPPY_INVALID_INPUT;
    return snappy_uncompress(reinterpret_cast<const char*>(compressed), compressedLen,
                             reinterpret_cast<char*>(output), outputLen);
}

int32_t VURoz_UncompressedLength(const uint8_t* compressed, size_t compressedLen, size_t* result) {
    if (compressed == nullptr || result == nullptr) return SNAPPY_INVALID_INPUT;
    return snappy_uncompressed_length(reinterpret_cast<const char*>(compressed), compressedLen, result);
}

}  // extern "C"
