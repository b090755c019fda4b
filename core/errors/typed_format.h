// printf-style formatting driven by the types of the arguments actually given.
//
// Many message texts come from data (the project's error table, script file
// names), so a format can never be trusted to match its arguments. Each
// argument is captured with its type; a conversion that has no argument, or
// one of an unusable type, prints "(?)" instead of reading memory it does not
// own, and the output is always bounded by the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

struct FormatArg {
    enum class Kind : uint8_t { Signed, Unsigned, Float, Text, Pointer };
    Kind kind = Kind::Signed;
    uint8_t bytes = 0;  // size of the caller's integer type, for printf's wrap-around
    union {
        int64_t i;
        uint64_t u;
        double f;
        const void* p;
    };
    const char* text = nullptr;
    size_t textLength = 0;  // of `text`; SIZE_MAX when it ends at its zero byte

    FormatArg() : i(0) {}
};

inline constexpr char kBadFormatArgument[] = "(?)";

template <typename T>
FormatArg MakeFormatArg(const T& value) {
    using D = std::decay_t<T>;
    FormatArg arg;
    if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                  std::is_same_v<D, const unsigned char*> || std::is_same_v<D, unsigned char*>) {
        const void* p = value;  // arrays decay here
        arg.kind = FormatArg::Kind::Text;
        arg.text = static_cast<const char*>(p);
        arg.textLength = SIZE_MAX;
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        arg.kind = FormatArg::Kind::Text;
        arg.textLength = SIZE_MAX;
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        arg.kind = FormatArg::Kind::Text;
        arg.text = value.data();
        arg.textLength = value.size();
    } else if constexpr (std::is_enum_v<D>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_same_v<D, bool>) {
        arg.kind = FormatArg::Kind::Signed;
        arg.bytes = sizeof(int);
        arg.i = value ? 1 : 0;
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        arg.kind = FormatArg::Kind::Signed;
        arg.bytes = sizeof(D);
        arg.i = static_cast<int64_t>(value);
    } else if constexpr (std::is_integral_v<D>) {
        arg.kind = FormatArg::Kind::Unsigned;
        arg.bytes = sizeof(D);
        arg.u = static_cast<uint64_t>(value);
    } else if constexpr (std::is_floating_point_v<D>) {
        arg.kind = FormatArg::Kind::Float;
        arg.f = static_cast<double>(value);
    } else if constexpr (std::is_pointer_v<D>) {
        arg.kind = FormatArg::Kind::Pointer;
        arg.p = static_cast<const void*>(value);
    } else {
        static_assert(!sizeof(D), "this type cannot be formatted");
    }
    return arg;
}

// Formats into out (cap bytes, always terminated when cap > 0) and returns
// the length written. Conversions: d i u o x X c e E f F g G a A s p and %%;
// flags, width and precision (also '*') as printf has them, each limited to
// 1024; length modifiers are read and ignored, since the argument's own type
// decides. %n writes nothing. A cut never leaves half of a Shift-JIS pair.
size_t FormatTyped(char* out, size_t cap, const char* format, const FormatArg* args, size_t count);

template <typename... Args>
size_t FormatText(char* out, size_t cap, const char* format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatTyped(out, cap, format, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return FormatTyped(out, cap, format, list, sizeof...(Args));
    }
}
