#include "image/readers/jpeg_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/errors/error_report.h"

const uint8_t* JpegSourceData = nullptr;
uint32_t JpegSourceSize = 0;

namespace {

struct JpegErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

struct JpegSource {
    jpeg_source_mgr manager;
    uint32_t fills;
};

// The end-of-image marker handed over when the data runs out, so that a
// truncated file ends its picture instead of being read again from the start.
const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

// A game has no console for libjpeg's warnings.
void JpegSilentMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    source->manager.next_input_byte = JpegSourceData;
    source->manager.bytes_in_buffer = 0;
    source->fills = 0;
}

boolean JpegFillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    // An empty stream must not hand over an empty buffer: libjpeg takes a
    // byte from every fill it is given, and would count down past zero.
    if (source->fills++ == 0 && JpegSourceSize > 0) {
        source->manager.next_input_byte = JpegSourceData;
        source->manager.bytes_in_buffer = JpegSourceSize;
    } else {
        WARNMS(info, JWRN_JPEG_EOF);
        source->manager.next_input_byte = kFakeEndOfImage;
        source->manager.bytes_in_buffer = sizeof kFakeEndOfImage;
    }
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* manager = info->src;
    if (static_cast<unsigned long>(count) > manager->bytes_in_buffer) {
        // A skip past the end: what follows is the end of the data.
        manager->next_input_byte += manager->bytes_in_buffer;
        manager->bytes_in_buffer = 0;
        JpegFillInputBuffer(info);
        return;
    }
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

void SetUpJpegSource(JpegSource* source) {
    source->manager.init_source = JpegInitSource;
    source->manager.fill_input_buffer = JpegFillInputBuffer;
    source->manager.skip_input_data = JpegSkipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = JpegTermSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->fills = 0;
}

}  // namespace

void AttachJpegMemorySource(jpeg_decompress_struct* info) {
    auto* source = static_cast<JpegSource*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSource)));
    SetUpJpegSource(source);
    info->src = &source->manager;
}

void DecodeJpegRows(jpeg_decompress_struct* info, uint8_t* block, bool colour) {
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                info->output_width * info->output_components + 16, 1);
    const auto width = static_cast<int32_t>(info->output_width);
    const size_t stride = static_cast<size_t>(width) * 4;
    while (info->output_scanline < info->output_height) {
        uint8_t* out = block + static_cast<size_t>(info->output_scanline) * stride;
        if (colour) {
            JSAMPROW target = out;
            if (jpeg_read_scanlines(info, &target, 1) != 1) break;
        } else {
            if (jpeg_read_scanlines(info, row, 1) != 1) break;
            // Grey, and also the first width samples of any other layout.
            const JSAMPLE* in = row[0];
            for (int32_t x = 0; x < width; ++x) {
                out[x * 4 + 0] = in[x];
                out[x * 4 + 1] = in[x];
                out[x * 4 + 2] = in[x];
                out[x * 4 + 3] = 255;
            }
        }
    }
}

// Nothing in this function has a destructor: libjpeg's errors leave it by
// longjmp.
int32_t DecodeJpeg(LayerImage* image, const char* path) {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    JpegSource* volatile source = nullptr;
    info.mem = nullptr;  // destroy must see no pools when create gave up
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = JpegErrorExit;
    errors.standard.output_message = JpegSilentMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::free(source);
        return -2;
    }
    jpeg_create_decompress(&info);
    source = static_cast<JpegSource*>(std::malloc(sizeof(JpegSource)));
    if (source == nullptr) {
        jpeg_destroy_decompress(&info);
        return -2;
    }
    SetUpJpegSource(source);
    info.src = &source->manager;

    jpeg_read_header(&info, TRUE);
    // Colour pictures come out as the engine's blue, green, red, alpha 255
    // directly; libjpeg-turbo's extended colour spaces give the same pixels
    // as its RGB output reordered.
    const bool colour = info.num_components == 3;
    if (colour) info.out_color_space = JCS_EXT_BGRA;
    // The output is never scaled, so the header's size is the picture's:
    // refusing here spares the decoder's buffers for a picture never shown.
    if (info.image_width > static_cast<JDIMENSION>(kMaxImageSide) ||
        info.image_height > static_cast<JDIMENSION>(kMaxImageSide)) {
        jpeg_destroy_decompress(&info);
        std::free(source);
        ReportScriptError(kErrorImageTooLarge, 1, path);
        return -3;
    }
    jpeg_start_decompress(&info);
    const auto width = static_cast<int32_t>(info.output_width);
    const auto height = static_cast<int32_t>(info.output_height);
    uint8_t* block = StartReadPicture(image, width, height, path);
    if (block == nullptr) {
        jpeg_destroy_decompress(&info);
        std::free(source);
        return -3;
    }
    DecodeJpegRows(&info, block, colour);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(source);
    return 0;
}

int32_t ReadJpeg(ResourceFile* file, LayerImage* image, const char* path) {
    if (LoadResourceData(file, path) != 0) return -1;
    JpegSourceData = file->data;
    JpegSourceSize = file->size;
    const int32_t result = DecodeJpeg(image, path);
    FreeResourceData(file);
    JpegSourceData = nullptr;
    JpegSourceSize = 0;
    return result;
}
