// vtpack: writes the pack archives (.vpf) a game ships, from a folder or a
// list of files, and lists and checks existing packs. For tests it can also
// damage the pack it writes in chosen ways.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <thread>

#include "core/files/pack_names.h"
#include "tools/common/text_encoding.h"
#include "tools/common/tool_version.h"
#include "tools/common/whole_file.h"
#include "tools/vtpack/pack_listing.h"
#include "tools/vtpack/pack_writer.h"

namespace fs = std::filesystem;

namespace {

// Run parses the whole command line before it reads any input, then gathers entries from the
// folder or list, --add, the collision pair and --generate, in that order. WritePackFile gets them
// all at once, or a slice at a time under --split. Without damage steps the pack streams to the
// output; with them it is built in memory, changed by ApplyDamage through the EntryLayouts, and
// only then written. Entries from a folder only view buffers held in Run's fileBytes, which must
// live until the last pack is done. Failures travel as exceptions, and main turns them into the
// exit status.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The option chain in Run is the other half of this text, and the defaults quoted here (level 9,
// version 555) come from PackOptions, so a change in one place needs the other.
const char kUsage[] =
    "Usage:\n"
    "  vtpack [options] OUTPUT.vpf FOLDER     pack every file below FOLDER\n"
    "  vtpack [options] --files LIST OUTPUT.vpf\n"
    "                                         pack the files a list names\n"
    "  vtpack --list PACK.vpf                 list a pack and check every entry\n"
    "  vtpack --help | --version\n"
    "\n"
    "Entry names are the paths below FOLDER with '\\' between folders and ASCII\n"
    "letters lowered. Names are stored in Shift-JIS, as the engine looks them up:\n"
    "UTF-8 names are converted (a name with a character Shift-JIS lacks is\n"
    "refused), names that are not UTF-8 are taken as Shift-JIS bytes. A LIST\n"
    "holds one file a line: \"FILE\" (named by its path as written, relative to\n"
    "the list's folder) or \"NAME<TAB>FILE\"; empty lines and lines starting\n"
    "with '#' are skipped. The output's folder is created when missing.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet           print nothing on success (no summary, no progress)\n"
    "  --jobs N              read and compress on N threads (default: every\n"
    "                        processor vtpack may run on); the pack is the\n"
    "                        same for any N\n"
    "  --stored              store every entry uncompressed\n"
    "  --zlib                compress every entry, even when it grows\n"
    "                        (default: compress where that makes it smaller)\n"
    "  --level N             zlib level 0..9 (default 9)\n"
    "  --add NAME=FILE       add one more file under NAME (repeatable)\n"
    "  --keep-case           store names with their letter case (the name hash\n"
    "                        is always that of the lower-cased name)\n"
    "  --allow-duplicates    keep two entries of one name\n"
    "  --collision-pair      add p\\16652.png and p\\19533.png, whose name hashes\n"
    "                        are equal\n"
    "  --generate N          add N empty entries gen\\NNNNNNN.dat\n"
    "  --split N             write N entries a pack: OUTPUT-000.vpf, OUTPUT-001.vpf\n"
    "                        and so on (damage applies to every pack)\n"
    "  -h, --help            this text\n"
    "  --version             the tool's version\n"
    "\n"
    "Unusual packs on purpose, for tests:\n"
    "  --header-version N    header version (default 555)\n"
    "  --no-magic            write the file without the pack magic\n"
    "  --no-recovery         write recovery records without repair data\n"
    "\n"
    "Damage on purpose (applied after writing, in the order given; NAME is an\n"
    "entry name, BLOCK a 1 KB block number of its stored data or \"last\"):\n"
    "  --flip NAME:BLOCK[:BYTE]      invert one byte of the stored data\n"
    "  --damage-recovery NAME:WHAT   WHAT: length (P), count (N), parity (a parity\n"
    "                                byte) or check (the first block check)\n"
    "  --set-method NAME:M           overwrite the entry's method byte\n"
    "  --set-size NAME:N             overwrite the entry's size\n"
    "  --set-offset NAME:N           overwrite the entry's data offset\n"
    "  --entry-count N               overwrite the header's entry count\n"
    "  --directory-size N            overwrite the header's directory size\n"
    "  --truncate N                  cut the file to N bytes\n"
    "\n"
    "Exit status: 0 done, 1 failed (unreadable input, a damaged pack under\n"
    "--list), 2 wrong usage.\n";

// Thrown for a command line that cannot be carried out as written. main catches it ahead of the
// other exceptions to add the --help hint and exit with 2 instead of 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One damage option as typed: `option` keeps its leading dashes and `value` is unparsed text. It
// is read only in ApplyDamage, because entry names and the block "last" mean nothing before the
// pack's layout exists.
struct DamageStep {
    std::string option;
    std::string value;
};

std::string ReadOrThrow(const fs::path& path) {
    std::string bytes, why;
    // The path and the reader's reason both go into the message, since main prints just what() and
    // knows nothing of the file.
    if (!vttools::ReadWholeFile(path.string(), &bytes, &why)) throw std::runtime_error("cannot read " + path.string() + ": " + why);
    return bytes;
}

// The Shift-JIS form of an entry name given in UTF-8; a name that is not
// UTF-8 is taken to be Shift-JIS already.
std::string EntryName(const std::string& given) {
    // UTF-8 is tried first, so bytes valid in both encodings count as UTF-8. Plain ASCII such as
    // "a.txt" takes that way too.
    if (!vttools::IsUtf8(given)) {
        if (!vttools::IsCp932(given))
            throw std::runtime_error("the name " + vttools::Cp932ToUtf8Name(given) +
                                     " is neither UTF-8 nor Shift-JIS");
        return given;
    }
    std::string sjis;
    // The conversion refuses rather than substitutes: a replaced character would store a name that
    // no lookup asks for.
    if (!vttools::Utf8ToCp932(given, &sjis))
        throw std::runtime_error("the name " + given +
                                 " has a character that Shift-JIS lacks: the engine could never find it");
    return sjis;
}

// Reads a whole unsigned number, in base 0 of strtoull: "16" and "0x10" both give 16, while "010"
// is octal and gives 8. The full 64-bit value is returned; a narrower range, such as 0..9 for
// --level, is checked by the caller.
uint64_t ParseNumber(const std::string& text, const std::string& option) {
    if (text.empty()) throw UsageError(option + " needs a number");
    char* end = nullptr;
    // strtoull sets errno on overflow but does not reset it on success, so an old error would look
    // like a bad number here.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // A leftover character ("12x") leaves `end` short of the terminator. The minus sign needs its
    // own test because strtoull accepts "-1" and wraps it to the largest value.
    if (*end != '\0' || errno != 0 || text[0] == '-') throw UsageError(option + ": not a number: " + text);
    return value;
}

// NAME:REST, the name being everything up to the last ':' (names may hold ':').
std::pair<std::string, std::string> SplitLast(const std::string& value, const std::string& option) {
    const size_t colon = value.rfind(':');
    // A colon in front would mean an empty name. An empty part after the colon passes, and is left
    // for the caller to refuse, as ParseNumber does.
    if (colon == std::string::npos || colon == 0) throw UsageError(option + " needs NAME:VALUE");
    // "a:b.dat:7" gives the name "a:b.dat" and the value "7".
    return {value.substr(0, colon), value.substr(colon + 1)};
}

// Finds an entry whatever the case or slashes of the name asked for. With two entries of one name
// the first in the layout wins. The pointer goes into `layout`, so it holds only while that vector
// is unchanged; null means no such entry.
const vtpack::EntryLayout* FindEntry(const std::vector<vtpack::EntryLayout>& layout, const std::string& name) {
    // Both sides are normalised, since --keep-case can leave capitals in the stored name as well:
    // "Img/A.png" and "img\a.png" then compare equal.
    const std::string wanted = vtpack::NormaliseEntryName(name);
    for (const auto& entry : layout)
        if (vtpack::NormaliseEntryName(entry.name) == wanted) return &entry;
    return nullptr;
}

// A type of its own so that WritePackFile can tell "not in this pack", which is normal under
// --split, from damage that failed for another reason.
struct MissingEntry : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const vtpack::EntryLayout& RequireEntry(const std::vector<vtpack::EntryLayout>& layout, const std::string& name) {
    const vtpack::EntryLayout* entry = FindEntry(layout, name);
    if (entry == nullptr) throw MissingEntry("the pack has no entry " + name);
    return *entry;
}

// Carries out one step on the pack in memory. `layout` describes the pack as it was built and is
// not updated, so later steps still find entries at their first places even after an earlier step
// has overwritten directory fields. Options that concern the whole pack are handled first, because
// the rest need a NAME part.
void ApplyDamage(std::string* pack, const std::vector<vtpack::EntryLayout>& layout, const DamageStep& step) {
    const std::string& o = step.option;
    if (o == "--entry-count") return vtpack::SetHeaderEntryCount(pack, static_cast<uint32_t>(ParseNumber(step.value, o)));
    if (o == "--directory-size")
        return vtpack::SetHeaderDirectorySize(pack, static_cast<uint32_t>(ParseNumber(step.value, o)));
    if (o == "--truncate") {
        const uint64_t n = ParseNumber(step.value, o);
        // Cutting only: a length at or beyond the present size leaves the pack alone, where resize
        // would pad it with zero bytes.
        if (n < pack->size()) pack->resize(n);
        return;
    }
    if (o == "--flip") {
        // NAME:BLOCK or NAME:BLOCK:BYTE
        auto [head, last] = SplitLast(step.value, o);
        // Starts from the short form, NAME:BLOCK; the test below switches to the long form when
        // the text allows it. Without a third part the byte is 0.
        std::string name = head;
        std::string blockText = last;
        uint32_t byte = 0;
        const size_t colon = head.rfind(':');
        // "a.dat:3:5" is split into head "a.dat:3" and last "5", so another colon in the head may
        // part name and block. The long form also needs a last part that is a digit or empty.
        // Letting the empty one in makes "a.dat:3:" fail as a missing number, not as a missing
        // entry "a.dat:3".
        if (colon != std::string::npos && colon > 0 && (last.empty() || std::isdigit(static_cast<unsigned char>(last[0])))) {
            const std::string maybeBlock = head.substr(colon + 1);
            // The piece before BYTE must look like a block, or the colon belongs to the name:
            // "c:x.dat:2" stays block 2 of "c:x.dat". A name that itself ends in a colon and
            // digits is read as the long form, so "x:1:2" means block 1, byte 2 of "x".
            if (maybeBlock == "last" || (!maybeBlock.empty() && std::isdigit(static_cast<unsigned char>(maybeBlock[0])))) {
                name = head.substr(0, colon);
                blockText = maybeBlock;
                byte = static_cast<uint32_t>(ParseNumber(last, o));
            }
        }
        const auto& entry = RequireEntry(layout, name);
        uint32_t block = 0;
        if (blockText == "last") {
            // Without this test the subtraction below would wrap around for an entry with no
            // stored bytes and give a huge block number.
            if (entry.storedSize == 0) throw std::runtime_error("entry " + name + " has no data");
            // The last byte decides the block, not the size: with 1 KB blocks 2048 stored bytes
            // end in block 2047 / 1024 = 1, and 2049 bytes in block 2.
            block = (entry.storedSize - 1) / kPackBlockBytes;
        } else {
            block = static_cast<uint32_t>(ParseNumber(blockText, o));
        }
        return vtpack::FlipStoredByte(pack, entry, block, byte);
    }
    // The options left all have the form NAME:VALUE, and the entry is looked up before the value
    // is read. Under --split a pack without that entry therefore skips the step before a bad value
    // can be noticed.
    auto [name, value] = SplitLast(step.value, o);
    const auto& entry = RequireEntry(layout, name);
    if (o == "--damage-recovery") {
        if (value == "length") return vtpack::DamageRecovery(pack, entry, vtpack::RecoveryDamage::ParityLength);
        if (value == "count") return vtpack::DamageRecovery(pack, entry, vtpack::RecoveryDamage::BlockCount);
        if (value == "parity") return vtpack::DamageRecovery(pack, entry, vtpack::RecoveryDamage::ParityByte);
        if (value == "check") return vtpack::DamageRecovery(pack, entry, vtpack::RecoveryDamage::CheckValue);
        throw UsageError("--damage-recovery: unknown part " + value);
    }
    if (o == "--set-method") return vtpack::SetEntryMethod(pack, entry, static_cast<uint8_t>(ParseNumber(value, o)));
    if (o == "--set-size") return vtpack::SetEntrySize(pack, entry, static_cast<uint32_t>(ParseNumber(value, o)));
    if (o == "--set-offset") return vtpack::SetEntryDataOffset(pack, entry, ParseNumber(value, o));
    throw UsageError("unknown option " + o);
}

// The folder's files are read on `threads` threads into `store`, which
// must outlive the entries that view them.
void AddFolder(const fs::path& folder, int method, unsigned threads, std::vector<vtpack::EntryInput>* entries,
               std::vector<vttools::FileSet>* store) {
    if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files.push_back(item.path());
    // Directory iteration has no fixed order; sorting makes the entries, and so the pack, the same
    // for the same folder on every run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> names, paths;
    for (const fs::path& file : files) {
        // Names are converted before any file is read, so one that Shift-JIS cannot hold fails
        // early. generic_string puts '/' between folders; the names still have it when they become
        // entries.
        names.push_back(EntryName(fs::relative(file, folder).generic_string()));
        paths.push_back(file.string());
    }
    vttools::FileSet bytes;
    std::string failed, why;
    // Gives one buffer per path in the order of `paths`, which the loop below relies on to match
    // names with bytes by index.
    if (!vttools::ReadWholeFiles(paths, threads, &bytes, &failed, &why))
        throw std::runtime_error("cannot read " + failed + ": " + why);
    for (size_t i = 0; i < files.size(); ++i) {
        vtpack::EntryInput input;
        input.name = std::move(names[i]);
        // Only a view is kept, so no file is copied. Should an empty file give a view with null
        // data, Bytes() falls back to `data`, which is empty too.
        input.view = bytes.files[i];
        input.method = method;
        entries->push_back(std::move(input));
    }
    // The entries already point into these buffers, so they are handed on by move: a copy would
    // leave the views on memory that is freed when this function returns.
    store->push_back(std::move(bytes));
}

// Adds the files a list names. ReadFileList parses the text and reads each file through the
// callback given here. Unlike AddFolder, this needs no store that outlives the entries.
void AddList(const fs::path& list, int method, std::vector<vtpack::EntryInput>* entries) {
    const std::string text = ReadOrThrow(list);
    std::string why;
    // The callback leaves the system's reason in `why`, outside the call, because the exception
    // that comes back has only ReadFileList's own text.
    auto read = [&why](const std::string& path, std::string* bytes) { return vttools::ReadWholeFile(path, bytes, &why); };
    try {
        for (auto& input : vtpack::ReadFileList(text, list.string(), list.parent_path().string(), method, read)) {
            input.name = EntryName(input.name);
            entries->push_back(std::move(input));
        }
    } catch (const std::runtime_error& e) {
        // An empty `why` means that no file read failed, for example a malformed line or a name
        // EntryName refused; that exception is already complete and goes on as it is.
        if (why.empty()) throw;
        throw std::runtime_error(std::string(e.what()) + ": " + why);
    }
}

// Lists a pack and checks each entry's data; 0 when every entry is intact.
int ListPack(const std::string& path) {
    const std::string pack = ReadOrThrow(path);
    std::string listing;
    std::string error;
    // Two kinds of failure come back. A set `error` means that no listing is printed; a false
    // result without one still prints it, so the user sees the entries, and only the exit status
    // tells of the damage.
    const bool intact = vtpack::ListPackContents(pack, path, &listing, &error, vttools::Cp932ToUtf8Name);
    if (!error.empty()) {
        std::fprintf(stderr, "vtpack: %s: %s\n", path.c_str(), error.c_str());
        return kExitFailure;
    }
    std::fputs(listing.c_str(), stdout);
    return intact ? kExitOk : kExitFailure;
}

// Above this much input a terminal shows how far the compression is.
constexpr uint64_t kProgressFromBytes = 16u << 20;

std::string Size(uint64_t bytes) {
    char text[32];
    // The limits are decimal but the units binary, which keeps small sizes exact: 9999 prints as
    // "9999 bytes", 10000 as "9.8 KB" and 10000000 as "9.5 MB".
    if (bytes < 10000) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 10000000) std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    else std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
    return text;
}

