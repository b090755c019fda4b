// Tokens of one source line, shared by the project file and the scripts.
// Sources are UTF-8; names and texts come out in code page 932, the
// engine's only text encoding. "\xHH" in a text gives a raw byte.
#pragma once

#include <string>
#include <vector>

#include "tools/vtasm/asm_error.h"

namespace vtasm {

enum class TokenKind { End, Ident, Number, String, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // CP932 for strings and names, as written otherwise
};

// UTF-8 to code page 932; a character CP932 lacks is an error.
std::string Utf8ToCp932(const std::string& utf8, const SourcePos& pos);
// CP932 to UTF-8 for readable output; undecodable bytes become \xHH.
std::string Cp932ToUtf8Display(const std::string& cp932);

// A lexer whose `pos` has a column reads text that starts at that column.
class LineLexer {
public:
    LineLexer(const std::string& line, const SourcePos& pos);

    const Token& Peek(size_t ahead = 0) const;
    Token Next();
    bool AtEnd() const { return At(0).kind == TokenKind::End; }
    bool IsPunct(const char* p, size_t ahead = 0) const;
    bool IsIdent(const char* word, size_t ahead = 0) const;
    bool Accept(const char* punct);  // consumes the punctuation when it is next
    void Expect(const char* punct);
    std::string ExpectIdent();
    const SourcePos& Pos() const { return pos_; }
    // Names the column of the token last looked at or taken.
    [[noreturn]] void Error(const std::string& message) const { Fail(PosOfToken(focus_), message); }
    // The position of the byte at `offset` in the line.
    SourcePos PosAt(size_t offset) const;
    // The position of the next token.
    SourcePos Here() const { return PosOfToken(next_); }
    // Index of the next token, to rewind after a look-ahead parse.
    size_t Mark() const { return next_; }
    void Reset(size_t mark) { next_ = mark; }
    // The source text of tokens from `mark` to the current position.
    std::string SourceSince(size_t mark) const;

private:
    // The token `ahead` of the next one, without making it the focus of errors.
    const Token& At(size_t ahead) const {
        size_t k = next_ + ahead;
        return tokens_[k < tokens_.size() ? k : tokens_.size() - 1];
    }
    SourcePos PosOfToken(size_t index) const { return PosAt(starts_[index < starts_.size() ? index : starts_.size() - 1]); }
    // Utf8ToCp932 that works out the position for its message only when it fails.
    std::string Cp932At(const std::string& utf8, size_t offset) const;

    std::vector<Token> tokens_;
    std::vector<size_t> starts_;
    std::string line_;
    size_t next_ = 0;
    mutable size_t focus_ = 0;
    SourcePos pos_;
};

// An optionally negative number (decimal, 0x hex or 0 octal); values past
// 2^63 wrap as 64-bit words, values past 2^64 are an error.
long long ExpectNumber(LineLexer& lx);
// A number stored in a field of `bits` bits: anything from -2^(bits-1) to
// 2^bits - 1 fits (signed or unsigned); others are an error naming `what`.
long long ExpectField(LineLexer& lx, int bits, const std::string& what);
// A number from `min` to `max`; others are an error naming `what`.
long long ExpectNumberIn(LineLexer& lx, long long min, long long max, const std::string& what);

// Splits a file into lines (LF or CRLF), dropping a UTF-8 byte-order mark.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace vtasm
