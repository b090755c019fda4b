// Small helpers the fuzz targets share: a reader that takes choices from the
// input (zero once it runs out) and a generator seeded by the input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    size_t Remaining() const { return size_ - at_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint32_t U32() { return U16() | uint32_t{U16()} << 16; }
    uint64_t U64() { return U32() | uint64_t{U32()} << 32; }
    // A number below n (n > 0).
    uint32_t Below(uint32_t n) { return n <= 256 ? Byte() % n : U32() % n; }
    bool Chance(uint8_t outOf256) { return Byte() < outOf256; }
    // Up to n bytes as they stand.
    std::string Bytes(size_t n) {
        n = n < Remaining() ? n : Remaining();
        std::string out(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return out;
    }
    std::string Rest() { return Bytes(Remaining()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// xorshift64*: cheap, and never all zero once seeded with anything.
class Generator {
public:
    explicit Generator(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        if (state_ == 0) state_ = 1;
    }
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    uint8_t Byte() { return static_cast<uint8_t>(Next() >> 56); }

private:
    uint64_t state_;
};

inline uint64_t SeedOf(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

inline void PutU32(std::string* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}
inline uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
    return v;
}

// A folder of this process for files the target reads from disk: in memory
// where the machine has /dev/shm, so that writing a file per input is cheap.
inline std::string FuzzDiskFolder(const char* tag) {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    return std::string(base) + "/vt-fuzz-" + tag + "-" + std::to_string(::getpid());
}

}  // namespace fuzz
