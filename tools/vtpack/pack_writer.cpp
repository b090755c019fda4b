#include "tools/vtpack/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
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

// One piece of an entry's zlib stream: raw deflate data ending on a byte
// boundary (a sync flush), or the stream's final blocks.
struct Piece {
    std::string_view data;
    size_t entry;
    size_t begin, end;
    bool last;
    bool keep;                     // deflated and kept even when it does not shrink
    std::unique_ptr<Bytef[]> out;  // not zeroed first: deflate fills it
    size_t outSize = 0;
    uint32_t adler = 1;
    bool skipped = false;          // its sample did not shrink: not deflated (yet)
};

// The first bytes of a piece that the fastest level tries before the piece
// is deflated at the chosen one: noise costs a quick look instead of a full
// search for matches that are not there.
inline constexpr size_t kProbeBytes = 64 * 1024;

// One thread's deflater: the stream and an output buffer kept from piece
// to piece (deflateReset is a fresh stream without new memory to fault in).
class Deflater {
public:
    explicit Deflater(int level) {
        if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib could not start compressing");
        if (deflateInit2(&probe_, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            deflateEnd(&z_);
            throw std::runtime_error("zlib could not start compressing");
        }
    }
    ~Deflater() {
        deflateEnd(&z_);
        deflateEnd(&probe_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates the piece and keeps its output when it shrinks or the piece
    // asks for it: incompressible data costs no copy through fresh memory.
    // Unless the piece must be kept, a piece whose first kProbeBytes do not
    // shrink at level 1 is only marked skipped. The look is spared once a
    // piece of the same entry has shrunk (entryShrinks): the entry gets a
    // stream in any case then, so every piece of it is deflated, and the
    // pack does not depend on which piece was looked at first.
    void Deflate(Piece& p, std::atomic<bool>& entryShrinks) {
        const auto* bytes = reinterpret_cast<const Bytef*>(p.data.data());
        MakeRoom(p.end - p.begin);
        p.skipped = !p.keep && !entryShrinks.load(std::memory_order_relaxed) &&
                    !SampleShrinks(bytes + p.begin, std::min(kProbeBytes, p.end - p.begin));
        if (p.skipped) return;
        entryShrinks.store(true, std::memory_order_relaxed);
        if (deflateReset(&z_) != Z_OK) throw std::runtime_error("zlib could not start compressing");
        // The window the piece would see in one long stream: references into
        // the data before it stay possible.
        if (p.begin > 0) {
            const size_t dictionary = std::min<size_t>(32768, p.begin);
            deflateSetDictionary(&z_, bytes + p.begin - dictionary, static_cast<uInt>(dictionary));
        }
        const size_t length = p.end - p.begin;
        z_.next_in = const_cast<Bytef*>(bytes + p.begin);
        z_.avail_in = static_cast<uInt>(length);
        z_.next_out = scratch_.get();
        z_.avail_out = static_cast<uInt>(room_);
        const int status = deflate(&z_, p.last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool ok = p.last ? status == Z_STREAM_END : status == Z_OK && z_.avail_in == 0;
        if (!ok) throw std::runtime_error("zlib could not compress the data");
        p.outSize = z_.total_out;
        p.adler = static_cast<uint32_t>(adler32(1, bytes + p.begin, static_cast<uInt>(length)));
        if (!p.keep && p.outSize >= length) return;
        p.out.reset(new Bytef[p.outSize]);
        std::memcpy(p.out.get(), scratch_.get(), p.outSize);
    }

private:
    // Room for the stream of `length` bytes, grown only when a piece needs
    // more: small entries never fault in a whole piece's buffer.
    void MakeRoom(size_t length) {
        const size_t room = size_t{deflateBound(&z_, static_cast<uLong>(length))} + 64;
        if (room <= room_) return;
        const size_t ahead = std::min(kDeflatePieceBytes, 4 * length);
        room_ = std::max(room, size_t{deflateBound(&z_, static_cast<uLong>(ahead))} + 64);
        scratch_.reset(new Bytef[room_]);
    }

    // The probe's stream goes into the scratch buffer, which has room for
    // a whole piece's: only its length counts.
    bool SampleShrinks(const Bytef* sample, size_t length) {
        if (deflateReset(&probe_) != Z_OK) throw std::runtime_error("zlib could not start compressing");
        probe_.next_in = const_cast<Bytef*>(sample);
        probe_.avail_in = static_cast<uInt>(length);
        probe_.next_out = scratch_.get();
        probe_.avail_out = static_cast<uInt>(room_);
        if (deflate(&probe_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib could not compress the data");
        return probe_.total_out < length;
    }

    z_stream z_{};
    z_stream probe_{};
    size_t room_ = 0;
    std::unique_ptr<Bytef[]> scratch_;
};

// The two bytes zlib puts before a stream deflated at `level` without a
// preset dictionary.
void ZlibHeader(std::string* out, int level) {
    if (level < 0) level = 6;
    const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | flags << 6;
    header += 31 - header % 31;
    out->push_back(static_cast<char>(header >> 8));
    out->push_back(static_cast<char>(header & 0xFF));
}

// Runs work(state, i) for i in [0, count) on up to `threads` threads, each
// with a state of its own from make(), calling progress on the calling
// thread now and then; the first failure is thrown.
template <class Make, class Work>
void RunShared(size_t count, unsigned threads, Make make, Work work, const std::function<void()>& progress = {}) {
    // No work makes no state (a deflater's is a few hundred kilobytes).
    if (count == 0) return;
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::string failure;
    auto run = [&] {
        try {
            auto state = make();
            for (size_t i; (i = next.fetch_add(1)) < count;) work(state, i);
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (failure.empty()) failure = e.what();
            next = count;
        }
    };
    threads = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads, count)));
    if (threads == 1) {
        run();
    } else {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(run);
        while (progress && next.load() < count) {
            progress();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (std::thread& w : workers) w.join();
    }
    if (!failure.empty()) throw std::runtime_error(failure);
}

// Compresses every given entry's data: pieces of all of them are shared out
// among the threads, so one big entry keeps every core busy as well as many
// small ones. An entry whose stream would not be smaller than its data gets
// no stream (nullopt) unless it is forced, and is never put together.
std::vector<std::optional<std::string>> CompressAll(const std::vector<std::string_view>& data,
                                                    const std::vector<bool>& forced, int level, unsigned threads,
                                                    const std::function<void(uint64_t, uint64_t)>& progress) {
    std::vector<Piece> pieces;
    uint64_t total = 0;
    for (size_t e = 0; e < data.size(); ++e) {
        const size_t size = data[e].size();
        size_t begin = 0;
        do {
            const size_t end = std::min(size, begin + kDeflatePieceBytes);
            pieces.push_back(Piece{data[e], e, begin, end, end == size, forced[e], nullptr, 0, 1});
            begin = end;
        } while (begin < size);
        total += size;
    }
    std::atomic<uint64_t> done{0};
    std::vector<std::atomic<bool>> entryShrinks(data.size());
    RunShared(
        pieces.size(), threads, [level] { return std::make_unique<Deflater>(level); },
        [&](std::unique_ptr<Deflater>& deflater, size_t i) {
            deflater->Deflate(pieces[i], entryShrinks[pieces[i].entry]);
            done += pieces[i].end - pieces[i].begin;
        },
        [&] {
            if (progress) progress(done.load(), total);
        });
    if (progress) progress(total, total);

    // An entry none of whose pieces' samples shrank is stored (unless
    // forced); in any other entry the skipped pieces are deflated now, so
    // that its stream and size are exact.
    std::vector<bool> anyShrinks(data.size(), false);
    for (const Piece& p : pieces)
        if (!p.skipped) anyShrinks[p.entry] = true;
    std::vector<size_t> again;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].skipped && anyShrinks[pieces[i].entry]) again.push_back(i);
    auto deflateKept = [&](const std::vector<size_t>& which) {
        RunShared(
            which.size(), threads, [level] { return std::make_unique<Deflater>(level); },
            [&](std::unique_ptr<Deflater>& deflater, size_t k) {
                pieces[which[k]].keep = true;
                deflater->Deflate(pieces[which[k]], entryShrinks[pieces[which[k]].entry]);
            });
    };
    deflateKept(again);

    std::vector<size_t> sizes(data.size(), 2 + 4);
    for (const Piece& p : pieces) sizes[p.entry] += p.outSize;
    std::vector<std::optional<std::string>> out(data.size());
    for (size_t e = 0; e < data.size(); ++e) {
        if (!forced[e] && (!anyShrinks[e] || sizes[e] >= data[e].size())) continue;
        out[e].emplace();
        out[e]->reserve(sizes[e]);
        ZlibHeader(&*out[e], level);
    }
    // A piece that did not shrink inside an entry that does: made again.
    again.clear();
    for (size_t i = 0; i < pieces.size(); ++i)
        if (out[pieces[i].entry] && pieces[i].out == nullptr) again.push_back(i);
    deflateKept(again);
    std::vector<uint32_t> adler(data.size(), 1);
    for (Piece& p : pieces) {
        std::optional<std::string>& stream = out[p.entry];
        if (!stream) continue;
        stream->append(reinterpret_cast<const char*>(p.out.get()), p.outSize);
        adler[p.entry] = static_cast<uint32_t>(
            adler32_combine(adler[p.entry], p.adler, static_cast<z_off_t>(p.end - p.begin)));
        p.out.reset();
    }
    for (size_t e = 0; e < data.size(); ++e)
        if (out[e])
            for (int shift = 24; shift >= 0; shift -= 8) out[e]->push_back(static_cast<char>(adler[e] >> shift));
    return out;
}

// The recovery record of stored data: P, N, N checks, P parity bytes.
std::string RecoveryRecord(std::string_view stored, bool withParity) {
    std::string out;
    if (!withParity) {
        PutU32(&out, 0);
        PutU32(&out, 0);
        return out;
    }
    const uint32_t blocks = static_cast<uint32_t>((stored.size() + kPackBlockBytes - 1) / kPackBlockBytes);
    out.reserve(8 + 2 * size_t{blocks} + kPackBlockBytes);
    PutU32(&out, kPackBlockBytes);
    PutU32(&out, blocks);
    // The parity a word at a time: the byte loop cost as much as the checks.
    uint64_t parity[kPackBlockBytes / 8] = {};
    for (uint32_t k = 0; k < blocks; ++k) {
        const size_t start = size_t{k} * kPackBlockBytes;
        const size_t n = std::min<size_t>(kPackBlockBytes, stored.size() - start);
        // zlib's CRC-32 is the engine's (Crc32), several bytes a step.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(stored.data() + start), static_cast<uInt>(n)));
        out.push_back(static_cast<char>(crc & 0xFF));
        out.push_back(static_cast<char>((crc >> 8) & 0xFF));
        if (n == kPackBlockBytes) {
            for (size_t w = 0; w < kPackBlockBytes / 8; ++w) {
                uint64_t word;
                std::memcpy(&word, stored.data() + start + 8 * w, 8);
                parity[w] ^= word;
            }
        } else {
            uint64_t block[kPackBlockBytes / 8] = {};
            std::memcpy(block, stored.data() + start, n);
            for (size_t w = 0; w < kPackBlockBytes / 8; ++w) parity[w] ^= block[w];
        }
    }
    out.append(reinterpret_cast<const char*>(parity), kPackBlockBytes);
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

uint64_t WritePack(const std::vector<EntryInput>& entries, const PackOptions& options, const PackSink& sink,
                   std::vector<EntryLayout>* layout, bool allowDuplicates) {
    struct Prepared {
        std::string name;
        uint32_t hash;
        uint8_t type;
        uint8_t method;
        uint32_t size;
        std::string packed;       // the zlib stream, when compressed
        std::string_view stored;  // the bytes written: `packed` or the input's own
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
        p.size = static_cast<uint32_t>(input.Bytes().size());
        if (input.Bytes().size() > 0xFFFFFFFFu)
            throw std::runtime_error("entry " + input.name + " is larger than 4 GB, the most an entry holds");
        p.method = kPackMethodStored;
        directorySize += kPackEntryFixedBytes + p.name.size();
        prepared.push_back(std::move(p));
    }
    std::vector<std::string_view> toCompress;
    std::vector<bool> forced;
    for (const EntryInput& input : entries) {
        if (input.method == kPackMethodStored) continue;
        toCompress.push_back(input.Bytes());
        forced.push_back(input.method == kPackMethodZlib);
    }
    std::vector<std::optional<std::string>> packed =
        CompressAll(toCompress, forced, options.level, options.threads, options.progress);
    for (size_t i = 0, k = 0; i < entries.size(); ++i) {
        const EntryInput& input = entries[i];
        Prepared& p = prepared[i];
        p.stored = input.Bytes();
        if (input.method == kPackMethodStored) continue;
        std::optional<std::string>& z = packed[k++];
        if (z) {
            p.method = kPackMethodZlib;
            p.packed = std::move(*z);
            p.stored = p.packed;
        }
    }
    if (directorySize > 0xFFFFFFFFu) throw std::runtime_error("directory larger than 4 GB");
    // Each entry's data hash and recovery record, entries shared out among
    // the threads.
    std::vector<uint32_t> dataHashes(prepared.size());
    std::vector<std::string> recovery(prepared.size());
    RunShared(
        prepared.size(), options.threads, [] { return 0; },
        [&](int, size_t i) {
            dataHashes[i] = MurmurHash2(prepared[i].stored.data(), prepared[i].stored.size());
            recovery[i] = RecoveryRecord(prepared[i].stored, options.recovery);
        });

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
    for (size_t e = 0; e < prepared.size(); ++e) {
        const Prepared& p = prepared[e];
        const size_t at = out.size();
        PutU32(&out, p.hash);
        out.push_back(static_cast<char>(ScramblePackNameLength(static_cast<uint8_t>(p.name.size()))));
        for (char c : p.name) out.push_back(static_cast<char>(ScramblePackNameByte(static_cast<uint8_t>(c))));
        out.push_back(static_cast<char>(p.type));
        out.push_back(static_cast<char>(p.method));
        PutU32(&out, p.size);
        PutU32(&out, static_cast<uint32_t>(p.stored.size()));
        PutU64(&out, dataOffset);
        PutU32(&out, dataHashes[e]);
        if (layout != nullptr)
            layout->push_back({p.name, static_cast<uint32_t>(at), p.method, p.size,
                               static_cast<uint32_t>(p.stored.size()), dataOffset, dataOffset + p.stored.size()});
        dataOffset += p.stored.size() + recovery[e].size();
    }
    if (sink.size) sink.size(dataOffset);
    uint64_t written = out.size();
    sink.write(out.data(), out.size());
    for (size_t e = 0; e < prepared.size(); ++e) {
        const Prepared& p = prepared[e];
        sink.write(p.stored.data(), p.stored.size());
        sink.write(recovery[e].data(), recovery[e].size());
        written += p.stored.size() + recovery[e].size();
    }
    if (written != dataOffset) throw std::runtime_error("internal: pack layout does not add up");
    return written;
}

std::string BuildPack(const std::vector<EntryInput>& entries, const PackOptions& options,
                      std::vector<EntryLayout>* layout, bool allowDuplicates) {
    std::string pack;
    PackSink sink;
    // The whole pack in one allocation: no copy of it as it grows.
    sink.size = [&pack](uint64_t size) { pack.reserve(size); };
    sink.write = [&pack](const char* bytes, size_t n) { pack.append(bytes, n); };
    WritePack(entries, options, sink, layout, allowDuplicates);
    return pack;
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

std::string DeflatePieces(const std::string& data, int level, unsigned threads) {
    return std::move(*CompressAll({std::string_view(data)}, {true}, level, threads, {}).front());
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
