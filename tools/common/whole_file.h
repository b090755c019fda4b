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

// Files' bytes in buffers that were not zeroed before they were read.
struct FileSet {
    struct Free {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Free> arena;              // every file, one after another
    std::vector<std::unique_ptr<char, Free>> own;   // files read again on their own
    std::vector<std::string_view> files;            // one a path, in order
};

// Whole files read on up to `threads` threads at once, big ones in pieces,
// into one buffer, so that reading a large input is no long single-threaded
// pass before the work on it can start. One view a path, in order; false
// with the path and the reason (as ReadWholeFile gives it) of the first
// file, in order, that cannot be read. A file whose size changes while it
// is read is read again whole.
bool ReadWholeFiles(const std::vector<std::string>& paths, unsigned threads, FileSet* set, std::string* failedPath,
                    std::string* why);

}  // namespace vttools
