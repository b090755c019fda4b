#include "core/files/pack_archive.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/files/appended_package.h"
#include "core/errors/error_report.h"
#include "core/hash.h"
#include "core/little_endian.h"
#include "core/startup/helper_libraries.h"
#include "core/sjis.h"

char PackPaths[kMaxPacks][kPathBytes] = {};
int32_t PackCount = 0;
char UpdatePackPaths[kUpdatePackSlots][kPathBytes] = {};
PackDirectoryArrays PackDirectory;
uint32_t DirectoryCount = 0;
uint8_t DuplicateNamesSeen = 0;
uint8_t PackNameTable[256] = {};
uint8_t ScriptKey[4] = {};

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters match either case; both bytes of a Shift-JIS character must
// be equal as they are (a trail byte may look like a letter).
bool NamesEqualIgnoringAsciiCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        if (IsLeadByte(static_cast<uint8_t>(a[i])) && i + 1 < aLength) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}


// The length a name's stored length byte stands for.
uint8_t DecodeNameLength(uint8_t stored) { return PackNameTable[255 - stored]; }

void DecodeName(const uint8_t* stored, size_t length, char* out) {
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(UnscramblePackNameByte(stored[i]));
}

// The file name of a pack path without its folder and extension is
// "update1".."update9" (the path is lower-cased already).
bool IsUpdatePackPath(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; p += SjisCharLength(p))
        if (*p == '\\' || *p == '/') base = p + 1;
    const size_t length = std::strlen(base);
    const char* dot = std::strrchr(base, '.');
    const size_t stem = dot != nullptr ? static_cast<size_t>(dot - base) : length;
    return stem == 7 && std::strncmp(base, "update", 6) == 0 && base[6] >= '1' && base[6] <= '9';
}

// 1..9 for "update1.vpf".."update9.vpf" (ASCII case ignored), else 0.
int UpdatePackNumber(const char* fileName) {
    char lower[16];
    const size_t length = std::strlen(fileName);
    if (length != 11) return 0;
    for (size_t i = 0; i <= length; ++i) lower[i] = LowerAscii(fileName[i]);
    if (std::strncmp(lower, "update", 6) != 0 || std::strcmp(lower + 7, ".vpf") != 0) return 0;
    return (lower[6] >= '1' && lower[6] <= '9') ? lower[6] - '0' : 0;
}

bool IsRelativePath(const char* path) {
    if (path[0] == '\\' || path[0] == '/') return false;
    return !(path[0] != '\0' && path[1] == ':');
}

bool OpenAt(ArchiveStream* stream, const char* path, int64_t base) {
    *stream = ArchiveStream{};
    platform::FileHandle file = platform::OpenFileForReading(path);
    if (file == 0) return false;
    const int64_t fileLength = platform::GetOpenFileLength(file);
    if (fileLength < base || !platform::SeekOpenFile(file, base)) {
        platform::CloseOpenFile(file);
        return false;
    }
    stream->file = file;
    stream->base = base;
    stream->length = fileLength - base;
    stream->position = 0;
    stream->open = 1;
    return true;
}

// Opens pack `index` for a lookup or a load: from ExeFolder, which stays
// where the packs are whatever folder is current.
bool OpenRegisteredPack(ArchiveStream* stream, const char* path) {
    if (SingleFilePackage != 0 || !IsRelativePath(path) || ExeFolder[0] == '\0')
        return OpenArchiveStream(stream, path);
    std::string full = ExeFolder;
    full += path;
    return OpenArchiveStream(stream, full.c_str());
}


