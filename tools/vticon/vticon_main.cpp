// vticon: an icon file (.ico, one 32-bit image) from a text picture, so the
// engine's icon lives in the repository as readable text.
//
//   vticon PICTURE.txt OUT.ico
//
// PICTURE.txt: lines "C #RRGGBB" give character C a colour; then one line a
// row of the picture, one character a pixel, all rows as wide as the first;
// '.' is transparent. Lines starting with "//" are comments.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

void Put(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vticon PICTURE.txt OUT.ico\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "vticon: cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<char, uint32_t> colours;
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.size() == 9 && line[1] == ' ' && line[2] == '#') {
            colours[line[0]] = static_cast<uint32_t>(std::stoul(line.substr(3), nullptr, 16));
            continue;
        }
        rows.push_back(line);
    }
    const size_t height = rows.size();
    const size_t width = height > 0 ? rows[0].size() : 0;
    if (width == 0 || width > 256 || height > 256 || width % 8 != 0) {
        std::fprintf(stderr, "vticon: the picture must be 8 to 256 pixels wide, in steps of 8\n");
        return 1;
    }
    for (const std::string& row : rows) {
        if (row.size() != width) {
            std::fprintf(stderr, "vticon: every row must be %zu characters wide\n", width);
            return 1;
        }
        for (char c : row)
            if (c != '.' && colours.count(c) == 0) {
                std::fprintf(stderr, "vticon: no colour for '%c'\n", c);
                return 1;
            }
    }
    const uint32_t maskStride = static_cast<uint32_t>(((width + 31) / 32) * 4);
    const uint32_t imageBytes = static_cast<uint32_t>(40 + width * height * 4 + maskStride * height);
    std::vector<uint8_t> ico;
    Put(&ico, 0, 2);
    Put(&ico, 1, 2);  // an icon
    Put(&ico, 1, 2);  // one image
    Put(&ico, width == 256 ? 0 : static_cast<uint32_t>(width), 1);
    Put(&ico, height == 256 ? 0 : static_cast<uint32_t>(height), 1);
    Put(&ico, 0, 1);
    Put(&ico, 0, 1);
    Put(&ico, 1, 2);
    Put(&ico, 32, 2);
    Put(&ico, imageBytes, 4);
    Put(&ico, 22, 4);
    Put(&ico, 40, 4);
    Put(&ico, static_cast<uint32_t>(width), 4);
    Put(&ico, static_cast<uint32_t>(height * 2), 4);  // colour and mask
    Put(&ico, 1, 2);
    Put(&ico, 32, 2);
    for (int i = 0; i < 6; ++i) Put(&ico, 0, 4);
    for (size_t y = height; y-- > 0;)
        for (char c : rows[y]) Put(&ico, c == '.' ? 0 : 0xFF000000u | colours[c], 4);
    for (size_t y = height; y-- > 0;) {
        std::vector<uint8_t> mask(maskStride, 0);
        for (size_t x = 0; x < width; ++x)
            if (rows[y][x] == '.') mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ico.insert(ico.end(), mask.begin(), mask.end());
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(ico.data(), 1, ico.size(), out) != ico.size()) {
        std::fprintf(stderr, "vticon: cannot write %s\n", argv[2]);
        if (out != nullptr) std::fclose(out);
        return 1;
    }
    std::fclose(out);
    return 0;
}
