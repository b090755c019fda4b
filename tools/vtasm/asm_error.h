// Errors of the assembler: every problem in a source names its file, line
// and (where one token is at fault) column. A run goes on past an error to
// the next line where it can, so one run reports several; the tool never
// writes half a game.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vtasm {

class AsmError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a source line came from, for messages.
struct SourcePos {
    std::string file;
    int line = 0;
    int column = 0;  // 1-based, in characters; 0 when no single spot is at fault
    std::string Describe() const {
        std::string s = file;
        if (line > 0) s += ":" + std::to_string(line);
        if (line > 0 && column > 0) s += ":" + std::to_string(column);
        return s;
    }
};

[[noreturn]] inline void Fail(const SourcePos& pos, const std::string& message) {
    throw AsmError(pos.Describe() + ": " + message);
}

// The errors of one run. Past `kMaxErrors` the run stops: later ones are
// mostly echoes of the first.
class ErrorList {
public:
    static constexpr size_t kMaxErrors = 20;
    struct TooMany {};

    // Keeps the error; throws TooMany once the list is full.
    void Add(const AsmError& e) {
        messages_.push_back(e.what());
        if (messages_.size() >= kMaxErrors) throw TooMany{};
    }
    bool empty() const { return messages_.empty(); }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

}  // namespace vtasm
