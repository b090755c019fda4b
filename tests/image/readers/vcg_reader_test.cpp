// .vcg pictures from our own writer: every method with one worker and with
// four, the stored layout byte for byte, and every kind of damage giving the
// same box and result whatever the worker count.
#include "image/readers/vcg_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "core/startup/platform_probes.h"
#include "image/worker_pool.h"
#include "tests/image/readers/reader_fixture.h"
#include "tools/vcgtool/vcg_writer.h"

namespace {

// The generator is seeded by the caller and drawn from twice per pixel in row order, so the same
// size and seed give the same bytes on every run. The result is tightly packed, w * h * 4 bytes
// with no row padding, which is what lets the tests compare it with the decoded pixels in a single
// memcmp.
std::vector<uint8_t> RandomPicture(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    // Smooth ramps with noise, so every codec has something to do; alpha
    // never 0, so the picture is compared as it stands.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
            q[0] = static_cast<uint8_t>(x * 3 + (random() & 7));
            q[1] = static_cast<uint8_t>(y * 5);
            q[2] = static_cast<uint8_t>(x ^ y);
            q[3] = static_cast<uint8_t>(1 + random() % 255);
        }
    return p;
}

class VcgReader : public ImageReaderTest {
protected:
    // The pool goes down before the base fixture does, also when an ASSERT has ended the test
    // early, so no worker outlives the test that started it. Tests that never call UseWorkers come
    // through here too, so StopWorkerPool must bear being called with no pool running.
    void TearDown() override {
        StopWorkerPool();
        ImageReaderTest::TearDown();
    }
    // The order matters: the old pool is stopped, then WorkerCount changes, then a new pool starts
    // under the new count. A count of 1 starts no pool at all. The method has to stay void because
    // ASSERT_EQ returns from it without a value.
    void UseWorkers(int8_t count) {
        StopWorkerPool();
        WorkerCount = count;
        if (count >= 2) {
            ASSERT_EQ(StartWorkerPool(), 0);
        }
    }
    // The finishing step runs only after a successful decode, and the value returned is always
    // that of DecodeVcg, so the damage cases see its own result. The string's size is passed along
    // because the file bytes may contain zeros.
    int32_t Decode(const std::string& file) {
        const int32_t result =
            DecodeVcg(image, "pic.vcg", reinterpret_cast<const uint8_t*>(file.data()), file.size());
        if (result == 0) FinishImageRead(image);
        return result;
    }
    // A caption is put in square brackets before the text, and a box without one gives its text
    // alone. The two kinds therefore compare as different: "[]File Check Error." is not the same
    // as "File Check Error.".
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : RecordedBoxes()) texts.push_back((box.hasCaption ? "[" + box.caption + "]" : "") + box.text);
        return texts;
    }
};

TEST_F(VcgReader, StoredPictureIsTheFileBytesAsTheyStand) {
    const std::vector<uint8_t> pixels = RandomPicture(4, 2, 1);
    vcgtool::Options options;
    const std::string file = vcgtool::WriteVcg(pixels.data(), 4, 2, options);
    // The pixels take 4 * 2 * 4 = 32 bytes, so 88 leaves 56 bytes for the rest of the file. A
    // change of layout in the writer shows up here before the reader is tried.
    ASSERT_EQ(file.size(), 88u);
    ASSERT_EQ(Decode(file), 0);
    EXPECT_EQ(image->HasAlpha, 1);
    EXPECT_EQ(0, std::memcmp(image->CurrentPixels, pixels.data(), pixels.size()));
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(VcgReader, EveryMethodDecodesTheSameWithOneAndFourWorkers) {
    // Neither side divides evenly by two or four: 37 rows are four times 9 and one over, so a
    // reader that hands out equal shares and forgets the remainder loses a row.
    const int32_t w = 61;
    const int32_t h = 37;
    const std::vector<uint8_t> pixels = RandomPicture(w, h, 2);
    for (uint32_t method = 0; method <= 3; ++method) {
        // Splits at 0 and h lie on the picture's edges, 1 sets a single row apart, and -1 is no
        // row of the picture.
        for (int32_t split : {-1, 0, 1, h}) {
            vcgtool::Options options;
            options.method = method;
            options.splitRow = split;
            const std::string file = vcgtool::WriteVcg(pixels.data(), w, h, options);
            ASSERT_FALSE(file.empty());
            // One file is decoded both ways and each result is held against the source pixels, so
            // the two worker counts are also proved equal to each other.
            for (int8_t workers : {1, 4}) {
                SCOPED_TRACE(testing::Message() << "method " << method << " split " << split << " workers "
                                                << int{workers});
                UseWorkers(workers);
                ASSERT_EQ(Decode(file), 0);
                // The result and the width are asserted first because the memcmp below reads 61 *
                // 37 * 4 = 9028 bytes through CurrentPixels.
                ASSERT_EQ(image->Width, w);
                EXPECT_EQ(0, std::memcmp(image->CurrentPixels, pixels.data(), pixels.size()));
            }
        }
    }
    // The recorded boxes are not reset inside the loops, so this one check covers all 32 decodes.
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(VcgReader, WrongMagicShowsItsBoxOnceAndReadsOn) {
    const std::vector<uint8_t> pixels = RandomPicture(5, 3, 3);
    vcgtool::Options options;
    options.method = 1;
    options.damage.badMagic = true;
    // A wrong magic is not fatal: the result is 0 and the pixels are complete. Comparing the whole
    // list of boxes, not just looking for the text, is what catches a box shown twice.
    ASSERT_EQ(Decode(vcgtool::WriteVcg(pixels.data(), 5, 3, options)), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"[]File Check Error."}));
    EXPECT_EQ(0, std::memcmp(image->CurrentPixels, pixels.data(), pixels.size()));
}