// Keys of the merged directory: the hash above the entry's index in merge
// order, so that a sort by hash that keeps equal hashes in their order
// leaves each run of one hash in merge order.
inline uint64_t EntryKey(uint32_t hash, uint32_t index) { return uint64_t{hash} << 32 | index; }
inline uint32_t KeyHash(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
inline uint32_t KeyIndex(uint64_t key) { return static_cast<uint32_t>(key); }

// A stable least-significant-digit radix sort on the hash: three passes of
// 11 bits, each one count and one scatter.
void SortKeysByHash(std::vector<uint64_t>* keys) {
    // Keys are unique, so sorting them whole orders equal hashes by index
    // too; below a few thousand that is cheaper than the passes' counts.
    if (keys->size() <= 2048) {
        std::sort(keys->begin(), keys->end());
        return;
    }
    constexpr int kBits = 11;
    constexpr uint32_t kBuckets = 1u << kBits;
    std::vector<uint64_t> scratch(keys->size());
    std::vector<uint32_t> counts(kBuckets);
    for (int shift = 32; shift < 64; shift += kBits) {
        std::fill(counts.begin(), counts.end(), 0u);
        for (uint64_t k : *keys) ++counts[(k >> shift) & (kBuckets - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : counts) {
            const uint32_t n = c;
            c = sum;
            sum += n;
        }
        for (uint64_t k : *keys) scratch[counts[(k >> shift) & (kBuckets - 1)]++] = k;
        keys->swap(scratch);
    }
}

// The three arrays in the keys' order, each entry with its key's hash.
void ArrangeDirectory(const std::vector<uint64_t>& keys) {
    PackDirectoryArrays sorted;
    sorted.hashes.resize(keys.size());
    sorted.packIndexes.resize(keys.size());
    sorted.positions.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t from = KeyIndex(keys[i]);
        sorted.hashes[i] = KeyHash(keys[i]);
        sorted.packIndexes[i] = PackDirectory.packIndexes[from];
        sorted.positions[i] = PackDirectory.positions[from];
    }
    PackDirectory = std::move(sorted);
}

// Each registered pack's directory as read, kept while the merge needs the
// entries' names.
struct MergeSource {
    std::vector<std::vector<uint8_t>> directories;  // by pack index
    std::vector<uint8_t> updatePack;                // by pack index
    // The read failure that ended the merge, reported once the entries read
    // before it have been checked for duplicates.
    ErrorCode failure = 0;
    int32_t failedPack = -1;
};

// An entry's name, decoded from its pack's directory.
size_t EntryName(const MergeSource& source, uint32_t index, char* out) {
    const std::vector<uint8_t>& directory = source.directories[static_cast<size_t>(PackDirectory.packIndexes[index])];
    const size_t at = PackDirectory.positions[index] - kPackHeaderBytes;
    const uint8_t length = DecodeNameLength(directory[at]);
    DecodeName(&directory[at + 1], length, out);
    return length;
}

// The stored name of "vtbin\vtcfg.vbn", compared without decoding the rest.
bool StoredNameIsVtcfg(const uint8_t* stored, uint8_t length) {
    static constexpr char kConfigName[] = "vtbin\\vtcfg.vbn";
    if (length != sizeof kConfigName - 1) return false;
    for (size_t i = 0; i < length; ++i)
        if (LowerAscii(static_cast<char>(UnscramblePackNameByte(stored[i]))) != kConfigName[i]) return false;
    return true;
}

// Reads one pack's directory into the merged arrays (in merge order). 0, or
// -1 with the failure left in `source` to be reported.
int32_t MergePackDirectory(int32_t packIndex, MergeSource* source) {
    const char* path = PackPaths[packIndex];
    auto fail = [&](ErrorCode code) {
        source->failure = code;
        source->failedPack = packIndex;
        return -1;
    };
    ArchiveStream stream;
    if (!OpenPackByIndex(&stream, packIndex)) return fail(kErrorPackUnopenable);
    uint8_t header[kPackHeaderBytes];
    if (!ReadArchiveBytes(&stream, header, sizeof header) || std::memcmp(header, kPackMagic, 4) != 0) {
        CloseArchiveStream(&stream);
        return fail(kErrorPackVersion);
    }
    const uint32_t count = ReadLe32(header + 8);
    const uint32_t directorySize = ReadLe32(header + 12);
    // The directory must lie in the file and hold the entries it announces.
    if (uint64_t{kPackHeaderBytes} + directorySize > static_cast<uint64_t>(stream.length) ||
        uint64_t{count} * kPackEntryFixedBytes > directorySize ||
        uint64_t{DirectoryCount} + count > kMaxPackEntries) {
        CloseArchiveStream(&stream);
        return fail(kErrorPackVersion);
    }
    std::vector<uint8_t>& directory = source->directories[static_cast<size_t>(packIndex)];
    directory.resize(directorySize);
    const bool read = ReadArchiveBytes(&stream, directory.data(), directorySize);
    CloseArchiveStream(&stream);
    if (!read) return fail(kErrorPackVersion);

    source->updatePack[static_cast<size_t>(packIndex)] = IsUpdatePackPath(path) ? 1 : 0;
    size_t at = 0;
    for (uint32_t e = 0; e < count; ++e) {
        if (directorySize - at < kPackEntryFixedBytes) return fail(kErrorPackVersion);
        const uint32_t hash = ReadLe32(&directory[at]);
        const uint8_t length = DecodeNameLength(directory[at + 4]);
        if (directorySize - at < kPackEntryFixedBytes + size_t{length}) return fail(kErrorPackVersion);
        if (StoredNameIsVtcfg(&directory[at + 5], length)) PacksPresent = 1;
        PackDirectory.hashes.push_back(hash);
        PackDirectory.packIndexes.push_back(packIndex);
        PackDirectory.positions.push_back(static_cast<uint32_t>(kPackHeaderBytes + at + 4));
        at += kPackEntryFixedBytes + length;
    }
    return 0;
}

// The entries of one hash, in merge order, as the merge meets them: each is
// compared with the earlier ones still in the directory. An equal name from
// an update pack takes the earlier entry's place (its hash changes so that
// it is never found again); from any other pack it is a duplicate. The
// merge-order index of that duplicate, or kNoEntry.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
uint32_t ResolveRunOfOneHash(const MergeSource& source, const uint64_t* run, size_t n, std::vector<uint32_t>* live,
                             std::vector<uint32_t>* overridden) {
    live->clear();
    char name[256];
    char other[256];
    for (size_t r = 0; r < n; ++r) {
        const uint32_t index = KeyIndex(run[r]);
        const size_t length = EntryName(source, index, name);
        const bool update = source.updatePack[static_cast<size_t>(PackDirectory.packIndexes[index])] != 0;
        for (size_t j = 0; j < live->size();) {
            const uint32_t earlier = (*live)[j];
            const size_t otherLength = EntryName(source, earlier, other);
            if (!NamesEqualIgnoringAsciiCase(other, otherLength, name, length)) {
                ++j;
                continue;
            }
            if (!update) return index;
            overridden->push_back(earlier);
            live->erase(live->begin() + static_cast<ptrdiff_t>(j));
        }
        live->push_back(index);
    }
    return kNoEntry;
}

// Sorts the merged entries by hash and settles the names that appear more
// than once. 0, or -1 after reporting the first duplicate in merge order.
// Entries from `limit` on were never merged (a read failure stopped it).
int32_t SortAndSettleDuplicates(const MergeSource& source) {
    const uint32_t n = static_cast<uint32_t>(PackDirectory.hashes.size());
    std::vector<uint64_t> keys(n);
    for (uint32_t i = 0; i < n; ++i) keys[i] = EntryKey(PackDirectory.hashes[i], i);
    SortKeysByHash(&keys);

    std::vector<uint32_t> live;
    std::vector<uint32_t> overridden;
    uint32_t firstDuplicate = kNoEntry;
    for (size_t i = 0; i < n;) {
        size_t end = i + 1;
        while (end < n && KeyHash(keys[end]) == KeyHash(keys[i])) ++end;
        if (end - i > 1) {
            DuplicateNamesSeen = 1;
            const uint32_t duplicate = ResolveRunOfOneHash(source, &keys[i], end - i, &live, &overridden);
            if (duplicate < firstDuplicate) firstDuplicate = duplicate;
        }
        i = end;
    }
    if (firstDuplicate != kNoEntry) {
        char name[256];
        const size_t length = EntryName(source, firstDuplicate, name);
        std::string shown(name, length);
        ReportError(kErrorPackDuplicate, 0, shown.c_str());
        return -1;
    }
    if (!overridden.empty()) {
        // An overridden entry's hash becomes 0, or 1 when it was 0: both sort
        // first, so the entries keep their order once those move to the front.
        std::vector<uint8_t> isOverridden(n, 0);
        for (uint32_t index : overridden) isOverridden[index] = 1;
        std::vector<uint64_t> moved;
        for (uint32_t index : overridden)
            moved.push_back(EntryKey(PackDirectory.hashes[index] == 0 ? 1u : 0u, index));
        std::sort(moved.begin(), moved.end());
        std::vector<uint64_t> rest;
        rest.reserve(n);
        for (uint64_t k : keys)
            if (isOverridden[KeyIndex(k)] == 0) rest.push_back(k);
        keys.clear();
        std::merge(moved.begin(), moved.end(), rest.begin(), rest.end(), std::back_inserter(keys),
                   [](uint64_t a, uint64_t b) { return KeyHash(a) < KeyHash(b); });
    }
    ArrangeDirectory(keys);
    return 0;
}

// Reads a stored entry's data and hashes it piece by piece as it arrives,
// each piece while it is still in the cache.
bool ReadAndHash(ArchiveStream* stream, uint8_t* data, uint32_t size, uint32_t* hash) {
    constexpr size_t kPiece = 256 * 1024;  // a multiple of 4
    uint32_t h = MurmurHash2Begin(size);
    size_t done = 0;
    while (size - done >= kPiece) {
        if (!ReadArchiveBytes(stream, data + done, kPiece)) return false;
        h = MurmurHash2Blocks(h, data + done, kPiece);
        done += kPiece;
    }
    if (!ReadArchiveBytes(stream, data + done, size - done)) return false;
    const size_t whole = (size - done) & ~size_t{3};
    h = MurmurHash2Blocks(h, data + done, whole);
    *hash = MurmurHash2End(h, data + done + whole, size - done - whole);
    return true;
}

}  // namespace

