/*
 * Puts the host's zlib behind the library entry signatures, with 32-bit lengths, and registers
 * both wrappers by ordinal in the fake library table. In each wrapper dstLen carries the buffer's
 * capacity in and the produced size out, and zlib's result code passes through unchanged.
 */
#include "tests/fakes/fake_zlib_library.h"

#include <zlib.h>

#include <cstdint>

#include "core/startup/helper_libraries.h"
#include "tests/fakes/fake_library.h"

namespace {

int32_t VT_CDECL RealUncompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    if (dst == nullptr || dstLen == nullptr || src == nullptr) return Z_STREAM_ERROR;
    // uLongf can be wider than 32 bits, so zlib gets a local instead of the caller's pointer.
    uLongf produced = *dstLen;
    const int result = uncompress(dst, &produced, src, srcLen);
    *dstLen = static_cast<uint32_t>(produced);
    return result;
}

int32_t VT_CDECL RealCompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen, int32_t level) {
    if (dst == nullptr || dstLen == nullptr || src == nullptr) return Z_STREAM_ERROR;
    uLongf produced = *dstLen;
    const int result = compress2(dst, &produced, src, srcLen, level);
    *dstLen = static_cast<uint32_t>(produced);
    return result;
}

}  // namespace

void AddRealZlibLibrary() {
    FakeLibrary library;
    library.ordinals[1] = reinterpret_cast<platform::LibraryEntry>(&RealUncompress);
    library.ordinals[2] = reinterpret_cast<platform::LibraryEntry>(&RealCompress);
    FakeLibs().available["RAVOD.DLL"] = library;
}

void LoadRealZlibLibrary() {
    AddRealZlibLibrary();
    LoadZlibLibrary();
}
