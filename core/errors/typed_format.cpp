/*
 * Formats text in the manner of printf, but checks each argument's own type before using it.
 * FormatTyped runs a Formatter, which copies plain text to Output and hands every '%' to Convert;
 * that parses the fields into a Conversion, takes the arguments in order and passes them to Emit.
 * Emit builds a small format for snprintf, or goes to EmitText for strings. Output alone handles
 * the buffer limit. A missing or unsuitable argument puts kBadFormatArgument in the text, and
 * surplus arguments are ignored.
 */
#include "core/errors/typed_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/sjis.h"

namespace {

// Larger widths and precisions only pad beyond any buffer the engine has.
constexpr int kFieldLimit = 1024;

// Bounded writer: length_ stays at or below cap_ - 1, which keeps a byte for the terminator.
// Nothing is terminated until Finish runs.
class Output {
public:
    Output(char* buffer, size_t cap) : buffer_(buffer), cap_(cap) {}

    void Append(const char* text, size_t n) {
        if (cap_ == 0) return;
        size_t room = cap_ - 1 - length_;
        // After a cut the buffer is full and room is 0, so a shorter later piece cannot slip in
        // behind the gap.
        if (n > room) {
            n = room;
            cut_ = true;
        }
        std::memcpy(buffer_ + length_, text, n);
        length_ += n;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }

    size_t Finish() {
        if (cap_ == 0) return 0;
        buffer_[length_] = '\0';
        if (cut_ && length_ > 0) {
            // The cut may have taken the trail byte of the last character.
            const char* last = LastSjisChar(buffer_);
            // A final byte that is itself the start of a character and a lead byte has lost its
            // second half, so it is dropped. This is done only after a cut; text that fitted is
            // left alone.
            if (last != nullptr && last == buffer_ + length_ - 1 && IsLeadByte(static_cast<uint8_t>(*last))) {
                buffer_[--length_] = '\0';
            }
        }
        return length_;
    }

private:
    char* buffer_;
    size_t cap_;
    size_t length_ = 0;
    bool cut_ = false;
};

bool IsInteger(const FormatArg& arg) {
    return arg.kind == FormatArg::Kind::Signed || arg.kind == FormatArg::Kind::Unsigned;
}

// The value printf would see for a signed conversion: types narrower than
// int are promoted, an unsigned int or long long is read as signed.
int64_t AsSigned(const FormatArg& arg) {
    if (arg.kind == FormatArg::Kind::Signed) return arg.i;
    // Reads the same 32 bits as signed: 4294967295 becomes -1. Narrower types keep their value, so
    // a 16-bit 65535 stays 65535.
    if (arg.bytes == 4) return static_cast<int32_t>(static_cast<uint32_t>(arg.u));
    return static_cast<int64_t>(arg.u);
}

uint64_t AsUnsigned(const FormatArg& arg) {
    if (arg.kind == FormatArg::Kind::Unsigned) return arg.u;
    // Goes through 32 bits first. A signed -1 of up to 4 bytes then gives ffffffff for %x, not the
    // sixteen digits a direct widening would give.
    if (arg.bytes <= 4) return static_cast<uint32_t>(static_cast<int32_t>(arg.i));
    return static_cast<uint64_t>(arg.i);
}

// Limits the upper end only; callers pass values that are not negative.
int ClampField(int64_t value) { return value > kFieldLimit ? kFieldLimit : static_cast<int>(value); }

struct Conversion {
    char flags[8] = {};
    int flagCount = 0;
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    char type = 0;
    bool bad = false;  // a '*' was given something other than an integer, or nothing

    void AddFlag(char c) {
        if (c == '-') leftAlign = true;
        // Repeated flags are stored once. Convert passes five different characters at most, so the
        // array keeps a zero byte at its end.
        if (std::memchr(flags, c, static_cast<size_t>(flagCount)) == nullptr && flagCount < 7) flags[flagCount++] = c;
    }