TEST_F(VcgReader, DamageFailsAlikeWithAnyWorkerCount) {
    const std::vector<uint8_t> pixels = RandomPicture(16, 9, 4);
    struct Case {
        const char* name;
        uint32_t method;
        vcgtool::Damage damage;
        int32_t result;
        std::vector<std::string> boxes;
        uint32_t code;
    };
    // Starts from a default Damage and lets the caller change it, so each table entry carries just
    // the damage it names.
    auto damage = [](auto change) {
        vcgtool::Damage d;
        change(d);
        return d;
    };
    const std::string part1 = "Uncompress Status Error 1.";
    const std::string part2 = "Uncompress Status Error 2.";
    std::vector<Case> cases;
    for (uint32_t m = 0; m <= 3; ++m) {
        // This failure is told by the reported code alone, with no box. The other failing cases do
        // the opposite: they show a box and leave the code at 0.
        cases.push_back({"8193 wide", m, damage([](vcgtool::Damage& d) { d.headerWidth = 8193; }), -1, {}, 100091});
        cases.push_back({"sizes short", m, damage([](vcgtool::Damage& d) { d.partSizesShort = true; }), -1, {part2}, 0});
        cases.push_back({"stored past end", m, damage([](vcgtool::Damage& d) { d.storedPastEnd = true; }), -1, {part2}, 0});
        cases.push_back({"truncated", m, damage([](vcgtool::Damage& d) { d.truncate = 7; }), -1, {part2}, 0});
        // A picture larger than its two parts: what they leave is empty.
        cases.push_back({"wider than its parts", m, damage([](vcgtool::Damage& d) { d.headerWidth = 17; }), 0, {}, 0});
    }
    cases.push_back({"zlib part 1 damaged", 1, damage([](vcgtool::Damage& d) { d.corruptPart = 1; }), -1, {part1}, 0});
    cases.push_back({"zlib part 2 damaged", 1, damage([](vcgtool::Damage& d) { d.corruptPart = 2; }), -1, {part2}, 0});
    // One past the methods tried above: the decode succeeds without a box, and the whole picture
    // is expected blank.
    cases.push_back({"method 4", 1, damage([](vcgtool::Damage& d) { d.headerMethod = 4; }), 0, {}, 0});
    for (const Case& c : cases) {
        vcgtool::Options options;
        options.method = c.method;
        options.damage = c.damage;
        const std::string file = vcgtool::WriteVcg(pixels.data(), 16, 9, options);
        for (int8_t workers : {1, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << " method " << c.method << " workers " << int{workers});
            UseWorkers(workers);
            // Boxes and error state gather across decodes, so both are cleared before each run.
            // Otherwise the run with four workers would also show what the run with one had left.
            ResetRecordedBoxes();
            ResetErrorReportState();
            EXPECT_EQ(Decode(file), c.result);
            std::vector<std::string> want;
            for (const std::string& b : c.boxes) want.push_back(b);
            EXPECT_EQ(BoxTexts(), want);
            EXPECT_EQ(ReportedCode(), c.code);
            if (c.result == 0) {
                const std::vector<uint32_t> got = Pixels();
                // Both kinds of case that succeed here leave at least the end of the picture
                // unfilled, so the last pixel must be blank.
                EXPECT_EQ(got.back(), kBlankPixel);
                if (c.damage.headerMethod == 4) {
                    EXPECT_EQ(got, std::vector<uint32_t>(got.size(), kBlankPixel));
                }
            }
        }
    }
    // Shorter than the header: the file check box, and nothing read.
    ResetRecordedBoxes();
    // The length is given because the text holds zero bytes; without it the string would end after
    // "VCG", at 3 bytes.
    EXPECT_EQ(Decode(std::string("VCG\0\4\0\0\0", 8)), -1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"[]File Check Error."}));
}

// Through the dispatcher: a pack entry whose stored type is .vcg.
TEST_F(VcgReader, PackEntryOfTheVcgTypeIsReadAsOne) {
    const std::vector<uint8_t> pixels = RandomPicture(7, 4, 5);
    vcgtool::Options options;
    options.method = 2;
    const std::string file = vcgtool::WriteVcg(pixels.data(), 7, 4, options);
    vtpack::EntryInput entry = Entry("pic.png", file);
    // The name says .png and the stored type says .vcg, so the picture comes out right only if the
    // type decides the decoder.
    entry.type = kFileTypeVcg;
    WritePack("a.vpf", {entry});
    ASSERT_EQ(BuildPackDirectory(), 0);
    ImageExtensionOrder[0] = 1;  // ".png"
    ASSERT_EQ(LoadName("pic"), 0);
    EXPECT_EQ(image->Width, 7);
    EXPECT_EQ(0, std::memcmp(image->CurrentPixels, pixels.data(), pixels.size()));
}

}  // namespace
