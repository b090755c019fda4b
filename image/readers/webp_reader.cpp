/*
 * Decodes a WebP file in one pass: check the container, ask the library for the size, allocate the
 * block, decode into it. The file's bytes are loaded only once the library is known to be there,
 * and each exit after that frees them. Failures show a message here, except those of loading and
 * allocation.
 */
#include "image/readers/webp_reader.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/errors/message_box.h"

namespace {

// "WebP の読込に対応していません。"
constexpr char kWebpUnsupported[] =
    "WebP \x82\xcc\x93\xc7\x8d\x9e\x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";

}  // namespace

int32_t ReadWebpViaDll(ResourceFile* file, LayerImage* image, const char* path) {
    if (WebpLibrary.loaded == 0) {
        ShowMessageBox("", kWebpUnsupported);
        return -1;
    }
    if (LoadResourceData(file, path) != 0) return -1;
    const uint8_t* data = file->data;
    // The size test comes first because the second comparison reads up to byte 11; bytes 4 to 7,
    // the RIFF length, are not compared.
    if (file->size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) {
        ShowMessageBox("", "File Check Error.");
        FreeResourceData(file);
        return -1;
    }
    image->HasAlpha = 1;
    int32_t w = 0;
    int32_t h = 0;
    // The size comes first: nothing is allocated for a picture the library
    // cannot describe or the engine cannot hold.
    if (WebpGetInfo(data, file->size, &w, &h) != 0) {
        ShowMessageBox("", "File Check Error.");
        FreeResourceData(file);
        return -1;
    }
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) {
        FreeResourceData(file);
        ReportScriptError(kErrorImageTooLarge, 1, path);
        return -1;
    }
    // Up to here a failure leaves the record's old size and pixels alone; from here on they are
    // replaced.
    uint8_t* block = StartReadPicture(image, w, h, path);
    if (block == nullptr) {
        FreeResourceData(file);
        return -1;
    }
    if (WebpDecodeInto(data, reinterpret_cast<uint32_t*>(block), file->size, w, h) != 0) {
        // The record keeps the size of its new block, which holds nothing.
        std::memset(block, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        FreeResourceData(file);
        ShowMessageBox("", "File Check Error.");
        return -1;
    }
    FreeResourceData(file);
    return 0;
}
