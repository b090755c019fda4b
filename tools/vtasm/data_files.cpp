/*
 * Serialises the assembler's tables and compiled scripts into little-endian byte vectors, one
 * function for each kind of file, and leaves writing them to disk to the caller. The layouts are
 * positional: fields carry no names, so the order and width of the Put calls are the format. Where
 * a count or size is known only after a pass over the data, the body is built in a side buffer
 * first. Some fields accept an override, which lets a written count, length or hash differ from
 * the data.
 */
#include "tools/vtasm/data_files.h"

#include <algorithm>

#include "core/hash.h"

namespace vtasm {

namespace {

// Three 32-bit words; callers with a fourth header word add it themselves. The variable
// definitions do not use this, as their count has 16 bits.
void PutHeader(Bytes& b, const FileHeader& h, uint32_t count) {
    PutU32(b, h.tag);
    PutU32(b, h.version);
    PutU32(b, count);
}

}  // namespace

Bytes WriteConfigFile(const ConfigFields& c, const FileHeader& h) {
    Bytes b;
    PutHeader(b, h, 0);
    PutU32(b, h.word4);
    PutU32(b, static_cast<uint32_t>(c.width));
    PutU32(b, static_cast<uint32_t>(c.height));
    PutU32(b, c.show);
    for (uint8_t x : c.image_order) PutU8(b, x);
    for (uint8_t x : c.sound_order) PutU8(b, x);
    PutU32(b, static_cast<uint32_t>(c.thread));
    PutU32(b, c.debug);
    PutU32(b, c.sound);
    PutU32(b, c.sizable);
    PutU32(b, c.framed);
    PutU32(b, c.option3);
    PutU32(b, c.source1);
    PutU32(b, c.source2);
    PutU32(b, c.reserved);
    // Without an override this is the title's length in bytes, and no terminator follows the text.
    // The field has 16 bits, which limits a title to 65535 bytes.
    PutU16(b, c.title_length ? *c.title_length : c.title.size());
    PutText(b, c.title);
    return b;
}

Bytes WriteErrorFile(const std::vector<std::pair<uint32_t, std::string>>& texts, const FileHeader& h) {
    Bytes b;
    PutHeader(b, h, texts.size());
    PutU32(b, h.word4);
    for (const auto& [code, text] : texts) {
        PutU32(b, code);
        PutTextZ(b, text);
    }
    return b;
}

Bytes WriteCommandFile(const CommandTable& commands, const std::vector<std::string>& errno_texts,
                       const std::array<uint8_t, 256>& keymap, const FileHeader& h) {
    Bytes b;
    PutHeader(b, h, commands.commands.size());
    PutU32(b, h.word4);
    for (size_t n = 0; n < commands.commands.size(); ++n) {
        const CommandDef& c = commands.commands[n];
        // A number the list leaves out still needs a record: the record's
        // position is the command number.
        PutTextZ(b, c.defined ? c.name : "_" + std::to_string(n));
        // Parameters follow the same rule as commands: the position is the id, so a gap at id 3 is
        // written as _3. The count is one byte, so at most 255 fit.
        PutU8(b, c.params.size());
        for (size_t id = 0; id < c.params.size(); ++id) {
            const ParamDef& p = c.params[id];
            PutTextZ(b, p.defined ? p.name : "_" + std::to_string(id));
            PutU8(b, p.kind);
            PutU8(b, p.range);
        }
    }
    // No count precedes these texts or the 256-byte key map, so a reader has to know how many
    // texts to expect.
    for (const std::string& t : errno_texts) PutTextZ(b, t);
    b.insert(b.end(), keymap.begin(), keymap.end());
    return b;
}

Bytes WriteVariableTableHeader(uint32_t highest_number, uint32_t word, const FileHeader& h) {
    Bytes b;
    // The count slot holds the highest variable number here, not a number of records.
    PutHeader(b, h, highest_number);
    PutU32(b, word);
    return b;
}

Bytes WriteScriptList(const std::vector<ScriptEntry>& scripts, const FileHeader& h) {
    Bytes b;
    PutHeader(b, h, scripts.size());
    for (const ScriptEntry& s : scripts) {
        PutU32(b, s.number);
        PutU32(b, s.name.size());
        PutText(b, s.name);
        // Sixteen zero bytes stand between name and value, so a record takes 28 bytes plus its
        // name: 32 for a name of 4.
        for (int i = 0; i < 16; ++i) PutU8(b, 0);
        PutU32(b, s.value);
    }
    return b;
}

// The built-ins' class: none of the four a game's globals take, so that no
// list save and no re-initialisation of a class ever selects the engine's
// own variables (a game's list save would otherwise carry every built-in,
// and fail to load once any built-in changed its shape).
constexpr uint8_t kBuiltinClass = 0;

Bytes WriteVariableDefinitions(const BuiltinTable& builtins, const std::vector<VarDecl>& vars, const FileHeader& h) {
    // Entries are gathered apart because their count stands ahead of them and is known only once
    // the variables with scope 0 are passed over.
    Bytes entries;
    uint32_t count = 0;
    auto Entry = [&](uint8_t scope, uint8_t cls, uint16_t script, uint16_t number, uint8_t type,
                     const std::vector<uint32_t>& dims, const Bytes& init) {
        PutU8(entries, scope);
        PutU8(entries, cls);
        PutU16(entries, script);
        PutU16(entries, number);
        PutU8(entries, type);
        PutU8(entries, dims.size());
        for (uint32_t d : dims) PutU32(entries, d);
        // The initial value is copied as it is, so init must already carry the length or prefix
        // its type needs.
        entries.insert(entries.end(), init.begin(), init.end());
        ++count;
    };
    for (const BuiltinDef& bv : builtins.vars) {
        Bytes init;
        if (bv.type == kTypeText) {
            PutU16(init, 5);  // the empty text literal: 'M', length 2, two quotes
            PutU8(init, 'M');
            PutU16(init, 2);
            PutU8(init, '"');
            PutU8(init, '"');
        } else {
            PutU64(init, 0);
        }
        Entry(kScopeKept, kBuiltinClass, 0, static_cast<uint16_t>(bv.number), bv.type, bv.dims, init);
    }
    for (const VarDecl& v : vars)
        if (v.scope)
            Entry(v.scope, v.var_class, v.scope == kScopeLocal ? v.script : 0, static_cast<uint16_t>(v.number), v.type,
                  v.dims, v.init);
    Bytes b;
    PutU32(b, h.tag);
    PutU32(b, h.version);
    PutU16(b, count);
    b.insert(b.end(), entries.begin(), entries.end());
    return b;
}

Bytes WriteLabelTable(const std::vector<LabelDef>& labels, const FileHeader& h) {
    // Pairs a label with its hash: the label's own if given, else MurmurHash2 of the name with
    // seed 0. Sorting moves only these small rows, and equal hashes keep the order of the input.
    struct Row {
        const LabelDef* def;
        uint32_t hash;
    };
    std::vector<Row> rows;
    for (const LabelDef& l : labels)
        rows.push_back(Row{&l, l.hash ? *l.hash : MurmurHash2(l.name.data(), l.name.size(), 0)});
    // The lookup starts at the bucket of the hash's top byte and scans on,
    // so the records stand in ascending order of their hashes.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.hash < b.hash; });
    Bytes b;
    PutHeader(b, h, rows.size());
    // Each bucket gets the index of the first row whose top hash byte is at least the bucket
    // number. For top bytes 1, 1 and 3, buckets 0 and 1 get 0, buckets 2 and 3 get 2, and buckets
    // 4 to 255 get 3, the row count.
    size_t r = 0;
    for (uint32_t bucket = 0; bucket < 256; ++bucket) {
        while (r < rows.size() && (rows[r].hash >> 24) < bucket) ++r;
        PutU32(b, r);
    }
    for (const Row& row : rows) {
        PutU8(b, row.def->name.size());
        PutText(b, row.def->name);
        PutU32(b, row.hash);
        PutU32(b, row.def->instruction);
        PutU16(b, row.def->script);
        PutU8(b, row.def->if_depth);
        PutU8(b, row.def->loop_depth);
    }
    return b;
}

Bytes WriteCompiledScript(const CompiledScript& s, const std::array<uint8_t, 4>& key) {
    // One pass fills three blocks: 4 bytes for each instruction, 12 for each argument and 4 for
    // each line number. Argument records carry no instruction number, so they must stay in the
    // order of the instructions.
    Bytes b1, b2, b4;
    for (const Instruction& ins : s.instructions) {
        PutU8(b1, ins.command);
        PutU8(b1, ins.argc ? *ins.argc : ins.args.size());
        PutU16(b1, ins.extra);
        for (const ArgRecord& r : ins.args) {
            PutU8(b2, r.id);
            PutU8(b2, r.pad);
            PutU8(b2, r.type);
            PutU8(b2, r.op);
            PutU32(b2, r.length);
            PutU32(b2, r.offset);
        }
        PutU32(b4, ins.line);
    }
    const Bytes* blocks[4] = {&b1, &b2, &s.block3, &b4};
    const ScriptHeaderOverride& o = s.header;
    Bytes out;
    PutU32(out, o.tag.value_or(0));
    PutU32(out, o.version.value_or(0));
    PutU32(out, o.count.value_or(s.instructions.size()));
    const std::optional<uint32_t>* sizes[4] = {&o.b1, &o.b2, &o.b3, &o.b4};
    for (int i = 0; i < 4; ++i) PutU32(out, sizes[i]->value_or(blocks[i]->size()));
    PutU32(out, o.word7.value_or(0));
    // The key starts afresh in each block, so byte 5 of a block is mixed with key[1] whatever came
    // before. The 32-byte header stays plain.
    for (const Bytes* block : blocks)
        for (size_t i = 0; i < block->size(); ++i) out.push_back((*block)[i] ^ key[i % 4]);
    // Raw bytes replace the whole result, header included, and the cut comes last so that it
    // applies to them too. A cut length past the end changes nothing.
    if (!s.raw_file.empty()) out = s.raw_file;
    if (s.truncate && *s.truncate < out.size()) out.resize(*s.truncate);
    return out;
}

// The position in the list is the errno value: 2 is a missing file, 13 a denied permission. The
// "Unknown error" entries hold places 15, 26 and 35; removing one would shift each later text.
std::vector<std::string> DefaultErrnoTexts() {
    return {"No error",
            "Operation not permitted",
            "No such file or directory",
            "No such process",
            "Interrupted function call",
            "Input/output error",
            "No such device or address",
            "Arg list too long",
            "Exec format error",
            "Bad file descriptor",
            "No child processes",
            "Resource temporarily unavailable",
            "Not enough space",
            "Permission denied",
            "Bad address",
            "Unknown error",
            "Resource device",
            "File exists",
            "Improper link",
            "No such device",
            "Not a directory",
            "Is a directory",
            "Invalid argument",
            "Too many open files in system",
            "Too many open files",
            "Inappropriate I/O control operation",
            "Unknown error",
            "File too large",
            "No space left on device",
            "Invalid seek",
            "Read-only file system",
            "Too many links",
            "Broken pipe",
            "Domain error",
            "Result too large",
            "Unknown error",
            "Resource deadlock avoided"};
}

}  // namespace vtasm
