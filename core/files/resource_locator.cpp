/*
 * Finds a resource by name and reads its bytes into a heap buffer held by the caller's record.
 * ResolveResourceName normalises the name, tries configured extensions where none is recognised,
 * and has LocateResourceFile choose between loose files, compiler output and packs. The choice is
 * left in the record and LoadResourceData acts on it, so the search must come before the load, on
 * the same record. Memory groups are global tables of files already loaded;
 * LoadFileIntoMemoryGroup fills them through the same search and load, and
 * ResetResourceLocatorState empties them.
 */
#include "core/files/resource_locator.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "core/sjis.h"
#include "platform/file_api.h"

// The image and sound orders hold codes that index the extension tables below. While they are all
// zero, a name without a recognised extension is never found, because each code is skipped.
uint8_t ImageExtensionOrder[8] = {};
uint8_t SoundExtensionOrder[4] = {};
uint8_t SourceOrderFlags[2] = {};

// Borrowed, not owned: loads copy out of the items, and the reset only drops the pointer. Pointer
// and count must change together, since the count is the only bound on the index.
const CompilerItem* CompilerItems = nullptr;
int32_t CompilerItemCount = 0;

// Names and data are released with std::free, so whatever is stored here must come from malloc.
// One file's name, data, size and type share the same index across the parallel arrays and must
// move together.
MemoryFileGroup MemoryFileGroups[kMemoryGroupCount] = {};

namespace {

// Extensions of the configuration's order codes (index 0 unused).
constexpr const char* kImageOrderExtensions[] = {nullptr, ".png", ".bmp", ".jpg", ".gif", ".psb", ".webp"};
constexpr const char* kSoundOrderExtensions[] = {nullptr, ".ogg", ".wav"};
// How many order bytes the search reads. The order arrays are longer, and the bytes behind these
// are ignored.
constexpr size_t kImageOrderLength = 7;
constexpr size_t kSoundOrderLength = 2;

// Extensions by FileType, in the order they are tested.
struct TypedExtension {
    const char* extension;
    uint8_t type;
};
// No extension here is the ending of another, so a name can match one entry at most.
constexpr TypedExtension kTypedExtensions[] = {
    {".bmp", kFileTypeBmp}, {".png", kFileTypePng}, {".jpg", kFileTypeJpg}, {".gif", kFileTypeGif},
    {".psd", kFileTypePsd}, {".vcg", kFileTypeVcg}, {".psb", kFileTypePsb}, {".webp", kFileTypeWebp},
    {".wav", kFileTypeWav}, {".ogg", kFileTypeOgg},
};

// ".psd" and ".vcg" have types above but are not listed here, so an image name ending in one of
// them counts as having no extension.
constexpr const char* kImageExtensions[] = {".bmp", ".png", ".jpg", ".gif", ".psb", ".webp"};
constexpr const char* kSoundExtensions[] = {".wav", ".ogg"};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters match either case; both bytes of a Shift-JIS character must
// be equal as they are (a trail byte may look like a letter).
bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
    for (;;) {
        // A lead byte directly before the terminator is compared as a single byte, so the step of
        // two cannot jump over the end of the string.
        if (IsLeadByte(static_cast<uint8_t>(*a)) && a[1] != '\0') {
            // a[0] is not zero here, so b[1] is read only once b[0] is known not to be b's
            // terminator.
            if (a[0] != b[0] || a[1] != b[1]) return false;
            a += 2;
            b += 2;
            continue;
        }
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
        // Both characters are equal at this point, so a zero in a means that b ends here too; a
        // shorter b has already failed the test above.
        if (*a == '\0') return true;
        ++a;
        ++b;
    }
}

template <size_t N>
bool HasAnyExtension(const char* name, const char* const (&extensions)[N]) {
    for (const char* e : extensions)
        if (HasExtension(name, e)) return true;
    return false;
}

// A copy of size bytes with a zero byte behind them; nullptr when memory runs out.
uint8_t* AllocateFileBuffer(uint64_t size) {
    // The largest accepted size is 0x7FFFFFFF, so the extra byte below cannot overflow even a
    // 32-bit size_t, and the size fits the record's 32-bit field.
    if (size >= 0x80000000u) return nullptr;
    // The extra byte is not set here: the callers write the zero after filling the buffer. It also
    // turns an empty file into a request for one byte, so a null result is not confused with a
    // size of zero.
    return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
}

}  // namespace

