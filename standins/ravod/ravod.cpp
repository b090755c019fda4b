// The engine's zlib-style compressor: a plain zlib stream, so that pack
// entries, save data and .vcg images written with zlib read back here.
// Lengths are 32-bit (zlib's uLongf on Windows); results are zlib's.
#include <zlib.h>

#include <cstdint>

extern "C" {

// dstLen holds the room on entry and the produced length on return.
int32_t RAVOD_Uncompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    if (dst == nullptr || dstLen == nullptr || src == nullptr) return Z_STREAM_ERROR;
    uLongf produced = *dstLen;
    int result = uncompress(dst, &produced, src, srcLen);
    *dstLen = static_cast<uint32_t>(produced);
    return result;
}

int32_t RAVOD_Compress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen, int32_t level) {
    if (dst == nullptr || dstLen == nullptr || src == nullptr) return Z_STREAM_ERROR;
    uLongf produced = *dstLen;
    int result = compress2(dst, &produced, src, srcLen, level);
    *dstLen = static_cast<uint32_t>(produced);
    return result;
}

}  // extern "C"