int32_t BuildPackNameTableAndScriptKey() {
    for (int i = 0; i < 256; ++i) PackNameTable[i] = static_cast<uint8_t>(i);
    for (const auto& pair : kPackNameTablePairs) {
        const uint8_t a = PackNameTable[pair[0]];
        PackNameTable[pair[0]] = PackNameTable[pair[1]];
        PackNameTable[pair[1]] = a;
    }
    const uint32_t key = Crc32(kScriptTitleWord, kScriptTitleWordLength);
    ScriptKey[0] = static_cast<uint8_t>(key >> 24);
    ScriptKey[1] = static_cast<uint8_t>(key >> 16);
    ScriptKey[2] = static_cast<uint8_t>(key >> 8);
    ScriptKey[3] = static_cast<uint8_t>(key);
    return 0;
}

bool OpenArchiveStream(ArchiveStream* stream, const char* path) {
    if (SingleFilePackage != 0) return OpenAt(stream, ExePath, int64_t{PackageOffset} + PackBaseOffset);
    return OpenAt(stream, path, 0);
}

bool OpenPackByIndex(ArchiveStream* stream, int32_t index) {
    *stream = ArchiveStream{};
    if (index < 0 || index >= PackCount) return false;
    return OpenRegisteredPack(stream, PackPaths[index]);
}

