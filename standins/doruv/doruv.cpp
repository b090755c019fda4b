// A stand-in for the script compiler: instead of compiling it serves the
// files of a folder (the output of vtasm) to the engine through the two named
// mappings, and can misbehave on purpose so that every road of the engine's
// link can be driven.
//
// Switches come from the command line after the engine's "vt" and from the
// lines of DORuv.txt beside this program, one switch a line:
//   /serve FOLDER      the compiled files (default: "out" beside this program)
//   /result N          the result byte (default 1: success)
//   /exit-early        end before announcing that compiling is done
//   /no-items          announce no items
//   /work-folder TEXT  replace the engine's work folder
//   /malformed KIND    damage the exchange: name (a name length past the
//                      block), nul (a name without its NUL), data (a data
//                      length past the block), folder (380 bytes, no NUL)
// What it read from the engine and what it served goes to DORuv.log beside it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kControlName = "VANTORCompilerFileMapObject";
constexpr const char* kItemsName = "VANTORCompilerFileMapObject2";
constexpr DWORD kGiveUpMs = 30000;

// The defaults describe a run that behaves. replaceFolder is kept apart from workFolder, so the
// folder can also be replaced by an empty text.
struct Options {
    std::string serve;
    uint8_t result = 1;
    bool exitEarly = false;
    bool noItems = false;
    bool replaceFolder = false;
    std::string workFolder;
    std::string malformed;
};

struct Item {
    std::string name;
    std::vector<uint8_t> data;
};

// Ends in a backslash once WinMain has set it, so file names can be appended directly.
std::string ownFolder;
std::FILE* logFile = nullptr;

// format must hold exactly one %s; fixed messages pass an empty text for it. The flush keeps what
// was logged when the program ends by an early return.
void Log(const char* format, const std::string& text) {
    if (logFile == nullptr) return;
    std::fprintf(logFile, format, text.c_str());
    std::fflush(logFile);
}

// Splits at blanks, but a word that starts with a quote runs to the next quote, so a folder name
// with spaces stays whole. Backslashes escape nothing, and a quote left open runs to the end of
// the line.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
                   line[end] != '\n')
                ++end;
            word = line.substr(i, end - i);
            i = end;
        }
        words.push_back(word);
    }
    return words;
}

// Reads one flat list, so a later switch wins over an earlier one. A switch that lacks its value
// at the end of the list is ignored, as are unknown words.
void ApplySwitches(const std::vector<std::string>& words, Options* options) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool hasValue = i + 1 < words.size();
        if (word == "/serve" && hasValue) {
            options->serve = words[++i];
        } else if (word == "/result" && hasValue) {
            // Only the low byte is kept: 257 gives 1, and text that is no number gives 0.
            options->result = static_cast<uint8_t>(std::atoi(words[++i].c_str()));
        } else if (word == "/exit-early") {
            options->exitEarly = true;
        } else if (word == "/no-items") {
            options->noItems = true;
        } else if (word == "/work-folder" && hasValue) {
            options->replaceFolder = true;
            options->workFolder = words[++i];
        } else if (word == "/malformed" && hasValue) {
            options->malformed = words[++i];
        }
    }
}

Options ReadOptions() {
    Options options;
    options.serve = ownFolder + "out";
    std::vector<std::string> words = SplitWords(GetCommandLineA());
    if (!words.empty()) words.erase(words.begin());  // the program itself
    if (!words.empty() && words[0] == "vt") words.erase(words.begin());
    // These words go behind those of the command line, so the file wins when both set the same
    // value.
    if (std::FILE* file = std::fopen((ownFolder + "DORuv.txt").c_str(), "rb")) {
        char line[1024];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            std::vector<std::string> more = SplitWords(line);
            words.insert(words.end(), more.begin(), more.end());
        }
        std::fclose(file);
    }
    ApplySwitches(words, &options);
    return options;
}

