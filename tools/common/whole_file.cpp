#include "tools/common/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

}  // namespace vttools
