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

void FileBytes::Free::operator()(char* p) const { std::free(p); }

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

}  // namespace

bool ReadWholeFiles(const std::vector<std::string>& paths, unsigned threads, std::vector<FileBytes>* files,
                    std::string* failedPath, std::string* why) {
    files->clear();
    files->resize(paths.size());
    struct Piece {
        size_t file;
        uint64_t at;
        size_t n;
    };
    std::vector<Piece> pieces;
    // 1: read the plain way (no size known, or too large to seek in with a long).
    std::vector<uint8_t> plain(paths.size(), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
        bool known = false;
        const uint64_t size = SizeNow(paths[i], &known);
        if (!known || size > static_cast<uint64_t>(LONG_MAX) || size > SIZE_MAX) {
            plain[i] = 1;
            continue;
        }
        FileBytes& f = (*files)[i];
        f.bytes.reset(AllocateInput(static_cast<size_t>(size)));
        if (f.bytes == nullptr) {
            *failedPath = paths[i];
            *why = "not enough memory to hold it";
            return false;
        }
        f.size = static_cast<size_t>(size);
        for (uint64_t at = 0; at < size; at += kReadPieceBytes)
            pieces.push_back({i, at, static_cast<size_t>(std::min<uint64_t>(kReadPieceBytes, size - at))});
    }
    std::unique_ptr<std::atomic<bool>[]> failed(new std::atomic<bool>[paths.size() + 1]());
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t k; (k = next.fetch_add(1)) < pieces.size();) {
            const Piece& p = pieces[k];
            if (failed[p.file].load()) continue;
            if (!ReadPiece(paths[p.file], p.at, (*files)[p.file].bytes.get() + p.at, p.n)) failed[p.file] = true;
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
        FileBytes& f = (*files)[i];
        if (!plain[i] && !failed[i].load()) {
            bool known = false;
            if (SizeNow(paths[i], &known) == f.size && known) continue;
        }
        // Unreadable, changed meanwhile, or of no known size: the plain
        // reader gives the bytes or the reason.
        std::string bytes;
        if (!ReadWholeFile(paths[i], &bytes, why)) {
            *failedPath = paths[i];
            return false;
        }
        f.bytes.reset(AllocateInput(bytes.size()));
        if (f.bytes == nullptr) {
            *failedPath = paths[i];
            *why = "not enough memory to hold it";
            return false;
        }
        std::memcpy(f.bytes.get(), bytes.data(), bytes.size());
        f.size = bytes.size();
    }
    return true;
}

}  // namespace vttools