    // "%<flags><width>.<precision><length><type>" for snprintf.
    void PrintfFormat(char* out, const char* length) const {
        char* p = out;
        *p++ = '%';
        for (int k = 0; k < flagCount; ++k) *p++ = flags[k];
        // Widths and precisions are at most 1024, so ".1024" with its terminator needs 6 of the 8
        // bytes. Nothing is cut, and the return value is the true distance to advance.
        if (width >= 0) p += std::snprintf(p, 8, "%d", width);
        if (precision >= 0) p += std::snprintf(p, 8, ".%d", precision);
        while (*length != '\0') *p++ = *length++;
        *p++ = type;
        *p = '\0';
    }
};

class Formatter {
public:
    Formatter(char* out, size_t cap, const FormatArg* args, size_t count)
        : out_(out, cap), args_(args), count_(count) {}

    size_t Run(const char* format) {
        const char* p = format;
        while (*p != '\0') {
            if (*p != '%') {
                // Searching byte by byte is fine for Shift-JIS, because the value of '%' does not
                // occur as the second byte of a character.
                const char* next = std::strchr(p, '%');
                size_t n = next != nullptr ? static_cast<size_t>(next - p) : std::strlen(p);
                out_.Append(p, n);
                p += n;
                continue;
            }
            p = Convert(p);
        }
        return out_.Finish();
    }

private:
    const FormatArg* Next() { return next_ < count_ ? &args_[next_++] : nullptr; }

    // Reads a '*' field: an integer argument, or marks the conversion bad.
    int64_t StarField(Conversion& c) {
        const FormatArg* arg = Next();
        if (arg == nullptr || !IsInteger(*arg)) {
            // The conversion is still parsed to its end, and Convert then prints the marker in
            // place of a value.
            c.bad = true;
            return 0;
        }
        return AsSigned(*arg);
    }

    static int ParseDigits(const char*& p) {
        int64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            // Stops adding once the value is past the limit but still consumes the digits, so a
            // long number cannot overflow. "99999" stops at 9999 and is clamped to 1024.
            if (value <= kFieldLimit) value = value * 10 + (*p - '0');
            ++p;
        }
        return ClampField(value);
    }