bool SeekArchiveStream(ArchiveStream* stream, int64_t offset) {
    if (stream->open == 0 || offset < 0 || offset > stream->length) return false;
    if (!platform::SeekOpenFile(stream->file, stream->base + offset)) return false;
    stream->position = offset;
    return true;
}

bool ReadArchiveBytes(ArchiveStream* stream, void* buffer, size_t count) {
    if (stream->open == 0) return false;
    if (count > static_cast<uint64_t>(stream->length - stream->position)) return false;
    const size_t got = platform::ReadOpenFile(stream->file, buffer, count);
    stream->position += static_cast<int64_t>(got);
    return got == count;
}

bool ReadArchiveByte(ArchiveStream* stream, uint8_t* value) { return ReadArchiveBytes(stream, value, 1); }

bool ReadArchiveU32(ArchiveStream* stream, uint32_t* value) {
    uint8_t bytes[4];
    if (!ReadArchiveBytes(stream, bytes, 4)) return false;
    *value = ReadLe32(bytes);
    return true;
}

bool ReadArchiveU64(ArchiveStream* stream, uint64_t* value) {
    uint8_t bytes[8];
    if (!ReadArchiveBytes(stream, bytes, 8)) return false;
    *value = ReadLe64(bytes);
    return true;
}

int64_t TellArchiveStream(const ArchiveStream* stream) { return stream->position; }

