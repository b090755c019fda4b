/*
 * Produces 32-bit pseudo-random numbers from one block of 624 words shared by all callers. Each
 * draw takes the next word and scrambles a copy of it; once the block is used up, Twist renews it
 * in place.
 */
#include "script/mersenne_twister.h"

namespace {

constexpr int kStateWords = 624;
constexpr int kShiftDistance = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kTemperingB = 0x9D2C5680u;
constexpr uint32_t kTemperingC = 0xEFC60000u;
constexpr uint32_t kSeedMultiplier = 1812433253u;
constexpr uint32_t kDefaultSeed = 5489u;

uint32_t words[kStateWords];
// 625 before any seeding: the first draw then seeds with the default, as the
// generator's reference does.
int wordIndex = kStateWords + 1;

void Twist() {
    for (int i = 0; i < kStateWords; ++i) {
        // Works upward in place, and the order matters: from i = 227 on, the word 397 places ahead
        // wraps round to one already renewed.
        const uint32_t y = (words[i] & kUpperMask) | (words[(i + 1) % kStateWords] & kLowerMask);
        words[i] = words[(i + kShiftDistance) % kStateWords] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrix : 0u);
    }
    wordIndex = 0;
}

}  // namespace

void SeedMersenneTwister(uint32_t seed) {
    words[0] = seed;
    for (int i = 1; i < kStateWords; ++i)
        words[i] = kSeedMultiplier * (words[i - 1] ^ (words[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the block as used up, so the first draw after seeding twists before it reads.
    wordIndex = kStateWords;
}

uint32_t NextRandom32() {
    if (wordIndex >= kStateWords) {
        if (wordIndex > kStateWords) SeedMersenneTwister(kDefaultSeed);
        Twist();
    }
    uint32_t y = words[wordIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & kTemperingB;
    y ^= (y << 15) & kTemperingC;
    y ^= y >> 18;
    return y;
}
