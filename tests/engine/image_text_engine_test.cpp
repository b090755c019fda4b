// Text drawn by the image edit command in a released game, read off the
// window: where glyphs land (the cell's corner at x1, y1), how far the pen
// moves after each character, a two-byte character, the font slot's colour,
// and the edge and shadow that p1 asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr uint32_t kGreen = 0x20C040;

// The ink of one drawing: the box of the pixels that are not black inside a
// region of the window (inclusive), and whether there are any.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool any() const { return right >= 0; }
    Ink Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const Ink&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ink& i) {
    return out << "(" << i.left << "," << i.top << ")-(" << i.right << "," << i.bottom << ")";
}

Ink InkIn(const vtdriver::Image& shot, int x0, int y0, int x1, int y1) {
    Ink ink;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (shot.Rgb(x, y) == 0) continue;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// Whether two boxes of ink hold the same pixels.
bool SameShape(const vtdriver::Image& shot, const Ink& a, const Ink& b) {
    if (a.right - a.left != b.right - b.left || a.bottom - a.top != b.bottom - b.top) return false;
    for (int y = 0; y <= a.bottom - a.top; ++y)
        for (int x = 0; x <= a.right - a.left; ++x)
            if (shot.Rgb(a.left + x, a.top + y) != shot.Rgb(b.left + x, b.top + y)) return false;
    return true;
}

class ImageTextGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto captured = ShotAfterAFewFrames(L"boot_image_text.vpf");
        if (captured) shot_ = new vtdriver::Image(std::move(*captured));
    }
    static void TearDownTestSuite() {
        delete shot_;
        shot_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(shot_, nullptr);
        ASSERT_EQ(shot_->width, 200);
        ASSERT_EQ(shot_->height, 100);
    }
    static vtdriver::Image* shot_;
};
vtdriver::Image* ImageTextGame::shot_ = nullptr;

// The same glyph from two corners: the same ink, moved by the corners'
// difference, inside the 20-pixel cell whose top-left is the corner.
TEST_F(ImageTextGame, AGlyphsCellStartsAtTheCorner) {
    const vtdriver::Image& shot = *shot_;
    const Ink first = InkIn(shot, 0, 0, 35, 33);
    const Ink second = InkIn(shot, 36, 0, 65, 33);
    ASSERT_TRUE(first.any());
    EXPECT_EQ(second, first.Moved(30, 3));
    EXPECT_TRUE(SameShape(shot, first, second));
    EXPECT_GE(first.left, 10);
    EXPECT_GE(first.top, 5);
    EXPECT_LT(first.right, 30);
    EXPECT_LT(first.bottom, 25);
}

// "II": the second glyph stands where a single "I" drawn at the first
// corner plus the font's advance of "I" stands.
TEST_F(ImageTextGame, ThePenMovesByTheAdvance) {
    const vtdriver::Image& shot = *shot_;
    const Ink single = InkIn(shot, 0, 0, 35, 33);
    const Ink both = InkIn(shot, 66, 0, 115, 33);
    const Ink marker = InkIn(shot, 66, 35, 115, 65);
    ASSERT_TRUE(single.any());
    ASSERT_TRUE(marker.any());
    EXPECT_EQ(both.left, single.left + 60) << "the first glyph at the corner";
    EXPECT_EQ(both.right, marker.right) << "the second glyph " << both << ", one advance on " << marker;
    EXPECT_GT(marker.left, both.left);
    EXPECT_EQ(marker.top - 35, both.top) << "both rows start alike";
}

// "あI": one glyph for the two bytes of "あ", full-width, and the "I" after
// it one advance of "あ" further on.
TEST_F(ImageTextGame, ATwoByteCharacterIsOneGlyph) {
    const vtdriver::Image& shot = *shot_;
    const Ink single = InkIn(shot, 0, 0, 35, 33);
    const Ink line = InkIn(shot, 0, 35, 65, 65);
    const Ink marker = InkIn(shot, 0, 66, 65, 99);
    ASSERT_TRUE(line.any());
    ASSERT_TRUE(marker.any());
    // The "I" after "あ" is the marker's "I", 32 rows higher.
    const Ink afterA = InkIn(shot, marker.left, 35, 65, 65);
    EXPECT_EQ(afterA, marker.Moved(0, -32));
    EXPECT_TRUE(SameShape(shot, afterA, marker));
    // "あ" itself: ink before the "I", wider than an "I".
    const Ink a = InkIn(shot, 0, 35, marker.left - 1, 65);
    ASSERT_TRUE(a.any());
    EXPECT_GE(a.left, 10);
    EXPECT_GT(a.right - a.left, single.right - single.left);
}

// Every inked pixel is the slot's green blended onto black: its channels in
// the green's proportions, the fully inked ones the green itself.
TEST_F(ImageTextGame, GlyphsTakeTheSlotsColour) {
    const vtdriver::Image& shot = *shot_;
    int full = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t v = shot.Rgb(x, y);
            if (v == 0) continue;
            const int r = static_cast<int>(v >> 16), g = static_cast<int>(v >> 8 & 0xFF), b = static_cast<int>(v & 0xFF);
            ASSERT_LE(r, 0x20) << x << "," << y << std::hex << ": " << v;
            ASSERT_LE(b, 0x40) << x << "," << y << std::hex << ": " << v;
            ASSERT_GE(g, std::max(r, b)) << x << "," << y << std::hex << ": " << v;
            if (v == kGreen) ++full;
        }
    EXPECT_GT(full, 20);
}

// p1 3: five copies a distance 3 apart widen the glyph by 3 on every side;
// p1 14: a shadow of three copies 4 right, 4 down and both, none at the
// corner itself.
TEST_F(ImageTextGame, P1DrawsTheEdgeAndTheShadow) {
    const vtdriver::Image& shot = *shot_;
    const Ink plain = InkIn(shot, 0, 0, 35, 33);
    const Ink edged = InkIn(shot, 116, 0, 155, 34);
    const Ink shadowed = InkIn(shot, 156, 0, 199, 34);
    ASSERT_TRUE(plain.any());
    // The plain glyph at (10, 5), the edged one at (125, 8), the shadowed
    // one at (160, 5).
    EXPECT_EQ(edged, (Ink{plain.left + 115 - 3, plain.top + 3 - 3, plain.right + 115 + 3, plain.bottom + 3 + 3}));
    EXPECT_EQ(shadowed, (Ink{plain.left + 150, plain.top, plain.right + 150 + 4, plain.bottom + 4}));
}

}  // namespace
}  // namespace engine_test
