/*
 * Checks and unscrambles image-set files held in memory and decodes their JPEG streams into 32-bit
 * pixel blocks. OpenImageSetFile must accept a buffer first; GetImageSetFrame then trusts its
 * tables and yields the stream pointers for the decoders. The decoding functions share one libjpeg
 * decompressor and the JpegSourceData and JpegSourceSize globals, so one stream is handled at a
 * time. Each of them prepares the decoder, arms its own setjmp, and leaves through FinishDecode so
 * that the next stream finds a reset decompressor.
 */
#include "image/image_sets/image_set_file.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "core/little_endian.h"
#include "image/layer_image.h"
#include "image/readers/jpeg_reader.h"

namespace {

// The libjpeg part must stay the first member: SetErrorExit gets a pointer to it and casts that
// back to the whole struct to reach the jump buffer.
struct SetErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

// One decompressor serves every frame of every set: made at the first
// decode, reset after each one (also after an error exit).
struct SharedDecoder {
    jpeg_decompress_struct info;
    SetErrorManager errors;
    bool created = false;
};
SharedDecoder decoder;

// libjpeg requires that error_exit does not return. The jump lands in the setjmp armed last, so
// each function that calls libjpeg must arm its own; a buffer armed by a function that has already
// returned must not be used.
void SetErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<SetErrorManager*>(info->err)->jump, 1); }
// The default handler prints to stderr; this one drops the text.
void SetSilentMessage(j_common_ptr) {}

// Points the reader's memory source at the stream; false when the shared
// decompressor cannot be made.
bool PrepareDecoder(const uint8_t* stream, uint32_t size) {
    // These are set on every call, before the early return, because the memory source is attached
    // just once and finds each new stream through them.
    JpegSourceData = stream;
    JpegSourceSize = size;
    if (decoder.created) return true;
    decoder.info.err = jpeg_std_error(&decoder.errors.standard);
    decoder.errors.standard.error_exit = SetErrorExit;
    decoder.errors.standard.output_message = SetSilentMessage;
    // This setjmp covers creation only. On failure the half-made decompressor is destroyed and
    // created stays false, so the next call tries again.
    if (setjmp(decoder.errors.jump) != 0) {
        jpeg_destroy_decompress(&decoder.info);
        return false;
    }
    jpeg_create_decompress(&decoder.info);
    AttachJpegMemorySource(&decoder.info);
    decoder.created = true;
    return true;
}

// Leaves the decompressor ready for the next stream whatever state it is in.
int32_t FinishDecode(int32_t result) {
    // Aborting frees the per-image memory but keeps the decompressor and its source, and it may
    // follow a finished, partly read or failed decode alike.
    jpeg_abort_decompress(&decoder.info);
    JpegSourceData = nullptr;
    JpegSourceSize = 0;
    return result;
}

// A side of exactly kMaxImageSide passes. The test needs just the header, so it runs before
// jpeg_start_decompress sets up its working memory.
bool TooLarge(const jpeg_decompress_struct& info) {
    return info.image_width > static_cast<JDIMENSION>(kMaxImageSide) ||
           info.image_height > static_cast<JDIMENSION>(kMaxImageSide);
}

// Table 0 holds offsets, 1 colour sizes, 2 alpha sizes. With 10 frames, entry 3 of table 1 lies at
// 32 + (10 + 3) * 4 = byte 84.
uint32_t TableEntry(const uint8_t* data, uint32_t count, uint32_t table, uint32_t k) {
    return ReadLe32(data + kImageSetHeaderBytes + (static_cast<size_t>(table) * count + k) * 4);
}

}  // namespace

int32_t OpenImageSetFile(uint8_t* data, size_t size, ImageSetHeader* header) {
    if (data == nullptr || size < kImageSetHeaderBytes) return -1;
    const uint64_t count = ReadLe32(data + kImageSetCountOffset);
    // The count is held in 64 bits, so 12 * count cannot wrap for any 32-bit value. Two frames
    // give a tablesEnd of 56, and an offset of 40 is then refused below.
    const uint64_t tablesEnd = kImageSetHeaderBytes + 12 * count;
    if (tablesEnd > size) return -1;
    // Every stream lies behind the tables, so unscrambling never touches
    // them and the checks made here still hold when a frame is shown.
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t offset = TableEntry(data, static_cast<uint32_t>(count), 0, k);
        const uint64_t colour = TableEntry(data, static_cast<uint32_t>(count), 1, k);
        const uint64_t alpha = TableEntry(data, static_cast<uint32_t>(count), 2, k);
        if (offset < tablesEnd || offset + colour + alpha > size) return -1;
    }
    header->FrameCount = static_cast<uint32_t>(count);
    header->AlphaFlag = ReadLe32(data + kImageSetAlphaFlagOffset);
    for (int i = 0; i < 3; ++i) header->StoredValues[i] = ReadLe32(data + kImageSetValuesOffset + 4 * i);
    for (uint32_t k = 0; k < count; ++k) {
        const ImageSetFrame frame = GetImageSetFrame(data, k);
        // XOR undoes itself, so opening the same buffer a second time would scramble its streams
        // again.
        ScrambleImageSetStream(const_cast<uint8_t*>(frame.Colour), frame.ColourSize);
        if (frame.Alpha != nullptr) ScrambleImageSetStream(const_cast<uint8_t*>(frame.Alpha), frame.AlphaSize);
    }
    return 0;
}

