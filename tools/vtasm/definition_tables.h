// The two shared definition files: the command list (commands.txt: every
// command's number, name and parameters) and the built-in variables
// (builtins.txt: number, type, dimensions, name, and the key index map).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vtasm {

enum ParamKindCode : uint8_t { kParamNumber = 0, kParamText = 1, kParamRaw = 2 };

struct ParamDef {
    std::string name;
    uint8_t kind = kParamNumber;
    uint8_t range = 0;
    bool defined = false;  // false: a gap in the ids, written as a placeholder
    // A number parameter whose handler reads the variable it names (kind v):
    // a lone variable element is passed as it stands, whatever its type.
    bool reads_variable = false;
};

struct CommandDef {
    std::string name;
    std::vector<ParamDef> params;  // index = parameter id
    bool defined = false;
    int FindParam(const std::string& param_name) const;
};

struct CommandTable {
    std::vector<CommandDef> commands;  // index = command number
    int Find(const std::string& name) const;
    // Name of a command for listings: its own or "#n".
    std::string NameOf(int number) const;
};

enum VarType : uint8_t { kTypeNone = 0, kTypeInt = 1, kTypeFloat = 2, kTypeText = 3 };

struct BuiltinDef {
    int number = 0;
    uint8_t type = kTypeInt;
    std::vector<uint32_t> dims;
    std::string name;
};

struct BuiltinTable {
    std::vector<BuiltinDef> vars;
    std::array<uint8_t, 256> keymap{};
    const BuiltinDef* FindNumber(int number) const;
    const BuiltinDef* FindName(const std::string& name) const;
};

// Parse the files' text; `file` names the source in messages.
CommandTable ParseCommandTable(const std::string& text, const std::string& file);
BuiltinTable ParseBuiltinTable(const std::string& text, const std::string& file);

}  // namespace vtasm
