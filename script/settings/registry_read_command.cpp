/*
 * Reads one registry value for a script and stores it in a variable. The command takes its
 * arguments, turns the key path's slashes into backslashes, matches the start of the path against
 * a table of root keys and passes the rest as the subkey to the platform read. AnswerTarget finds
 * the variable to write and also serves the other command handlers.
 */
#include <cstring>
#include <string>

#include "core/sjis.h"
#include "platform/system_settings_api.h"
#include "script/arguments.h"
#include "script/settings/settings_commands.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCommandRegistryRead = 78;
constexpr size_t kRegistryValueBytes = 1024;

enum Param : int { kKeyPath = 0, kValueName = 1, kResult = 2 };

// length counts the closing backslash, so it is also the offset at which the subkey begins.
struct RootPrefix {
    const char* text;
    size_t length;
};

// A row's position is the root number handed to the platform read, so the rows must stay in the
// platform's order.
constexpr RootPrefix kRootPrefixes[platform::kRegistryRootCount] = {
    {"HKEY_CLASSES_ROOT\\", 18},     {"HKEY_CURRENT_USER\\", 18}, {"HKEY_LOCAL_MACHINE\\", 19},
    {"HKEY_USERS\\", 11},            {"HKEY_PERFORMANCE_DATA\\", 22}, {"HKEY_CURRENT_CONFIG\\", 20},
    {"HKEY_DYN_DATA\\", 14},
};

// A failed read still answers: 0, 0.0 or the empty text.
void StoreEmptyAnswer(uint32_t variable, int64_t element) {
    const VariableRecord* record = FindVariable(variable);
    if (record == nullptr) return;
    if (record->Type == kVarString) {
        StoreStringElement(variable, element, "");
    } else if (record->Type == kVarInt || record->Type == kVarFloat) {
        if (element >= 0 && element < record->ElementCount) StoreNumberElement(variable, element, 0);
    }
}

}  // namespace

bool AnswerTarget(int paramId, uint32_t* variable, int64_t* element) {
    if (!ArgGiven(paramId)) return false;
    const uint8_t slot = ArgumentSlotById[paramId];
    *variable = ArgumentSlots.Variable[slot];
    *element = ArgumentSlots.Element[slot];
    return true;
}

// "HKEY_USERS\Software" matches row 3 and gives 3 with a subkey start of 11. Without a match
// *subkeyStart is left as it was.
int32_t RegistryRootOfPath(const char* path, size_t* subkeyStart) {
    int32_t root = -1;
    for (uint32_t r = 0; r < platform::kRegistryRootCount; ++r) {
        if (std::strncmp(path, kRootPrefixes[r].text, kRootPrefixes[r].length) == 0) {
            root = static_cast<int32_t>(r);
            *subkeyStart = kRootPrefixes[r].length;
        }
    }
    return root;
}

int32_t RunRegistryReadCommand() {
    if (FetchCommandArguments(kCommandRegistryRead) != 0) return -1;
    std::string path = ArgText(kKeyPath) != nullptr ? ArgText(kKeyPath) : "";
    // Done before the root lookup, since the prefixes end in a backslash and would not match a
    // path written with '/'.
    ReplaceByteSjis(path.data(), '/', '\\');
    size_t subkey = 0;
    const int32_t root = RegistryRootOfPath(path.c_str(), &subkey);
    if (root < 0) return 0;
    uint32_t variable = 0;
    int64_t element = 0;
    if (!AnswerTarget(kResult, &variable, &element)) return 0;
    char value[kRegistryValueBytes];
    const char* name = ArgText(kValueName) != nullptr ? ArgText(kValueName) : "";
    if (platform::ReadRegistryValue(static_cast<uint32_t>(root), path.c_str() + subkey, name, value, sizeof value) ==
        0) {
        const VariableRecord* record = FindVariable(variable);
        if (record != nullptr && record->Type == kVarString) StoreStringElement(variable, element, value);
        return 0;
    }
    StoreEmptyAnswer(variable, element);
    return 0;
}