uint8_t GetFileTypeByExtension(const char* name) {
    for (const TypedExtension& e : kTypedExtensions)
        if (HasExtension(name, e.extension)) return e.type;
    return kFileTypeOther;
}

bool HasExtension(const char* name, const char* extension) {
    if (name == nullptr || extension == nullptr) return false;
    const size_t n = std::strlen(name);
    const size_t e = std::strlen(extension);
    if (e > n) return false;
    // The tail is found by counting bytes, which could land inside a Shift-JIS pair. The
    // extensions used here start with '.', and 0x2E cannot be a trail byte, so a match never
    // begins in the middle of a character.
    return EqualsIgnoringAsciiCase(name + n - e, extension);
}

int32_t FileExistsOnDisk(const char* path) { return platform::PathIsFile(path) ? 1 : 0; }

int32_t FindInCompilerOutput(ResourceFile* record, const char* path) {
    for (int32_t i = 0; i < CompilerItemCount; ++i) {
        if (CompilerItems[i].name != nullptr && EqualsIgnoringAsciiCase(CompilerItems[i].name, path)) {
            // Only the index is kept, so CompilerItems must not change between this search and the
            // load.
            record->compilerItem = i;
            return kSourceCompilerOutput;
        }
    }
    return 0;
}

int32_t FindInMemoryGroups(ResourceFile* record, const char* path) {
    for (int32_t g = 0; g < kMemoryGroupCount; ++g) {
        const MemoryFileGroup& group = MemoryFileGroups[g];
        // The second bound keeps the scan inside the arrays even if count is larger than the
        // table.
        for (int32_t n = 0; n < group.count && n < kMemoryGroupSlots; ++n) {
            if (group.names[n] != nullptr && EqualsIgnoringAsciiCase(group.names[n], path)) {
                // Group and slot are positions, not handles: a later removal or replacement in the
                // same group shifts the entries and makes them stale.
                record->group = g;
                record->slot = n;
                record->fileType = static_cast<uint8_t>(group.types[n]);
                record->sourceKind = kSourceMemoryGroup;
                return kSourceMemoryGroup;
            }
        }
    }
    return 0;
}

// The order of the tests is the priority: a loose file hides a compiler item of the same name,
// which in turn hides a pack entry. Returns the source kind, 0 when nothing matches, or -2 when a
// pack that may hold the file cannot be opened. A compiler item keeps kFileTypeOther whatever its
// extension.
int32_t LocateResourceFile(ResourceFile* record, const char* path, uint8_t wantType) {
    record->sourceKind = kSourceNone;
    record->fileType = kFileTypeOther;
    // Both of the project's source orders come down to this one: the second
    // only tests the loose file twice.
    if (FileExistsOnDisk(path) != 0) {
        record->sourceKind = kSourceLooseFile;
        if (wantType != 0) record->fileType = GetFileTypeByExtension(path);
        return kSourceLooseFile;
    }
    if (FindInCompilerOutput(record, path) != 0) {
        record->sourceKind = kSourceCompilerOutput;
        return kSourceCompilerOutput;
    }
    const int32_t pack = FindInPackDirectory(record, path);
    if (pack < 0) return -2;
    if (pack == kSourcePack) return kSourcePack;
    return 0;
}

