/*
 * Builds save files as byte vectors and takes them apart again. The record functions lay out
 * values or pixels, the block functions compress a record and fill in its size fields, and
 * SaveFileBuilder puts the blocks behind a 4,112-byte head of four 32-bit fields and 1,024
 * directory offsets. ParseSaveFile walks the entries by their stored sizes, not by the directory,
 * so a wrong offset does not stop it. A block's size fields are plain members until it is
 * serialized, so a test can falsify one without touching the payload. Integers go out low byte
 * first.
 */
#include "tests/script/save_data/save_file_builder.h"

#include <snappy-c.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

void Put32(Bytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
// The caller makes sure that four bytes exist at the offset; both parsers compare with the size
// first. Each byte is widened before its shift, so a top byte of 0x80 or more never lands in the
// sign bit of an int.
uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
// Overwrites four bytes that must already exist, so the buffer has to be resized past the field
// first.
void Patch32(Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The header takes 12 bytes plus 4 for each dimension: sizes {3, 2} give 20 bytes, and an empty
// list gives 12 with a dimension count of 0.
Bytes DimsHeader(uint32_t type, const std::vector<uint32_t>& sizes, uint32_t dataSize) {
    Bytes r;
    Put32(&r, type);
    Put32(&r, static_cast<uint32_t>(sizes.size()));
    for (uint32_t s : sizes) Put32(&r, s);
    Put32(&r, dataSize);
    return r;
}

}  // namespace

Bytes SnappyPack(const Bytes& raw) {
    // n goes in as the worst-case capacity and comes back as the real length, which the resize
    // then cuts the buffer to.
    size_t n = snappy_max_compressed_length(raw.size());
    Bytes out(n);
    snappy_compress(reinterpret_cast<const char*>(raw.data()), raw.size(), reinterpret_cast<char*>(out.data()), &n);
    out.resize(n);
    return out;
}

Bytes ZlibPack(const Bytes& raw, int level) {
    uLongf n = compressBound(raw.size());
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), raw.size(), level);
    out.resize(n);
    return out;
}

Bytes SnappyUnpack(const Bytes& packed, bool* ok) {
    // The length is read from the packed bytes themselves, so the limit of 1 GiB keeps a damaged
    // one from asking for a huge buffer before anything is unpacked.
    size_t n = 0;
    const char* in = reinterpret_cast<const char*>(packed.data());
    *ok = snappy_uncompressed_length(in, packed.size(), &n) == SNAPPY_OK && n < (1u << 30);
    if (!*ok) return {};
    Bytes out(n);
    *ok = snappy_uncompress(in, packed.size(), reinterpret_cast<char*>(out.data()), &n) == SNAPPY_OK;
    if (!*ok) return {};
    out.resize(n);
    return out;
}

// The expanded size must match exactly. n goes in as the room and comes back as the bytes written,
// so a stream that ends cleanly after 90 bytes still fails when 100 were announced, and a longer
// one fails for lack of room.
Bytes ZlibUnpack(const Bytes& packed, size_t expanded, bool* ok) {
    Bytes out(expanded);
    uLongf n = expanded;
    *ok = uncompress(out.data(), &n, packed.data(), packed.size()) == Z_OK && n == expanded;
    if (!*ok) return {};
    return out;
}

Bytes IntRecord(const std::vector<int64_t>& values, const std::vector<uint32_t>& sizes) {
    Bytes r = DimsHeader(1, sizes, static_cast<uint32_t>(8 * values.size()));
    // The cast to unsigned makes the shifts plain bit moves for negative values too: -1 becomes
    // eight 0xFF bytes.
    for (int64_t v : values)
        for (int i = 0; i < 8; ++i) r.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return r;
}

Bytes FloatRecord(const std::vector<double>& values, const std::vector<uint32_t>& sizes) {
    Bytes r = DimsHeader(2, sizes, static_cast<uint32_t>(8 * values.size()));
    for (double v : values) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        r.insert(r.end(), b, b + 8);
    }
    return r;
}

