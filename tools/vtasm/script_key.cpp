/*
 * Hashes the built-in title word, taken by explicit length, into the default key.
 */
#include "core/files/pack_names.h"
#include "tools/vtasm/vtasm.h"

namespace vtasm {

std::array<uint8_t, 4> DefaultScriptKey() {
    return ScriptKeyFromTitleWord(std::string(kScriptTitleWord, kScriptTitleWordLength));
}

}  // namespace vtasm