// Returns 0 when found, with the full path in out and the source in the record, 1 when not found,
// and -1 for an unknown kind or a failed pack search. The buffer behind out must hold kPathBytes
// bytes, and separators in the caller's name are rewritten in place.
int32_t ResolveResourceName(ResourceFile* record, char* out, char* name, uint8_t kind) {
    if (kind != kResourceImage && kind != kResourceSound && kind != kResourceAnyFile) return -1;
    out[0] = '\0';
    ReplaceByteSjis(name, '\\', '/');
    char path[kPathBytes];
    // Only a path too long for any file system is refused here: such a file
    // cannot exist.
    if (ResolveObjectPath(path, sizeof path, name, "", 1) < 0) return 1;
    LowerAsciiSjis(path);
    // The name comparisons ignore ASCII case but do not treat '/' and '\' as equal, so the path
    // must settle on one separator before the search.
    ReplaceByteSjis(path, '/', '\\');

    // A recognised extension is final: if "bg.bmp" is missing, "bg.png" is not tried. An
    // unrecognised one is kept as part of the name, so the image "bg.psd" is tried as "bg.psd.png"
    // for code 1. Names of kind kResourceAnyFile are tried exactly as given.
    bool hasExtension = true;
    if (kind == kResourceImage) hasExtension = HasAnyExtension(path, kImageExtensions);
    if (kind == kResourceSound) hasExtension = HasAnyExtension(path, kSoundExtensions);

    if (hasExtension) {
        std::memcpy(out, path, std::strlen(path) + 1);
        const int32_t found = LocateResourceFile(record, out, 1);
        if (found < 0) return -1;
        return found != 0 ? 0 : 1;
    }

    const uint8_t* order = kind == kResourceImage ? ImageExtensionOrder : SoundExtensionOrder;
    const size_t orderLength = kind == kResourceImage ? kImageOrderLength : kSoundOrderLength;
    // The highest valid index of each extension table; it must be raised when a table grows, or
    // the new code is skipped.
    const size_t codeLimit = kind == kResourceImage ? 6 : 2;
    const char* const* extensions = kind == kResourceImage ? kImageOrderExtensions : kSoundOrderExtensions;
    const size_t pathLength = std::strlen(path);
    // The first hit wins: with an image order of 2, 1, 0 and so on, "bg" is tried as "bg.bmp" and
    // then as "bg.png".
    for (size_t i = 0; i < orderLength; ++i) {
        const uint8_t code = order[i];
        // Codes outside the table are skipped like 0.
        if (code == 0 || code > codeLimit) continue;
        const char* extension = extensions[code];
        const size_t extensionLength = std::strlen(extension);
        // The terminator needs a byte too: 256 characters plus ".png" fill the 261 bytes exactly,
        // while 257 are skipped.
        if (pathLength + extensionLength >= kPathBytes) continue;
        std::memcpy(out, path, pathLength);
        std::memcpy(out + pathLength, extension, extensionLength + 1);
        record->sourceKind = kSourceNone;
        record->fileType = kFileTypeOther;
        const int32_t found = LocateResourceFile(record, out, 1);
        // Going on to the next extension could return a lower-ranked file in place of the one that
        // the unopened pack may hold.
        if (found < 0) return -1;
        if (found != 0) return 0;
    }
    // Here out may still hold the last candidate tried, so callers must go by the result and not
    // by the path.
    return 1;
}

// The record is changed only on success, and then its data pointer is overwritten without freeing
// an earlier buffer, so the caller must have released that first.
int32_t LoadPlainFile(ResourceFile* record, const char* name) {
    platform::FileHandle file = platform::OpenFileForReading(name);
    if (file == 0) {
        ReportError(kErrorFileUnreadable, 1, name);
        return -3;
    }
    const int64_t length = platform::GetOpenFileLength(file);
    if (length < 0) {
        platform::CloseOpenFile(file);
        ReportError(kErrorFileUnreadable, 1, name);
        return -3;
    }
    uint8_t* data = AllocateFileBuffer(static_cast<uint64_t>(length));
    if (data == nullptr) {
        platform::CloseOpenFile(file);
        ReportError(kErrorFileOutOfMemory, 1, name);
        return -3;
    }
    const size_t size = static_cast<size_t>(length);
    if (platform::ReadOpenFile(file, data, size) != size) {
        // A file that changed under the read: without a report the callers
        // that find nothing to say (the compiled data) would stop silently.
        platform::CloseOpenFile(file);
        std::free(data);
        ReportError(kErrorFileUnreadable, 1, name);
        return -3;
    }
    platform::CloseOpenFile(file);
    // The closing zero is not counted in the size.
    data[size] = 0;
    record->data = data;
    record->size = static_cast<uint32_t>(size);
    return 0;
}

