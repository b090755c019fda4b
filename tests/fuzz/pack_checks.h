// Makes a mutated pack's checks right again, so that the fuzzer's changes to
// its structure reach the reader's later steps instead of stopping at the
// first hash: the name hashes, the data hashes and the recovery records'
// block checks of every entry whose fields lie in the file.
#pragma once

#include <cstdint>
#include <string>

namespace fuzz {

inline constexpr uint8_t kFixNameHashes = 1;
inline constexpr uint8_t kFixDataHashes = 2;
inline constexpr uint8_t kFixBlockChecks = 4;

void FixPackChecks(std::string* pack, uint8_t which);

}  // namespace fuzz
