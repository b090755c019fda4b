// Blurs and soft shadows against hand-computed pixels and a direct
// window-by-window reference of the averaging rule.
#include "image/transform/blurs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "image/layer_image.h"

namespace {

using Picture = std::vector<uint8_t>;

// The picture starts as zeros and does not carry its own width, so the helpers below take it as a
// separate argument.
Picture Block(int32_t w, int32_t h) { return Picture(PixelBlockBytes(w, h), 0); }

// The stride counts pixels, not bytes. The word is copied because the byte buffer is not an array
// of uint32_t; in it blue is the lowest byte and alpha the highest, matching channels 0 and 3 of
// the byte loops.
uint32_t Get(const Picture& p, int32_t stride, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, p.data() + (static_cast<size_t>(y) * stride + x) * 4, 4);
    return v;
}
void Put(Picture& p, int32_t stride, int32_t x, int32_t y, uint32_t v) {
    std::memcpy(p.data() + (static_cast<size_t>(y) * stride + x) * 4, &v, 4);
}

// The generator's sequence is fixed by the standard, so a seed gives the same picture on each run
// and a failure can be repeated. Alpha is random as well.
Picture RandomPicture(int32_t w, int32_t h, uint32_t seed) {
    Picture p = Block(w, h);
    std::mt19937 random(seed);
    for (auto& b : p) b = static_cast<uint8_t>(random());
    return p;
}

// One pass of the averaging rule, summed window by window: along rows when
// rows, else columns, over the rectangle of a w-wide picture, into a
// picture of the same layout. Channels not in mask are copied.
Picture DirectPass(const Picture& in, int32_t w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t r,
                   bool rows, bool weighted, uint8_t mask) {
    // Starting from a copy passes on the pixels outside the rectangle and the channels not in
    // mask. Sums read from in, never from out, so an averaged pixel cannot feed into its
    // neighbour.
    Picture out = in;
    // Windows hold at most 2 * r + 1 pixels, 513 for the widest radius used here, so 9000 weights
    // cover each index below.
    const std::vector<int32_t> weights = BlurWeights(r, 9000);
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) {
            const int32_t pos = rows ? x : y, lo = rows ? x1 : y1, hi = rows ? x2 : y2;
            // The window is cut at the rectangle, not at the picture. With r = 1 and columns 1 to
            // 3, the window of column 1 is 1 to 2, although column 0 exists.
            const int64_t s = std::max<int64_t>(pos - r, lo), e = std::min<int64_t>(pos + r, hi);
            for (int c = 0; c < 4; ++c) {
                if (!((mask >> c) & 1)) continue;
                int64_t sum = 0, plain = 0, total = 0;
                for (int64_t k = s; k <= e; ++k) {
                    const int64_t px = rows ? k : x, py = rows ? y : k;
                    const int64_t value = in[(py * w + px) * 4 + c];
                    // Weights count from the start of the cut window, not from the distance to the
                    // centre. For r = 8 at the left edge, the pixel itself gets the outermost
                    // weight 8 and the one eight columns away gets 512.
                    sum += value * weights[k - s];
                    total += weights[k - s];
                    plain += value;
                }
                // The divisor is the weight or pixel count actually inside the cut window, so
                // edges do not darken. Both divisions drop the fraction, and a weight total of 0
                // falls back to the plain average.
                const int64_t v = weighted && total != 0 ? sum / total : plain / (e - s + 1);
                out[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(v);
            }
        }
    return out;
}

// The rectangle of a w-wide picture, packed.
Picture Cut(const Picture& in, int32_t w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Both ends are inclusive, hence the + 1 on the end of each row. The result's stride is x2 -
    // x1 + 1, the layout the blurs write.
    Picture out;
    for (int32_t y = y1; y <= y2; ++y)
        out.insert(out.end(), in.begin() + (static_cast<size_t>(y) * w + x1) * 4,
                   in.begin() + (static_cast<size_t>(y) * w + x2 + 1) * 4);
    return out;
}

// Runs a blur into a buffer of exactly the rectangle's size. It is filled with 0xCD beforehand, so
// bytes the blur leaves out are likely to differ from the expected picture.
Picture Blurred(BlurFunction blur, const Picture& source, int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2,
            int32_t y2, int64_t p1, uint8_t hasAlpha) {
    const int32_t m = x2 - x1 + 1, n = y2 - y1 + 1;
    Picture result(static_cast<size_t>(m) * n * 4, 0xCD);
    EXPECT_EQ(blur(result.data(), source.data(), x1, y1, x2, y2, w, h, p1, hasAlpha), 0);
    return result;
}

