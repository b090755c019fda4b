// The assembler of compiled game files, callable in-process: it reads a
// project file and its scripts and gives every file of "vtbin".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vtasm {

struct OutputFile {
    std::string name;  // "vtbin/vtc.vbn", "vtbin/vtt00000.vbn", ...
    std::vector<uint8_t> bytes;
};

// Reads a source file by path; false when it cannot be read. Tests give
// sources from memory; the default reads the disk.
using SourceReader = std::function<bool(const std::string& path, std::string& contents)>;

struct AssembleOptions {
    std::optional<std::array<uint8_t, 4>> key;  // replaces the project's script key
    SourceReader reader;                        // empty: read files from disk
    // Definition files used when the project names none.
    std::string default_commands = VTASM_DEFAULT_COMMANDS;
    std::string default_builtins = VTASM_DEFAULT_BUILTINS;
    std::string default_errors = VTASM_DEFAULT_ERRORS;
    // Also refuse what the engine would refuse only when the game runs: no
    // label SYSTEM_START, a title longer than the engine takes, a jump or
    // call to a label no script defines. The project's "allow" directive
    // lets a fixture keep one on purpose.
    bool game_checks = false;
};

struct AssembleResult {
    bool ok = false;
    std::string error;                // every error, one a line, when not ok
    std::vector<std::string> errors;  // "file:line:column: message" each
    std::vector<OutputFile> files;
    std::map<int, std::string> variable_names;  // the declared variables' names (CP932) by number
    const OutputFile* Find(const std::string& name) const;
};

AssembleResult AssembleProject(const std::string& project_path, const AssembleOptions& options = {});

// Writes the files under `output_dir` (creating "vtbin"); false with a
// message on failure.
bool WriteOutputFiles(const AssembleResult& result, const std::string& output_dir, std::string* error);

// The script key: the CRC-32 of the title word, most significant byte first.
std::array<uint8_t, 4> ScriptKeyFromTitleWord(const std::string& word);
// The key the engine builds, when its title word is known to this build;
// otherwise the all-zero key, which leaves scripts readable.
std::array<uint8_t, 4> DefaultScriptKey();

// A label as the label table places it.
struct LabelPlace {
    std::string name;  // CP932
    uint32_t script = 0;
    uint32_t instruction = 0;
    uint32_t if_depth = 0, loop_depth = 0;
};

struct DisassembleOptions {
    std::array<uint8_t, 4> key{};
    std::string commands_file = VTASM_DEFAULT_COMMANDS;  // for names in listings
    std::string builtins_file = VTASM_DEFAULT_BUILTINS;  // built-in variables' names
    std::map<int, std::string> variable_names;           // the game's own, CP932, by number
    std::vector<LabelPlace> labels;                      // written where they stand
};

// The labels of a label table file (vtl.vbn), as far as it can be read.
std::vector<LabelPlace> ReadLabelTable(const std::vector<uint8_t>& bytes);

// Whether a file name is one of the compiled files ("vtcfg.vbn",
// "vtt00003.vbn", ...), ASCII case ignored.
bool IsCompiledFileName(const std::string& file_name);

// Readable listing of one compiled file, chosen by its name ("vtcfg.vbn",
// "vtt00003.vbn", ...). A compiled script comes out in the raw source form
// that assembles back to the same bytes. Damaged files are listed up to the
// damage, never read past their end.
std::string Disassemble(const std::string& file_name, const std::vector<uint8_t>& bytes,
                        const DisassembleOptions& options = {});

}  // namespace vtasm
