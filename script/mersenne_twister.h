// MT19937, the generator behind the script random functions.
#pragma once

#include <cstdint>

void SeedMersenneTwister(uint32_t seed);
uint32_t NextRandom32();