void CloseArchiveStream(ArchiveStream* stream) {
    if (stream->open != 0) platform::CloseOpenFile(stream->file);
    stream->file = 0;
    stream->open = 0;
}

void SwapPackEntries(uint32_t a, uint32_t b) {
    std::swap(PackDirectory.hashes[a], PackDirectory.hashes[b]);
    std::swap(PackDirectory.packIndexes[a], PackDirectory.packIndexes[b]);
    std::swap(PackDirectory.positions[a], PackDirectory.positions[b]);
}

void SortPackEntries() {
    const uint32_t n = static_cast<uint32_t>(PackDirectory.hashes.size());
    std::vector<uint64_t> keys(n);
    for (uint32_t i = 0; i < n; ++i) keys[i] = EntryKey(PackDirectory.hashes[i], i);
    SortKeysByHash(&keys);
    ArrangeDirectory(keys);
}

const char* PackPathForMessages(int32_t index) {
    if (index < 0 || index >= PackCount) return "";
    return PackPaths[index];
}

int32_t RegisterPackFile(const char* path) {
    if (PackCount >= kMaxPacks) {
        ReportError(kErrorTooManyPacks, 1, int32_t{kMaxPacks});
        return -1;
    }
    char* slot = PackPaths[PackCount];
    CopySjisBounded(slot, kPathBytes, path, std::strlen(path));
    ArchiveStream stream;
    if (!OpenRegisteredPack(&stream, slot)) {
        ReportError(kErrorPackUnopenable, 1, slot);
        return -2;
    }
    uint8_t head[12];
    const bool read = ReadArchiveBytes(&stream, head, sizeof head);
    CloseArchiveStream(&stream);
    // Not a pack: its slot is taken by the next one.
    if (!read || std::memcmp(head, kPackMagic, 4) != 0) {
        slot[0] = '\0';
        return 0;
    }
    const uint32_t version = ReadLe32(head + 4);
    const uint32_t count = ReadLe32(head + 8);
    if (version != kPackCurrentVersion && version < kPackOldestVersion) {
        ReportError(kErrorPackVersion, 1, slot);
        return -1;
    }
    const uint64_t total = uint64_t{DirectoryCount} + count;
    DirectoryCount = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    if (total >= kMaxPackEntries) {
        ReportError(kErrorTooManyPackFiles, 1, static_cast<int32_t>(kMaxPackEntries));
        return -1;
    }
    PackCount += 1;
    if (PackCount >= kMaxPacks) {
        ReportError(kErrorTooManyPacks, 1, int32_t{kMaxPacks});
        return -1;
    }
    return 0;
}

