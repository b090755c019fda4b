/*
 * Answers one question about a path or resource name and stores the answer in the script variable
 * named by the result argument. Which of the parameters 0 to 3 carried the name becomes a mode
 * from 1 to 4, and that mode decides how the name is looked up. Existence is tested before size
 * and size before program, and the first one given is the only one answered.
 */
#include <cstring>
#include <string>

#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "platform/file_command_api.h"
#include "script/arguments.h"
#include "script/file_commands/file_commands.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCommandFileQuery = 21;

enum Param : int { kDiskPath = 0, kAnyResource = 1, kImageResource = 2, kSoundResource = 3, kExists = 4, kSize = 5, kProgram = 6, kResult = 7 };

int32_t Exists(int mode, const std::string& name) {
    // Mode 1 asks for a folder: a plain file at that path gives 0.
    if (mode == 1) {
        const platform::FoundPath found = platform::FindFirstPath(name.c_str());
        return found.found && found.isFolder ? 1 : 0;
    }
    // Indexed by mode, so the first two entries are fillers: mode 3 picks the image kind.
    static constexpr uint8_t kKinds[] = {0, 0, kResourceAnyFile, kResourceImage, kResourceSound};
    if (mode < 2 || mode > 4) return 0;
    ResourceFile record;
    char out[kPathBytes] = {};
    std::string copy = name;
    const int32_t resolved = ResolveResourceName(&record, out, copy.data(), kKinds[mode]);
    return resolved != -1 && resolved != 1 ? 1 : 0;
}

// The program's path with the pieces FindExecutableA may hand back cut at a
// space joined again.
std::string AssociatedProgram(const std::string& name) {
    char buffer[platform::kExecutablePathBytes];
    platform::FindExecutableFor(name.c_str(), buffer);
    // Only the first zero byte turns into a space, which joins two pieces: "my", zero, "app.exe"
    // reads "my app.exe".
    for (char& c : buffer) {
        if (c == '\0') {
            c = ' ';
            break;
        }
    }
    std::string text(buffer, ::strnlen(buffer, sizeof buffer));
    // When another zero followed directly, nothing was joined and the added space is taken off
    // again.
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

int32_t RunFileQueryCommand() {
    if (FetchCommandArguments(kCommandFileQuery) != 0) return -1;
    const uint8_t slot = ArgumentSlotById[kResult];
    // Without a result argument the number and element are values outside the normal range.
    const uint32_t variable = slot != 0 ? ArgumentSlots.Variable[slot] : UINT32_MAX;
    const int64_t element = slot != 0 ? ArgumentSlots.Element[slot] : -1;
    int mode = 0;
    std::string name;
    for (int id = kDiskPath; id <= kSoundResource; ++id) {
        if (!ArgGiven(id)) continue;
        // A later parameter overrides an earlier one: with 0 and 2 both given, the mode is 3 and
        // the name is that of parameter 2.
        mode = id + 1;
        name = ArgText(id);
    }
    LowerAsciiSjis(name.data());

    if (ArgGiven(kExists)) {
        StoreNumberElement(variable, element, Exists(mode, name));
        return 0;
    }
    if (ArgGiven(kSize)) {
        int64_t size = 0;
        // Sizes come from the disk path of parameter 1; the other modes and folders store 0.
        if (mode == 2) {
            const platform::FoundPath found = platform::FindFirstPath(name.c_str());
            if (found.found && !found.isFolder) size = static_cast<int64_t>(found.size);
        }
        StoreNumberElement(variable, element, size);
        return 0;
    }
    if (ArgGiven(kProgram)) {
        const VariableRecord* record = FindVariable(variable);
        // A program path needs a string variable; a variable of another type, or an unknown one,
        // takes the number path with 0.
        const bool text = record != nullptr && record->Type == kVarString;
        if (mode == 1 || !text) {
            if (text)
                StoreStringElement(variable, element, "");
            else
                StoreNumberElement(variable, element, 0);
            return 0;
        }
        StoreStringElement(variable, element, AssociatedProgram(name).c_str());
    }
    return 0;
}
