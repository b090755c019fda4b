// Smoke test of the third-party libraries: each one is linked statically and
// does real work (a round trip through its encoder and decoder), so a broken
// build (missing SIMD objects, wrong zlib, bad link order) fails here rather
// than in the engine. Uses only the libraries' portable APIs, so it builds
// both for Win32 (deps:: targets) and natively (Debian's -dev packages).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <ogg/ogg.h>
#include <png.h>
#include <snappy.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#define OV_EXCLUDE_STATIC_CALLBACKS  // unused; they trip -Wunused-variable
#include <vorbis/vorbisfile.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <zlib.h>

namespace {

// Inputs for the lossless byte compressors: edge sizes, highly compressible
// text, and incompressible noise.
struct ByteCase {
    const char* name;
    std::string data;
    // Turns on the size bound in the round trips. The other inputs are only checked for coming
    // back unchanged, since packing may make them longer.
    bool compressible;
};

std::vector<ByteCase> byteCases() {
    // The phrase is 38 bytes and is appended whole, so the loop stops after 1725 copies at 65550
    // bytes, slightly over 64 KiB.
    std::string text;
    while (text.size() < 64 * 1024) text += "vantor engine sprite sheet 0123456789 ";
    std::string noise(10 * 1024, '\0');
    // A fixed seed makes the noise the same bytes on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of this kind of generator repeat quickly: with
        // an odd multiplier and an odd increment, the lowest bit simply alternates.
        c = static_cast<char>(state >> 24);
    }
    return {{"empty", "", false},
            {"one byte", "x", false},
            {"text", text, true},
            {"noise", noise, false}};
}

TEST(ThirdPartyLink, ZlibRoundTrip) {
    for (const ByteCase& c : byteCases()) {
        SCOPED_TRACE(c.name);
        // compressBound is the worst case for the given length, so compress2 cannot run out of
        // room even on the noise, and the empty input still gets space for the stream's framing.
        std::vector<Bytef> packed(compressBound(c.data.size()));
        // Capacity on the way in, bytes actually written on the way out; the decompression below
        // must be given this value and not packed.size().
        uLongf packedSize = packed.size();
        ASSERT_EQ(compress2(packed.data(), &packedSize,
                            reinterpret_cast<const Bytef*>(c.data.data()),
                            c.data.size(), Z_BEST_COMPRESSION),
                  Z_OK);
        if (c.compressible) {
            // For the text this means fewer than 3277 bytes out of 65550.
            EXPECT_LT(packedSize, c.data.size() / 20);
        }

        // A zlib stream does not record its unpacked length, so the room is sized from the known
        // input. For the empty case the capacity is 0 and the call must still return Z_OK.
        std::string unpacked(c.data.size(), '\0');
        uLongf unpackedSize = unpacked.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &unpackedSize,
                             packed.data(), packedSize),
                  Z_OK);
        EXPECT_EQ(unpackedSize, c.data.size());
        EXPECT_TRUE(unpacked == c.data);
    }
}

TEST(ThirdPartyLink, SnappyRoundTrip) {
    for (const ByteCase& c : byteCases()) {
        SCOPED_TRACE(c.name);
        std::string packed;
        snappy::Compress(c.data.data(), c.data.size(), &packed);
        if (c.compressible) {
            // A looser bound than zlib's, 13110 bytes for the text, because snappy gives up ratio
            // for speed.
            EXPECT_LT(packed.size(), c.data.size() / 5);
        }
        ASSERT_TRUE(snappy::IsValidCompressedBuffer(packed.data(), packed.size()));

        std::string unpacked;
        // Unlike zlib, snappy stores the unpacked length at the front of the data, so the output
        // string is sized by the call itself.
        ASSERT_TRUE(snappy::Uncompress(packed.data(), packed.size(), &unpacked));
        EXPECT_TRUE(unpacked == c.data);
    }
    // The length prefix is a variable-length number of at most five bytes, where a set top bit
    // means another byte follows. Five 0xFF bytes never end it, so decoding fails before any
    // content is read.
    const std::string garbage = "\xff\xff\xff\xff\xff not snappy";
    std::string out;
    EXPECT_FALSE(snappy::Uncompress(garbage.data(), garbage.size(), &out));
}

