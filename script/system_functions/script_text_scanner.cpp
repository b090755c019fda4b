/*
 * Splits script text into tokens for a script, and measures a run of strings. The scanner steps
 * through the text with a small state machine, writes each token's text and type to the same
 * position of two script arrays and returns the number of tokens. A third reference holds a flag
 * that is read at the start and written when the scan reaches the end of the text, so a block
 * comment can run on from one call to the next. The targets are checked before anything is
 * scanned.
 */
#include <cstring>
#include <string>

#include "core/sjis.h"
#include "script/system_functions/system_functions.h"
#include "script/variables.h"

namespace {

enum TokenType : int64_t {
    kTokenLineEnd = 0,
    kTokenIncrement = 11,
    kTokenAddAssign = 12,
    kTokenMultiplyAssign = 14,
    kTokenDivideAssign = 15,
    kTokenCharacter = 16,
    kTokenString = 31,
    kTokenWord = 32,
    kTokenBackslash = 51,
    kTokenOpen = 52,
    kTokenClose = 53,
    kTokenComma = 54,
    kTokenAt = 55,
    kTokenDollar = 56,
    kTokenHash = 57,
};

// kBetween decides what the next byte starts. The other states run until their end is met and then
// go back to it.
enum class State { kBetween, kWord, kSpaces, kTabs, kString, kComment };

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool StartsWord(uint8_t c) { return IsDigit(c) || IsLetter(c) || c == '-' || c == '_' || c == '.'; }
// Not the same set as StartsWord: '-' can only begin a word and '/' can only continue one. So "a-b
// " gives "a" and "-b", while "img/a.png " stays one word.
bool ContinuesWord(uint8_t c) { return IsDigit(c) || IsLetter(c) || c == '_' || c == '.' || c == '/'; }

// A two-byte character whose trail byte is there (a lone lead byte before
// the end counts as one byte).
bool DoubleByteAt(const char* p) { return IsLeadByte(static_cast<uint8_t>(p[0])) && p[1] != '\0'; }

// A reference the scan may write through: a script variable of one of the
// kinds wanted.
bool RefersTo(const ElementRef& ref, uint8_t kind1, uint8_t kind2) {
    const VariableRecord* record = ref.Variable >= kFirstUserVariable ? FindVariable(ref.Variable) : nullptr;
    return record != nullptr && (record->Type == kind1 || record->Type == kind2);
}

// The token targets, checked before the scan: texts into a string variable,
// types into an integer or float one.
class TokenSink {
public:
    TokenSink(int64_t strings, int64_t types) : strings_(SplitReference(strings)), types_(SplitReference(types)) {}

    // n counts from the element the reference names: with a target of element 10, token 2 goes
    // into element 12.
    void Text(int64_t n, const char* from, size_t length) {
        SetStringElementChecked(strings_.Variable, strings_.Element + n, from, length);
    }
    void Type(int64_t n, int64_t type) { StoreTypedNumber(types_, n, type); }
    void Token(int64_t n, const char* from, size_t length, int64_t type) {
        Text(n, from, length);
        Type(n, type);
    }
    const ElementRef& Strings() const { return strings_; }
    const ElementRef& Types() const { return types_; }

    // Integers as integers, into a float array as doubles.
    static void StoreTypedNumber(const ElementRef& ref, int64_t n, int64_t value) {
        StoreNumberElement(ref.Variable, ref.Element + n, value);
    }

private:
    ElementRef strings_;
    ElementRef types_;
};

int64_t SingleByteType(uint8_t c) {
    switch (c) {
    case '\\': return kTokenBackslash;
    case '(': return kTokenOpen;
    case ')': return kTokenClose;
    case ',': return kTokenComma;
    case '@': return kTokenAt;
    case '$': return kTokenDollar;
    case '#': return kTokenHash;
    default: return kTokenCharacter;
    }
}

// Returns -1 when the two bytes are no operator. "-=" is not among them: '-' has already begun a
// word before this test is reached.
int64_t TwoByteOperator(const char* p) {
    if (p[1] == '+' && p[0] == '+') return kTokenIncrement;
    if (p[1] != '=') return -1;
    if (p[0] == '+') return kTokenAddAssign;
    if (p[0] == '*') return kTokenMultiplyAssign;
    if (p[0] == '/') return kTokenDivideAssign;
    return -1;
}

}  // namespace

