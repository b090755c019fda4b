/*
 * Converts a character between bytes and CharacterData, with the same field order in both
 * directions, so a change to one function needs its twin in the other. Parsing pulls fields
 * through a bounds-checked cursor and hands over the result only once the whole buffer is
 * accepted; writing appends to a growing vector. Both handle integers byte by byte, so the host's
 * byte order does not matter.
 */
#include "standins/vtemote/emote_data.h"

#include <cstring>

namespace vtemote {
namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Take(void* out, size_t n) {
        // at_ never passes size_, so this subtraction cannot wrap, while at_ + n could. A failed
        // read leaves the position where it was.
        if (data_ == nullptr || size_ - at_ < n) return false;
        std::memcpy(out, data_ + at_, n);
        at_ += n;
        return true;
    }
    bool U8(uint8_t* v) { return Take(v, 1); }
    bool U16(uint16_t* v) {
        uint8_t b[2];
        if (!Take(b, 2)) return false;
        *v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint32_t* v) {
        uint8_t b[4];
        if (!Take(b, 4)) return false;
        *v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        return true;
    }
    bool AtEnd() const { return at_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // Low byte first: 0x1234 goes out as 34 12 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool ParseCharacterData(const uint8_t* data, size_t size, CharacterData* out) {
    Reader in(data, size);
    char magic[8];
    uint16_t version = 0, count = 0;
    // Filled locally, so *out keeps its old content whenever parsing fails.
    CharacterData c;
    if (!in.Take(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return false;
    if (!in.U16(&version) || version != kVersion || !in.U16(&count)) return false;
    if (!in.U32(&c.Width) || !in.U32(&c.Height) || !in.U32(&c.Colour)) return false;
    if (c.Width == 0 || c.Height == 0 || c.Width > kMaxSide || c.Height > kMaxSide) return false;
    for (uint16_t i = 0; i < count; ++i) {
        Motion m;
        uint8_t length = 0;
        if (!in.U8(&length)) return false;
        // The length is one byte, so damaged input costs at most 255 bytes here, and a motion
        // count larger than the data ends at the first short read.
        m.Name.resize(length);
        if (!in.Take(m.Name.data(), length) || !in.U32(&m.Frames) || !in.U32(&m.Colour)) return false;
        c.Motions.push_back(std::move(m));
    }
    if (!in.AtEnd()) return false;
    *out = std::move(c);
    return true;
}

std::vector<uint8_t> WriteCharacterData(const CharacterData& character) {
    std::vector<uint8_t> out(kMagic, kMagic + 8);
    PutU16(out, kVersion);
    // The count field has 16 bits: at most 65535 motions fit.
    PutU16(out, static_cast<uint16_t>(character.Motions.size()));
    PutU32(out, character.Width);
    PutU32(out, character.Height);
    PutU32(out, character.Colour);
    for (const Motion& m : character.Motions) {
        out.push_back(static_cast<uint8_t>(m.Name.size()));
        out.insert(out.end(), m.Name.begin(), m.Name.end());
        PutU32(out, m.Frames);
        PutU32(out, m.Colour);
    }
    return out;
}

}  // namespace vtemote
