// The video half of TheoraLib.dll, built natively over the same libraries:
// the decode-request contract the engine relies on, the picture rows it
// writes, and files that are not Theora movies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "standins/theoralib/theora_video.h"
#include "tools/vtmoviegen/movie_fixture_writer.h"

namespace {

// Feeds generated movies to the Theora decoder from memory and collects the pictures it delivers.
// One Sink serves as both ends: the library pulls file bytes through Read and Size, announces the
// picture size through Resize, and asks Row where to put each line. Resize has to come before Row,
// which has no memory to offer until then. The counters record the order and number of these
// calls, so tests can check the contract as well as the pixels.
struct Sink {
    std::vector<uint8_t> file;
    std::vector<uint8_t> pixels;  // width × 4 × height
    int32_t width = 0;
    int32_t height = 0;
    int resizes = 0;
    int rowsBeforeResize = 0;
    int rowsWritten = 0;
    int readsOutside = 0;
};

// A position equal to the file size is allowed and yields 0 bytes; only a negative argument or a
// position beyond the end counts as outside. A read that crosses the end is shortened: 20 bytes
// asked at 90 of a 100-byte file give 10.
int32_t Read(void* data, void* dst, int32_t pos, int32_t len) {
    Sink* s = static_cast<Sink*>(data);
    if (pos < 0 || len < 0 || static_cast<size_t>(pos) > s->file.size()) {
        ++s->readsOutside;
        return 0;
    }
    const size_t n = std::min(static_cast<size_t>(len), s->file.size() - static_cast<size_t>(pos));
    std::memcpy(dst, s->file.data() + pos, n);
    return static_cast<int32_t>(n);
}
int32_t Size(void* data) { return static_cast<int32_t>(static_cast<Sink*>(data)->file.size()); }
// Counts a row when its address is handed out, not when it is filled. A y outside the picture gets
// null and is left out of rowsWritten. Rows lie without padding, so row 2 of a 40-pixel picture
// starts at byte 320.
uint8_t* Row(void* ctx, int32_t y) {
    Sink* s = static_cast<Sink*>(ctx);
    if (s->resizes == 0) ++s->rowsBeforeResize;
    if (y < 0 || y >= s->height) return nullptr;
    ++s->rowsWritten;
    return s->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(s->width) * 4;
}
// Refilling the vector may move it, so row addresses given out earlier are no longer valid.
void Resize(void* ctx, int32_t w, int32_t h) {
    Sink* s = static_cast<Sink*>(ctx);
    ++s->resizes;
    s->width = w;
    s->height = h;
    s->pixels.assign(static_cast<size_t>(w) * 4 * static_cast<size_t>(h), 0);
}

// Packs the stored B, G, R, A bytes as 0xAARRGGBB: 20 30 40 FF in memory reads as 0xFF403020.
// Alpha is widened first because 255 << 24 does not fit a signed int.
uint32_t PixelAt(const Sink& s, int x, int y) {
    const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(s.width) + x) * 4;
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

// The colour the library gives for a colour the writer coded.
uint32_t Expected(uint32_t rgb) {
    // Sends the colour through the writer's conversion and then the library's, so the rounding of
    // both is already in the expected value.
    int y, cb, cr;
    moviegen::RgbToYCbCr(rgb, &y, &cb, &cr);
    uint8_t bgra[4];
    ConvertYCbCrPixel(y, cb, cr, bgra);
    return static_cast<uint32_t>(bgra[3]) << 24 | bgra[2] << 16 | bgra[1] << 8 | bgra[0];
}

// Compares channel by channel, since a packed difference would weigh a step of one in alpha as
// 0x01000000. Each channel may be off by 2.
void ExpectNear(uint32_t got, uint32_t want, const char* what) {
    for (int shift : {0, 8, 16, 24}) {
        const int g = static_cast<int>((got >> shift) & 0xFF);
        const int w = static_cast<int>((want >> shift) & 0xFF);
        EXPECT_NEAR(g, w, 2) << what << std::hex << ": got " << got << ", want " << want;
    }
}

class TheoraVideoTest : public ::testing::Test {
protected:
    // Call at most once a test: TearDown frees only the video held last. The sink is passed twice,
    // as the file's data and as the picture's context.
    void Load(const moviegen::MovieSpec& spec, int32_t topDown = 1) {
        sink_.file = moviegen::WriteTheoraMovie(spec);
        ASSERT_FALSE(sink_.file.empty());
        video_ = CreateTheoraVideo();
        video_->topDown = topDown;
        ASSERT_EQ(LoadTheoraVideo(video_, &sink_, Read, Size, Row, Resize, &sink_), 1);
    }
    void TearDown() override { FreeTheoraVideo(video_); }
    Sink sink_;
    TheoraVideo* video_ = nullptr;
};

const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x202020};

TEST_F(TheoraVideoTest, ResizeComesOnceWithThePictureSizeBeforeAnyRow) {
    moviegen::MovieSpec spec;
    spec.width = 40;  // not a multiple of 16: the coded frame is larger
    spec.height = 24;
    spec.frames = 6;
    spec.colours = kColours;
    Load(spec);
    // Theora codes whole 16-pixel blocks, here 48 x 32, so a library that reported the coded size
    // would fail these checks.
    EXPECT_EQ(sink_.resizes, 1);
    EXPECT_EQ(sink_.width, 40);
    EXPECT_EQ(sink_.height, 24);
    EXPECT_EQ(sink_.rowsBeforeResize, 0);
    // All six frames are known after loading, before any has been requested.
    EXPECT_EQ(static_cast<int>(video_->frames.size()), 6);
    EXPECT_EQ(sink_.readsOutside, 0);
}

