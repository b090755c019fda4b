/*
 * Splits source text into lines and one line into tokens, converting names and texts from UTF-8 to
 * code page 932 on the way. The constructor reads the whole line at once, so malformed tokens are
 * reported before the first one is handed out. After that only the cursor next_ moves, and Peek,
 * Accept, Expect and the number readers are all built on it. tokens_ and starts_ run in parallel,
 * which lets a token index be turned back into the source text.
 */
#include "tools/vtasm/line_lexer.h"

#include "tools/common/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vtasm {

namespace {

// Bytes from 0x80 up count as name bytes so that a multi-byte UTF-8 character stays inside one
// name.
bool IsNameByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Every entry must have exactly two characters, as the constructor compares just two bytes.
const char* const kLongPuncts[] = {"==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=",
                                   "/=", "%=", "&=", "|=", "^=", "..", nullptr};

}  // namespace

std::string Utf8ToCp932(const std::string& utf8, const SourcePos& pos) {
    std::string out;
    if (vttools::Utf8ToCp932(utf8, &out)) return out;
    if (!vttools::IsUtf8(utf8)) Fail(pos, "text is not UTF-8");
    // Name the first character the engine's code page cannot hold.
    for (size_t i = 0; i < utf8.size();) {
        // Continuation bytes have the form 10xxxxxx, so n grows until the next character starts.
        size_t n = 1;
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
        std::string one;
        if (!vttools::Utf8ToCp932(utf8.substr(i, n), &one))
            Fail(pos, "the character '" + utf8.substr(i, n) + "' has no Shift-JIS (code page 932) form");
        i += n;
    }
    Fail(pos, "text has no Shift-JIS (code page 932) form");
}

std::string Cp932ToUtf8Display(const std::string& cp932) { return vttools::Cp932ToUtf8Display(cp932); }

LineLexer::LineLexer(const std::string& line, const SourcePos& pos) : line_(line), pos_(pos) {
    size_t i = 0;
    const size_t n = line.size();
    // Most lines hold a handful of tokens: one allocation each instead of
    // the growth steps up to it.
    tokens_.reserve(std::min<size_t>(n + 1, 16));
    starts_.reserve(std::min<size_t>(n + 1, 16));
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n) break;
        // Reached only between tokens, so a "//" inside a quoted text does not start a comment.
        if (line[i] == '/' && i + 1 < n && line[i + 1] == '/') break;
        Token t;
        // Stored before the token is read, because the error positions below use starts_.back().
        starts_.push_back(i);
        unsigned char c = line[i];
        if (c == '"') {
            t.kind = TokenKind::String;
            ++i;
            std::string run;  // UTF-8 waiting for conversion
            bool closed = false;
            while (i < n) {
                char ch = line[i];
                if (ch == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // Two kinds of bytes meet in a text: ordinary characters are UTF-8 and go through
                // run, while \x bytes are already in the target encoding and go straight to
                // t.text.
                if (ch == '\\' && i + 1 < n) {
                    char e = line[i + 1];
                    i += 2;
                    switch (e) {
                    case 'n': run += '\n'; break;
                    case 't': run += '\t'; break;
                    case 'r': run += '\r'; break;
                    case '\\': run += '\\'; break;
                    case '"': run += '"'; break;
                    case 'x': {
                        if (i + 1 >= n || !std::isxdigit(static_cast<unsigned char>(line[i])) ||
                            !std::isxdigit(static_cast<unsigned char>(line[i + 1])))
                            Fail(PosAt(i - 2), "\\x needs two hexadecimal digits");
                        // The pending run must be converted first to keep the order. In
                        // "a\x82\xA0" the 'a' is flushed, then 82 and A0 are appended unconverted.
                        t.text += Cp932At(run, starts_.back());
                        run.clear();
                        t.text += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
                        i += 2;
                        break;
                    }
                    default:
                        Fail(PosAt(i - 2), static_cast<unsigned char>(e) < 0x80
                                               ? std::string("unknown escape \\") + e
                                               : std::string("unknown escape: '\\' before a byte that is not ASCII"));
                    }
                    continue;
                }
                run += ch;
                ++i;
            }
            if (!closed) Fail(PosAt(starts_.back()), "text without its closing quote");
            t.text += Cp932At(run, starts_.back());
        } else if (std::isdigit(c)) {
            t.kind = TokenKind::Number;
            size_t s = i;
            if (c == '0' && i + 1 < n && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
            } else {
                while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
                // The dot belongs to the number only if a digit follows, so 1..5 splits into 1,
                // ".." and 5.
                if (i + 1 < n && line[i] == '.' && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
                    ++i;
                    while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
                }
                if (i < n && (line[i] == 'e' || line[i] == 'E')) {
                    size_t j = i + 1;
                    if (j < n && (line[j] == '+' || line[j] == '-')) ++j;
                    // The exponent is taken only once a digit is certain. In 2em the number ends
                    // at 2 and "em" becomes a name.
                    if (j < n && std::isdigit(static_cast<unsigned char>(line[j]))) {
                        i = j;
                        while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
                    }
                }
            }
            t.text = line.substr(s, i - s);
        } else if (IsNameByte(c)) {
            t.kind = TokenKind::Ident;
            size_t s = i;
            while (i < n && IsNameByte(static_cast<unsigned char>(line[i]))) ++i;
            t.text = Cp932At(line.substr(s, i - s), s);
        } else {
            // Any other byte is accepted as punctuation here; rejecting it is left to the code
            // that reads the tokens.
            t.kind = TokenKind::Punct;
            t.text = std::string(1, static_cast<char>(c));
            // Two bytes compared in place: a string comparison per candidate
            // was most of the lexer's time on punctuation-heavy lines.
            for (const char* const* p = kLongPuncts; i + 1 < n && *p; ++p) {
                if (line[i] == (*p)[0] && line[i + 1] == (*p)[1]) {
                    t.text = *p;
                    break;
                }
            }
            i += t.text.size();
        }
        tokens_.push_back(std::move(t));
    }
    // The end marker gets a start as well, the line length, so both vectors have the same size and
    // Peek always has a token to return.
    starts_.push_back(n);
    tokens_.push_back(Token{});
}