namespace {

int32_t CopyIntoRecord(ResourceFile* record, const uint8_t* source, uint32_t size, const char* name) {
    uint8_t* data = AllocateFileBuffer(size);
    if (data == nullptr) {
        ReportError(kErrorFileOutOfMemory, 1, name);
        return -3;
    }
    // An empty item may have a null source, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (size != 0) std::memcpy(data, source, size);
    data[size] = 0;
    record->data = data;
    record->size = size;
    return 0;
}

}  // namespace

int32_t LoadFromCompilerOutput(ResourceFile* record, const char* name) {
    if (record->compilerItem < 0 || record->compilerItem >= CompilerItemCount) return -3;
    const CompilerItem& item = CompilerItems[record->compilerItem];
    // The record gets its own copy, so FreeResourceData can free it without touching the
    // compiler's item.
    return CopyIntoRecord(record, item.data, item.length, name);
}

int32_t LoadFromMemoryGroup(ResourceFile* record, const char* name) {
    if (record->group < 0 || record->group >= kMemoryGroupCount || record->slot < 0 ||
        record->slot >= kMemoryGroupSlots)
        return -3;
    const MemoryFileGroup& group = MemoryFileGroups[record->group];
    return CopyIntoRecord(record, group.data[record->slot], group.sizes[record->slot], name);
}

// For a loose file, name is the path that gets opened, so pass the one ResolveResourceName wrote.
// For compiler items and memory groups it only labels error messages. A record without a source
// gives -3, with no report from here.
int32_t LoadResourceData(ResourceFile* record, const char* name) {
    switch (record->sourceKind) {
        case kSourceLooseFile: return LoadPlainFile(record, name);
        case kSourcePack: return LoadPackEntry(record, name);
        case kSourceCompilerOutput: return LoadFromCompilerOutput(record, name);
        case kSourceMemoryGroup: return LoadFromMemoryGroup(record, name);
        default: return -3;
    }
}

void FreeResourceData(ResourceFile* record) {
    std::free(record->data);
    // Clearing the pointer makes a second call free nothing.
    record->data = nullptr;
    record->size = 0;
}

// Frees the name but not the data, so the caller must save the data pointer first or the block is
// lost. The count stays unchanged: with 3 entries, removing slot 0 moves entries 1 and 2 down and
// leaves entry 2 empty.
void RemoveMemoryGroupEntry(int32_t g, int32_t slot) {
    if (g < 0 || g >= kMemoryGroupCount || slot < 0 || slot >= kMemoryGroupSlots) return;
    MemoryFileGroup& group = MemoryFileGroups[g];
    std::free(group.names[slot]);
    group.totalBytes -= group.sizes[slot];
    const int32_t last = group.count < kMemoryGroupSlots ? group.count : kMemoryGroupSlots;
    for (int32_t n = slot; n + 1 < last; ++n) {
        group.names[n] = group.names[n + 1];
        group.data[n] = group.data[n + 1];
        group.sizes[n] = group.sizes[n + 1];
        group.types[n] = group.types[n + 1];
    }
    if (last > slot) {
        // The caller refills the last entry; until then it holds nothing.
        group.names[last - 1] = nullptr;
        group.data[last - 1] = nullptr;
        group.sizes[last - 1] = 0;
        group.types[last - 1] = 0;
    }
}

namespace {

// Each copy takes a full kPathBytes block whatever its length, and a longer path is cut to fit.
char* CopyGroupName(const char* path) {
    char* copy = static_cast<char*>(std::malloc(kPathBytes));
    if (copy == nullptr) return nullptr;
    CopySjisBounded(copy, kPathBytes, path, std::strlen(path));
    return copy;
}

}  // namespace

