#include "tools/vtpack/pack_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "core/hash.h"
#include "core/files/pack_names.h"
#include "core/sjis.h"

namespace vtpack {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAsciiKeepingSjis(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t n = (IsLeadByte(static_cast<uint8_t>(name[i])) && i + 1 < name.size()) ? 2 : 1;
        if (n == 1) {
            out += LowerAscii(name[i]);
        } else {
            out.append(name, i, 2);
        }
        i += n;
    }
    return out;
}

void PutU32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
void SetU32(std::string* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}
void SetU64(std::string* out, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}
uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
    return v;
}
uint64_t GetU64(const std::string& in, size_t at) { return uint64_t{GetU32(in, at)} | uint64_t{GetU32(in, at + 4)} << 32; }

std::string Compress(const std::string& data, int level) {
    uLongf room = compressBound(static_cast<uLong>(data.size()));
    std::string out(room, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &room, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("zlib could not compress the data");
    out.resize(room);
    return out;
}

// The recovery record of stored data: P, N, N checks, P parity bytes.
std::string RecoveryRecord(const std::string& stored, bool withParity) {
    std::string out;
    if (!withParity) {
        PutU32(&out, 0);
        PutU32(&out, 0);
        return out;
    }
    const uint32_t blocks = static_cast<uint32_t>((stored.size() + kPackBlockBytes - 1) / kPackBlockBytes);
    PutU32(&out, kPackBlockBytes);
    PutU32(&out, blocks);
    std::string parity(kPackBlockBytes, '\0');
    for (uint32_t k = 0; k < blocks; ++k) {
        const size_t start = size_t{k} * kPackBlockBytes;
        const size_t n = std::min<size_t>(kPackBlockBytes, stored.size() - start);
        const uint32_t crc = Crc32(stored.data() + start, n);
        out.push_back(static_cast<char>(crc & 0xFF));
        out.push_back(static_cast<char>((crc >> 8) & 0xFF));
        for (size_t j = 0; j < n; ++j) parity[j] = static_cast<char>(parity[j] ^ stored[start + j]);
    }
    out += parity;
    return out;
}

void RequireInside(const std::string& pack, uint64_t at, uint64_t length, const char* what) {
    if (at > pack.size() || length > pack.size() - at) throw std::runtime_error(std::string(what) + " lies outside the pack");
}

}  // namespace

std::string NormaliseEntryName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t n = (IsLeadByte(static_cast<uint8_t>(name[i])) && i + 1 < name.size()) ? 2 : 1;
        if (n == 1 && name[i] == '/') {
            out += '\\';
        } else {
            out.append(name, i, n);
        }
        i += n;
    }
    return LowerAsciiKeepingSjis(out);
}

uint8_t FileTypeOfName(const std::string& name) {
    static const struct {
        const char* extension;
        uint8_t type;
    } kTypes[] = {{".bmp", 1}, {".png", 2}, {".jpg", 3}, {".gif", 4}, {".psd", 7},
                  {".vcg", 8}, {".psb", 9}, {".webp", 10}, {".wav", 5}, {".ogg", 6}};
    const std::string lower = LowerAsciiKeepingSjis(name);
    for (const auto& t : kTypes) {
        const size_t n = std::strlen(t.extension);
        if (lower.size() >= n && lower.compare(lower.size() - n, n, t.extension) == 0) return t.type;
    }
    return 0;
}