    const char* Convert(const char* start) {
        const char* p = start + 1;
        if (*p == '%') {
            out_.Append("%", 1);
            return p + 1;
        }
        Conversion c;
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) c.AddFlag(*p++);
        if (*p == '*') {
            ++p;
            int64_t w = StarField(c);
            // As in printf, a negative '*' width means left alignment: -5 acts like the flag '-'
            // with width 5.
            if (w < 0) {
                c.AddFlag('-');
                w = -w;
            }
            c.width = ClampField(w);
        } else if (*p >= '0' && *p <= '9') {
            c.width = ParseDigits(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                int64_t prec = StarField(c);
                // A negative '*' precision counts as none given, while a lone '.' goes through
                // ParseDigits and gives 0.
                c.precision = prec < 0 ? -1 : ClampField(prec);
            } else {
                c.precision = ParseDigits(p);
            }
        }
        while (*p != '\0' && std::strchr("hlLqjztw", *p) != nullptr) ++p;
        if (*p == 'I') {
            ++p;
            if ((p[0] == '6' && p[1] == '4') || (p[0] == '3' && p[1] == '2')) p += 2;
        }
        c.type = *p;
        // The end of the text is tested first because strchr would also match the terminator. A
        // lone '%' at the end is printed as it is, and the returned pointer stays on the
        // terminator so that Run stops.
        if (c.type == '\0' || std::strchr("diouxXceEfFgGaAspn", c.type) == nullptr) {
            // Not a conversion printf knows: shown as written.
            if (c.type != '\0') ++p;
            out_.Append(start, static_cast<size_t>(p - start));
            return p;
        }
        ++p;
        // Taken before the checks below, so %n and bad conversions also use up an argument and
        // later conversions keep their own.
        const FormatArg* arg = Next();
        if (c.type == 'n') return p;  // never writes through an argument
        if (arg == nullptr || c.bad) {
            out_.Append(kBadFormatArgument);
            return p;
        }
        Emit(c, *arg);
        return p;
    }

    void Emit(const Conversion& c, const FormatArg& arg) {
        char one[48] = {};  // printf format of this one conversion
        // Large enough for the longest number: a sign, 309 digits, a point and 1024 decimals make
        // 1335 bytes.
        char piece[2 * kFieldLimit + 400];
        int n = -1;
        switch (c.type) {
        case 'd':
        case 'i':
            if (!IsInteger(arg)) break;
            // AsSigned returns 64 bits, so the "ll" length is used whatever length the caller's
            // format had.
            c.PrintfFormat(one, "ll");
            n = std::snprintf(piece, sizeof piece, one, static_cast<long long>(AsSigned(arg)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (!IsInteger(arg)) break;
            c.PrintfFormat(one, "ll");
            n = std::snprintf(piece, sizeof piece, one, static_cast<unsigned long long>(AsUnsigned(arg)));
            break;
        case 'c':
            if (!IsInteger(arg)) break;
            c.PrintfFormat(one, "");
            n = std::snprintf(piece, sizeof piece, one,
                              static_cast<int>(static_cast<unsigned char>(AsUnsigned(arg))));
            break;
        case 'p':
            if (arg.kind != FormatArg::Kind::Pointer && arg.kind != FormatArg::Kind::Text) break;
            c.PrintfFormat(one, "");
            n = std::snprintf(piece, sizeof piece, one,
                              arg.kind == FormatArg::Kind::Text ? static_cast<const void*>(arg.text) : arg.p);
            break;
        case 's':
            if (arg.kind != FormatArg::Kind::Text) break;
            // Strings skip the piece buffer, so their length is limited only by the output.
            EmitText(c, arg);
            return;
        default: {  // the floating conversions
            double value;
            // Integers are accepted here as well: 3 with %f prints 3.000000.
            if (arg.kind == FormatArg::Kind::Float) value = arg.f;
            else if (arg.kind == FormatArg::Kind::Signed) value = static_cast<double>(arg.i);
            else if (arg.kind == FormatArg::Kind::Unsigned) value = static_cast<double>(arg.u);
            else break;
            // C runtimes disagree on the sign of a NaN ("-nan" or "nan"):
            // one text everywhere.
            if (std::isnan(value)) value = std::copysign(value, 1.0);
            c.PrintfFormat(one, "");
            n = std::snprintf(piece, sizeof piece, one, value);
            break;
        }
        }
        // PrintfFormat writes '%' first, so an empty string here means that a case left the switch
        // before building its format.
        if (one[0] == '\0') {  // the argument does not fit the conversion
            out_.Append(kBadFormatArgument);
            return;
        }
        if (n < 0) return;
        size_t len = static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1;
        out_.Append(piece, len);
    }

    void EmitText(const Conversion& c, const FormatArg& arg) {
        const char* text = arg.text != nullptr ? arg.text : "(null)";
        size_t limit = arg.text != nullptr ? arg.textLength : SIZE_MAX;
        if (c.precision >= 0 && static_cast<size_t>(c.precision) < limit) limit = static_cast<size_t>(c.precision);
        // With a limit, strnlen looks at no byte beyond it; without one the text must be
        // terminated.
        size_t len = limit == SIZE_MAX ? std::strlen(text) : strnlen(text, limit);
        // "%5s" with "ab" gives a pad of 3. Padding is always spaces, even with the '0' flag.
        size_t pad = c.width > 0 && static_cast<size_t>(c.width) > len ? static_cast<size_t>(c.width) - len : 0;
        static constexpr char kSpaces[] = "                                ";
        auto padOut = [&] {
            for (size_t left = pad; left > 0;) {
                size_t k = left < sizeof kSpaces - 1 ? left : sizeof kSpaces - 1;
                out_.Append(kSpaces, k);
                left -= k;
            }
        };
        if (!c.leftAlign) padOut();
        out_.Append(text, len);
        if (c.leftAlign) padOut();
    }

    Output out_;
    const FormatArg* args_;
    size_t count_;
    size_t next_ = 0;
};

}  // namespace

size_t FormatTyped(char* out, size_t cap, const char* format, const FormatArg* args, size_t count) {
    if (format == nullptr) format = "";
    return Formatter(out, cap, args, count).Run(format);
}
