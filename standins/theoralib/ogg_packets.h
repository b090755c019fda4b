// The packets of one logical stream of an Ogg file, taken whole from the
// file image through the caller's read callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sound/movies/theora_lib_abi.h"

struct OggPacketData {
    std::vector<uint8_t> bytes;
    int64_t granule = -1;
    bool bos = false;
    bool eos = false;
};

// The whole file through read/size; empty when it cannot be read.
std::vector<uint8_t> ReadWholeImage(void* image, TheoraReadFn read, TheoraSizeFn size);

// The packets of the first stream whose first packet `accepts` (each bos
// packet is offered in page order). Empty when no stream is accepted.
std::vector<OggPacketData> CollectStreamPackets(const std::vector<uint8_t>& file,
                                                const std::function<bool(const OggPacketData&)>& accepts);
