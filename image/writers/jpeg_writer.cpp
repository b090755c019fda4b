/*
 * Compresses a picture to JPEG row by row, sending libjpeg's output through a small buffer to a
 * system file handle. SaveJPEG installs its error handlers first, then attaches the destination,
 * sets the parameters and feeds the scanlines. A libjpeg error, a failed write or a failed row
 * allocation ends in a longjmp back into SaveJPEG, where one block does the cleanup.
 */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "core/errors/message_box.h"
#include "image/writers/image_writers.h"
#include "image/writers/writer_support.h"
#include "platform/file_command_api.h"

namespace {

// The standard part must stay first: libjpeg keeps only a pointer to it, which the error exit
// casts back to this struct to reach the jump buffer.
struct JpegWriterErrors {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

// libjpeg requires that its error exit never return. The jump is valid only while the SaveJPEG
// call that filled the buffer is still active.
[[noreturn]] void JpegWriterErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegWriterErrors*>(info->err)->jump, 1);
}

void JpegWriterSilentMessage(j_common_ptr) {}

// libjpeg's stdio destination, over the system's file instead of a C
// runtime FILE*: the same bytes, in chunks of the same size.
constexpr size_t kDestinationBytes = 4096;

// The manager must stay first, since the callbacks cast info->dest back to this type.
struct FileDestination {
    jpeg_destination_mgr manager;
    platform::FileHandle file;
    JOCTET buffer[kDestinationBytes];
};

void InitFileDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<FileDestination*>(info->dest);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = kDestinationBytes;
}

// Called when the buffer is full, so all of it is written whatever free_in_buffer says. TRUE lets
// compression go on; FALSE would suspend it.
boolean EmptyFileDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<FileDestination*>(info->dest);
    if (!platform::WriteOpenFile(dest->file, dest->buffer, kDestinationBytes)) {
        info->err->msg_code = JERR_FILE_WRITE;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = kDestinationBytes;
    return TRUE;
}

// Writes the partly filled last buffer: with 4000 bytes still free, 4096 - 4000 = 96 go out.
void TermFileDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<FileDestination*>(info->dest);
    const size_t used = kDestinationBytes - dest->manager.free_in_buffer;
    if (used > 0 && !platform::WriteOpenFile(dest->file, dest->buffer, used)) {
        info->err->msg_code = JERR_FILE_WRITE;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
}

// The permanent pool lives until jpeg_destroy_compress, which frees this block; the file handle
// stays the caller's to close.
void AttachFileDestination(j_compress_ptr info, platform::FileHandle file) {
    auto* dest = static_cast<FileDestination*>(
        info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(FileDestination)));
    dest->manager.init_destination = InitFileDestination;
    dest->manager.empty_output_buffer = EmptyFileDestination;
    dest->manager.term_destination = TermFileDestination;
    dest->file = file;
    info->dest = &dest->manager;
}

}  // namespace

int32_t SaveJPEG(const LayerImage* image, const char* path, int32_t quality) {
    if (!HasPictureToWrite(image)) return -1;
    const platform::FileHandle file = platform::CreateFileForWriting(path);
    if (file == 0) {
        ShowMessageBox(nullptr, "File Create Error.");
        return -1;
    }
    jpeg_compress_struct info;
    JpegWriterErrors errors;
    // Volatile: longjmp returns here with whatever the row buffer was then.
    JSAMPLE* volatile row = nullptr;
    // jpeg_std_error fills in every handler, so the two replacements have to come after it.
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = JpegWriterErrorExit;
    errors.standard.output_message = JpegWriterSilentMessage;
    // Set before jpeg_create_compress, which can already raise an error. If the row was never
    // allocated, free gets null and does nothing.
    if (setjmp(errors.jump) != 0) {
        std::free(row);
        jpeg_destroy_compress(&info);
        platform::CloseOpenFile(file);
        // A disk that filled part-way must not leave a picture cut off.
        platform::DeleteFileAt(path);
        return -2;
    }
    jpeg_create_compress(&info);
    AttachFileDestination(&info, file);
    info.image_width = static_cast<JDIMENSION>(image->Width);
    info.image_height = static_cast<JDIMENSION>(image->Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Picks its defaults from in_color_space, so that is set earlier; the quality comes later
    // because this call resets it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);

    const size_t width = static_cast<size_t>(image->Width);
    row = static_cast<JSAMPLE*>(std::malloc(width * 3));
    if (row == nullptr) {
        // Takes the same way out as a libjpeg error, so the result is -2.
        errors.standard.msg_code = JERR_OUT_OF_MEMORY;
        JpegWriterErrorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    for (int32_t y = 0; y < image->Height; ++y) {
        const uint8_t* from = image->CurrentPixels + static_cast<size_t>(y) * width * 4;
        JSAMPLE* to = row;
        // Alpha is dropped: a transparent pixel keeps its stored colour.
        for (size_t x = 0; x < width; ++x) {
            // The source holds blue first and JCS_RGB wants red first, so bytes 0 and 2 trade
            // places.
            to[x * 3 + 0] = from[x * 4 + 2];
            to[x * 3 + 1] = from[x * 4 + 1];
            to[x * 3 + 2] = from[x * 4 + 0];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Flushes the last bytes through TermFileDestination, so it must precede closing the file; a
    // failure here still jumps to the cleanup.
    jpeg_finish_compress(&info);
    std::free(row);
    jpeg_destroy_compress(&info);
    platform::CloseOpenFile(file);
    return 0;
}