// An RGBA test pattern where every pixel differs and alpha is never zero
// (lossless codecs may drop the colour of fully transparent pixels).
std::vector<std::uint8_t> rgbaPattern(int width, int height) {
    std::vector<std::uint8_t> px(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            // For the sizes used here nothing wraps: x reaches 4 at most, giving 163. Red alone
            // therefore tells columns apart and green tells rows apart, which makes each pixel
            // unique.
            p[0] = static_cast<std::uint8_t>(x * 40 + 3);
            p[1] = static_cast<std::uint8_t>(y * 60 + 7);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 25);
            // The lowest alpha in the 5 x 3 picture is 255 - 68 - 10 = 177. A much larger pattern
            // would wrap and could reach zero.
            p[3] = static_cast<std::uint8_t>(255 - x * 17 - y * 5);
        }
    return px;
}

TEST(ThirdPartyLink, PngEncodeDecodeInMemory) {
    constexpr int kW = 5, kH = 3;
    const std::vector<std::uint8_t> pixels = rgbaPattern(kW, kH);

    png_image image{};
    // libpng refuses a png_image whose version field does not match; the rest must start zeroed,
    // which the braces do.
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer the call only works out the file size and stores it in size; the second call
    // does the writing. The 0 after the pixels is the row stride and means tightly packed rows.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<std::uint8_t> file(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr))
        << image.message;
    // Must hold before the next check, which reads the first 8 bytes. png_sig_cmp returns 0 when
    // they match the PNG signature.
    ASSERT_GE(size, 8u);
    EXPECT_EQ(png_sig_cmp(file.data(), 0, 8), 0);

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, file.data(), size)) << read.message;
    EXPECT_EQ(read.width, static_cast<png_uint_32>(kW));
    EXPECT_EQ(read.height, static_cast<png_uint_32>(kH));
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer from it: 5 x 3 x 4 = 60 bytes.
    read.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr)) << read.message;
    EXPECT_EQ(decoded, pixels);
}

TEST(ThirdPartyLink, WebpLosslessEncodeDecodeAndDemux) {
    constexpr int kW = 4, kH = 3;
    const std::vector<std::uint8_t> pixels = rgbaPattern(kW, kH);

    std::uint8_t* encoded = nullptr;
    // The stride is in bytes, 16 per row here. The library allocates the output and returns 0 on
    // failure; the buffer has to go back through WebPFree.
    const size_t size = WebPEncodeLosslessRGBA(pixels.data(), kW, kH, kW * 4, &encoded);
    ASSERT_GT(size, 0u);
    ASSERT_NE(encoded, nullptr);

    int w = 0, h = 0;
    std::uint8_t* decoded = WebPDecodeRGBA(encoded, size, &w, &h);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + pixels.size()), pixels);
    WebPFree(decoded);

    // WebPData only points at the encoded bytes and the demuxer reads from them, so encoded is
    // freed after the demuxer is deleted.
    const WebPData data{encoded, size};
    WebPDemuxer* demux = WebPDemux(&data);
    ASSERT_NE(demux, nullptr);
    EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), static_cast<uint32_t>(kW));
    EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT), static_cast<uint32_t>(kH));
    // A still picture counts as a single frame.
    EXPECT_EQ(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT), 1u);
    WebPDemuxDelete(demux);
    WebPFree(encoded);
}

// libjpeg reports errors through error_exit, which must not return.
struct JpegError {
    // Must stay the first member: libjpeg only knows the address of mgr, and jpegErrorExit casts
    // that address back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    // Lands in whichever setjmp last filled jump, which then returns 1. The function that called
    // setjmp must still be running.
    std::longjmp(err->jump, 1);
}

