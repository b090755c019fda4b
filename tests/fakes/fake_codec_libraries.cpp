/*
 * Registers host-linked codec functions in the shared table of scripted libraries, keyed by DLL
 * name. PNG and WebP entries are found by ordinal, Snappy entries by export name. Registration has
 * to come before loading, so that the engine's loaders find the entries.
 */
#include "tests/fakes/fake_codec_libraries.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/startup/helper_libraries.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_zlib_library.h"

extern "C" {
// C linkage leaves the parameter types out of the symbol, so the linker will not notice a
// signature here that differs from the definition.
int32_t ZADOV_PRELOAD(const char*, const uint8_t*, int32_t*, int32_t*, uint8_t*);
int32_t ZADOV_PRELOAD_SIZED(const char*, const uint8_t*, uint32_t, int32_t*, int32_t*, uint8_t*);
int32_t ZADOV_LOAD(uint32_t*, int32_t, int32_t);
void ZADOV_END();
int32_t ZADOV_SAVE(void*, const uint32_t*, int32_t, int32_t, uint8_t, int32_t);
size_t VURoz_CompressedLength(size_t);
int32_t VURoz_Compress(const uint8_t*, size_t, uint8_t*, size_t*);
int32_t VURoz_Uncompress(const uint8_t*, size_t, uint8_t*, size_t*);
int32_t VURoz_UncompressedLength(const uint8_t*, size_t, size_t*);
int32_t REDID_VERSION();
int32_t REDID_GETINFO(const uint8_t*, uint32_t, int32_t*, int32_t*);
int32_t REDID_DECODE(const uint8_t*, uint32_t*, uint32_t, int32_t, int32_t);
int32_t REDID_ENCODE(const uint32_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
}

namespace {

// Turns functions of different signatures into one pointer type for the tables. A caller has to
// cast back to the exact signature before calling.
template <typename F>
platform::LibraryEntry Entry(F* function) {
    return reinterpret_cast<platform::LibraryEntry>(function);
}

}  // namespace

void AddCodecLibraries() {
    AddRealZlibLibrary();
    FakeLibrary png;
    png.ordinals[1] = Entry(&ZADOV_PRELOAD);
    png.ordinals[2] = Entry(&ZADOV_LOAD);
    png.ordinals[3] = Entry(&ZADOV_END);
    png.ordinals[4] = Entry(&ZADOV_SAVE);
    png.ordinals[5] = Entry(&ZADOV_PRELOAD_SIZED);
    FakeLibs().available["ZADOV.DLL"] = png;
    FakeLibrary snappy;
    snappy.names["VURoz_CompressedLength"] = Entry(&VURoz_CompressedLength);
    snappy.names["VURoz_Compress"] = Entry(&VURoz_Compress);
    snappy.names["VURoz_Uncompress"] = Entry(&VURoz_Uncompress);
    snappy.names["VURoz_UncompressedLength"] = Entry(&VURoz_UncompressedLength);
    FakeLibs().available["VUROZ.DLL"] = snappy;
    FakeLibrary webp;
    webp.ordinals[1] = Entry(&REDID_VERSION);
    webp.ordinals[2] = Entry(&REDID_GETINFO);
    webp.ordinals[3] = Entry(&REDID_DECODE);
    webp.ordinals[4] = Entry(&REDID_ENCODE);
    FakeLibs().available["REDID.DLL"] = webp;
}

// The WebP library has a loader of its own, so both load calls are needed after the registration.
void LoadCodecLibraries() {
    AddCodecLibraries();
    LoadHelperLibraries();
    LoadWebpLibrary();
}