int32_t ScanPackFolders(uint8_t maxDepth, const char* start) {
    struct QueuedFolder {
        std::string path;
        uint8_t depth;
    };
    std::vector<QueuedFolder> queue;
    queue.reserve(16);
    queue.push_back({start, 1});
    std::vector<platform::FolderItem> items;
    for (size_t next = 0; next < queue.size(); ++next) {
        const std::string folder = queue[next].path;
        const uint8_t depth = queue[next].depth;
        items.clear();
        if (!platform::ListFolder(folder.c_str(), &items)) continue;
        for (const platform::FolderItem& item : items) {
            if (item.name == "." || item.name == "..") continue;
            if (item.isFolder) {
                if (depth > maxDepth || !NamesEqualIgnoringAsciiCase(item.name.data(), item.name.size(), "pac", 3))
                    continue;
                if (queue.size() >= static_cast<size_t>(kPackFolderQueueSize)) {
                    ReportErrorPlain(kErrorTooManyFolders, 1);
                    return -1;
                }
                if (depth + 1 >= kPackFolderDepthLimit) {
                    ReportErrorPlain(kErrorFoldersTooDeep, 1);
                    return -1;
                }
                queue.push_back({folder + "\\" + item.name, static_cast<uint8_t>(depth + 1)});
                continue;
            }
            if (!HasExtension(item.name.c_str(), ".vpf")) continue;
            std::string path = folder + "\\" + item.name;
            // A path no file system can hold is no pack of ours.
            if (path.size() >= kPathBytes) continue;
            LowerAsciiSjis(path.data());
            const int update = UpdatePackNumber(item.name.c_str());
            if (update != 0) {
                std::memcpy(UpdatePackPaths[update - 1], path.c_str(), path.size() + 1);
                continue;
            }
            if (RegisterPackFile(path.c_str()) != 0) return -1;
        }
    }
    return 0;
}

int32_t BuildPackDirectory() {
    PackCount = 0;
    DirectoryCount = 0;
    DuplicateNamesSeen = 0;
    PackDirectory = PackDirectoryArrays{};
    for (auto& path : UpdatePackPaths) path[0] = '\0';

    if (SingleFilePackage != 0) {
        if (RegisterPackFile(ExePath) != 0) return -1;
    } else if (ScanPackFolders(MaxPackFolderDepth, ".") != 0) {
        return -1;
    }
    for (const auto& path : UpdatePackPaths) {
        if (path[0] != '\0' && RegisterPackFile(path) != 0) return -1;
    }

    // DirectoryCount is what the headers announced; the merge counts again.
    const uint32_t announced = DirectoryCount;
    PackDirectory.hashes.reserve(announced);
    PackDirectory.packIndexes.reserve(announced);
    PackDirectory.positions.reserve(announced);
    MergeSource source;
    source.directories.resize(static_cast<size_t>(PackCount));
    source.updatePack.resize(static_cast<size_t>(PackCount));
    DirectoryCount = 0;
    int32_t merged = 0;
    for (int32_t pack = 0; pack < PackCount; ++pack) {
        merged = MergePackDirectory(pack, &source);
        DirectoryCount = static_cast<uint32_t>(PackDirectory.hashes.size());
        if (merged != 0) break;
    }
    // A duplicate among the entries read before a failure is found first,
    // as it would have been entry by entry.
    if (SortAndSettleDuplicates(source) != 0) return -1;
    if (merged != 0) {
        ReportError(source.failure, 1, PackPaths[source.failedPack]);
        return -1;
    }
    return 0;
}