// Nothing is checked here: k must be below the count of an accepted file. With offset 56, colour
// size 100 and alpha size 20, the alpha stream starts at byte 156.
ImageSetFrame GetImageSetFrame(const uint8_t* data, uint32_t k) {
    const uint32_t count = ReadLe32(data + kImageSetCountOffset);
    const uint32_t offset = TableEntry(data, count, 0, k);
    const uint32_t colour = TableEntry(data, count, 1, k);
    const uint32_t alpha = TableEntry(data, count, 2, k);
    ImageSetFrame frame{data + offset, colour, nullptr, alpha};
    if (alpha != 0) frame.Alpha = data + offset + colour;
    return frame;
}

int64_t ClampImageSetFrame(int64_t k, uint32_t count) {
    // Without this, the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With 10 frames, 12 becomes 9 and -3 becomes 0.
    if (count == 0) return -1;
    return std::clamp<int64_t>(k, 0, static_cast<int64_t>(count) - 1);
}

// Nothing in the two decoders has a destructor: libjpeg's errors leave them
// by longjmp.
int32_t DecodeImageSetColour(const uint8_t* stream, uint32_t size, ImageSetPixels* target,
                             ImageSetResize resize, void* context) {
    if (!PrepareDecoder(stream, size)) return kImageSetDecoderFailed;
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.errors.jump) != 0) return FinishDecode(kImageSetDecoderFailed);
    jpeg_read_header(&info, TRUE);
    if (TooLarge(info)) return FinishDecode(kImageSetFrameTooLarge);
    const bool colour = info.num_components == 3;
    // libjpeg-turbo's extended colour space writes the engine's blue, green,
    // red, alpha 255 directly: the same pixels as RGB reordered.
    if (colour) info.out_color_space = JCS_EXT_BGRA;
    // The output colour space must be chosen between reading the header, which sets a default, and
    // this call, which fixes the output format and size.
    jpeg_start_decompress(&info);
    const auto width = static_cast<int32_t>(info.output_width);
    const auto height = static_cast<int32_t>(info.output_height);
    // A frame of the block's own size reuses it, so same-sized animation frames need no new
    // memory. What resize returns is compared again, because the rows are written at the frame's
    // size.
    if (width != target->Width || height != target->Height || target->Pixels == nullptr) {
        *target = resize != nullptr ? resize(context, width, height) : ImageSetPixels{nullptr, 0, 0};
        if (target->Pixels == nullptr || target->Width != width || target->Height != height)
            return FinishDecode(kImageSetNoPixels);
    }
    DecodeJpegRows(&info, target->Pixels, colour);
    // libjpeg raises an error here if rows are still unread; that jump would return
    // kImageSetDecoderFailed with the pixels already written.
    jpeg_finish_decompress(&info);
    return FinishDecode(kImageSetDecodeOk);
}

bool ImageSetFrameSize(const uint8_t* stream, uint32_t size, int64_t* width, int64_t* height) {
    if (!PrepareDecoder(stream, size)) return false;
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.errors.jump) != 0) {
        FinishDecode(kImageSetDecoderFailed);
        return false;
    }
    jpeg_read_header(&info, TRUE);
    *width = info.image_width;
    *height = info.image_height;
    FinishDecode(kImageSetDecodeOk);
    return true;
}

int32_t DecodeImageSetAlpha(const uint8_t* stream, uint32_t size, const ImageSetPixels& target) {
    if (target.Pixels == nullptr) return kImageSetNoPixels;
    if (!PrepareDecoder(stream, size)) return kImageSetDecoderFailed;
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.errors.jump) != 0) return FinishDecode(kImageSetDecoderFailed);
    jpeg_read_header(&info, TRUE);
    if (TooLarge(info)) return FinishDecode(kImageSetFrameTooLarge);
    if (info.num_components != 1) return FinishDecode(kImageSetDecodeOk);
    jpeg_start_decompress(&info);
    // The row comes from libjpeg's per-image pool, so FinishDecode releases it, also after an
    // error jump.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width + 16, 1);
    // A larger alpha picture is cut to the image; the rest is not read.
    const int32_t columns = std::min(static_cast<int32_t>(info.output_width), target.Width);
    // The inner max keeps a negative height from turning into a huge unsigned row count. A 100 x
    // 80 alpha picture on a 64 x 48 image gives 64 columns and 48 rows; a smaller one leaves the
    // remaining alpha bytes as they were.
    const uint32_t rows = std::min(info.output_height, static_cast<JDIMENSION>(std::max(target.Height, 0)));
    const size_t stride = static_cast<size_t>(target.Width) * 4;
    while (info.output_scanline < rows) {
        // The address is taken before the read, because jpeg_read_scanlines advances
        // output_scanline.
        uint8_t* out = target.Pixels + static_cast<size_t>(info.output_scanline) * stride;
        if (jpeg_read_scanlines(&info, row, 1) != 1) break;
        const JSAMPLE* in = row[0];
        for (int32_t x = 0; x < columns; ++x) out[x * 4 + 3] = in[x];
    }
    // The loop may stop before the last row, so the decode is aborted without
    // jpeg_finish_decompress.
    return FinishDecode(kImageSetDecodeOk);
}

void ReleaseImageSetDecoder() {
    if (!decoder.created) return;
    jpeg_destroy_decompress(&decoder.info);
    // The next PrepareDecoder then builds a new decompressor.
    decoder.created = false;
}
