// .vcg files into the .vcg reader. An input that starts with "VCG" is the
// file itself; any other input changes a valid file of the method its first
// byte picks (stored, zlib, Snappy, WebP): each following group of five bytes
// XORs one byte at a position, so even an empty corpus reaches the codecs.
#include <cstring>
#include <string>
#include <vector>

#include "image/readers/vcg_reader.h"
#include "tests/fuzz/image_fuzz_support.h"
#include "tools/vcgtool/vcg_writer.h"

namespace {

const std::string& BaseFile(uint32_t method) {
    static const std::vector<std::string> files = [] {
        std::vector<uint8_t> pixels(23 * 11 * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
        std::vector<std::string> out;
        for (uint32_t m = 0; m < 4; ++m) {
            vcgtool::Options options;
            options.method = m;
            options.splitRow = 4;
            out.push_back(vcgtool::WriteVcg(pixels.data(), 23, 11, options));
        }
        return out;
    }();
    return files[method & 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 3 && std::memcmp(data, "VCG", 3) == 0) {
        FuzzImageReader(ReadVcg, data, size);
        return 0;
    }
    std::string file = BaseFile(size > 0 ? data[0] : 0);
    for (size_t i = 1; i + 5 <= size; i += 5) {
        uint32_t at;
        std::memcpy(&at, data + i, 4);
        file[at % file.size()] = static_cast<char>(file[at % file.size()] ^ data[i + 4]);
    }
    FuzzImageReader(ReadVcg, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    return 0;
}
