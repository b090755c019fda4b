#include "tools/vtasm/line_lexer.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vtasm {

namespace {

std::string Convert(const char* to, const char* from, const std::string& in, bool* ok) {
    *ok = true;
    if (in.empty()) return {};
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *ok = false;
        return {};
    }
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || src_left != 0) *ok = false;
    out.resize(out.size() - dst_left);
    return out;
}

bool IsNameByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

const char* const kLongPuncts[] = {"==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=",
                                   "/=", "%=", "&=", "|=", "^=", "..", nullptr};

}  // namespace

std::string Utf8ToCp932(const std::string& utf8, const SourcePos& pos) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii = ascii && c < 0x80;
    if (ascii) return utf8;
    bool ok;
    std::string out = Convert("CP932", "UTF-8", utf8, &ok);
    if (!ok) Fail(pos, "text is not UTF-8 or has a character without a code page 932 form");
    return out;
}

std::string Cp932ToUtf8Display(const std::string& cp932) {
    std::string out;
    size_t i = 0;
    while (i < cp932.size()) {
        unsigned char c = cp932[i];
        size_t n = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < cp932.size() ? 2 : 1;
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            bool ok = false;
            std::string u;
            if (c >= 0x80) u = Convert("UTF-8", "CP932", cp932.substr(i, n), &ok);
            if (ok && !u.empty()) {
                out += u;
            } else {
                char hex[8];
                for (size_t k = 0; k < n; ++k) {
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(cp932[i + k]));
                    out += hex;
                }
            }
        }
        i += n;
    }
    return out;
}

LineLexer::LineLexer(const std::string& line, const SourcePos& pos) : line_(line), pos_(pos) {
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n) break;
        if (line[i] == '/' && i + 1 < n && line[i + 1] == '/') break;
        Token t;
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
                            Fail(pos, "\\x needs two hexadecimal digits");
                        t.text += Utf8ToCp932(run, pos);
                        run.clear();
                        t.text += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
                        i += 2;
                        break;
                    }
                    default: Fail(pos, std::string("unknown escape \\") + e);
                    }
                    continue;
                }
                run += ch;
                ++i;
            }
            if (!closed) Fail(pos, "text without its closing quote");
            t.text += Utf8ToCp932(run, pos);
        } else if (std::isdigit(c)) {
            t.kind = TokenKind::Number;
            size_t s = i;
            if (c == '0' && i + 1 < n && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
            } else {
                while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
                if (i + 1 < n && line[i] == '.' && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
                    ++i;
                    while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
                }
                if (i < n && (line[i] == 'e' || line[i] == 'E')) {
                    size_t j = i + 1;
                    if (j < n && (line[j] == '+' || line[j] == '-')) ++j;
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
            t.text = Utf8ToCp932(line.substr(s, i - s), pos);
        } else {
            t.kind = TokenKind::Punct;
            t.text = std::string(1, static_cast<char>(c));
            for (const char* const* p = kLongPuncts; *p; ++p) {
                if (line.compare(i, 2, *p) == 0) {
                    t.text = *p;
                    break;
                }
            }
            i += t.text.size();
        }
        tokens_.push_back(t);
    }
    starts_.push_back(n);
    tokens_.push_back(Token{});
}

const Token& LineLexer::Peek(size_t ahead) const {
    size_t k = next_ + ahead;
    if (k >= tokens_.size()) k = tokens_.size() - 1;
    return tokens_[k];
}

Token LineLexer::Next() {
    Token t = Peek();
    if (next_ + 1 < tokens_.size()) ++next_;
    return t;
}

bool LineLexer::IsPunct(const char* p, size_t ahead) const {
    const Token& t = Peek(ahead);
    return t.kind == TokenKind::Punct && t.text == p;
}

bool LineLexer::IsIdent(const char* word, size_t ahead) const {
    const Token& t = Peek(ahead);
    return t.kind == TokenKind::Ident && t.text == word;
}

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

std::string LineLexer::SourceSince(size_t mark) const {
    size_t a = starts_[mark], b = starts_[next_ < starts_.size() ? next_ : starts_.size() - 1];
    std::string s = line_.substr(a, b - a);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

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

long long ExpectNumber(LineLexer& lx) {
    bool neg = lx.Accept("-");
    if (lx.Peek().kind != TokenKind::Number) lx.Error("expected a number");
    std::string t = lx.Next().text;
    errno = 0;
    unsigned long long u = std::strtoull(t.c_str(), nullptr, 0);
    if (errno == ERANGE) lx.Error("number " + t + " does not fit 64 bits");
    return static_cast<long long>(neg ? 0 - u : u);
}

}  // namespace vtasm
