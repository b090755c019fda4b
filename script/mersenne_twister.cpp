#include "script/mersenne_twister.h"

#include <random>

namespace {
std::mt19937 generator;  // default seed 5489 until start-up seeds it
}

void SeedMersenneTwister(uint32_t seed) { generator.seed(seed); }

uint32_t NextRandom32() { return static_cast<uint32_t>(generator()); }