TEST(BlurWeightsTest, BellOfRadiusEight) {
    const std::vector<int32_t> w = BlurWeights(8, 17);
    // The weights double from 8 up to 512, stay there for the five middle entries and fall the
    // same way. The flanks add up to 2 * 504 and the middle to 5 * 512, together 3568.
    EXPECT_EQ(w, (std::vector<int32_t>{8, 16, 32, 64, 128, 256, 512, 512, 512, 512, 512, 256, 128, 64, 32, 16, 8}));
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), 3568);
    // Ten halvings from the band reach 0.
    const std::vector<int32_t> wide = BlurWeights(256, 513);
    // The flat middle reaches a quarter of the radius to each side, 64 here, so index 192 still
    // holds 512. Nine halvings further out 512 becomes 1, and the tenth drops it to 0.
    EXPECT_EQ(wide[256 - 64 - 9], 1);
    EXPECT_EQ(wide[256 - 64 - 10], 0);
    EXPECT_EQ(wide[0], 0);
    // Radii below 1 are raised to 1, so a window has at least its neighbours to average.
    EXPECT_EQ(BlurRadius(0), 1);
    EXPECT_EQ(BlurRadius(-5), 1);
    EXPECT_EQ(BlurRadius(7), 7);
}

// Radius 1: three pixels inside, two at the rectangle's edges.
TEST(BlurTest, RadiusOneByHand) {
    Picture src = Block(5, 1);
    const uint8_t blues[] = {0, 30, 60, 90, 255};
    for (int x = 0; x < 5; ++x) Put(src, 5, x, 0, 0x80000000u | blues[x]);
    // A parameter of 0 is raised to radius 1, so both rounds must give the same pixels.
    for (int64_t p1 : {0, 1}) {
        const Picture out = Blurred(BoxBlurHorizontal, src, 5, 1, 0, 0, 4, 0, p1, 1);
        EXPECT_EQ(Get(out, 5, 0, 0) & 0xFF, 15u);   // (0 + 30) / 2
        EXPECT_EQ(Get(out, 5, 1, 0) & 0xFF, 30u);   // (0 + 30 + 60) / 3
        EXPECT_EQ(Get(out, 5, 3, 0) & 0xFF, 135u);  // (60 + 90 + 255) / 3
        EXPECT_EQ(Get(out, 5, 4, 0) & 0xFF, 172u);  // (90 + 255) / 2
        // The alpha is 0x80 throughout, so its average is unchanged even though the channel is
        // blurred with the others.
        EXPECT_EQ(Get(out, 5, 2, 0) >> 24, 0x80u);
    }
    // A rectangle inside the picture: windows stop at its edges, and the
    // result is packed from its first pixel.
    const Picture inner = Blurred(BoxBlurHorizontal, src, 5, 1, 1, 0, 3, 0, 1, 1);
    EXPECT_EQ(Get(inner, 3, 0, 0) & 0xFF, 45u);  // (30 + 60) / 2, not (0 + 30 + 60) / 3
    // The window of column 3 ends at the rectangle: (60 + 90) / 2 = 75, without the 255 next to
    // it.
    EXPECT_EQ(Get(inner, 3, 2, 0) & 0xFF, 75u);
}

TEST(BlurTest, WeightedWindowAtTheLeftEdgeUsesTheOuterWeights) {
    Picture src = Block(40, 1);
    for (int x = 0; x < 40; ++x) Put(src, 40, x, 0, 0xFF000000u | static_cast<uint32_t>(x * 5));
    const Picture out = Blurred(WeightedBlur, src, 40, 1, 0, 0, 39, 0, 8, 1);
    // Pixel 0 sees columns 0 to 8 and takes the first nine weights of the bell. The sum is 64080
    // and the total 2040, giving 31, where a plain average would give 20. With a single row, the
    // column pass changes nothing.
    const int weights[] = {8, 16, 32, 64, 128, 256, 512, 512, 512};
    int64_t sum = 0, total = 0;
    for (int k = 0; k < 9; ++k) {
        sum += k * 5 * weights[k];
        total += weights[k];
    }
    EXPECT_EQ(Get(out, 40, 0, 0) & 0xFF, static_cast<uint32_t>(sum / total));
    // An interior pixel of a linear ramp under the symmetric bell.
    EXPECT_EQ(Get(out, 40, 20, 0) & 0xFF, 100u);
}