int32_t FindInPackDirectory(ResourceFile* record, const char* path) {
    const size_t pathLength = std::strlen(path);
    const uint32_t hash = MurmurHash2(path, pathLength);
    const std::vector<uint32_t>& hashes = PackDirectory.hashes;
    const size_t count = std::min<size_t>(DirectoryCount, hashes.size());
    auto first = std::lower_bound(hashes.begin(), hashes.begin() + static_cast<ptrdiff_t>(count), hash);
    char name[256];
    uint8_t stored[256];
    for (size_t i = static_cast<size_t>(first - hashes.begin()); i < count && hashes[i] == hash; ++i) {
        const int32_t pack = PackDirectory.packIndexes[i];
        record->packIndex = pack;
        ArchiveStream stream;
        if (!OpenPackByIndex(&stream, pack)) return -2;
        uint8_t lengthByte = 0;
        uint8_t type = 0;
        bool ok = SeekArchiveStream(&stream, PackDirectory.positions[i]) && ReadArchiveByte(&stream, &lengthByte);
        const uint8_t length = DecodeNameLength(lengthByte);
        ok = ok && ReadArchiveBytes(&stream, stored, length) && ReadArchiveByte(&stream, &type);
        const int64_t dataPosition = TellArchiveStream(&stream);
        CloseArchiveStream(&stream);
        if (!ok) continue;
        DecodeName(stored, length, name);
        if (!NamesEqualIgnoringAsciiCase(name, length, path, pathLength)) continue;
        record->fileType = type;
        record->dataPosition = dataPosition;
        record->directoryIndex = static_cast<int32_t>(i);
        record->sourceKind = kSourcePack;
        return kSourcePack;
    }
    return 0;
}

int32_t VerifyAndRepair(ArchiveStream* stream, uint8_t* data, uint32_t size, uint32_t expectedHash,
                        const char* /*name*/) {
    if (MurmurHash2(data, size) == expectedHash) return 0;
    uint32_t parityLength = 0;
    uint32_t blockCount = 0;
    if (!ReadArchiveU32(stream, &parityLength) || parityLength != kPackBlockBytes) return -1;
    // The record must describe exactly this data.
    const uint32_t blocks = size / kPackBlockBytes + (size % kPackBlockBytes != 0 ? 1 : 0);
    if (!ReadArchiveU32(stream, &blockCount) || blockCount != blocks) return -1;
    std::vector<uint8_t> checks(size_t{blockCount} * 2);
    std::vector<uint8_t> parity(kPackBlockBytes);
    if (!ReadArchiveBytes(stream, checks.data(), checks.size()) ||
        !ReadArchiveBytes(stream, parity.data(), parity.size()))
        return -1;

    std::vector<uint8_t> x(kPackBlockBytes, 0);
    for (uint32_t k = 0; k < blockCount; ++k) {
        const size_t start = size_t{k} * kPackBlockBytes;
        const size_t n = std::min<size_t>(kPackBlockBytes, size - start);
        for (size_t j = 0; j < n; ++j) x[j] ^= data[start + j];
    }
    for (uint32_t k = 0; k < blockCount; ++k) {
        const size_t start = size_t{k} * kPackBlockBytes;
        const size_t n = std::min<size_t>(kPackBlockBytes, size - start);
        const uint16_t check = static_cast<uint16_t>(checks[2 * k] | checks[2 * k + 1] << 8);
        if (static_cast<uint16_t>(Crc32(data + start, n)) == check) continue;
        for (size_t j = 0; j < n; ++j) {
            if (parity[j] == x[j]) continue;
            // parity ^ (every other block's byte j) = parity ^ x ^ this byte
            data[start + j] = static_cast<uint8_t>(parity[j] ^ x[j] ^ data[start + j]);
        }
    }
    return MurmurHash2(data, size) == expectedHash ? 1 : -1;
}

