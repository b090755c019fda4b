// The engine's own .vcg pictures: a 56-byte header and the BGRA picture in
// two consecutive byte ranges, each stored plainly or compressed, so that two
// drawing workers can decode them at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/readers/reader_support.h"
#include "image/worker_job.h"

inline constexpr size_t kVcgHeaderBytes = 56;
inline constexpr uint32_t kVcgMethodStored = 0;
inline constexpr uint32_t kVcgMethodZlib = 1;
inline constexpr uint32_t kVcgMethodSnappy = 2;
inline constexpr uint32_t kVcgMethodWebp = 3;

// Fourteen little-endian u32 fields; the ones not named are reserved.
struct VcgHeader {
    uint8_t Magic[4];            // "VCG" and 0
    uint32_t Width;
    uint32_t Height;
    uint32_t Reserved12;
    uint32_t Method;
    uint32_t Reserved20;
    uint32_t Reserved24;
    uint32_t Reserved28;
    uint32_t Part1Size;          // picture bytes part 1 gives
    uint32_t Part1StoredSize;    // its bytes in the file, from offset 56
    uint32_t Reserved40;
    uint32_t Reserved44;
    uint32_t Part2Size;
    uint32_t Part2StoredSize;    // from offset 56 + Part1StoredSize
};
static_assert(sizeof(VcgHeader) == kVcgHeaderBytes);

int32_t ReadVcg(ResourceFile* file, LayerImage* image, const char* path);
// ReadVcg on bytes already in memory.
int32_t DecodeVcg(LayerImage* image, const char* path, const uint8_t* data, size_t size);
// Decodes part 0 or 1 with the method into the picture. Every range is
// checked against the file and the picture first, and the part must give
// exactly its size. 0 done, 1 not decoded. The same on a worker and on the
// reader's own thread, so the result never depends on the worker count.
int32_t DecodeVcgPart(uint32_t method, uint32_t part, const VcgPartJobParameters& parameters);
