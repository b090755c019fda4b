/*
 * Turns encoded frame streams into one image-set file in memory, and encodes raw samples into the
 * JPEG streams such frames hold. BuildImageSetFile reserves header and tables first, then appends
 * each frame's streams and fills its table slots, so the offsets come from the growing file
 * itself. EncodeJpegSamples works alone and does not scramble its result; that happens when the
 * file is built.
 */
#include "tools/imgsettool/image_set_writer.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "image/image_sets/image_set_file.h"

namespace {

void PutLe32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BuildImageSetFile(const ImageSetContents& contents) {
    const size_t count = contents.Frames.size();
    // Three tables of 4-byte entries follow the header: offsets, colour sizes, alpha sizes. With 2
    // frames they take 24 bytes.
    const size_t tablesEnd = kImageSetHeaderBytes + 12 * count;
    std::vector<uint8_t> file(tablesEnd, 0);
    file[0] = 'V';
    file[1] = 'T';
    file[2] = 'I';
    file[3] = 'S';
    PutLe32(&file, kImageSetCountOffset, static_cast<uint32_t>(count));
    PutLe32(&file, kImageSetAlphaFlagOffset, contents.AlphaFlag);
    for (int i = 0; i < 3; ++i) PutLe32(&file, kImageSetValuesOffset + 4 * i, contents.StoredValues[i]);
    for (size_t k = 0; k < count; ++k) {
        const ImageSetFrameStreams& frame = contents.Frames[k];
        PutLe32(&file, kImageSetHeaderBytes + 4 * k, static_cast<uint32_t>(file.size()));
        PutLe32(&file, kImageSetHeaderBytes + 4 * (count + k), static_cast<uint32_t>(frame.Colour.size()));
        PutLe32(&file, kImageSetHeaderBytes + 4 * (2 * count + k), static_cast<uint32_t>(frame.Alpha.size()));
        for (const std::vector<uint8_t>* stream : {&frame.Colour, &frame.Alpha}) {
            // The insert may move the buffer, so the start is kept as an index and data() is taken
            // afterwards.
            const size_t at = file.size();
            file.insert(file.end(), stream->begin(), stream->end());
            ScrambleImageSetStream(file.data() + at, stream->size());
        }
    }
    return file;
}

std::vector<uint8_t> EncodeJpegSamples(const uint8_t* samples, int width, int height, int components,
                                       int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it must be set before this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress. The library allocated the buffer
    // with malloc and leaves it to the caller to free.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}