TEST(ThirdPartyLink, JpegEncodeDecodeInMemory) {
    constexpr int kSize = 16;
    std::vector<std::uint8_t> rgb(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            std::uint8_t* p = &rgb[(y * kSize + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 16);
            p[1] = static_cast<std::uint8_t>(y * 16);
            p[2] = static_cast<std::uint8_t>(128);
        }

    // Kept outside the setjmp scopes: locals changed after setjmp would be
    // indeterminate after a longjmp.
    static JpegError err;
    static jpeg_compress_struct cinfo;
    static jpeg_decompress_struct dinfo;
    static unsigned char* file;
    static unsigned long fileSize;
    // A null pointer and zero size tell jpeg_mem_dest to allocate the output itself and enlarge it
    // as needed; the caller releases it with free.
    file = nullptr;
    fileSize = 0;

    cinfo.err = jpeg_std_error(&err.mgr);
    // Installed after jpeg_std_error, which fills in every handler, including a default error_exit
    // that ends the process.
    err.mgr.error_exit = jpegErrorExit;
    // Set before jpeg_create_compress, the first call that can raise an error. The block runs only
    // when jpegErrorExit jumps back here.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(file);
        FAIL() << "libjpeg compress: " << err.message;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &file, &fileSize);
    cinfo.image_width = kSize;
    cinfo.image_height = kSize;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality comes after, because
    // this call resets it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[cinfo.next_scanline * kSize * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes out what is still buffered and only then makes file and fileSize final, so neither is
    // used earlier. Destroying cinfo leaves the buffer alone.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    ASSERT_NE(file, nullptr);
    ASSERT_GT(fileSize, 2u);
    EXPECT_EQ(file[0], 0xFF);  // SOI marker
    EXPECT_EQ(file[1], 0xD8);

    static std::vector<std::uint8_t> decoded;
    decoded.assign(rgb.size(), 0);
    dinfo.err = jpeg_std_error(&err.mgr);
    // jpeg_std_error has just put the default handler back, so ours must be installed again.
    err.mgr.error_exit = jpegErrorExit;
    // Replaces the jump target of the compress stage; otherwise a decoding error would run the
    // compressor's cleanup.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&dinfo);
        std::free(file);
        FAIL() << "libjpeg decompress: " << err.message;
    }
    jpeg_create_decompress(&dinfo);
    jpeg_mem_src(&dinfo, file, fileSize);
    ASSERT_EQ(jpeg_read_header(&dinfo, TRUE), JPEG_HEADER_OK);
    // jpeg_read_header picks a default output colour space, so the choice is made after it and
    // before decompression starts, which fixes the output size and components.
    dinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&dinfo);
    EXPECT_EQ(dinfo.output_width, static_cast<JDIMENSION>(kSize));
    EXPECT_EQ(dinfo.output_height, static_cast<JDIMENSION>(kSize));
    EXPECT_EQ(dinfo.output_components, 3);
    while (dinfo.output_scanline < dinfo.output_height) {
        JSAMPROW row = &decoded[dinfo.output_scanline * kSize * 3];
        jpeg_read_scanlines(&dinfo, &row, 1);
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    // Freed last because jpeg_mem_src reads straight from this buffer without copying it.
    std::free(file);

    int worst = 0;
    // Both bytes are promoted to int before subtracting, so a negative difference does not wrap.
    for (size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(rgb[i] - decoded[i]));
    EXPECT_LE(worst, 12) << "lossy, but a smooth gradient at quality 95 stays close";
}

// Read-only in-memory file for ov_open_callbacks.
struct MemoryFile {
    const std::vector<std::uint8_t>* bytes;
    // Stays between 0 and the size of bytes: read takes no more than what is left and seek refuses
    // targets outside. The subtraction in read depends on this.
    size_t pos = 0;

    static size_t read(void* dst, size_t size, size_t count, void* self) {
        auto* f = static_cast<MemoryFile*>(self);
        if (size == 0) return 0;
        // Like fread, counts whole items: with 10 bytes left and a size of 4 it gives 2 items and
        // moves 8 bytes. Zero items signals the end.
        const size_t n = std::min(count, (f->bytes->size() - f->pos) / size);
        std::memcpy(dst, f->bytes->data() + f->pos, n * size);
        f->pos += n * size;
        return n;
    }
    static int seek(void* self, ogg_int64_t offset, int whence) {
        auto* f = static_cast<MemoryFile*>(self);
        const ogg_int64_t base = whence == SEEK_SET   ? 0
                                 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->pos)
                                                      : static_cast<ogg_int64_t>(f->bytes->size());
        const ogg_int64_t target = base + offset;
        // The end itself is a valid target, since seeking there and asking for the position is how
        // the length is found. A refused seek leaves pos unchanged.
        if (target < 0 || target > static_cast<ogg_int64_t>(f->bytes->size())) return -1;
        f->pos = static_cast<size_t>(target);
        return 0;
    }
    static long tell(void* self) { return static_cast<long>(static_cast<MemoryFile*>(self)->pos); }
};

void appendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
    // The page's two parts live in the stream's own buffers and are valid only until its next
    // call, so they are copied at once.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

TEST(ThirdPartyLink, VorbisEncodeThenDecodeFromMemory) {
    constexpr int kRate = 22050, kSamples = 11025;
    constexpr double kHz = 441.0;
    auto sine = [](int i) {
        // At 441 Hz and 22050 samples a second one period is 50 samples. The same function feeds
        // the encoder and later serves as the reference.
        return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * kHz * i / kRate));
    };

    // Encode: vorbisenc -> Ogg pages in memory.
    std::vector<std::uint8_t> file;
    vorbis_info vi;
    vorbis_info_init(&vi);
    ASSERT_EQ(vorbis_encode_init_vbr(&vi, 1, kRate, 0.5f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    ASSERT_EQ(vorbis_analysis_init(&vd, &vi), 0);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 42);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // The headers are flushed rather than paged out when full, because Vorbis needs the audio to
    // begin on a fresh page.
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) appendPage(file, page);

    // The <= gives one extra pass for the end marker: ten blocks of 1024, one of 785, then n is 0
    // and ++done ends the loop.
    for (int done = 0; done <= kSamples;) {
        const int n = std::min(1024, kSamples - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);  // end of stream
            ++done;
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i) buffer[0][i] = sine(done + i);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        }
        // Drained after each write: one write may complete no block or several, each block may
        // release packets, and packets gather until a page is full.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) appendPage(file, page);
            }
        }
    }
    while (ogg_stream_flush(&os, &page)) appendPage(file, page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    ASSERT_GT(file.size(), 100u);

    // Decode: vorbisfile over memory callbacks.
    MemoryFile mem{&file};
    // With no close callback, ov_clear leaves the source alone. mem and file must outlive vf,
    // which keeps their addresses through the data source pointer.
    const ov_callbacks callbacks{&MemoryFile::read, &MemoryFile::seek, nullptr, &MemoryFile::tell};
    OggVorbis_File vf;
    ASSERT_EQ(ov_open_callbacks(&mem, &vf, nullptr, 0, callbacks), 0);
    const vorbis_info* info = ov_info(&vf, -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->rate, kRate);
    // An exact total needs both working seeks and the end marker from encoding, which lets the
    // last page cut off the padding of the final block.
    EXPECT_EQ(ov_pcm_total(&vf, -1), kSamples);

    std::vector<float> decoded;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Returns samples per channel, often fewer than asked for, 0 at the end and a negative
        // number on an error. pcm points into the decoder's memory, so the samples are copied
        // before the next call.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        ASSERT_GE(n, 0) << "decode error";
        if (n == 0) break;
        decoded.insert(decoded.end(), pcm[0], pcm[0] + n);
    }
    ov_clear(&vf);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(kSamples));

    double error = 0, energy = 0;
    for (int i = 0; i < kSamples; ++i) {
        error += std::pow(decoded[i] - sine(i), 2);
        energy += std::pow(sine(i), 2);
    }
    // The error is measured against the signal's energy, not sample by sample: the sine's squares
    // average 0.125 and sum to about 1378, so the summed squared error must stay below about 13.8.
    EXPECT_LT(error / energy, 0.01) << "decoded sine differs from the encoded one";
}

