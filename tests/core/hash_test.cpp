#include "core/hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct HashCase {
    std::string bytes;
    uint32_t hash;
};

// Seed 0, as every engine key uses it. The two-byte Shift-JIS text gives a
// different value when bytes are read as signed char.
const HashCase kMurmurCases[] = {
    {"", 0x00000000u},
    {"a", 0x92685F5Eu},
    {"W0", 0xAE73B7B7u},
    {"SYSTEM", 0x33A82D2Au},
    {"SYSTEM_START", 0x674E0092u},
    {"vtbin\\vtcfg.vbn", 0x72006699u},
    {"\x82\xA0", 0x6D3AEACFu},
    {"n98833", 0xEE826B1Eu},
    {"n100718", 0x6E826B1Eu},
};

TEST(MurmurHash2, KnownValues) {
    for (const HashCase& c : kMurmurCases)
        EXPECT_EQ(MurmurHash2(c.bytes.data(), c.bytes.size()), c.hash) << c.bytes;
}

// The published self-test of the algorithm: hash prefixes 0..255 of the
// bytes 0, 1, 2, ... with seed 256 - length, then hash the 256 results.
// It covers every tail length, high bytes and non-zero seeds.
TEST(MurmurHash2, PublishedVerificationValue) {
    uint8_t key[256];
    uint8_t results[256 * 4];
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<uint8_t>(i);
        uint32_t h = MurmurHash2(key, static_cast<size_t>(i), 256u - static_cast<uint32_t>(i));
        for (int b = 0; b < 4; ++b) results[i * 4 + b] = static_cast<uint8_t>(h >> (8 * b));
    }
    EXPECT_EQ(MurmurHash2(results, sizeof results, 0), 0x27864C1Eu);
}

TEST(MurmurHash2, DefaultSeedIsZero) {
    const char text[] = "label";
    EXPECT_EQ(MurmurHash2(text, 5), MurmurHash2(text, 5, 0));
    EXPECT_NE(MurmurHash2(text, 5), MurmurHash2(text, 5, 1));
}

// Pieces at every multiple of 4, and every tail length, give the hash of
// the whole: a pack entry is hashed piece by piece as it is read.
TEST(MurmurHash2, HashesInPiecesAsAWhole) {
    uint8_t bytes[67];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t length : {size_t{0}, size_t{3}, size_t{4}, size_t{64}, size_t{65}, size_t{66}, size_t{67}}) {
        const size_t whole = length & ~size_t{3};
        for (size_t cut = 0; cut <= whole; cut += 4) {
            uint32_t h = MurmurHash2Begin(length, 7);
            h = MurmurHash2Blocks(h, bytes, cut);
            h = MurmurHash2Blocks(h, bytes + cut, whole - cut);
            EXPECT_EQ(MurmurHash2End(h, bytes + whole, length - whole), MurmurHash2(bytes, length, 7))
                << "length " << length << " cut " << cut;
        }
    }
}

TEST(Crc32, KnownValues) {
    const HashCase cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string("\x00\xFF\x80\x7F", 4), 0x64E51F17u},
    };
    for (const HashCase& c : cases) EXPECT_EQ(Crc32(c.bytes.data(), c.bytes.size()), c.hash) << c.bytes;
}

TEST(Crc32, ContinuesOverPieces) {
    const char text[] = "123456789";
    for (size_t cut = 0; cut <= 9; ++cut) {
        uint32_t first = Crc32(text, cut);
        EXPECT_EQ(Crc32Continue(first, text + cut, 9 - cut), 0xCBF43926u) << cut;
    }
    EXPECT_EQ(Crc32Continue(0, text, 9), 0xCBF43926u);
}

}  // namespace
