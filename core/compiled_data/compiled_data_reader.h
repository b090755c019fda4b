// A bounded little-endian reader over a compiled data file in memory. Every
// read tests the bytes it needs against the file's end first, so a count or
// length that does not fit the file fails the read instead of running past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/little_endian.h"

class VbnReader {
public:
    explicit VbnReader(std::span<const uint8_t> data, size_t position = 0)
        : data_(data), position_(position <= data.size() ? position : data.size()), failed_(position > data.size()) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return data_.size() - position_; }
    // True after any read that did not fit; every later read fails too.
    bool Failed() const { return failed_; }

    bool Skip(size_t count) {
        if (!Fits(count)) return false;
        position_ += count;
        return true;
    }
    bool U8(uint8_t& out) {
        if (!Fits(1)) return false;
        out = data_[position_++];
        return true;
    }
    bool U16(uint16_t& out) {
        if (!Fits(2)) return false;
        out = static_cast<uint16_t>(data_[position_] | data_[position_ + 1] << 8);
        position_ += 2;
        return true;
    }
    bool U32(uint32_t& out) {
        if (!Fits(4)) return false;
        out = ReadLe32(data_.data() + position_);
        position_ += 4;
        return true;
    }
    bool I32(int32_t& out) {
        uint32_t value = 0;
        if (!U32(value)) return false;
        out = static_cast<int32_t>(value);
        return true;
    }
    // count bytes in place.
    bool Bytes(size_t count, const uint8_t*& out) {
        if (!Fits(count)) return false;
        out = data_.data() + position_;
        position_ += count;
        return true;
    }
    // A zero-terminated text in place; its terminator must lie inside the file.
    bool Text(const char*& out, size_t& length) {
        if (failed_ || Remaining() == 0) {
            failed_ = true;
            return false;
        }
        const void* end = std::memchr(data_.data() + position_, 0, Remaining());
        if (end == nullptr) {
            failed_ = true;
            return false;
        }
        out = reinterpret_cast<const char*>(data_.data() + position_);
        length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data_.data() + position_));
        position_ += length + 1;
        return true;
    }

private:
    bool Fits(size_t count) {
        if (failed_ || count > Remaining()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::span<const uint8_t> data_;
    size_t position_;
    bool failed_;
};