std::string BuildPack(const std::vector<EntryInput>& entries, const PackOptions& options,
                      std::vector<EntryLayout>* layout, bool allowDuplicates) {
    struct Prepared {
        std::string name;
        uint32_t hash;
        uint8_t type;
        uint8_t method;
        uint32_t size;
        std::string stored;
    };
    std::vector<Prepared> prepared;
    prepared.reserve(entries.size());
    std::unordered_set<std::string> seen;
    uint64_t directorySize = 0;
    for (const EntryInput& input : entries) {
        Prepared p;
        const std::string lookup = NormaliseEntryName(input.name);
        p.name = options.keepCase ? input.name : lookup;
        if (p.name.empty() || p.name.size() > 255)
            throw std::runtime_error("entry name of " + std::to_string(p.name.size()) + " bytes: " + input.name);
        if (!seen.insert(lookup).second && !allowDuplicates)
            throw std::runtime_error("two entries are named " + lookup);
        p.hash = MurmurHash2(lookup.data(), lookup.size());
        p.type = input.type == kTypeByExtension ? FileTypeOfName(lookup) : input.type;
        p.size = static_cast<uint32_t>(input.data.size());
        if (input.method == kPackMethodStored) {
            p.method = kPackMethodStored;
            p.stored = input.data;
        } else {
            std::string packed = Compress(input.data, options.level);
            if (input.method == kPackMethodZlib || packed.size() < input.data.size()) {
                p.method = kPackMethodZlib;
                p.stored = std::move(packed);
            } else {
                p.method = kPackMethodStored;
                p.stored = input.data;
            }
        }
        directorySize += kPackEntryFixedBytes + p.name.size();
        prepared.push_back(std::move(p));
    }
    if (directorySize > 0xFFFFFFFFu) throw std::runtime_error("directory larger than 4 GB");

    std::string out;
    if (options.magic) {
        out.append(kPackMagic, 4);
    } else {
        out.append("NOPE", 4);
    }
    PutU32(&out, options.version);
    PutU32(&out, static_cast<uint32_t>(prepared.size()));
    PutU32(&out, static_cast<uint32_t>(directorySize));
    out.append(16, '\0');

    uint64_t dataOffset = kPackHeaderBytes + directorySize;
    if (layout != nullptr) layout->clear();
    for (const Prepared& p : prepared) {
        const size_t at = out.size();
        PutU32(&out, p.hash);
        out.push_back(static_cast<char>(ScramblePackNameLength(static_cast<uint8_t>(p.name.size()))));
        for (char c : p.name) out.push_back(static_cast<char>(ScramblePackNameByte(static_cast<uint8_t>(c))));
        out.push_back(static_cast<char>(p.type));
        out.push_back(static_cast<char>(p.method));
        PutU32(&out, p.size);
        PutU32(&out, static_cast<uint32_t>(p.stored.size()));
        PutU64(&out, dataOffset);
        PutU32(&out, MurmurHash2(p.stored.data(), p.stored.size()));
        if (layout != nullptr)
            layout->push_back({p.name, static_cast<uint32_t>(at), p.method, p.size,
                               static_cast<uint32_t>(p.stored.size()), dataOffset, dataOffset + p.stored.size()});
        dataOffset += p.stored.size() + RecoveryRecord(std::string(), options.recovery).size() +
                      (options.recovery ? 2 * ((p.stored.size() + kPackBlockBytes - 1) / kPackBlockBytes) : 0);
    }
    for (const Prepared& p : prepared) {
        out += p.stored;
        out += RecoveryRecord(p.stored, options.recovery);
    }
    if (out.size() != dataOffset) throw std::runtime_error("internal: pack layout does not add up");
    return out;
}

bool ReadPackLayout(const std::string& pack, std::vector<EntryLayout>* layout, std::string* error,
                    uint32_t* version) {
    layout->clear();
    if (pack.size() < kPackHeaderBytes || std::memcmp(pack.data(), kPackMagic, 4) != 0) {
        *error = "no pack magic";
        return false;
    }
    if (version != nullptr) *version = GetU32(pack, 4);
    const uint32_t count = GetU32(pack, 8);
    const uint32_t directorySize = GetU32(pack, 12);
    if (uint64_t{kPackHeaderBytes} + directorySize > pack.size()) {
        *error = "directory runs past the end of the file";
        return false;
    }
    size_t at = kPackHeaderBytes;
    const size_t end = kPackHeaderBytes + size_t{directorySize};
    for (uint32_t e = 0; e < count; ++e) {
        if (end - at < kPackEntryFixedBytes) {
            *error = "directory ends inside entry " + std::to_string(e);
            return false;
        }
        const uint8_t length = UnscramblePackNameLength(static_cast<uint8_t>(pack[at + 4]));
        if (end - at < kPackEntryFixedBytes + size_t{length}) {
            *error = "directory ends inside entry " + std::to_string(e);
            return false;
        }
        EntryLayout entry;
        for (size_t i = 0; i < length; ++i)
            entry.name += static_cast<char>(UnscramblePackNameByte(static_cast<uint8_t>(pack[at + 5 + i])));
        const size_t fields = at + 5 + length;
        entry.directoryOffset = static_cast<uint32_t>(at);
        entry.method = static_cast<uint8_t>(pack[fields + 1]);
        entry.size = GetU32(pack, fields + 2);
        entry.storedSize = GetU32(pack, fields + 6);
        entry.dataOffset = GetU64(pack, fields + 10);
        entry.recoveryOffset = entry.dataOffset + entry.storedSize;
        layout->push_back(entry);
        at += kPackEntryFixedBytes + length;
    }
    return true;
}

