// Pack archives (.vpf): registered at start-up from the executable's folder
// and its "pac" subfolder (or the pack appended to a single-file game),
// merged into one directory sorted by name hash, looked up by hash and name,
// and read with verification, one-block repair and decompression.
//
// The directory, the paths and the name table are fixed once start-up has
// built them; lookups and loads open the pack and close it again, so the
// frame's thread and the sound thread may use them at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/files/pack_names.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "platform/file_api.h"

inline constexpr int32_t kMaxPacks = 100;            // at most 99 are registered
inline constexpr uint32_t kMaxPackEntries = 200000;  // at most 199,999 in all
inline constexpr int32_t kUpdatePackSlots = 9;       // "update1.vpf" .. "update9.vpf"
inline constexpr int32_t kPackFolderQueueSize = 1000;
inline constexpr uint8_t kPackFolderDepthLimit = 32;
// The folder scan covers the start folder and its direct "pac" subfolder.
inline constexpr uint8_t MaxPackFolderDepth = 1;

// Registered packs, in registration order (paths as found, lower-cased).
extern char PackPaths[kMaxPacks][kPathBytes];
extern int32_t PackCount;
// One slot per update pack number; "" when none was found.
extern char UpdatePackPaths[kUpdatePackSlots][kPathBytes];

// The merged directory: three parallel arrays of DirectoryCount entries,
// sorted by hash (unsigned, ascending) once built.
struct PackDirectoryArrays {
    std::vector<uint32_t> hashes;
    std::vector<int32_t> packIndexes;
    std::vector<uint32_t> positions;  // of the entry's length byte, relative to its pack's base
};
extern PackDirectoryArrays PackDirectory;
extern uint32_t DirectoryCount;
// Set when two entries of the merged directory had equal hashes.
extern uint8_t DuplicateNamesSeen;

// T of the name scrambling and the key of compiled scripts (most significant
// byte first), built by BuildPackNameTableAndScriptKey.
extern uint8_t PackNameTable[256];
extern uint8_t ScriptKey[4];

// An open pack: positions are relative to its base (0 for a pack file, the
// appended pack's start in a single-file game).
struct ArchiveStream {
    platform::FileHandle file = 0;
    uint8_t open = 0;
    int64_t base = 0;
    int64_t length = 0;    // bytes behind the base
    int64_t position = 0;  // relative to the base
};

// Builds PackNameTable and ScriptKey; 0.
int32_t BuildPackNameTableAndScriptKey();

// Start-up: registers every pack (folder scan, or the appended pack of a
// single-file game), then the update packs, merges and sorts the directory.
// 0, or -1 after an error has been reported (start-up stops).
int32_t BuildPackDirectory();
// Breadth-first scan from `start` ("." at start-up); 0 or -1 (reported).
int32_t ScanPackFolders(uint8_t maxDepth, const char* start);
// 0 registered (or skipped for a missing magic), -1 refused (reported),
// -2 cannot be opened (901040 reported).
int32_t RegisterPackFile(const char* path);

// 2 found (type, pack, directory index and data position set), 0 not in any
// pack, -2 when a pack that may hold it cannot be opened (not reported).
int32_t FindInPackDirectory(ResourceFile* record, const char* path);
// Reads, verifies, repairs and decompresses the record's entry: 0, -2
// (damaged, 104100 and the like reported) or -3 (cannot open, out of memory,
// unknown method; reported).
int32_t LoadPackEntry(ResourceFile* record, const char* name);
// With the stream just behind an entry's stored data (its recovery record):
// 0 the data is intact, 1 repaired in memory, -1 damaged beyond repair.
int32_t VerifyAndRepair(ArchiveStream* stream, uint8_t* data, uint32_t size, uint32_t expectedHash,
                        const char* name);

// Opens the path as a pack (the executable itself, at the appended pack's
// base, in a single-file game). False when it cannot be opened.
bool OpenArchiveStream(ArchiveStream* stream, const char* path);
// Opens registered pack `index` the way every lookup and load does:
// ExeFolder + its path when the registered path is relative, so packs stay
// reachable after the current folder has changed.
bool OpenPackByIndex(ArchiveStream* stream, int32_t index);
bool SeekArchiveStream(ArchiveStream* stream, int64_t offset);
// Reads return false at the end of the data (nothing partial is used).
bool ReadArchiveByte(ArchiveStream* stream, uint8_t* value);
bool ReadArchiveU32(ArchiveStream* stream, uint32_t* value);
bool ReadArchiveU64(ArchiveStream* stream, uint64_t* value);
bool ReadArchiveBytes(ArchiveStream* stream, void* buffer, size_t count);
int64_t TellArchiveStream(const ArchiveStream* stream);
void CloseArchiveStream(ArchiveStream* stream);

// Directory upkeep: exchange two entries; sort all by hash.
void SwapPackEntries(uint32_t a, uint32_t b);
void SortPackEntries();

// The registered pack path that messages show for pack `index` ("" when none).
const char* PackPathForMessages(int32_t index);

// Forgets every pack (start of a test; the directory lives for a whole run).
void ResetPackArchiveState();