// Averaging equal pixels must give the same pixel for any radius, weight or edge window, so
// rounding or divisor errors show at once. Shadows keep only the alpha, except SoftShadowBox
// without alpha, which blurs the colours as an ordinary box blur does.
TEST(BlurTest, UniformPictureStaysExceptShadowsTurnBlack) {
    constexpr uint32_t kPixel = 0x9A336699;
    Picture src = Block(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) Put(src, 9, x, y, kPixel);
    struct Case {
        BlurFunction blur;
        uint8_t hasAlpha;
        uint32_t expected;
    };
    const Case cases[] = {
        {WeightedBlur, 1, kPixel},        {WeightedBlur, 0, kPixel},        {BoxBlurHorizontal, 1, kPixel},
        {BoxBlurHorizontal, 0, kPixel},   {BoxBlurVertical, 1, kPixel},     {BoxBlurVertical, 0, kPixel},
        {BoxBlur2D, 1, kPixel},           {BoxBlur2D, 0, kPixel},           {SoftShadowWeighted, 1, 0x9A000000},
        {SoftShadowWeighted, 0, 0x9A000000}, {SoftShadowBox, 1, 0x9A000000}, {SoftShadowBox, 0, kPixel},
    };
    // The case has to be taken by reference, since its number in the message is its distance from
    // the start of the array. Radius 256 is far wider than the 7 x 5 rectangle and so covers
    // windows cut on both sides.
    for (const Case& c : cases)
        for (int64_t p1 : {1, 3, 256}) {
            const Picture out = Blurred(c.blur, src, 9, 7, 1, 2, 7, 6, p1, c.hasAlpha);
            for (size_t i = 0; i < out.size(); i += 4) {
                uint32_t v;
                std::memcpy(&v, out.data() + i, 4);
                ASSERT_EQ(v, c.expected) << "case " << (&c - cases) << " p1 " << p1;
            }
        }
}

TEST(BlurTest, OnePixelWideHorizontalBlurKeepsColours) {
    // With x1 equal to x2 the window is cut to the pixel itself, so radius 5 must return the
    // column unchanged.
    const Picture src = RandomPicture(6, 5, 3);
    const Picture out = Blurred(BoxBlurHorizontal, src, 6, 5, 2, 0, 2, 4, 5, 1);
    EXPECT_EQ(out, Cut(src, 6, 2, 0, 2, 4));
}

// The members against the direct rule on random pictures, every radius from
// 1 to 20 and the widest, over a rectangle inside the picture.
TEST(BlurTest, RunningSumsEqualDirectSums) {
    const int32_t w = 23, h = 19, x1 = 2, y1 = 3, x2 = 20, y2 = 17;
    const Picture src = RandomPicture(w, h, 11);
    for (int64_t r = 1; r <= 21; ++r) {
        // The 21st round stands for the widest radius, 256, where each window spans the whole
        // rectangle.
        const int64_t p1 = r == 21 ? 256 : r;
        SCOPED_TRACE(p1);
        auto twoPass = [&](bool weighted, uint8_t mask) {
            // Rows go first and columns read their result. Each pass drops fractions, so the other
            // order could differ by one. The cut comes last because the second pass still needs
            // the full-width layout.
            const Picture rows = DirectPass(src, w, x1, y1, x2, y2, p1, true, weighted, mask);
            return Cut(DirectPass(rows, w, x1, y1, x2, y2, p1, false, weighted, mask), w, x1, y1, x2, y2);
        };
        // Without has-alpha the blurs return the source's alpha untouched, whatever happened to
        // the colours.
        auto withSourceAlpha = [&](Picture p) {
            const Picture alpha = Cut(src, w, x1, y1, x2, y2);
            for (size_t i = 3; i < p.size(); i += 4) p[i] = alpha[i];
            return p;
        };
        auto black = [](Picture p) {
            for (size_t i = 0; i < p.size(); i += 4) p[i] = p[i + 1] = p[i + 2] = 0;
            return p;
        };
        const Picture rowsOnly = Cut(DirectPass(src, w, x1, y1, x2, y2, p1, true, false, 0xF), w, x1, y1, x2, y2);
        const Picture columnsOnly = Cut(DirectPass(src, w, x1, y1, x2, y2, p1, false, false, 0xF), w, x1, y1, x2, y2);
        EXPECT_EQ(Blurred(BoxBlurHorizontal, src, w, h, x1, y1, x2, y2, p1, 1), rowsOnly);
        EXPECT_EQ(Blurred(BoxBlurHorizontal, src, w, h, x1, y1, x2, y2, p1, 0), withSourceAlpha(rowsOnly));
        EXPECT_EQ(Blurred(BoxBlurVertical, src, w, h, x1, y1, x2, y2, p1, 1), columnsOnly);
        EXPECT_EQ(Blurred(BoxBlurVertical, src, w, h, x1, y1, x2, y2, p1, 0), withSourceAlpha(columnsOnly));
        EXPECT_EQ(Blurred(BoxBlur2D, src, w, h, x1, y1, x2, y2, p1, 1), twoPass(false, 0xF));
        // Mask 0x7 covers the three colour bytes, 0x8 below covers alpha alone and 0xF covers all
        // four.
        EXPECT_EQ(Blurred(BoxBlur2D, src, w, h, x1, y1, x2, y2, p1, 0), withSourceAlpha(twoPass(false, 0x7)));
        EXPECT_EQ(Blurred(WeightedBlur, src, w, h, x1, y1, x2, y2, p1, 1), twoPass(true, 0xF));
        // Without alpha the weighted blur is held to the plain average, not to the bell.
        EXPECT_EQ(Blurred(WeightedBlur, src, w, h, x1, y1, x2, y2, p1, 0), withSourceAlpha(twoPass(false, 0x7)));
        EXPECT_EQ(Blurred(SoftShadowWeighted, src, w, h, x1, y1, x2, y2, p1, 0), black(twoPass(true, 0x8)));
        EXPECT_EQ(Blurred(SoftShadowBox, src, w, h, x1, y1, x2, y2, p1, 1), black(twoPass(false, 0x8)));
        EXPECT_EQ(Blurred(SoftShadowBox, src, w, h, x1, y1, x2, y2, p1, 0), withSourceAlpha(twoPass(false, 0x7)));
    }
}