// One line on stderr, redrawn in place.
class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    bool shown() const { return shown_; }
    void Show(uint64_t done, uint64_t total) {
        // A total of 0 is real (a pack of empty entries) and would divide by zero below.
        if (!shown_ || total == 0) return;
        const int width = 40;
        // `done` must not exceed `total`, so that this stays within 0..40 and the count of dots
        // does not go negative. With 5 of 20 bytes done it gives 10 marks and 25%.
        const int filled = static_cast<int>(done * width / total);
        // The carriage return goes back to the start of the line without a new one, so each call
        // overwrites the last.
        std::fprintf(stderr, "\rvtpack: [%s%s] %3d%% of %s", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), static_cast<int>(done * 100 / total),
                     Size(total).c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void Clear() {
        // Writes 79 spaces over the bar and returns to the first column, so that the next message
        // starts on an empty line.
        if (drawn_) std::fprintf(stderr, "\r%*s\r", 79, "");
        drawn_ = false;
    }
    ~ProgressBar() { Clear(); }

private:
    bool shown_;
    bool drawn_ = false;
};

// Writes one pack and gives its size. With several packs (split), damage
// naming an entry goes to the pack that holds it and is skipped in the others.
uint64_t WritePackFile(const std::string& output, const std::vector<vtpack::EntryInput>& entries,
                   const vtpack::PackOptions& options, bool allowDuplicates, const std::vector<DamageStep>& damage,
                   bool split) {
    if (damage.empty()) {
        // Straight to the file: the pack is never whole in memory.
        FILE* out = std::fopen(output.c_str(), "wb");
        if (out == nullptr) throw std::runtime_error("cannot write " + output + ": " + std::strerror(errno));
        int why = 0;
        // Only `write` is set. The file needs no size in advance, and PackSink allows `size` to be
        // empty.
        vtpack::PackSink sink;
        sink.write = [&](const char* bytes, size_t n) {
            // The sink cannot report failure to WritePack, so the first error is remembered and
            // later blocks are dropped while the pack runs to its end. EIO stands in when a short
            // write leaves errno at 0, since 0 here means success.
            if (why == 0 && std::fwrite(bytes, 1, n, out) != n) why = errno ? errno : EIO;
        };
        uint64_t size = 0;
        try {
            size = vtpack::WritePack(entries, options, sink, nullptr, allowDuplicates);
        } catch (...) {
            // WritePack throws for a bad or repeated name after the output has been opened, so the
            // unfinished file is closed and removed before the error goes on.
            std::fclose(out);
            std::remove(output.c_str());
            throw;
        }
        // Buffered bytes may reach the disk only now, so a full disk can first show here. An
        // earlier write error is kept, being the cause.
        if (std::fclose(out) != 0 && why == 0) why = errno;
        if (why != 0) throw std::runtime_error("cannot write " + output + ": " + std::strerror(why));
        return size;
    }
    std::vector<vtpack::EntryLayout> layout;
    std::string pack = vtpack::BuildPack(entries, options, &layout, allowDuplicates);
    // All steps run before the output is opened, so a step that fails leaves an existing file of
    // that name untouched.
    for (const DamageStep& step : damage) {
        try {
            ApplyDamage(&pack, layout, step);
        } catch (const MissingEntry&) {
            if (!split) throw;
        }
    }
    FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + output + ": " + std::strerror(errno));
    bool ok = std::fwrite(pack.data(), 1, pack.size(), out) == pack.size();
    // Taken at once, because fclose may change errno. It is used only when the write or the close
    // failed.
    int why = errno;
    if (std::fclose(out) != 0 && ok) ok = false, why = errno;
    if (!ok) throw std::runtime_error("cannot write " + output + ": " + std::strerror(why));
    return pack.size();
}

