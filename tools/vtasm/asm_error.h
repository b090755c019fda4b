// Errors of the assembler: every problem in a source names its file and line
// and stops the assembly; the tool never writes half a game.
#pragma once

#include <stdexcept>
#include <string>

namespace vtasm {

class AsmError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a source line came from, for messages.
struct SourcePos {
    std::string file;
    int line = 0;
    std::string Describe() const { return file + ":" + std::to_string(line); }
};

[[noreturn]] inline void Fail(const SourcePos& pos, const std::string& message) {
    throw AsmError(pos.Describe() + ": " + message);
}

}  // namespace vtasm
