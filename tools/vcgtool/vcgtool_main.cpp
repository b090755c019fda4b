// vcgtool: writes a .vcg picture from a PNG file or raw BGRA bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/common/tool_options.h"
#include "tools/vcgtool/vcg_writer.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  vcgtool [options] INPUT OUTPUT.vcg   write a .vcg picture\n"
    "  vcgtool --help | --version\n"
    "\n"
    "INPUT is a PNG file, or raw BGRA bytes with --raw WxH.\n"
    "\n"
    "Options:\n"
    "  --method stored|zlib|snappy|webp   how both parts are kept (default stored)\n"
    "  --split-row N                      first row of part 2 (default half the height)\n"
    "  --raw WxH                          INPUT holds W x H BGRA pixels, rows top-down\n"
    "  -h, --help                         this text\n"
    "  --version                          the tool's version\n"
    "\n"
    "Damage on purpose, for tests:\n"
    "  --bad-magic           a header without the picture magic\n"
    "  --header-width N      N as the header's width\n"
    "  --header-method N     N as the header's method\n"
    "  --part-sizes-short    part 2's size 4 bytes short of the picture\n"
    "  --stored-past-end     part 2's stored size 1000 bytes past the file\n"
    "  --truncate N          the file cut to N bytes\n"
    "  --corrupt-part 1|2    bytes inside that part's stored data changed\n";

// Zero is accepted and negative sizes are not, which leaves -1 free to mean that --raw was not
// given. The text 640x480 gives 640 and 480.
bool ParseSize(const char* text, int32_t* w, int32_t* h) { return std::sscanf(text, "%dx%d", w, h) == 2 && *w >= 0 && *h >= 0; }

}  // namespace

// Parses the whole command line first, then loads the pixels, encodes them with WriteVcg and opens
// the output last, so a failed read or encode leaves an existing output file untouched. Exit code
// 1 marks a failure to read, encode or write; command line errors return what RefuseCommandLine
// gives.
int main(int argc, char** argv) {
    vcgtool::Options options;
    int32_t rawWidth = -1;
    int32_t rawHeight = -1;
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that stands last has no value, so it misses its own branch and falls to the
        // general dash branch below, which reports it.
        const bool hasValue = i + 1 < argc;
        // Tested ahead of the other options, so a help or version request ends the run with code 0
        // wherever it stands, unless an earlier argument was refused.
        if (vttools::AnswerHelpOrVersion("vcgtool", a, kUsage)) {
            return 0;
        } else if (a == "--method" && hasValue) {
            const std::string m = argv[++i];
            if (m == "stored") options.method = 0;
            else if (m == "zlib") options.method = 1;
            else if (m == "snappy") options.method = 2;
            else if (m == "webp") options.method = 3;
            else return vttools::RefuseCommandLine("vcgtool", "unknown method " + m);
        } else if (a == "--split-row" && hasValue) {
            // Text that is not a number becomes 0, which leaves part 1 empty; a negative number
            // picks the default half.
            options.splitRow = std::atoi(argv[++i]);
        } else if (a == "--raw" && hasValue) {
            if (!ParseSize(argv[i + 1], &rawWidth, &rawHeight))
                return vttools::RefuseCommandLine("vcgtool", std::string("--raw takes WxH, not ") + argv[i + 1]);
            ++i;
        } else if (a == "--bad-magic") {
            options.damage.badMagic = true;
        } else if (a == "--header-width" && hasValue) {
            // A negative number leaves the real width in the header, since WriteVcg takes only
            // values from 0 up as an override. The method override works the same way.
            options.damage.headerWidth = std::atoll(argv[++i]);
        } else if (a == "--header-method" && hasValue) {
            options.damage.headerMethod = std::atoll(argv[++i]);
        } else if (a == "--part-sizes-short") {
            options.damage.partSizesShort = true;
        } else if (a == "--stored-past-end") {
            options.damage.storedPastEnd = true;
        } else if (a == "--truncate" && hasValue) {
            options.damage.truncate = static_cast<uint32_t>(std::atoll(argv[++i]));
        } else if (a == "--corrupt-part" && hasValue) {
            // WriteVcg acts on 1 and 2; another number leaves both parts as they are.
            options.damage.corruptPart = std::atoi(argv[++i]);
        } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
            // A known option gets here only when its value is missing. An option with a value that
            // is added above must be added to this list too, or it would be reported as unknown. A
            // lone dash does not come here and counts as a file name.
            const bool takesValue = a == "--method" || a == "--split-row" || a == "--raw" || a == "--header-width" ||
                                    a == "--header-method" || a == "--truncate" || a == "--corrupt-part";
            return vttools::RefuseCommandLine("vcgtool", takesValue ? a + " needs a value" : "unknown option " + a);
        } else if (input == nullptr) {
            input = argv[i];
        } else if (output == nullptr) {
            output = argv[i];
        } else {
            return vttools::RefuseCommandLine("vcgtool", "one INPUT and one OUTPUT, not also " + a);
        }
    }
    if (input == nullptr || output == nullptr)
        return vttools::RefuseCommandLine("vcgtool", "an INPUT and an OUTPUT.vcg are needed");
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    if (rawWidth >= 0) {
        std::ifstream in(input, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        // A 4 x 5 picture needs exactly 80 bytes. The width is widened to size_t before the
        // multiplication, so large sizes do not overflow int. A file that could not be opened
        // shows up here as a failed stream.
        if (!in || data.size() != static_cast<size_t>(rawWidth) * rawHeight * 4) {
            std::fprintf(stderr, "vcgtool: %s does not hold %d x %d BGRA pixels\n", input, rawWidth, rawHeight);
            return 1;
        }
        pixels.assign(data.begin(), data.end());
        width = rawWidth;
        height = rawHeight;
    } else if (!vcgtool::ReadPngAsBgra(input, &pixels, &width, &height)) {
        std::fprintf(stderr, "vcgtool: cannot read %s as a PNG file\n", input);
        return 1;
    }
    const std::string file = vcgtool::WriteVcg(pixels.data(), width, height, options);
    if (file.empty()) {
        std::fprintf(stderr, "vcgtool: the picture could not be encoded\n");
        return 1;
    }
    std::ofstream out(output, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "vcgtool: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
