/*
 * Builds a whole 24-bit BMP in memory, headers and then rows, and hands it to the system in a
 * single write. The file is created before the buffer is built, so a path that can't be opened
 * costs no pixel work. From then on the handle is closed whether or not the write succeeds.
 */
#include <vector>

#include "core/errors/message_box.h"
#include "image/writers/image_writers.h"
#include "image/writers/writer_support.h"
#include "platform/file_command_api.h"

namespace {

constexpr uint32_t kHeaderBytes = 54;

// Low byte first, the order BMP fields use whatever the host's own: 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}  // namespace

int32_t SaveBMP(const LayerImage* image, const char* path) {
    if (!HasPictureToWrite(image)) return -1;
    const platform::FileHandle file = platform::CreateFileForWriting(path);
    if (file == 0) {
        ShowMessageBox(nullptr, "File Create Error.");
        return -1;
    }
    const uint32_t width = static_cast<uint32_t>(image->Width);
    const uint32_t height = static_cast<uint32_t>(image->Height);
    // Rows are padded to a multiple of 4 bytes: width 5 gives (15 + 3) & ~3 = 16.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t dataBytes = rowBytes * height;

    std::vector<uint8_t> bytes;
    bytes.reserve(kHeaderBytes + dataBytes);
    bytes.push_back('B');
    bytes.push_back('M');
    PutU32(bytes, static_cast<uint32_t>(kHeaderBytes + dataBytes));
    PutU32(bytes, 0);
    PutU32(bytes, kHeaderBytes);
    PutU32(bytes, 40);
    PutU32(bytes, width);
    PutU32(bytes, height);  // positive: the rows are stored bottom-up
    PutU16(bytes, 1);
    PutU16(bytes, 24);
    for (int i = 0; i < 6; ++i) PutU32(bytes, 0);
    // The zero fill also supplies the row padding, which the loop below never writes.
    bytes.resize(kHeaderBytes + dataBytes, 0);

    const size_t stride = static_cast<size_t>(width) * 4;
    for (uint32_t i = 0; i < height; ++i) {
        // With height 3, i = 0 reads source row 2, the bottom one.
        const uint8_t* from = image->CurrentPixels + (height - 1 - i) * stride;
        uint8_t* to = bytes.data() + kHeaderBytes + i * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            to[x * 3 + 0] = from[x * 4 + 0];
            to[x * 3 + 1] = from[x * 4 + 1];
            to[x * 3 + 2] = from[x * 4 + 2];
        }
    }
    const bool written = platform::WriteOpenFile(file, bytes.data(), bytes.size());
    platform::CloseOpenFile(file);
    if (!written) {
        // A disk that filled part-way leaves a cut-off picture: no file is
        // better than one that fails only when it is read.
        platform::DeleteFileAt(path);
        return -1;
    }
    return 0;
}