// Looking past the end gives the end marker. Only a look at the current token moves focus_;
// looking further ahead leaves it alone.
const Token& LineLexer::Peek(size_t ahead) const {
    size_t k = next_ + ahead;
    if (k >= tokens_.size()) k = tokens_.size() - 1;
    if (ahead == 0) focus_ = k;
    return tokens_[k];
}

// The cursor stops at the end marker, so further calls keep returning it. The token is returned as
// a copy.
Token LineLexer::Next() {
    Token t = Peek();
    focus_ = next_;
    if (next_ + 1 < tokens_.size()) ++next_;
    return t;
}

// PosAt counts from the start of the line, so it runs only after a conversion has failed; the
// second call then produces the message.
std::string LineLexer::Cp932At(const std::string& utf8, size_t offset) const {
    std::string out;
    if (vttools::Utf8ToCp932(utf8, &out)) return out;
    return Utf8ToCp932(utf8, PosAt(offset));
}

// Columns count characters, not bytes. With a starting column of 5 and a three-byte character
// before offset 3, the result is 6.
SourcePos LineLexer::PosAt(size_t offset) const {
    // A lexer over part of a line counts on from where the part starts.
    SourcePos p = pos_;
    p.column = pos_.column > 0 ? pos_.column : 1;
    for (size_t i = 0; i < offset && i < line_.size(); ++i)
        if ((static_cast<unsigned char>(line_[i]) & 0xC0) != 0x80) ++p.column;
    return p;
}

// The kind is compared too, so a quoted "(" is not taken for a parenthesis.
bool LineLexer::IsPunct(const char* p, size_t ahead) const {
    const Token& t = At(ahead);
    return t.kind == TokenKind::Punct && t.text == p;
}

bool LineLexer::IsIdent(const char* word, size_t ahead) const {
    const Token& t = At(ahead);
    return t.kind == TokenKind::Ident && t.text == word;
}

// Nothing is consumed on a mismatch, so callers can try alternatives one after another.
bool LineLexer::Accept(const char* punct) {
    if (!IsPunct(punct)) return false;
    Next();
    return true;
}

void LineLexer::Expect(const char* punct) {
    if (!Accept(punct)) {
        const Token& t = Peek();
        Error(std::string("expected '") + punct + "' but found " +
              (t.kind == TokenKind::End ? std::string("the end of the line") : "'" + t.text + "'"));
    }
}

std::string LineLexer::ExpectIdent() {
    if (Peek().kind != TokenKind::Ident) Error("expected a name");
    return Next().text;
}

// Gives the source as written, before conversion, from token mark up to the next unread one. That
// span includes the blanks before the unread token, hence the trimming. The mark must be a token
// index not beyond the cursor.
std::string LineLexer::SourceSince(size_t mark) const {
    size_t a = starts_[mark], b = starts_[next_ < starts_.size() ? next_ : starts_.size() - 1];
    std::string s = line_.substr(a, b - a);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// Skips a UTF-8 byte order mark and accepts both LF and CRLF. A final newline yields one more
// empty line, so "a\n" gives "a" and "", and an empty input gives one empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
        if (end == text.size()) break;
    }
    return lines;
}

// Accepts any 64-bit pattern: 18446744073709551615 comes back as -1. Callers that care about the
// range use the two functions below.
long long ExpectNumber(LineLexer& lx) {
    bool neg = lx.Accept("-");
    if (lx.Peek().kind != TokenKind::Number) lx.Error("expected a number");
    std::string t = lx.Next().text;
    errno = 0;
    unsigned long long u = std::strtoull(t.c_str(), nullptr, 0);
    if (errno == ERANGE) lx.Error("number " + t + " does not fit 64 bits");
    return static_cast<long long>(neg ? 0 - u : u);
}

long long ExpectNumberIn(LineLexer& lx, long long min, long long max, const std::string& what) {
    // The sign has to be noted before ExpectNumber consumes it. A result whose sign disagrees with
    // it has wrapped around.
    const bool negative = lx.IsPunct("-");
    const long long v = ExpectNumber(lx);
    // A value past 2^63 comes back negative: it is out of every range here.
    if ((negative && v > 0) || (!negative && v < 0) || v < min || v > max)
        lx.Error(what + " runs from " + std::to_string(min) + " to " + std::to_string(max));
    return v;
}

// Accepts the signed and the unsigned reading of a field together: 8 bits take -128 to 255, so -1
// and 255 are both allowed. bits must be at least 1 for the shift to be valid.
long long ExpectField(LineLexer& lx, int bits, const std::string& what) {
    if (bits >= 64) return ExpectNumber(lx);
    const long long max = (1ll << bits) - 1;
    const long long min = -(1ll << (bits - 1));
    const bool negative = lx.IsPunct("-");
    const long long v = ExpectNumber(lx);
    if ((negative && v > 0) || (!negative && v < 0) || v < min || v > max)
        lx.Error(what + " does not fit its " + std::to_string(bits) + "-bit field");
    return v;
}

}  // namespace vtasm