TEST(ThirdPartyLink, TheoraEncodeDecodeOneFrame) {
    ASSERT_NE(th_version_string(), nullptr);
    EXPECT_GT(std::strlen(th_version_string()), 0u);

    constexpr int kW = 32, kH = 32;
    th_info info;
    th_info_init(&info);
    // Without set-up headers there is nothing to decode with.
    EXPECT_EQ(th_decode_alloc(&info, nullptr), nullptr);

    // Theora frame sizes must be multiples of 16; at 32 x 32 the picture fills the frame with no
    // cropping.
    info.frame_width = kW;
    info.frame_height = kH;
    info.pic_width = kW;
    info.pic_height = kH;
    info.fps_numerator = 30;
    info.fps_denominator = 1;
    info.pixel_fmt = TH_PF_420;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.quality = 60;
    th_enc_ctx* enc = th_encode_alloc(&info);
    ASSERT_NE(enc, nullptr);

    // Packet buffers belong to the encoder until its next call: keep copies.
    struct Packet {
        std::vector<unsigned char> bytes;
        // Its packet pointer still refers to the encoder's memory when stored, and is redirected
        // to bytes once all packets are collected.
        ogg_packet op;
    };
    std::vector<Packet> packets;
    auto keep = [&packets](const ogg_packet& op) {
        packets.push_back({std::vector<unsigned char>(op.packet, op.packet + op.bytes), op});
    };
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet op;
    while (th_encode_flushheader(enc, &comment, &op) > 0) keep(op);
    ASSERT_EQ(packets.size(), 3u) << "identification, comment and set-up headers";

    // With 4:2:0 sampling each chroma plane is half as wide and half as high, 256 bytes here; 128
    // is neutral, so the picture is grey.
    std::vector<unsigned char> luma(kW * kH), chroma(kW / 2 * kH / 2, 128);
    // The gradient runs from 40 to 40 + 124 + 62 = 226 and so fits a byte without wrapping.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) luma[y * kW + x] = static_cast<unsigned char>(40 + 4 * x + 2 * y);
    th_ycbcr_buffer frame;
    frame[0] = {kW, kH, kW, luma.data()};
    frame[1] = {kW / 2, kH / 2, kW / 2, chroma.data()};
    // Both chroma planes share one buffer, as the encoder only reads them.
    frame[2] = frame[1];
    ASSERT_EQ(th_encode_ycbcr_in(enc, frame), 0);
    // The 1 says no more frames follow, so this packet is marked as the last of the stream.
    ASSERT_GT(th_encode_packetout(enc, 1, &op), 0);
    keep(op);
    th_encode_free(enc);
    // The encoder's buffers are gone by now, so this must happen before the first decoder call.
    for (Packet& p : packets) p.op.packet = p.bytes.data();

    th_info decInfo;
    th_info_init(&decInfo);
    th_setup_info* setup = nullptr;
    // Ends the header loop at 3, which is the index of the frame packet decoded below.
    size_t next = 0;
    for (; next < 3; ++next)
        ASSERT_GT(th_decode_headerin(&decInfo, &comment, &setup, &packets[next].op), 0);
    EXPECT_EQ(decInfo.pic_width, static_cast<ogg_uint32_t>(kW));
    EXPECT_EQ(decInfo.pic_height, static_cast<ogg_uint32_t>(kH));
    th_dec_ctx* dec = th_decode_alloc(&decInfo, setup);
    // The decoder takes what it needs from the set-up data when it is allocated, so that can be
    // freed straight away.
    th_setup_free(setup);
    ASSERT_NE(dec, nullptr);
    ogg_int64_t granule = -1;
    ASSERT_EQ(th_decode_packetin(dec, &packets[next].op, &granule), 0);
    th_ycbcr_buffer out;
    ASSERT_EQ(th_decode_ycbcr_out(dec, out), 0);
    // Fatal checks, because the loop below indexes the decoded plane with these sizes.
    ASSERT_EQ(out[0].width, kW);
    ASSERT_EQ(out[0].height, kH);
    int worst = 0;
    // Rows are stepped by the decoder's stride, which may differ from the width. The plane belongs
    // to dec, so it is compared before dec is freed.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            worst = std::max(worst, std::abs(out[0].data[y * out[0].stride + x] - luma[y * kW + x]));
    EXPECT_LE(worst, 12) << "decoded luma far from the encoded gradient";
    th_decode_free(dec);
    th_comment_clear(&comment);
    th_info_clear(&decInfo);
    th_info_clear(&info);
}

}  // namespace