TEST_F(TheoraVideoTest, EachRequestAnswersWhetherANewPictureWasWritten) {
    moviegen::MovieSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.frames = 45;
    spec.colours = kColours;
    Load(spec);
    struct Step {
        int32_t frame;
        int32_t result;
    };
    // A repeat, a skip forward, a step back, and frames outside the movie.
    const Step steps[] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {7, 1}, {44, 1}, {45, 0}, {-1, 0}, {3, 1}, {2, 1}};
    for (const Step& s : steps) {
        const int before = sink_.rowsWritten;
        EXPECT_EQ(DecodeTheoraFrame(video_, s.frame), s.result) << "frame " << s.frame;
        // A new picture takes all 16 rows; a repeated or refused request must leave the picture
        // untouched.
        EXPECT_EQ(sink_.rowsWritten - before, s.result == 1 ? 16 : 0) << "frame " << s.frame;
        if (s.result == 1) {
            // Colours repeat every five frames: frame 7 has index 2, blue, and frame 44 index 4.
            // Each new picture in the steps differs in colour from the one before, so a stale one
            // would be noticed.
            const uint32_t want = Expected(kColours[static_cast<size_t>(s.frame) % kColours.size()]);
            ExpectNear(PixelAt(sink_, 0, 0), want, "top left");
            ExpectNear(PixelAt(sink_, 31, 15), want, "bottom right");
        }
    }
}

TEST_F(TheoraVideoTest, TheFlatColoursComeOutAsTheWriterCodedThem) {
    // The frames are flat: what the encoder keeps is their DC, so each comes
    // back within a step of rounding of the coded colour.
    moviegen::MovieSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.frames = 5;
    spec.colours = kColours;
    Load(spec);
    for (int32_t k = 0; k < 5; ++k) {
        ASSERT_EQ(DecodeTheoraFrame(video_, k), 1);
        ExpectNear(PixelAt(sink_, 8, 8), Expected(kColours[static_cast<size_t>(k)]), "middle");
    }
    // ExpectNear would let alpha be off by 2; here it must be exact.
    EXPECT_EQ(PixelAt(sink_, 8, 8) >> 24, 255u) << "opaque";
}

TEST(TheoraVideo, FilesThatAreNotTheoraMoviesLoadNothing) {
    // Nothing at all, bytes without any Ogg mark, and the Ogg mark with too few bytes behind it
    // for a page header.
    const std::vector<std::vector<uint8_t>> files = {
        {},
        std::vector<uint8_t>(300, 'x'),
        {'O', 'g', 'g', 'S', 0, 2, 0, 0},
    };
    for (const auto& bytes : files) {
        Sink sink;
        sink.file = bytes;
        TheoraVideo* v = CreateTheoraVideo();
        EXPECT_EQ(LoadTheoraVideo(v, &sink, Read, Size, Row, Resize, &sink), 0);
        // A video whose load failed can still be asked for a frame, and answers 0; it still has to
        // be freed.
        EXPECT_EQ(DecodeTheoraFrame(v, 0), 0);
        EXPECT_EQ(sink.resizes, 0);
        FreeTheoraVideo(v);
    }
}

TEST(TheoraVideo, ACutFileKeepsTheFramesBeforeTheCut) {
    moviegen::MovieSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.frames = 1;
    spec.colours = kColours;
    // The length of a one-frame movie stands in for the headers. It is slightly longer than they
    // are, so a cut behind it cannot damage them.
    const size_t headers = moviegen::WriteTheoraMovie(spec).size();
    spec.frames = 30;
    Sink sink;
    sink.file = moviegen::WriteTheoraMovie(spec);
    // Cut in the middle of the frames, behind the headers.
    sink.file.resize(headers + (sink.file.size() - headers) / 2);
    // A failed ASSERT returns from the test at once; the deleter frees the video even then.
    std::unique_ptr<TheoraVideo, void (*)(TheoraVideo*)> v(CreateTheoraVideo(), FreeTheoraVideo);
    ASSERT_EQ(LoadTheoraVideo(v.get(), &sink, Read, Size, Row, Resize, &sink), 1);
    EXPECT_GT(v->frames.size(), 1u);
    EXPECT_LT(v->frames.size(), 30u);
    // The last frame counted must really decode, and the number after it must be refused, so a
    // frame lost to the cut is not counted.
    EXPECT_EQ(DecodeTheoraFrame(v.get(), static_cast<int32_t>(v->frames.size()) - 1), 1);
    EXPECT_EQ(DecodeTheoraFrame(v.get(), static_cast<int32_t>(v->frames.size())), 0);
}

TEST(TheoraVideo, BottomUpDeliveryWritesTheLastRowFirst) {
    moviegen::MovieSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.frames = 1;
    Sink sink;
    sink.file = moviegen::WriteTheoraMovie(spec);
    std::vector<int32_t> order;
    // The row callback is a plain function pointer, so its lambda can capture nothing and reaches
    // the local list through this static. It is set anew on each run because the list is a new
    // object each time.
    static std::vector<int32_t>* rows;
    rows = &order;
    TheoraVideo* v = CreateTheoraVideo();
    v->topDown = 0;
    ASSERT_EQ(LoadTheoraVideo(
                  v, &sink, Read, Size,
                  [](void* ctx, int32_t y) {
                      rows->push_back(y);
                      return Row(ctx, y);
                  },
                  Resize, &sink),
              1);
    ASSERT_EQ(DecodeTheoraFrame(v, 0), 1);
    ASSERT_EQ(order.size(), 16u);
    // Bottom-up changes the order of the row requests: y runs from 15 down to 0, and 16 calls in
    // all leave no room for extra ones.
    EXPECT_EQ(order.front(), 15);
    EXPECT_EQ(order.back(), 0);
    FreeTheoraVideo(v);
}

}  // namespace
