// Shared pieces of the script machine's tests: a builder of expression byte
// code and compiled script files, and a fixture that resets the engine state
// and makes every report's code readable.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/script_code.h"

// Postfix expression byte code, token by token.
class Ex {
public:
    // Room for a few tokens from the start; GCC 12 also then sees that the
    // first token fits (without it, it warns of writing past an empty
    // vector's end).
    Ex() { data_.reserve(32); }
    Ex& B(int8_t v) { return Token('B', &v, 1); }
    Ex& W(int16_t v) { return Token('W', &v, 2); }
    Ex& I(int32_t v) { return Token('I', &v, 4); }
    Ex& L(int64_t v) { return Token('L', &v, 8); }
    Ex& F(double v) { return Token('F', &v, 8); }
    // A number in the smallest immediate that holds it.
    Ex& N(int64_t v) {
        if (v >= INT8_MIN && v <= INT8_MAX) return B(static_cast<int8_t>(v));
        if (v >= INT16_MIN && v <= INT16_MAX) return W(static_cast<int16_t>(v));
        if (v >= INT32_MIN && v <= INT32_MAX) return I(static_cast<int32_t>(v));
        return L(v);
    }
    // A text literal: delimiter, raw bytes (escapes as written), delimiter.
    Ex& S(const std::string& raw, char delimiter = '"') {
        std::string payload = std::string(1, delimiter) + raw + std::string(1, delimiter);
        return Token('M', payload.data(), payload.size());
    }
    Ex& H(uint16_t variable, char sigil = '$') { return VarToken('H', variable, sigil); }
    Ex& V(uint16_t variable, char sigil = '$') { return VarToken('V', variable, sigil); }
    Ex& Ref(uint16_t variable) { return VarToken('v', variable, '$'); }
    Ex& Close() { return Op(')'); }
    Ex& Op(char op) { return Token(op, nullptr, 0); }
    // A token with a payload given as bytes.
    Ex& Raw(char op, const std::string& payload) { return Token(op, payload.data(), payload.size()); }
    Ex& Bytes(const std::string& bytes) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        data_.insert(data_.end(), p, p + bytes.size());
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return data_; }
    const uint8_t* data() const { return data_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(data_.size()); }

private:
    Ex& Token(char op, const void* payload, size_t n) {
        const uint8_t head[3] = {static_cast<uint8_t>(op), static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
        data_.insert(data_.end(), head, head + 3);
        if (n != 0) {
            const auto* p = static_cast<const uint8_t*>(payload);
            data_.insert(data_.end(), p, p + n);
        }
        return *this;
    }
    Ex& VarToken(char op, uint16_t variable, char sigil) {
        const uint8_t payload[3] = {static_cast<uint8_t>(sigil), static_cast<uint8_t>(variable & 0xFF),
                                    static_cast<uint8_t>(variable >> 8)};
        return Token(op, payload, 3);
    }
    std::vector<uint8_t> data_;
};

struct TestArgument {
    uint8_t id;
    uint8_t valueType;
    uint8_t op;
    Ex expression;
};

struct TestInstruction {
    uint8_t command;
    std::vector<TestArgument> args;
    uint16_t extra = 0;
    uint32_t line = 0;  // 0: the instruction's index + 1
};

// A compiled script file image, scrambled with the running ScriptKey.
std::vector<uint8_t> BuildScriptFile(const std::vector<TestInstruction>& instructions);
// The same, with its header sizes and instruction count as given (raw).
std::vector<uint8_t> BuildScriptFileRaw(const std::vector<TestInstruction>& instructions, int32_t countOverride,
                                        int32_t sizeDelta[4]);

// Installs an in-memory command list: each command gets `count` number
// parameters named "p0".. with the given kinds and range codes.
struct TestCommand {
    uint8_t number;
    std::string name;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> ranges;
};
void InstallCommandDefinitions(const std::vector<TestCommand>& commands);

class ScriptMachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The code of the report the error dialog shows (0: none), and its text.
    static uint32_t ReportedCode();
    static std::string ReportedText();
    // Clears the shown report so the next one shows.
    static void ClearReport();

    // Declares a user variable with the given sizes (none: a single value).
    static void DeclareInt(uint32_t number, std::vector<uint32_t> sizes, int64_t value = 0);
    static void DeclareFloat(uint32_t number, std::vector<uint32_t> sizes, double value = 0.0);
    static void DeclareString(uint32_t number, std::vector<uint32_t> sizes, const std::string& value = "");
};
