// The script machine's integer and conversion rules, the same in every build:
// integer arithmetic wraps, a division never traps, and a double becomes an
// integer by truncation with INT64_MIN for what has no integer value.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>

inline int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t WrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

// Truncating signed division; a / -1 is the wrapped negation. The divisor
// must not be 0 (callers decide what 0 gives).
inline int64_t DivideI64(int64_t a, int64_t b) { return b == -1 ? WrapNeg(a) : a / b; }
// Remainder with the sign of a; a % -1 is 0. The divisor must not be 0.
inline int64_t RemainderI64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Toward zero; NaN, infinities and values outside the i64 range give INT64_MIN.
inline int64_t TruncToI64(double v) {
    // 2^63 exactly as a double; every double below it and above -2^63-1 fits.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(v > -kLimit - 1.0 && v < kLimit)) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// A double as text with six decimals ("%f"). A NaN is "nan" whatever its sign
// bit: C runtimes disagree on showing that sign (the one of infinity minus
// infinity is set), and a script must read the same text in every build.
inline void FormatFixedSix(char* out, size_t cap, double v) {
    if (std::isnan(v)) {
        std::snprintf(out, cap, "%s", "nan");
        return;
    }
    std::snprintf(out, cap, "%f", v);
}