// For "x+=10;" the tokens are "x" (32), "+=" (12) and "10" (32); the semicolon ends the number and
// leaves no token, so the answer is 3.
int64_t ScanScriptText(const char* text, int64_t strings, int64_t types, int64_t comment) {
    static const char kCr[] = "\r";
    const ElementRef flagRef = SplitReference(comment);
    const bool flagUsable = RefersTo(flagRef, kVarInt, kVarFloat);
    TokenSink sink(strings, types);
    if (!RefersTo(sink.Strings(), kVarString, kVarString)) return 0;
    if (!RefersTo(sink.Types(), kVarInt, kVarFloat)) {
        // Types directed to a text array are a script fault (101140).
        if (RefersTo(sink.Types(), kVarString, kVarString)) StoreNumberElement(sink.Types().Variable, sink.Types().Element, 0);
        return 0;
    }
    int64_t flag = flagUsable && GetIntElement(flagRef.Variable, flagRef.Element) != 0 ? 1 : 0;
    // A set flag means that an earlier call ended inside a block comment, so the scan goes on
    // there.
    State state = flag != 0 ? State::kComment : State::kBetween;
    const char* start = text;
    const char* p = text;
    int64_t n = 0;
    while (*p != '\0') {
        const uint8_t c = static_cast<uint8_t>(*p);
        // A lead byte whose trail would be the terminator ends the text.
        if (IsLeadByte(c) && p[1] == '\0') break;
        switch (state) {
        case State::kBetween:
            start = p;
            if (DoubleByteAt(p)) {
                state = State::kWord;
                p += 2;
            } else if (StartsWord(c)) {
                state = State::kWord;
                ++p;
            } else if (c == '"') {
                state = State::kString;
                ++p;
            } else if (c == ' ') {
                state = State::kSpaces;
                ++p;
            } else if (c == '\t') {
                state = State::kTabs;
                ++p;
            } else if (c == '/' && p[1] == '/') {
                // A line comment ends the whole scan, not only its line. n + 1 counts the line end
                // just written.
                sink.Token(n, kCr, 1, kTokenLineEnd);
                return n + 1;
            } else if (c == '/' && p[1] == '*') {
                flag = 1;
                state = State::kComment;
                ++p;
            } else if (TwoByteOperator(p) >= 0) {
                sink.Token(n++, p, 2, TwoByteOperator(p));
                p += 2;
            } else if (c == ';') {
                ++p;
            } else if (c == '#' && p[1] == '=') {
                // Both bytes are consumed, but only '#' becomes the token's text.
                sink.Token(n++, p, 1, kTokenHash);
                p += 2;
            } else {
                sink.Token(n++, p, 1, SingleByteType(c));
                ++p;
            }
            break;
        case State::kWord:
            if (DoubleByteAt(p)) {
                p += 2;
            } else if (ContinuesWord(c)) {
                ++p;
            } else {
                // The byte that ends the word is not consumed; kBetween looks at it in the next
                // round.
                sink.Token(n++, start, static_cast<size_t>(p - start), kTokenWord);
                state = State::kBetween;
            }
            break;
        case State::kSpaces:
        case State::kTabs:
            if (c == (state == State::kSpaces ? ' ' : '\t'))
                ++p;
            else
                state = State::kBetween;
            break;
        case State::kString:
            // A carriage return closes an unfinished string as well. The quotes, or the carriage
            // return, stay in the token's text.
            if (c == '"' || c == '\r') {
                ++p;
                sink.Token(n++, start, static_cast<size_t>(p - start), kTokenString);
                state = State::kBetween;
            } else {
                // Whole characters are stepped over, so a trail byte is not taken for a lead byte.
                p += DoubleByteAt(p) ? 2 : 1;
            }
            break;
        case State::kComment:
            if (c == '*' && p[1] == '/') {
                p += 2;
                // The comment's text goes to slot n without a type and without raising n, so it is
                // not counted and the next token overwrites it.
                sink.Text(n, start, static_cast<size_t>(p - start));
                flag = 0;
                state = State::kBetween;
            } else if (c == '\r') {
                // Line ends inside a comment still give a token.
                sink.Token(n++, kCr, 1, kTokenLineEnd);
                ++p;
            } else {
                ++p;
            }
            break;
        }
    }
    if (flagUsable) TokenSink::StoreTypedNumber(flagRef, 0, flag);
    return n;
}

int64_t CountNonEmptyStrings(int64_t strings, int64_t numbers) {
    const ElementRef text = SplitReference(strings);
    const ElementRef lengths = SplitReference(numbers);
    if (!RefersTo(text, kVarString, kVarString)) return 0;
    if (!RefersTo(lengths, kVarInt, kVarFloat)) {
        if (RefersTo(lengths, kVarString, kVarString)) StoreNumberElement(lengths.Variable, lengths.Element, 0);
        return 0;
    }
    int64_t count = 0;
    for (int64_t i = 0;; ++i) {
        const char* s = GetStringElement(text.Variable, text.Element + i);
        const int64_t length = s != nullptr ? static_cast<int64_t>(std::strlen(s)) : 0;
        // The length is stored before the test, so the closing 0 is written too: "ab", "c" and ""
        // give 2, 1, 0 and the answer 2. The number array needs room for one element more than the
        // count.
        TokenSink::StoreTypedNumber(lengths, i, length);
        if (length == 0) return count;
        ++count;
    }
}