// Returns 0 when the file was stored and also when it does not exist, which leaves the group as it
// was; -1 means bad arguments, a failed search, a failed load or no memory.
int32_t LoadFileIntoMemoryGroup(int32_t g, int32_t slot, char* name, uint8_t kind, uint8_t replace) {
    if (g < 0 || g >= kMemoryGroupCount) return -1;
    MemoryFileGroup& group = MemoryFileGroups[g];
    // The file command passes the count (or 512 with replace); nothing else
    // may land outside the tables.
    if (slot < 0 || slot >= kMemoryGroupSlots || (replace != 0 && slot == 0)) return -1;
    ResourceFile record;
    char path[kPathBytes];
    const int32_t resolved = ResolveResourceName(&record, path, name, kind);
    if (resolved < 0) return -1;
    if (resolved != 0) return 0;

    // With replace the slot counts from one, so 512 means entry 511.
    const int32_t target = replace != 0 ? slot - 1 : slot;
    if (record.sourceKind == kSourceMemoryGroup && record.group == g) {
        // Already held by this group: move the entry to the target, keeping its data.
        const int32_t from = record.slot;
        uint8_t* data = group.data[from];
        const uint32_t size = group.sizes[from];
        const uint32_t type = group.types[from];
        char* copy = CopyGroupName(path);
        if (copy == nullptr) return -1;
        RemoveMemoryGroupEntry(g, from);
        group.names[target] = copy;
        group.data[target] = data;
        group.sizes[target] = size;
        group.types[target] = type;
        group.totalBytes += size;
        return 0;
    }

    if (LoadResourceData(&record, path) != 0) return -1;
    // The data and the name are both obtained before any entry is touched, so a failure up to here
    // leaves the group intact.
    char* copy = CopyGroupName(path);
    if (copy == nullptr) {
        FreeResourceData(&record);
        return -1;
    }
    if (replace == 0) {
        // The file command appends (slot = count); an entry already there is given up.
        std::free(group.names[slot]);
        std::free(group.data[slot]);
        group.totalBytes -= group.sizes[slot];
        group.names[slot] = copy;
        group.data[slot] = record.data;
        group.sizes[slot] = record.size;
        group.types[slot] = record.fileType;
        group.totalBytes += record.size;
        // The count rises whichever slot was filled, so an append must pass slot equal to count.
        group.count += 1;
        return 0;
    }
    // A full group drops its oldest file and takes the new one last.
    std::free(group.names[0]);
    std::free(group.data[0]);
    group.totalBytes -= group.sizes[0];
    const int32_t last = group.count < kMemoryGroupSlots ? group.count : kMemoryGroupSlots;
    // With count and slot both 512, entries 1 to 511 move down to 0 to 510, and entry 511 is
    // cleared below before it takes the new file. The count does not change.
    for (int32_t n = 0; n + 1 < last; ++n) {
        group.names[n] = group.names[n + 1];
        group.data[n] = group.data[n + 1];
        group.sizes[n] = group.sizes[n + 1];
        group.types[n] = group.types[n + 1];
    }
    if (last > 0) {
        // The shift leaves the last entry's pointers in two places; clearing the old one keeps a
        // block from being freed twice.
        group.names[last - 1] = nullptr;
        group.data[last - 1] = nullptr;
        group.sizes[last - 1] = 0;
        group.types[last - 1] = 0;
    }
    // The file command always replaces into the last entry; any other slot
    // gives up the file that moved there rather than leak it.
    if (target != last - 1) {
        std::free(group.names[target]);
        std::free(group.data[target]);
        group.totalBytes -= group.sizes[target];
    }
    group.names[target] = copy;
    group.data[target] = record.data;
    group.sizes[target] = record.size;
    group.types[target] = record.fileType;
    group.totalBytes += record.size;
    return 0;
}

void ResetResourceLocatorState() {
    for (MemoryFileGroup& group : MemoryFileGroups) {
        // Goes through all slots and not just the first count, so that a block held behind the
        // count is also freed before memset erases its pointer.
        for (int32_t n = 0; n < kMemoryGroupSlots; ++n) {
            // Nearly every slot is empty: one test for its name and data together.
            if ((reinterpret_cast<uintptr_t>(group.names[n]) | reinterpret_cast<uintptr_t>(group.data[n])) == 0) continue;
            std::free(group.names[n]);
            std::free(group.data[n]);
        }
        std::memset(&group, 0, sizeof group);
    }
    std::memset(ImageExtensionOrder, 0, sizeof ImageExtensionOrder);
    std::memset(SoundExtensionOrder, 0, sizeof SoundExtensionOrder);
    std::memset(SourceOrderFlags, 0, sizeof SourceOrderFlags);
    CompilerItems = nullptr;
    CompilerItemCount = 0;
}