int32_t LoadPackEntry(ResourceFile* record, const char* name) {
    record->data = nullptr;
    record->size = 0;
    const char* packPath = PackPathForMessages(record->packIndex);
    ArchiveStream stream;
    if (!OpenPackByIndex(&stream, record->packIndex)) {
        ReportError(kErrorPackUnopenable, 1, packPath);
        return -3;
    }
    auto damaged = [&](uint8_t* result, uint8_t* stored) {
        std::free(result);
        std::free(stored);
        CloseArchiveStream(&stream);
        ReportError(kErrorPackDamaged, 1, packPath, name);
        return -2;
    };

    uint8_t method = 0;
    uint32_t size = 0;
    uint32_t storedSize = 0;
    uint64_t offset = 0;
    uint32_t hash = 0;
    if (!SeekArchiveStream(&stream, record->dataPosition) || !ReadArchiveByte(&stream, &method) ||
        !ReadArchiveU32(&stream, &size) || !ReadArchiveU32(&stream, &storedSize) ||
        !ReadArchiveU64(&stream, &offset) || !ReadArchiveU32(&stream, &hash))
        return damaged(nullptr, nullptr);
    if (method != kPackMethodStored && method != kPackMethodZlib) {
        CloseArchiveStream(&stream);
        ReportError(kErrorPackUnopenable, 1, packPath);
        return -3;
    }
    // The stored data must lie in the pack; a stored entry is its own size;
    // no zlib stream of storedSize bytes inflates past about 1032 times that.
    const uint64_t length = static_cast<uint64_t>(stream.length);
    if (offset > length || storedSize > length - offset) return damaged(nullptr, nullptr);
    if (method == kPackMethodStored && size != storedSize) return damaged(nullptr, nullptr);
    if (method == kPackMethodZlib && uint64_t{size} > uint64_t{storedSize} * 1032 + 64)
        return damaged(nullptr, nullptr);

    uint8_t* result = static_cast<uint8_t*>(std::malloc(size_t{size} + 1));
    uint32_t computed = 0;
    if (result == nullptr) {
        CloseArchiveStream(&stream);
        ReportError(kErrorFileOutOfMemory, 1, name);
        return -3;
    }

    if (method == kPackMethodStored) {
        if (!SeekArchiveStream(&stream, static_cast<int64_t>(offset)) || !ReadAndHash(&stream, result, size, &computed))
            return damaged(result, nullptr);
        // Intact data needs nothing more; otherwise the repair hashes again.
        if (computed != hash && VerifyAndRepair(&stream, result, size, hash, name) < 0) return damaged(result, nullptr);
    } else {
        uint8_t* stored = static_cast<uint8_t*>(std::malloc(size_t{storedSize} + 1));
        if (stored == nullptr) {
            std::free(result);
            CloseArchiveStream(&stream);
            ReportError(kErrorFileOutOfMemory, 1, name);
            return -3;
        }
        if (!SeekArchiveStream(&stream, static_cast<int64_t>(offset)) ||
            !ReadArchiveBytes(&stream, stored, storedSize))
            return damaged(result, stored);
        for (int attempt = 0;; ++attempt) {
            uint32_t produced = size;
            const int32_t status = ZlibUncompress(result, &produced, stored, storedSize);
            if (status == 0) {
                if (produced != size) return damaged(result, stored);
                break;
            }
            if (status == -3) {
                // A data error makes the stored bytes worth checking.
                if (attempt != 0 || VerifyAndRepair(&stream, stored, storedSize, hash, name) < 0)
                    return damaged(result, stored);
                continue;
            }
            // A damaged stream can also run past the entry's size; only intact
            // stored bytes make that a real shortage of room.
            if (status == -5 && attempt == 0 && MurmurHash2(stored, storedSize) != hash) {
                if (VerifyAndRepair(&stream, stored, storedSize, hash, name) < 0) return damaged(result, stored);
                continue;
            }
            std::free(result);
            std::free(stored);
            CloseArchiveStream(&stream);
            if (status == -5) {
                ReportError(kErrorUnpackBuffer, 1, name);
            } else {
                ReportError(kErrorUnpackOutOfMemory, 1, name);
            }
            return -2;
        }
        std::free(stored);
    }
    CloseArchiveStream(&stream);
    result[size] = 0;
    record->data = result;
    record->size = size;
    return 0;
}

void ResetPackArchiveState() {
    for (auto& path : PackPaths) path[0] = '\0';
    for (auto& path : UpdatePackPaths) path[0] = '\0';
    PackCount = 0;
    DirectoryCount = 0;
    DuplicateNamesSeen = 0;
    PackDirectory = PackDirectoryArrays{};
    BuildPackNameTableAndScriptKey();
}
