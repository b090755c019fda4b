#include "tools/common/whole_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vttools {

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* why) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return *why = "it is a folder", false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return *why = std::strerror(errno), false;
    bytes->clear();
    // One read of the size it has; a file that grew meanwhile, or one
    // without a size (a pipe), is read on.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        if (size > 0) {
            bytes->resize(static_cast<size_t>(size));
            bytes->resize(std::fread(bytes->data(), 1, bytes->size(), f));
        }
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    const bool ok = !std::ferror(f);
    if (!ok) *why = std::strerror(errno);
    std::fclose(f);
    return ok;
}

void FileSet::Free::operator()(char* p) const { std::free(p); }

namespace {

// A buffer for n bytes of input. A big one is laid on 2 MB boundaries and
// offered to the system as huge pages: each page fault then brings in 2 MB
// instead of 4 KB, and faulting in the fresh memory of a large input costs
// more than reading it where faults are dear (virtual machines).
char* AllocateInput(size_t n) {
    constexpr size_t kHuge = 2u << 20;
    if (n < kHuge) return static_cast<char*>(std::malloc(n != 0 ? n : 1));
    const size_t rounded = (n + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, rounded);
#if defined(MADV_HUGEPAGE)
    if (p != nullptr) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<char*>(p);
}

// Pieces small enough to share a big file among the threads, large enough
// that opening the file for each costs nothing.
constexpr size_t kReadPieceBytes = 4u << 20;
// Where each file starts in the arena.
constexpr size_t kFileAlignment = 64;

bool ReadPiece(const std::string& path, uint64_t at, char* out, size_t n) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    const bool ok = std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
    std::fclose(f);
    return ok;
}

uint64_t SizeNow(const std::string& path, bool* known) {
    std::error_code ec;
    const bool file = std::filesystem::is_regular_file(path, ec);
    const uintmax_t size = file ? std::filesystem::file_size(path, ec) : 0;
    *known = file && !ec;
    return *known ? static_cast<uint64_t>(size) : 0;
}

bool NoMemory(const std::string& path, std::string* failedPath, std::string* why) {
    *failedPath = path;
    *why = "not enough memory to hold it";
    return false;
}

}  // namespace

bool ReadWholeFiles(const std::vector<std::string>& paths, unsigned threads, FileSet* set, std::string* failedPath,
                    std::string* why) {
    *set = FileSet{};
    struct Piece {
        size_t file;
        uint64_t at;
        size_t n;
    };
    // Each file's size and place in the arena; plain: read on its own (no
    // size known, or too large to seek in with a long).
    std::vector<uint64_t> sizes(paths.size(), 0), places(paths.size(), 0);
    std::vector<uint8_t> plain(paths.size(), 0);
    uint64_t total = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        bool known = false;
        sizes[i] = SizeNow(paths[i], &known);
        if (!known || sizes[i] > static_cast<uint64_t>(LONG_MAX)) {
            plain[i] = 1;
            continue;
        }
        places[i] = total;
        total += (sizes[i] + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
    }
    const std::string first = paths.empty() ? std::string() : paths.front();
    if (total > SIZE_MAX) return NoMemory(first, failedPath, why);
    set->arena.reset(AllocateInput(static_cast<size_t>(total)));
    if (set->arena == nullptr) return NoMemory(first, failedPath, why);
    char* arena = set->arena.get();
    std::vector<Piece> pieces;
    for (size_t i = 0; i < paths.size(); ++i)
        for (uint64_t at = 0; !plain[i] && at < sizes[i]; at += kReadPieceBytes)
            pieces.push_back({i, at, static_cast<size_t>(std::min<uint64_t>(kReadPieceBytes, sizes[i] - at))});
    std::unique_ptr<std::atomic<bool>[]> failed(new std::atomic<bool>[paths.size() + 1]());
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t k; (k = next.fetch_add(1)) < pieces.size();) {
            const Piece& p = pieces[k];
            if (failed[p.file].load()) continue;
            if (!ReadPiece(paths[p.file], p.at, arena + places[p.file] + p.at, p.n)) failed[p.file] = true;
        }
    };
    const size_t workers = std::max<size_t>(1, std::min<size_t>(threads, pieces.size()));
    if (workers == 1) {
        run();
    } else {
        std::vector<std::thread> pool;
        for (size_t t = 0; t < workers; ++t) pool.emplace_back(run);
        for (std::thread& t : pool) t.join();
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!plain[i] && !failed[i].load()) {
            bool known = false;
            if (SizeNow(paths[i], &known) == sizes[i] && known) {
                set->files.emplace_back(arena + places[i], static_cast<size_t>(sizes[i]));
                continue;
            }
        }
        // Unreadable, changed meanwhile, or of no known size: the plain
        // reader gives the bytes or the reason.
        std::string bytes;
        if (!ReadWholeFile(paths[i], &bytes, why)) {
            *failedPath = paths[i];
            return false;
        }
        set->own.emplace_back(AllocateInput(bytes.size()));
        if (set->own.back() == nullptr) return NoMemory(paths[i], failedPath, why);
        std::memcpy(set->own.back().get(), bytes.data(), bytes.size());
        set->files.emplace_back(set->own.back().get(), bytes.size());
    }
    return true;
}

}  // namespace vttools
