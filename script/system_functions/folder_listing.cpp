#include <cstring>
#include <string>
#include <vector>

#include "core/files/paths.h"
#include "platform/file_api.h"
#include "script/system_functions/system_functions.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(const std::string& name, const std::string& tail) {
    if (name.size() < tail.size()) return false;
    const size_t at = name.size() - tail.size();
    for (size_t i = 0; i < tail.size(); ++i)
        if (LowerAscii(name[at + i]) != LowerAscii(tail[i])) return false;
    return true;
}

}  // namespace

bool ListFolderEntries(const char* folder, const char* extension, bool prefixWorkFolder, bool includeFolders,
                       std::vector<std::string>* names) {
    names->clear();
    std::string path = prefixWorkFolder ? std::string(WorkFolder) + folder : std::string(folder);
    // The pattern is the folder, '\' and "*.*": no folder names the root of
    // the current drive, not the current folder.
    if (path.empty()) path.push_back('\\');
    std::vector<platform::FolderItem> items;
    if (!platform::ListFolder(path.c_str(), &items)) return false;
    const std::string filter = std::string(".") + extension;
    const bool filtered = extension[0] != '\0';
    for (const platform::FolderItem& item : items) {
        if (item.isFolder ? !includeFolders : filtered && !EndsWithIgnoringCase(item.name, filter)) continue;
        // Only an entry that would be kept past the limit is dropped: a
        // folder of exactly the limit lists whole, without the notice.
        if (names->size() >= kMaxListedEntries) return true;
        names->push_back(item.isFolder ? item.name + "/" : item.name);
    }
    return false;
}
