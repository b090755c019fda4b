// Writing pack archives (.vpf): the library behind the vtpack tool, also
// linked by the tests and benchmarks that need packs, whole or damaged on
// purpose. Host code only; the engine reads packs, it never writes them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vtpack {

// zlib when it is smaller, else stored. An entry none of whose 256 KB pieces
// begins with 64 KB that zlib's fastest level shrinks counts as not smaller
// without a full try (noise is recognised at a glance).
inline constexpr int kMethodAuto = -1;
inline constexpr uint8_t kTypeByExtension = 0xFF;

struct EntryInput {
    std::string name;        // as the engine looks it up: folders separated by '\'
    std::string data;
    int method = kMethodAuto;  // 0 stored, 1 zlib, or kMethodAuto
    uint8_t type = kTypeByExtension;
    // Bytes held elsewhere, used instead of `data` when set; the caller keeps
    // them alive until the pack is written (files read into buffers of their
    // own, never copied into a string).
    std::string_view view{};

    std::string_view Bytes() const { return view.data() != nullptr ? view : std::string_view(data); }
};

struct PackOptions {
    uint32_t version = 555;
    bool magic = true;
    bool recovery = true;   // false: every recovery record has P = 0
    int level = 9;          // zlib level
    bool keepCase = false;  // store names as given (the hash is always of the lower-cased name)
    // Threads that compress; the pack's bytes are the same for any number.
    unsigned threads = 1;
    // Called now and then from the calling thread while entries are
    // compressed: bytes of input done so far and in all.
    std::function<void(uint64_t done, uint64_t total)> progress;
};

// A zlib stream of `data`, made of pieces of kDeflatePieceBytes deflated
// apart (each primed with the 32 KB before it), so that they can be made on
// several threads. Data of one piece gives the bytes of zlib's compress2().
inline constexpr size_t kDeflatePieceBytes = 256 * 1024;
std::string DeflatePieces(const std::string& data, int level, unsigned threads);

// Where each entry ended up, for tools and tests that change a pack afterwards.
struct EntryLayout {
    std::string name;         // as stored (unscrambled)
    uint32_t directoryOffset; // of the entry's hash field
    uint8_t method;
    uint32_t size;
    uint32_t storedSize;
    uint64_t dataOffset;
    uint64_t recoveryOffset;  // behind the stored data
};

// A name as the engine looks it up: '/' becomes '\', ASCII letters are
// lowered; both bytes of a Shift-JIS character are kept as they are.
std::string NormaliseEntryName(const std::string& name);
// FileType code by extension (0 for any other).
uint8_t FileTypeOfName(const std::string& name);

// The whole pack. Throws std::runtime_error for a name of 0 or more than 255
// bytes, or two entries of one name (ASCII case ignored) unless allowed.
std::string BuildPack(const std::vector<EntryInput>& entries, const PackOptions& options,
                      std::vector<EntryLayout>* layout = nullptr, bool allowDuplicates = false);

// Where WritePack puts a pack, in order: its size first, then its bytes.
struct PackSink {
    std::function<void(uint64_t size)> size;  // may be empty
    std::function<void(const char* bytes, size_t n)> write;
};

// The same pack as BuildPack, written through `sink` (a file, without the
// whole pack in memory); gives its size.
uint64_t WritePack(const std::vector<EntryInput>& entries, const PackOptions& options, const PackSink& sink,
                   std::vector<EntryLayout>* layout = nullptr, bool allowDuplicates = false);

// Reads a pack's directory back (our own packs and damaged ones): false with
// a reason when the header or directory does not hold together.
bool ReadPackLayout(const std::string& pack, std::vector<EntryLayout>* layout, std::string* error,
                    uint32_t* version = nullptr);

// Damage on purpose. Each throws std::runtime_error when the spot is outside the entry.
// Inverts byte `byteInBlock` of 1 KB block `block` of the stored data.
void FlipStoredByte(std::string* pack, const EntryLayout& entry, uint32_t block, uint32_t byteInBlock);
// The recovery record: P (parity length), N (block count), or parity byte 0.
enum class RecoveryDamage { ParityLength, BlockCount, ParityByte, CheckValue };
void DamageRecovery(std::string* pack, const EntryLayout& entry, RecoveryDamage what);
// Overwrites fields of an entry's directory record.
void SetEntryMethod(std::string* pack, const EntryLayout& entry, uint8_t method);
void SetEntrySize(std::string* pack, const EntryLayout& entry, uint32_t size);
void SetEntryDataOffset(std::string* pack, const EntryLayout& entry, uint64_t offset);
// Overwrites the header's entry count or directory size.
void SetHeaderEntryCount(std::string* pack, uint32_t count);
void SetHeaderDirectorySize(std::string* pack, uint32_t size);

// The two names whose MurmurHash2 values are equal.
inline constexpr const char* kCollidingNameA = "p\\16652.png";
inline constexpr const char* kCollidingNameB = "p\\19533.png";

// `count` tiny stored entries "gen\NNNNNNN.dat" (from `first` on), empty,
// for packs of many entries.
std::vector<EntryInput> GeneratedEntries(uint32_t first, uint32_t count);

}  // namespace vtpack