// A wide bell over a narrow rectangle leaves edge windows whose weights
// are all 0: those pixels take the plain average instead of dividing by 0.
TEST(BlurTest, ZeroWeightWindowTakesThePlainAverage) {
    Picture src = Block(4, 1);
    const uint8_t alphas[] = {10, 20, 40, 100};
    // The four alphas average to 170 / 4 = 42 once the fraction is dropped. Colours stay 0, so the
    // whole pixel is just that alpha.
    for (int x = 0; x < 4; ++x) Put(src, 4, x, 0, static_cast<uint32_t>(alphas[x]) << 24);
    const Picture out = Blurred(SoftShadowWeighted, src, 4, 1, 0, 0, 3, 0, 256, 1);
    // Every window starts at pixel 0 and holds 4 pixels of weight 0.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(out, 4, x, 0), 42u << 24);
}

TEST(BlurTest, ShadowOfAnOpaquePictureIsOpaqueBlack) {
    // Colours stay random to show that the shadow drops them, while an alpha of 255 averages to
    // 255 under any weights.
    Picture src = RandomPicture(8, 8, 5);
    for (size_t i = 3; i < src.size(); i += 4) src[i] = 255;
    const Picture out = Blurred(SoftShadowWeighted, src, 8, 8, 0, 0, 7, 7, 3, 1);
    // A row takes 8 * 4 = 32 bytes, so byte 36 is the pixel at column 1 of row 1.
    for (size_t i = 0; i < out.size(); i += 4) ASSERT_EQ(Get(out, 8, static_cast<int32_t>(i / 4) % 8, static_cast<int32_t>(i / 32)), 0xFF000000u);
}

TEST(BlurTest, EffectCodesAndBadRectangles) {
    EXPECT_EQ(BlurForEffect(2), &WeightedBlur);
    EXPECT_EQ(BlurForEffect(7), &SoftShadowBox);
    // Codes next to the valid range give a null pointer, so a caller has to test the result before
    // calling it.
    EXPECT_EQ(BlurForEffect(1), nullptr);
    EXPECT_EQ(BlurForEffect(8), nullptr);
    Picture src = RandomPicture(4, 4, 1);
    Picture result(64, 0xCD);
    // Reversed, outside, or without buffers: nothing written, no failure.
    for (auto blur : {WeightedBlur, BoxBlur2D, BoxBlurVertical}) {
        // The first rectangle has x1 beyond x2. The second ends at column 4, one past the last
        // column of a picture 4 wide, since ends are inclusive.
        EXPECT_EQ(blur(result.data(), src.data(), 3, 0, 1, 3, 4, 4, 1, 1), 0);
        EXPECT_EQ(blur(result.data(), src.data(), 0, 0, 4, 3, 4, 4, 1, 1), 0);
        EXPECT_EQ(blur(result.data(), nullptr, 0, 0, 3, 3, 4, 4, 1, 1), 0);
        EXPECT_EQ(blur(nullptr, src.data(), 0, 0, 3, 3, 4, 4, 1, 1), 0);
    }
    // One comparison after all the calls is enough, because none of them may change a byte of the
    // 4 x 4 buffer.
    EXPECT_EQ(result, Picture(64, 0xCD));
}

}  // namespace
