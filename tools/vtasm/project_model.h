// What the assembler knows about a whole game while it compiles: the
// definition tables, the declared variables, the scripts and their labels.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/vtasm/asm_error.h"
#include "tools/vtasm/byte_writer.h"
#include "tools/vtasm/definition_tables.h"

namespace vtasm {

enum VarScope : uint8_t { kScopeGlobal = 1, kScopeLocal = 2, kScopeKept = 3 };

struct VarDecl {
    std::string name;  // CP932
    int number = 0;
    uint8_t scope = 0;  // 0: declared only at run time, no definition entry
    uint8_t var_class = 1;
    uint8_t type = kTypeInt;
    int script = 0;  // script number for scope 2
    std::vector<uint32_t> dims;
    Bytes init;  // 8 value bytes, or u16 length + text expression
};

struct ArgRecord {
    uint8_t id = 0, pad = 0, type = 0, op = 0;
    uint32_t length = 0, offset = 0;
};

struct Instruction {
    uint8_t command = 0;
    std::optional<uint8_t> argc;  // set only by .instr argc=
    uint16_t extra = 0;
    uint32_t line = 0;
    std::vector<ArgRecord> args;
};

struct LabelDef {
    std::string name;  // CP932
    uint32_t instruction = 0;
    uint16_t script = 0;
    uint8_t if_depth = 0, loop_depth = 0;
    std::optional<uint32_t> hash;  // set only to write a wrong hash on purpose
};

// Header words of a compiled script that .header may replace.
struct ScriptHeaderOverride {
    std::optional<uint32_t> tag, version, count, b1, b2, b3, b4, word7;
};

struct CompiledScript {
    std::vector<Instruction> instructions;
    Bytes block3;
    ScriptHeaderOverride header;
    std::optional<size_t> truncate;
    Bytes raw_file;  // .rawfile: the whole file as given, in place of the above
};

struct ScriptEntry {
    int number = 0;
    std::string path;        // as written in the project, relative to it
    std::string shown_path;  // as messages name it: from where the tool runs
    const std::string& Shown() const { return shown_path.empty() ? path : shown_path; }
    std::string name;        // CP932 name stored in the script list
    uint32_t value = 0;
    std::vector<std::string> lines;
    CompiledScript compiled;
    SourcePos pos_for_messages;  // the project line that lists the script
};

// A file-level declaration's initial value, compiled once every variable
// has its number.
struct PendingInit {
    int var_index = 0;
    std::string source;
    std::string file;
    int line = 0;
    int column = 0;  // where the value starts
};

// A jump or call to a label named by a constant, checked once every
// script is compiled.
struct LabelUse {
    std::string name;  // CP932
    SourcePos pos;
    std::string what;  // "jump", "call"
};

struct ProjectModel {
    CommandTable commands;
    BuiltinTable builtins;
    std::vector<VarDecl> vars;
    std::map<std::string, int> global_names;               // name -> index in vars
    std::map<int, std::map<std::string, int>> local_names;  // script number -> name -> index
    std::set<int> used_numbers;
    std::vector<ScriptEntry> scripts;
    std::vector<LabelDef> labels;
    std::vector<PendingInit> pending_inits;
    std::vector<LabelUse> label_uses;
    ErrorList errors;

    int NextFreeNumber() const {
        int n = 1000;
        while (used_numbers.count(n)) ++n;
        return n;
    }
};

}  // namespace vtasm
