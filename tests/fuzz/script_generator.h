// Compiled scripts that run, chosen by the fuzzer's bytes: instructions from
// the command list with argument records that fit, expressions of valid
// tokens, and blocks (if, elif, else, loops) whose jump targets are where
// the compiler would put them, so that jumps, calls, loops, waits and
// assignments execute. A few choices write damaged instructions on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzz_input.h"

namespace fuzz {

struct GeneratedLabel {
    std::string name;  // "L0" .. "L7"
    uint32_t instruction;
    uint16_t script;  // 0 this one, 1 the same code as another script, 2 one that does not load
    uint8_t ifDepth;
    uint8_t loopDepth;
};

struct GeneratedScript {
    std::vector<uint8_t> image;  // the compiled file, unscrambled
    std::vector<GeneratedLabel> labels;
    // Every way back passes a counted no-op (no instruction claims records
    // that are not its own).
    bool loopsCounted = true;
    std::vector<uint8_t> definitions;  // the variable definition file
};

inline constexpr int kGeneratedLabels = 8;
// Variables the generated code reads and writes; the harness declares them.
inline constexpr uint16_t kIntArray = 1000;     // int [4]
inline constexpr uint16_t kFloatArray = 1001;   // float [2][3]
inline constexpr uint16_t kTextArray = 1002;    // text [2][2][2]
inline constexpr uint16_t kIntScalar = 1003;
inline constexpr uint16_t kFloatScalar = 1004;
inline constexpr uint16_t kTextScalar = 1005;
inline constexpr uint16_t kUndeclared = 1007;   // a record without storage

// An engine command the scripts call: its number and its parameters' ids
// with their kinds ('n' number, 't' text, 'r' raw).
struct EngineCommandShape {
    uint8_t command;
    std::vector<std::pair<uint8_t, char>> params;
};
// The commands the generator's engine statements choose from.
void SetEngineCommands(std::vector<EngineCommandShape> shapes);

GeneratedScript GenerateScript(Input& in);

}  // namespace fuzz