// The processors this process may run on (a taskset or a container's
// limit), not every one the machine has: more threads than that only wait.
unsigned UsableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    // The call can fail, for instance on a machine with more processors than cpu_set_t has room
    // for; the portable count below is then used.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // hardware_concurrency may return 0 when it cannot tell, and at least one thread is needed.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Does the work of one call and returns the exit status for success, --help, --version and --list;
// wrong usage and failed work leave as exceptions. Options take effect only after the loop, so
// their order does not matter except among damage steps, and the last of a repeated setting wins.
int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) throw UsageError("nothing to do");
    vtpack::PackOptions options;
    options.threads = UsableProcessors();
    bool quiet = false;
    int method = vtpack::kMethodAuto;
    bool allowDuplicates = false;
    bool collisionPair = false;
    uint64_t generate = 0;
    uint64_t split = 0;
    std::string listFile;
    std::vector<std::pair<std::string, std::string>> added;
    std::vector<DamageStep> damage;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves `i` past it. `a` is a reference to the option's own
        // element, so it still names the option in messages after `i` has moved.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (a == "--list") {
            const std::string pack = value();
            // value() has moved `i` onto the pack's name, which must be the last argument.
            if (i + 1 != args.size()) throw UsageError("--list takes one pack and nothing else");
            return ListPack(pack);
        } else if (a == "--stored") {
            method = kPackMethodStored;
        } else if (a == "--zlib") {
            method = kPackMethodZlib;
        } else if (a == "--level") {
            const uint64_t level = ParseNumber(value(), a);
            if (level > 9) throw UsageError("--level must be 0..9");
            options.level = static_cast<int>(level);
        } else if (a == "--version") {
            std::printf("vtpack %s\n", vttools::kToolsVersion);
            return kExitOk;
        } else if (a == "--header-version") {
            options.version = static_cast<uint32_t>(ParseNumber(value(), a));
        } else if (a == "-q" || a == "--quiet") {
            quiet = true;
        } else if (a == "--jobs") {
            const uint64_t jobs = ParseNumber(value(), a);
            if (jobs == 0 || jobs > 1024) throw UsageError("--jobs must be 1..1024");
            options.threads = static_cast<unsigned>(jobs);
        } else if (a == "--no-magic") {
            options.magic = false;
        } else if (a == "--no-recovery") {
            options.recovery = false;
        } else if (a == "--keep-case") {
            options.keepCase = true;
        } else if (a == "--allow-duplicates") {
            allowDuplicates = true;
        } else if (a == "--collision-pair") {
            collisionPair = true;
        } else if (a == "--generate") {
            generate = ParseNumber(value(), a);
        } else if (a == "--split") {
            split = ParseNumber(value(), a);
            if (split == 0) throw UsageError("--split needs at least 1");
        } else if (a == "--files") {
            listFile = value();
        } else if (a == "--add") {
            const std::string v = value();
            const size_t eq = v.find('=');
            // The first '=' divides, so a file name may hold one but an entry name may not:
            // "a=b=c" adds file "b=c" as "a".
            if (eq == std::string::npos || eq == 0 || eq + 1 == v.size()) throw UsageError("--add needs NAME=FILE");
            added.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--flip" || a == "--damage-recovery" || a == "--set-method" || a == "--set-size" ||
                   a == "--set-offset" || a == "--entry-count" || a == "--directory-size" || a == "--truncate") {
            // Kept in the order given, since steps can build on each other. Both the option and
            // its text are copied for ApplyDamage.
            damage.push_back({a, value()});
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // With --files the list takes the folder's place, so only the output is left.
    const size_t wanted = listFile.empty() ? 2 : 1;
    if (positional.size() != wanted)
        throw UsageError(listFile.empty() ? "give OUTPUT.vpf and FOLDER" : "give OUTPUT.vpf (and no folder with --files)");
    const std::string output = positional[0];

    std::vector<vtpack::EntryInput> entries;
    // Holds the bytes that folder entries view. It stays in this scope because every WritePackFile
    // call below still reads them.
    std::vector<vttools::FileSet> fileBytes;
    if (listFile.empty()) {
        AddFolder(positional[1], method, options.threads, &entries, &fileBytes);
        if (entries.empty() && !quiet)
            std::fprintf(stderr, "vtpack: warning: %s holds no files; the pack is empty\n", positional[1].c_str());
    } else {
        AddList(listFile, method, &entries);
    }
    for (const auto& [name, file] : added) {
        vtpack::EntryInput input;
        input.name = EntryName(name);
        input.data = ReadOrThrow(file);
        input.method = method;
        entries.push_back(std::move(input));
    }
    if (collisionPair) {
        for (const char* name : {vtpack::kCollidingNameA, vtpack::kCollidingNameB}) {
            vtpack::EntryInput input;
            input.name = name;
            input.data = std::string("contents of ") + name;
            input.method = method;
            entries.push_back(std::move(input));
        }
    }
    if (generate > 0) {
        // GeneratedEntries counts in 32 bits; without this test 0x100000001 would be cut to 1.
        if (generate > 0xFFFFFFFFu) throw UsageError("--generate: too many");
        for (auto& input : vtpack::GeneratedEntries(0, static_cast<uint32_t>(generate))) entries.push_back(std::move(input));
    }

    const fs::path folder = fs::path(output).parent_path();
    std::error_code ec;
    // An output without a folder part has an empty parent and needs none made. This comes after
    // the inputs are read, so an unreadable input leaves no new folder behind.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) throw std::runtime_error("cannot create the folder " + folder.string() + ": " + ec.message());
    }
    uint64_t inputBytes = 0;
    for (const auto& e : entries) inputBytes += e.Bytes().size();
    // Descriptor 2 is stderr, where the bar goes: a redirected stderr gets no redrawn lines.
    ProgressBar bar(!quiet && ::isatty(2) && inputBytes >= kProgressFromBytes);
    if (bar.shown()) options.progress = [&bar](uint64_t done, uint64_t total) { bar.Show(done, total); };
    if (split == 0) {
        const uint64_t written = WritePackFile(output, entries, options, allowDuplicates, damage, false);
        // The bar goes away before the summary, which may share the terminal with it.
        bar.Clear();
        if (!quiet)
            std::printf("vtpack: wrote %s: %zu entr%s, %s in, %s out\n", output.c_str(), entries.size(),
                        entries.size() == 1 ? "y" : "ies", Size(inputBytes).c_str(), Size(written).c_str());
        return kExitOk;
    }
    // OUTPUT-000.vpf, OUTPUT-001.vpf, ...: the names must differ across all of them.
    if (!allowDuplicates) {
        std::vector<vtpack::EntryInput> namesOnly;
        namesOnly.reserve(entries.size());
        for (const auto& e : entries) namesOnly.push_back({e.name, std::string(), kPackMethodStored, 0});
        // Each pack checks only its own entries, so with --split 500 equal names at 0 and 1000
        // would pass. Building one pack of all names with empty data throws for them before the
        // first file is written; the result is dropped.
        vtpack::BuildPack(namesOnly, options);
    }
    const fs::path out(output);
    // "out/game.vpf" gives the stem "out/game" and the extension ".vpf", hence "out/game-000.vpf".
    // An output without an extension gets ".vpf".
    const std::string stem = (out.parent_path() / out.stem()).string();
    const std::string extension = out.has_extension() ? out.extension().string() : ".vpf";
    size_t packNumber = 0;
    // Five entries with --split 2 give the ranges 0..2, 2..4 and 4..5, the end not included. The
    // test for 0 lets an input without entries still produce one empty pack, numbered 000.
    for (size_t first = 0; first < entries.size() || first == 0; first += split, ++packNumber) {
        const size_t last = std::min(entries.size(), first + static_cast<size_t>(split));
        // Copies the slice. Folder entries copy just their view, while entries that own their
        // `data` copy the bytes.
        std::vector<vtpack::EntryInput> part(entries.begin() + static_cast<ptrdiff_t>(first),
                                            entries.begin() + static_cast<ptrdiff_t>(last));
        char number[16];
        // Three digits are the least, not the limit: pack 1000 becomes "-1000".
        std::snprintf(number, sizeof number, "-%03zu", packNumber);
        // Passing true for `split` lets a damage step whose entry is in another slice be skipped
        // here.
        WritePackFile(stem + number + extension, part, options, allowDuplicates, damage, true);
        if (entries.empty()) break;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vtpack: %s\nTry 'vtpack --help'.\n", e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vtpack: %s\n", e.what());
        return kExitFailure;
    }
}
