// The two hashes the engine and its tools share: MurmurHash2 keys object
// names, pack entries and labels and checks pack data; CRC-32 checks pack
// repair blocks, derives the script key and serves a script math function.
// Both read bytes unsigned and little-endian whatever the host, so a name
// hashes the same in the engine, on a build machine and in stored files.
#pragma once

#include <cstddef>
#include <cstdint>

// The standard 32-bit MurmurHash2 (multiplier 0x5BD1E995, shifts 24, 13 and
// 15). With seed 0 the hash starts as the length, so "" hashes to 0.
uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed = 0);

// The same hash over data that arrives in pieces, each hashed while it is
// still in the cache: begin with the whole length, feed pieces whose
// lengths are multiples of 4, and end with the last 0 to 3 bytes.
// MurmurHash2End(MurmurHash2Blocks(MurmurHash2Begin(n), a, 4k), b, n - 4k)
// equals MurmurHash2 of a followed by b.
inline uint32_t MurmurHash2Begin(size_t totalLength, uint32_t seed = 0) {
    return seed ^ static_cast<uint32_t>(totalLength);
}
uint32_t MurmurHash2Blocks(uint32_t state, const void* data, size_t length);
uint32_t MurmurHash2End(uint32_t state, const void* tail, size_t length);

// The standard reflected CRC-32 (polynomial 0xEDB88320, initial value and
// final inversion 0xFFFFFFFF), the one of zip and PNG.
uint32_t Crc32(const void* data, size_t length);

// Continues a CRC-32 over more bytes: Crc32Continue(Crc32(a), b) equals the
// CRC-32 of a followed by b; Crc32Continue(0, data) equals Crc32(data).
uint32_t Crc32Continue(uint32_t crc, const void* data, size_t length);
