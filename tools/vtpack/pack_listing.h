// Reading what vtpack is given: the listing and check of an existing pack
// (`--list`) and the `--files` list. Both read outside files, so both are
// kept apart from the command line for the tests and the fuzzer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/vtpack/pack_writer.h"

namespace vtpack {

// Lists a pack's entries and checks each one's data (hash, zlib stream,
// sizes) into `out`, one line each. Returns true when every entry is intact;
// a header or directory that does not hold together gives false with the
// reason in `error` and nothing listed. `shownPath` names the pack;
// `showName` turns a stored (Shift-JIS) name into the listing's form.
bool ListPackContents(const std::string& pack, const std::string& shownPath, std::string* out, std::string* error,
                      const std::function<std::string(const std::string&)>& showName = {});

// The data of one entry, inflated when compressed; false with the reason
// when the entry is damaged. Never allocates more than the stored bytes
// can inflate to.
bool ReadEntryData(const std::string& pack, const EntryLayout& entry, std::string* data, std::string* error);

// Reads one file whole; false when it cannot be read.
using WholeFileReader = std::function<bool(const std::string& path, std::string* bytes)>;

// The entries a `--files` list names: one file a line, `FILE` or
// `NAME<TAB>FILE`, relative paths taken from `listFolder`; empty lines and
// lines starting with '#' are skipped. Throws std::runtime_error naming the
// line for a line without a file or a file that cannot be read.
std::vector<EntryInput> ReadFileList(const std::string& listText, const std::string& listPath,
                                     const std::string& listFolder, int method, const WholeFileReader& read);

}  // namespace vtpack