void FlipStoredByte(std::string* pack, const EntryLayout& entry, uint32_t block, uint32_t byteInBlock) {
    const uint64_t offset = uint64_t{block} * kPackBlockBytes + byteInBlock;
    if (byteInBlock >= kPackBlockBytes || offset >= entry.storedSize)
        throw std::runtime_error("entry " + entry.name + " has no byte " + std::to_string(byteInBlock) +
                                 " in block " + std::to_string(block));
    RequireInside(*pack, entry.dataOffset + offset, 1, "the damaged byte");
    char& c = (*pack)[entry.dataOffset + offset];
    c = static_cast<char>(~c);
}

void DamageRecovery(std::string* pack, const EntryLayout& entry, RecoveryDamage what) {
    RequireInside(*pack, entry.recoveryOffset, 8, "the recovery record");
    const uint32_t parityLength = GetU32(*pack, entry.recoveryOffset);
    const uint32_t blocks = GetU32(*pack, entry.recoveryOffset + 4);
    switch (what) {
        case RecoveryDamage::ParityLength: SetU32(pack, entry.recoveryOffset, parityLength + 1024); break;
        case RecoveryDamage::BlockCount: SetU32(pack, entry.recoveryOffset + 4, blocks + 1); break;
        case RecoveryDamage::ParityByte: {
            const uint64_t at = entry.recoveryOffset + 8 + 2 * uint64_t{blocks};
            RequireInside(*pack, at, 1, "the parity");
            (*pack)[at] = static_cast<char>(~(*pack)[at]);
            break;
        }
        case RecoveryDamage::CheckValue: {
            RequireInside(*pack, entry.recoveryOffset + 8, 2, "the block checks");
            (*pack)[entry.recoveryOffset + 8] = static_cast<char>(~(*pack)[entry.recoveryOffset + 8]);
            break;
        }
    }
}

namespace {
size_t FieldsOf(const EntryLayout& entry) { return entry.directoryOffset + 5 + entry.name.size(); }
}  // namespace

void SetEntryMethod(std::string* pack, const EntryLayout& entry, uint8_t method) {
    RequireInside(*pack, FieldsOf(entry) + 1, 1, "the method");
    (*pack)[FieldsOf(entry) + 1] = static_cast<char>(method);
}

void SetEntrySize(std::string* pack, const EntryLayout& entry, uint32_t size) {
    RequireInside(*pack, FieldsOf(entry) + 2, 4, "the size");
    SetU32(pack, FieldsOf(entry) + 2, size);
}

void SetEntryDataOffset(std::string* pack, const EntryLayout& entry, uint64_t offset) {
    RequireInside(*pack, FieldsOf(entry) + 10, 8, "the data offset");
    SetU64(pack, FieldsOf(entry) + 10, offset);
}

void SetHeaderEntryCount(std::string* pack, uint32_t count) {
    RequireInside(*pack, 8, 4, "the header");
    SetU32(pack, 8, count);
}

void SetHeaderDirectorySize(std::string* pack, uint32_t size) {
    RequireInside(*pack, 12, 4, "the header");
    SetU32(pack, 12, size);
}

std::vector<EntryInput> GeneratedEntries(uint32_t first, uint32_t count) {
    std::vector<EntryInput> entries;
    entries.reserve(count);
    char name[32];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "gen\\%07u.dat", first + i);
        EntryInput input;
        input.name = name;
        input.method = kPackMethodStored;
        entries.push_back(std::move(input));
    }
    return entries;
}

}  // namespace vtpack
