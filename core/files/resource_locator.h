// Finding project files (compiled data, images, sounds, movies, text files)
// and reading them whole into memory. A name from a script is normalised,
// given an extension from the project's order when it has none, and looked
// up as a loose file under the current folder, then in the script compiler's
// output, then in the packs; the loader of the source that held it reads it.
//
// Everything here is re-entrant: the frame's thread and the sound thread
// (inside its pass under EngineLock) resolve and load at the same time; they
// share only what start-up fixed (the pack directory, the compiler output).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/files/paths.h"

// Where a ResourceFile was found.
inline constexpr uint8_t kSourceNone = 0;
inline constexpr uint8_t kSourceLooseFile = 1;
inline constexpr uint8_t kSourcePack = 2;
inline constexpr uint8_t kSourceCompilerOutput = 3;
inline constexpr uint8_t kSourceMemoryGroup = 4;

// FileType codes, by extension.
inline constexpr uint8_t kFileTypeOther = 0;
inline constexpr uint8_t kFileTypeBmp = 1;
inline constexpr uint8_t kFileTypePng = 2;
inline constexpr uint8_t kFileTypeJpg = 3;
inline constexpr uint8_t kFileTypeGif = 4;
inline constexpr uint8_t kFileTypeWav = 5;
inline constexpr uint8_t kFileTypeOgg = 6;
inline constexpr uint8_t kFileTypePsd = 7;
inline constexpr uint8_t kFileTypeVcg = 8;
inline constexpr uint8_t kFileTypePsb = 9;
inline constexpr uint8_t kFileTypeWebp = 10;

// Kinds of ResolveResourceName.
inline constexpr uint8_t kResourceImage = 0;
inline constexpr uint8_t kResourceSound = 1;
inline constexpr uint8_t kResourceAnyFile = 9;

// One found file: filled by the locator, completed by a loader.
struct ResourceFile {
    uint32_t size = 0;          // bytes of data (loader)
    uint8_t* data = nullptr;    // the bytes, allocated by the loader with std::malloc, owned by the caller
    uint8_t sourceKind = 0;     // kSource*
    uint8_t fileType = 0;       // kFileType*
    int32_t directoryIndex = 0; // pack: position in the merged PackDirectory
    int32_t packIndex = 0;      // pack: index into PackPaths
    int64_t dataPosition = 0;   // pack: behind the entry's type byte, relative to the pack's base
    int32_t compilerItem = 0;   // compiler output: index into CompilerItems
    int32_t group = 0;          // memory group: 0..3
    int32_t slot = 0;           // memory group: entry
};

// The extension orders of the project configuration, filled by the
// configuration loader and read here. Image codes: 1 ".png", 2 ".bmp",
// 3 ".jpg", 4 ".gif", 5 ".psb", 6 ".webp"; sound codes: 1 ".ogg", 2 ".wav";
// 0 and any other value are skipped. Seven and two bytes are used.
extern uint8_t ImageExtensionOrder[8];
extern uint8_t SoundExtensionOrder[4];
// The project's two source-order flags. Both orders find the same file
// (loose file, compiler output, pack), so they change nothing here.
extern uint8_t SourceOrderFlags[2];

// The files the script compiler handed over in development mode, kept for
// the whole run (filled by the compiler link).
struct CompilerItem {
    const char* name;    // the path as the locator looks it up, e.g. vtbin\vtcfg.vbn
    uint32_t length;     // bytes of data
    const uint8_t* data;
};
extern const CompilerItem* CompilerItems;
extern int32_t CompilerItemCount;

// The memory file groups of the file command: four groups (scripts number
// them 1..4) of at most 512 files each.
inline constexpr int32_t kMemoryGroupCount = 4;
inline constexpr int32_t kMemoryGroupSlots = 513;
inline constexpr int32_t kMemoryGroupMaxFiles = 512;
struct MemoryFileGroup {
    char* names[kMemoryGroupSlots];     // 261-byte texts
    uint8_t* data[kMemoryGroupSlots];
    uint32_t sizes[kMemoryGroupSlots];
    uint32_t types[kMemoryGroupSlots];
    int32_t count;
    uint64_t totalBytes;
};
extern MemoryFileGroup MemoryFileGroups[kMemoryGroupCount];

// Normalises `name` (changed in place: '\' becomes '/') and finds it. out
// must hold kPathBytes bytes and receives the path that was found. Kind 0
// image, 1 sound (a missing extension is tried from the project's order),
// 9 any file (the name carries its extension). Returns 0 found (the record is
// filled), 1 not found (also for a path too long to exist), -1 for an unknown
// kind or a pack that cannot be opened.
int32_t ResolveResourceName(ResourceFile* record, char* out, char* name, uint8_t kind);

// Looks a normalised path up in the loose files, the compiler output and the
// packs, in that order. Returns the source kind found (1, 3 or 2), 0 when no
// source holds it, -2 when a pack cannot be opened. With wantType, a loose
// file's type comes from its extension (a pack entry's type always comes from
// its entry, a compiler item's stays 0).
int32_t LocateResourceFile(ResourceFile* record, const char* path, uint8_t wantType);

// 1 when the path exists and is not a folder, else 0.
int32_t FileExistsOnDisk(const char* path);
// 3 with the item index when an item's name equals the path (ASCII case
// ignored), else 0.
int32_t FindInCompilerOutput(ResourceFile* record, const char* path);
// 4 with group, slot and type when a group entry's name equals the path
// (ASCII case ignored), else 0. Not part of the source order.
int32_t FindInMemoryGroups(ResourceFile* record, const char* path);

uint8_t GetFileTypeByExtension(const char* name);
// Whether the name ends with the extension (ASCII case ignored).
bool HasExtension(const char* name, const char* extension);

// Loaders by source kind, each (record, name for messages). They return 0,
// -2 (damaged or undecodable) or -3 (cannot open, out of memory) after their
// own report, and set the record's data and size. The data carries one zero
// byte behind its size, so text readers may treat it as terminated.
int32_t LoadPlainFile(ResourceFile* record, const char* name);           // source 1
int32_t LoadFromCompilerOutput(ResourceFile* record, const char* name);  // source 3
int32_t LoadFromMemoryGroup(ResourceFile* record, const char* name);     // source 4
// (LoadPackEntry, source 2, is in core/files/pack_archive.h.)
// The loader of the record's source kind; -3 for a record that names none.
int32_t LoadResourceData(ResourceFile* record, const char* name);
// Frees the record's data and clears data and size.
void FreeResourceData(ResourceFile* record);

// Preloads a project file into a memory group (group 0..3, slot n). Returns 0
// (also when the file is not found: nothing is loaded) or -1.
int32_t LoadFileIntoMemoryGroup(int32_t group, int32_t slot, char* name, uint8_t kind, uint8_t replace);
// Takes an entry out of a group's tables: frees its name (not its data),
// subtracts its size and moves the later entries down; the count stays.
void RemoveMemoryGroupEntry(int32_t group, int32_t slot);

// Frees every memory group and forgets the compiler output and the orders
// (start of a test, end of a run).
void ResetResourceLocatorState();
