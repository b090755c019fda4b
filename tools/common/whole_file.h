// Reading a whole input file for the native tools, with the reason when it
// cannot be read: a game maker is told why, not only that.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vttools {

// The file's bytes; false with `why` ("No such file or directory", "it is
// a folder", ...) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* why);

// A file's bytes in a buffer that was not zeroed before they were read.
struct FileBytes {
    struct Free {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Free> bytes;
    size_t size = 0;
    std::string_view View() const { return {bytes.get(), size}; }
};

// Whole files read on up to `threads` threads at once, big ones in pieces,
// so that reading a large input is no long single-threaded pass before the
// work on it can start. One result per path, in order; false with the path
// and the reason (as ReadWholeFile gives it) of the first file, in order,
// that cannot be read. A file whose size changes while it is read is read
// again whole.
bool ReadWholeFiles(const std::vector<std::string>& paths, unsigned threads, std::vector<FileBytes>* files,
                    std::string* failedPath, std::string* why);

}  // namespace vttools