Bytes StringRecord(const std::vector<std::string>& values, const std::vector<uint32_t>& sizes) {
    // The data is gathered first because its total length belongs in the header before it. Each
    // string is a 32-bit length and its characters without a terminator, so "ab" and "" take 6 + 4
    // = 10 bytes.
    Bytes data;
    for (const std::string& s : values) {
        Put32(&data, static_cast<uint32_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
    }
    Bytes r = DimsHeader(3, sizes, static_cast<uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// The size field is written as given, even when it disagrees with the data that follows.
Bytes RawVariableRecord(uint32_t type, const std::vector<uint32_t>& sizes, uint32_t dataSize, const Bytes& data) {
    Bytes r = DimsHeader(type, sizes, dataSize);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

Bytes ImageRecord(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, uint8_t hasAlpha) {
    Bytes r;
    Put32(&r, 1680);
    // Computed from the dimensions and not from the pixels passed in, so the two can be made to
    // disagree.
    Put32(&r, width * height * 4);
    // Zero-fills the whole block behind the two leading fields, which gives the patches below
    // bytes to overwrite and puts the first pixel at offset 1,688.
    r.resize(8 + 1680, 0);
    Patch32(&r, 8 + 136, width);
    Patch32(&r, 8 + 140, height);
    r[8 + 150] = hasAlpha;
    for (uint32_t p : pixels) Put32(&r, p);
    return r;
}

// Writes 12 bytes of header and then the payload. The size fields go out as they stand and are not
// recomputed here.
Bytes BuiltBlock::Serialize() const {
    Bytes b{kind, flag};
    Put16(&b, variable);
    Put32(&b, stored);
    Put32(&b, expanded);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

BuiltBlock VariableBlock(uint16_t variable, const Bytes& record) {
    BuiltBlock b;
    b.variable = variable;
    b.payload = SnappyPack(record);
    b.stored = static_cast<uint32_t>(b.payload.size());
    b.expanded = static_cast<uint32_t>(record.size());
    return b;
}

BuiltBlock ImageBlock(const Bytes& record) {
    BuiltBlock b;
    b.kind = 1;
    b.payload = ZlibPack(record, 9);
    b.stored = static_cast<uint32_t>(b.payload.size());
    b.expanded = static_cast<uint32_t>(record.size());
    return b;
}

BuiltBlock ListBlock(const std::vector<std::pair<uint16_t, Bytes>>& members) {
    BuiltBlock b;
    b.kind = 2;
    for (const auto& [variable, record] : members) {
        const BuiltBlock sub = VariableBlock(variable, record);
        const Bytes bytes = sub.Serialize();
        b.payload.insert(b.payload.end(), bytes.begin(), bytes.end());
        // The members are compressed one by one and the list itself is not, yet its expanded size
        // counts them unpacked: records of 20 and 28 bytes give 32 + 40 = 72.
        b.expanded += 12 + sub.expanded;
    }
    b.stored = static_cast<uint32_t>(b.payload.size());
    return b;
}

BuiltBlock PackedSlotsBlock(const std::vector<Bytes>& slots) {
    BuiltBlock b;
    // Exactly 500 slots are written whatever the input: missing ones become two zero sizes, and
    // further ones are ignored. With no slots at all the payload is 4,000 bytes.
    for (size_t i = 0; i < 500; ++i) {
        const Bytes slot = i < slots.size() ? slots[i] : Bytes{};
        // An empty slot bypasses zlib, which would turn even no input into a few bytes and leave a
        // packed size other than 0.
        const Bytes packed = slot.empty() ? Bytes{} : ZlibPack(slot, 1);
        Put32(&b.payload, static_cast<uint32_t>(slot.size()));
        Put32(&b.payload, static_cast<uint32_t>(packed.size()));
        b.payload.insert(b.payload.end(), packed.begin(), packed.end());
        b.expanded += static_cast<uint32_t>(8 + slot.size());
    }
    b.stored = static_cast<uint32_t>(b.payload.size());
    return b;
}

// The block is serialized at once, so changing it afterwards has no effect on the file.
SaveFileBuilder& SaveFileBuilder::Add(uint32_t dataNumber, const BuiltBlock& block) {
    entries_.push_back({dataNumber, block.Serialize()});
    return *this;
}

SaveFileBuilder& SaveFileBuilder::Tail(const Bytes& bytes) {
    tail_.insert(tail_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes SaveFileBuilder::Build() const {
    // The magic is brought to four bytes, cut or padded with zeros, so the later fields keep their
    // offsets.
    Bytes f(magic.begin(), magic.end());
    f.resize(4, 0);
    Put32(&f, version);
    Put32(&f, countOverride >= 0 ? static_cast<uint32_t>(countOverride) : static_cast<uint32_t>(entries_.size()));
    Put32(&f, directorySize);
    f.resize(4112, 0);
    for (const Entry& e : entries_) {
        // The file size at this moment is the offset of the entry about to be appended, so the
        // patch has to come before the writes. Data number 3 has its slot at 16 + 4 * 2 = 24. With
        // a repeated number the last entry gets the slot, and a number outside 1 to 1024 gets
        // none.
        if (e.dataNumber >= 1 && e.dataNumber <= 1024) Patch32(&f, 16 + 4 * (e.dataNumber - 1), static_cast<uint32_t>(f.size()));
        Put32(&f, e.dataNumber);
        f.insert(f.end(), e.block.begin(), e.block.end());
    }
    f.insert(f.end(), tail_.begin(), tail_.end());
    // Applied last, so these win over the automatic offsets.
    for (const auto& [number, offset] : directoryOverrides) Patch32(&f, 16 + 4 * (number - 1), offset);
    return f;
}

ParsedSaveFile ParseSaveFile(const Bytes& file) {
    ParsedSaveFile p;
    // Without a complete head nothing is read: the fields stay 0 and the directory stays empty.
    if (file.size() < 4112) {
        p.chainOk = false;
        return p;
    }
    p.magic.assign(file.begin(), file.begin() + 4);
    p.version = Get32(file, 4);
    p.count = Get32(file, 8);
    p.directorySize = Get32(file, 12);
    for (size_t i = 0; i < 1024; ++i) p.directory.push_back(Get32(file, 16 + 4 * i));
    size_t at = 4112;
    while (at < file.size()) {
        // An entry needs 16 bytes before its payload: the data number and the 12-byte block
        // header. A file of exactly 4,112 bytes has no entries and an intact chain.
        if (at + 16 > file.size()) {
            p.chainOk = false;
            break;
        }
        ParsedEntry e;
        e.offset = static_cast<uint32_t>(at);
        e.dataNumber = Get32(file, at);
        e.block.kind = file[at + 4];
        e.block.flag = file[at + 5];
        e.block.variable = static_cast<uint16_t>(file[at + 6] | file[at + 7] << 8);
        e.block.stored = Get32(file, at + 8);
        e.block.expanded = Get32(file, at + 12);
        // Summed in 64 bits so that a stored size near the 32-bit limit cannot wrap and pass. The
        // broken entry is dropped, and those before it are kept.
        if (at + 16 + uint64_t{e.block.stored} > file.size()) {
            p.chainOk = false;
            break;
        }
        e.block.payload.assign(file.begin() + static_cast<long>(at + 16),
                               file.begin() + static_cast<long>(at + 16 + e.block.stored));
        // A payload that does not expand is only marked, because the next offset depends on the
        // stored size alone. Only the zlib case checks the expanded-size field.
        if (e.block.kind == 1)
            e.expanded = ZlibUnpack(e.block.payload, e.block.expanded, &e.expandedOk);
        else if (e.block.kind == 2 || e.dataNumber == 1024) {
            e.expanded = e.block.payload;
            e.expandedOk = true;
        } else {
            e.expanded = SnappyUnpack(e.block.payload, &e.expandedOk);
        }
        p.entries.push_back(e);
        at += 16 + e.block.stored;
    }
    return p;
}

std::vector<std::pair<uint16_t, Bytes>> ListMembers(const Bytes& payload, bool* ok) {
    std::vector<std::pair<uint16_t, Bytes>> members;
    *ok = true;
    size_t at = 0;
    while (at < payload.size()) {
        if (at + 12 > payload.size()) {
            *ok = false;
            break;
        }
        // Members have the 12-byte block header without a data number: variable at 2, stored size
        // at 4, expanded size at 8.
        const uint32_t stored = Get32(payload, at + 4);
        if (at + 12 + uint64_t{stored} > payload.size()) {
            *ok = false;
            break;
        }
        Bytes packed(payload.begin() + static_cast<long>(at + 12), payload.begin() + static_cast<long>(at + 12 + stored));
        bool unpacked = false;
        Bytes record = SnappyUnpack(packed, &unpacked);
        *ok = *ok && unpacked && record.size() == Get32(payload, at + 8);
        // A member that fails to unpack is still added, with an empty record, so positions match
        // the list; ok stays false from then on.
        members.emplace_back(static_cast<uint16_t>(payload[at + 2] | payload[at + 3] << 8), record);
        at += 12 + stored;
    }
    return members;
}

std::string DumpSaveFile(const Bytes& file) {
    const ParsedSaveFile p = ParseSaveFile(file);
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "magic \"%s\" version %u count %u directory size %u, %zu bytes\n",
                  p.magic.c_str(), p.version, p.count, p.directorySize, file.size());
    out += line;
    for (size_t i = 0; i < p.directory.size(); ++i) {
        if (p.directory[i] == 0) continue;
        std::snprintf(line, sizeof line, "  dir[%zu] (data number %zu) = %u\n", i, i + 1, p.directory[i]);
        out += line;
    }
    for (const ParsedEntry& e : p.entries) {
        std::snprintf(line, sizeof line,
                      "entry at %u: data number %u kind %u flag %u variable %u stored %u expanded %u%s\n", e.offset,
                      e.dataNumber, e.block.kind, e.block.flag, e.block.variable, e.block.stored, e.block.expanded,
                      e.expandedOk ? "" : " (does not expand)");
        out += line;
        // The two reads below need 8 bytes, and only a variable record starts with a type and a
        // dimension count.
        if (e.expandedOk && e.expanded.size() >= 8 && e.block.kind == 0 && e.dataNumber != 1024) {
            std::snprintf(line, sizeof line, "  record: type %u dimensions %u, %zu bytes\n", Get32(e.expanded, 0),
                          Get32(e.expanded, 4), e.expanded.size());
            out += line;
        }
    }
    if (!p.chainOk) out += "the entry chain does not end at the end of the file\n";
    return out;
}
