/*
 * Builds GIF files in memory as byte strings, well-formed or deliberately odd, for tests of a
 * decoder. Write lays out the blocks; for a frame without rawData it puts the rows in stored
 * order, turns them into LZW codes, packs these into bytes and cuts the bytes into sub-blocks. A
 * frame with rawData skips those steps, so a caller can supply codes that the encoder would not
 * produce. LzwEncode and PackCodesAsRead both follow a decoder's count of codes to choose bit
 * widths, and the two rules must stay in step. The functions share no state.
 */
#include "tests/image/readers/gif_writer.h"

#include <map>

namespace gifwriter {

namespace {

void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Gives the size field of a colour table, where n stands for 2 << n entries: 6 bytes are two
// entries and give 0, 768 bytes give 7. Palettes need a power of two of entries, since the field
// can state no other length and Write adds no padding.
int TableBits(size_t bytes) {
    const size_t entries = bytes / 3;
    int bits = 0;
    while ((size_t{2} << bits) < entries) ++bits;
    return bits;
}

}  // namespace

// Packs codes with the lowest bits first: 4, 1 and 2 at three bits each give the byte 0x8C and one
// bit left over. A code must fit its width, or its high bits would mix with the next code.
std::string PackCodes(const std::vector<uint32_t>& codes, const std::vector<int>& widths) {
    std::string out;
    uint64_t accumulator = 0;
    int count = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        accumulator |= static_cast<uint64_t>(codes[i]) << count;
        count += widths[i];
        while (count >= 8) {
            out.push_back(static_cast<char>(accumulator & 0xFF));
            accumulator >>= 8;
            count -= 8;
        }
    }
    // The last byte is filled up with zero bits.
    if (count > 0) out.push_back(static_cast<char>(accumulator & 0xFF));
    return out;
}

std::string PackCodesAsRead(const std::vector<uint32_t>& codes, int codeSize) {
    const uint32_t clear = 1u << codeSize;
    // Counts one ahead of the decoder's table, because the first code after a clear defines no
    // entry. With code size 2 it starts at 6, and the third code makes it 9, past 8, so the next
    // code takes four bits.
    uint32_t running = clear + 2;
    int bits = codeSize + 1;
    std::vector<int> widths;
    for (uint32_t code : codes) {
        widths.push_back(bits);
        if (code == clear) {
            running = clear + 2;
            bits = codeSize + 1;
        } else if (++running > (1u << bits) && bits < 12) {
            ++bits;
        }
    }
    return PackCodes(codes, widths);
}

std::string LzwEncode(const std::vector<uint8_t>& indices, int codeSize, const LzwOptions& options) {
    const uint32_t clear = 1u << codeSize;
    const uint32_t end = clear + 1;
    std::vector<uint32_t> codes;
    std::vector<int> widths;
    // The decoder's view: its running code and width after each code.
    uint32_t running = clear + 2;
    int bits = codeSize + 1;
    uint32_t maxPlusOne = 1u << bits;
    // The width is recorded before the count moves on, because a code is read at the width in
    // force before it. With code size 8, the 255th code after a clear brings the count to 513 and
    // the width to ten bits.
    auto emit = [&](uint32_t code) {
        codes.push_back(code);
        widths.push_back(bits);
        ++running;
        if (running > maxPlusOne && bits < 12) {
            maxPlusOne <<= 1;
            ++bits;
        }
    };
    // The clear code itself still has the old width; the reset applies from the code after it.
    auto emitClear = [&]() {
        codes.push_back(clear);
        widths.push_back(bits);
        running = clear + 2;
        bits = codeSize + 1;
        maxPlusOne = 1u << bits;
    };
    // Maps a known string's code and the index that follows it to the code of the longer string.
    // Single indices are their own codes and are not stored.
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = clear + 2;
    emitClear();
    if (!indices.empty()) {
        uint32_t w = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const uint8_t k = indices[i];
            auto found = table.find({w, k});
            if (found != table.end()) {
                w = found->second;
                continue;
            }
            emit(w);
            // Codes end at 4095, the largest of 12 bits. Without clearWhenFull the table then
            // stays as it is and its strings remain in use.
            if (next < 4096) {
                table[{w, k}] = next++;
            } else if (options.clearWhenFull) {
                emitClear();
                table.clear();
                next = clear + 2;
            }
            w = k;
        }
        emit(w);
    }
    // Pushed directly, since no code follows whose width would need the count.
    if (options.endCode) {
        codes.push_back(end);
        widths.push_back(bits);
    }
    return PackCodes(codes, widths);
}

// Splits data into blocks of up to 255 bytes behind a length byte, closed by a zero: 300 bytes
// become blocks of 255 and 45. Empty data gives just the zero.
std::string SubBlocks(const std::string& data) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = data.size() - at < 255 ? data.size() - at : 255;
        out.push_back(static_cast<char>(n));
        out += data.substr(at, n);
    }
    out.push_back('\0');
    return out;
}

std::string ControlExtension(uint8_t disposal, uint8_t transparentFlag, uint8_t transparentIndex, uint16_t delay) {
    std::string out = "\x21\xF9\x04";
    out.push_back(static_cast<char>((disposal & 7) << 2 | (transparentFlag & 1)));
    Put16(out, delay);
    out.push_back(static_cast<char>(transparentIndex));
    out.push_back('\0');
    return out;
}

std::string CommentExtension(const std::string& text) { return "\x21\xFE" + SubBlocks(text); }

std::string LoopExtension(uint16_t loops) {
    std::string out = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    Put16(out, loops);
    out.push_back('\0');
    return out;
}

// Lists the picture row held by each stored row. Ten interlaced rows give 0, 8, 4, 2, 6, 1, 3, 5,
// 7, 9.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

std::string Write(const File& file) {
    std::string out = "GIF89a";
    Put16(out, file.width);
    Put16(out, file.height);
    uint8_t packed = 0;
    if (!file.globalPalette.empty()) packed = static_cast<uint8_t>(0x80 | TableBits(file.globalPalette.size()));
    out.push_back(static_cast<char>(packed));
    out.push_back('\0');
    out.push_back('\0');
    out.append(file.globalPalette.begin(), file.globalPalette.end());
    for (const Frame& f : file.frames) {
        out += f.before;
        if (f.control) out += ControlExtension(f.disposal, f.transparentFlag, f.transparentIndex, f.delay);
        out.push_back('\x2C');
        Put16(out, f.left);
        Put16(out, f.top);
        Put16(out, f.width);
        Put16(out, f.height);
        uint8_t framePacked = f.interlaced ? 0x40 : 0;
        if (!f.localPalette.empty()) framePacked |= static_cast<uint8_t>(0x80 | TableBits(f.localPalette.size()));
        out.push_back(static_cast<char>(framePacked));
        out.append(f.localPalette.begin(), f.localPalette.end());
        out.push_back(static_cast<char>(f.codeSize));
        // Raw data is copied as it stands, so it must bring its own sub-block lengths and closing
        // zero.
        if (!f.rawData.empty()) {
            out += f.rawData;
            continue;
        }
        std::vector<uint8_t> stream;
        for (int y : StoredRowOrder(f.height, f.interlaced))
            stream.insert(stream.end(), f.indices.begin() + static_cast<size_t>(y) * f.width,
                          f.indices.begin() + static_cast<size_t>(y + 1) * f.width);
        out += SubBlocks(LzwEncode(stream, f.codeSize));
    }
    if (file.trailer) out.push_back('\x3B');
    return out;
}

}  // namespace gifwriter