// Goes depth first; root must end in a backslash, while relative is empty or ends in one.
void CollectItems(const std::string& root, const std::string& relative, std::vector<Item>* items) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root + relative + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        // Without this the search would enter the folder itself and its parent again and again.
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CollectItems(root, relative + name + "\\", items);
            continue;
        }
        Item item;
        item.name = relative + name;
        // A file that cannot be opened is still listed, with no data.
        if (std::FILE* file = std::fopen((root + item.name).c_str(), "rb")) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) item.data.insert(item.data.end(), buffer, buffer + n);
            std::fclose(file);
        }
        items->push_back(std::move(item));
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Lowest byte first: 4096 becomes 00 10 00 00.
void Put32(std::vector<uint8_t>* block, uint32_t value) {
    for (int i = 0; i < 4; ++i) block->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each item is a name length, the name with its NUL, a data length and the data, with no padding.
// The name a.bin with 3 bytes of data takes 4 + 6 + 4 + 3 = 17 bytes.
std::vector<uint8_t> BuildBlock(const std::vector<Item>& items, const std::string& malformed) {
    std::vector<uint8_t> block;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const bool last = i + 1 == items.size();
        uint32_t nameLength = static_cast<uint32_t>(item.name.size() + 1);
        uint32_t dataLength = static_cast<uint32_t>(item.data.size());
        // Only the last item is damaged, so those before it still read correctly. Just the length
        // is false here: the bytes that follow are the real ones.
        if (last && malformed == "name") nameLength = 0x7FFFFFF0u;
        if (last && malformed == "data") dataLength = dataLength + 4096;
        Put32(&block, nameLength);
        block.insert(block.end(), item.name.begin(), item.name.end());
        block.push_back(last && malformed == "nul" ? 'x' : 0);
        Put32(&block, dataLength);
        block.insert(block.end(), item.data.begin(), item.data.end());
    }
    return block;
}

// volatile makes each poll read the shared memory again; without it the compiler could keep an old
// value and the wait in WinMain might not end.
volatile uint32_t* Word(uint8_t* control, size_t offset) { return reinterpret_cast<volatile uint32_t*>(control + offset); }

}  // namespace

// Announces the item count and block size, waits until word 4 is 1, then copies the items and
// writes the folder and result. It returns 0 when served, 1 for the early exit, 2 when a mapping
// or view cannot be had and 3 when the wait runs out.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ownFolder.assign(path, n);
    ownFolder.erase(ownFolder.find_last_of('\\') + 1);
    logFile = std::fopen((ownFolder + "DORuv.log").c_str(), "wb");
    const Options options = ReadOptions();

    HANDLE controlMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kControlName);
    if (controlMapping == nullptr) {
        Log("no control block%s\r\n", "");
        return 2;
    }
    auto* control = static_cast<uint8_t*>(MapViewOfFile(controlMapping, FILE_MAP_ALL_ACCESS, 0, 0, 512));
    if (control == nullptr) return 2;
    char version[16];
    std::snprintf(version, sizeof version, "%u", static_cast<unsigned>(*Word(control, 128)));
    Log("version %s\r\n", version);
    // The folder field fills the block's last 380 bytes (132 + 380 = 512), and the bounded length
    // keeps the copy inside it even without a NUL.
    Log("folder %s\r\n", std::string(reinterpret_cast<const char*>(control + 132), strnlen(reinterpret_cast<const char*>(control + 132), 380)));

    if (options.exitEarly) {
        Log("exit early%s\r\n", "");
        return 1;
    }

    std::vector<Item> items;
    if (!options.noItems) CollectItems(options.serve.back() == '\\' ? options.serve : options.serve + "\\", "", &items);
    const std::vector<uint8_t> block = BuildBlock(items, options.malformed);
    for (const Item& item : items) Log("item %s\r\n", item.name);

    *Word(control, 16) = static_cast<uint32_t>(items.size());
    *Word(control, 20) = static_cast<uint32_t>(block.size());
    *Word(control, 0) = 1;

    // Word 0 was set after the count and size, so that whoever sees it finds both in place.
    const DWORD start = GetTickCount();
    while (*Word(control, 4) != 1) {
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (GetTickCount() - start > kGiveUpMs) {
            Log("engine never ready%s\r\n", "");
            return 3;
        }
        Sleep(10);
    }
    if (!block.empty()) {
        HANDLE itemsMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kItemsName);
        // Size 0 maps the whole object, which must exist by the time word 4 is 1 and hold at least
        // the announced size.
        void* view = itemsMapping != nullptr ? MapViewOfFile(itemsMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
        if (view == nullptr) {
            Log("no item block%s\r\n", "");
            return 2;
        }
        std::memcpy(view, block.data(), block.size());
        UnmapViewOfFile(view);
        CloseHandle(itemsMapping);
    }
    if (options.malformed == "folder") {
        // All 380 bytes are overwritten, which leaves no NUL; the other branch cuts the text to
        // 379 characters and ends it with one.
        std::memset(control + 132, 'x', 380);
    } else if (options.replaceFolder) {
        std::snprintf(reinterpret_cast<char*>(control + 132), 380, "%s", options.workFolder.c_str());
    }
    // Written after the items and the folder; the early returns above leave this byte as it was.
    control[12] = options.result;
    Log("served%s\r\n", "");
    UnmapViewOfFile(control);
    CloseHandle(controlMapping);
    if (logFile != nullptr) std::fclose(logFile);
    return 0;
}
