/*
 * Puts together the compiled files that are more than a flat run of fields, and from them a whole
 * bootable game. The label and script builders compute what a loader later relies on, bucket
 * starts and key scrambling, while MinimalGame calls them with the header's inline builders and
 * returns the files by name. Nothing here is checked or loaded; the bytes go to the caller.
 */
#include "tests/core/compiled_file_builder.h"

#include "core/hash.h"
#include "core/files/pack_archive.h"

namespace compiled_test {

std::vector<uint8_t> LabelTableBytes(const std::vector<LabelEntry>& labels, const std::vector<uint32_t>* buckets) {
    std::vector<uint32_t> hashes;
    for (const LabelEntry& l : labels)
        hashes.push_back(l.hash >= 0 ? static_cast<uint32_t>(l.hash) : MurmurHash2(l.name.data(), l.name.size()));
    std::vector<uint32_t> starts(256, 0);
    if (buckets != nullptr) {
        starts = *buckets;
    } else {
        // The first record of each top byte; a top byte without records points
        // at the next one that has some (the scan runs to the table's end).
        for (int b = 255; b >= 0; --b) {
            // Going down from 255 lets an empty top byte copy the start already found for the next
            // one. With SYSTEM_START alone (hash 0x674E0092, top byte 103), entries 104 to 255
            // become 1, the record count, and entries 0 to 103 become 0.
            uint32_t first = b == 255 ? static_cast<uint32_t>(labels.size()) : starts[b + 1];
            for (size_t k = 0; k < labels.size(); ++k)
                if ((hashes[k] >> 24) == static_cast<uint32_t>(b)) {
                    first = static_cast<uint32_t>(k);
                    break;
                }
            starts[b] = first;
        }
    }
    Bytes b = Header(1, static_cast<uint32_t>(labels.size()));
    for (uint32_t s : starts) b.U32(s);
    for (size_t k = 0; k < labels.size(); ++k) {
        const LabelEntry& l = labels[k];
        // The length is a single byte, so a name over 255 bytes would no longer match its own
        // length.
        b.U8(static_cast<uint32_t>(l.name.size())).Raw(l.name).U32(hashes[k]).U32(l.instruction);
        b.U16(l.script).U8(l.ifDepth).U8(l.loopDepth);
    }
    return b.data;
}

std::vector<uint8_t> CompiledScriptBytes(const std::vector<uint8_t>& commands) {
    const uint32_t n = static_cast<uint32_t>(commands.size());
    Bytes b = Header(1, n).U32(n * 4).U32(0).U32(0).U32(n * 4).U32(0);
    std::vector<uint8_t> block1, block4;
    for (uint8_t command : commands) {
        block1.insert(block1.end(), {command, 0, 0, 0});
    }
    // Numbers 1 to n, of which only the low byte is written: 256 would come out as 0.
    for (uint32_t line = 1; line <= n; ++line) block4.insert(block4.end(), {static_cast<uint8_t>(line), 0, 0, 0});
    // Each block starts again at key byte 0.
    for (auto* block : {&block1, &block4})
        for (size_t i = 0; i < block->size(); ++i) (*block)[i] ^= ScriptKey[i % 4];
    b.data.insert(b.data.end(), block1.begin(), block1.end());
    b.data.insert(b.data.end(), block4.begin(), block4.end());
    return b.data;
}

std::map<std::string, std::vector<uint8_t>> MinimalGame() {
    std::map<std::string, std::vector<uint8_t>> files;
    files[kProjectConfigFileName] = ProjectConfigBytes({});
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (uint32_t code : {901000u, 901020u, 901030u, 105000u, 108180u, 900050u, 900060u, 900070u})
        texts.emplace_back(code, std::string("#").append(std::to_string(code)).append(" %s"));
    files[kErrorMessageFileName] = ErrorTextBytes(texts);
    // Numbers 0 to 120, so that command 13 of the system script is defined.
    std::vector<CommandDef> commands(121);
    for (size_t k = 0; k < commands.size(); ++k) commands[k].name = "cmd" + std::to_string(k);
    files[kCommandDefinitionFileName] = CommandListBytes(commands);
    files[kVariableTableFileName] = VariableTableBytes(1200);
    files[kScriptListFileName] = ScriptListBytes({{0, "system.txt", 0}});
    files[kVariableDefinitionFileName] = EmptyDefinitionBytes();
    files[kLabelTableFileName] = LabelTableBytes({{"SYSTEM_START", 1, 0, 0, 0}});
    // The system script stops the engine at its first turn.
    files["vtbin\\vtt00000.vbn"] = CompiledScriptBytes({0, 13, 0});
    return files;
}

}  // namespace compiled_test
