// vtview: loads a picture through the engine's own readers (BMP, PNG, JPEG,
// GIF, .vcg, WebP) and writes what a layer would hold as a PNG file, so a
// person can look at it. The engine's codec libraries are our stand-ins
// built for this machine.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "core/files/resource_locator.h"
#include "image/layer_image.h"
#include "image/readers/bmp_reader.h"
#include "image/readers/gif_reader.h"
#include "image/readers/jpeg_reader.h"
#include "image/readers/png_reader.h"
#include "image/readers/vcg_reader.h"
#include "image/readers/webp_reader.h"
#include "tools/common/tool_options.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/recording_message_box.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  vtview [--workers N] INPUT OUTPUT.png\n"
    "  vtview --help | --version\n"
    "\n"
    "Reads INPUT with the engine's reader of its kind (BMP, PNG, JPEG, GIF,\n"
    ".vcg or WebP, by its first bytes, else its extension) and writes the\n"
    "picture as a PNG with alpha.\n"
    "\n"
    "Options:\n"
    "  --workers N   decode on N drawing workers, as the engine may (default 1)\n"
    "  -h, --help    this text\n"
    "  --version     the tool's version\n";

// The length test comes first so that memcmp stays inside short files. A magic can't contain a
// zero byte, as strlen measures it.
bool StartsWith(const std::string& data, const char* magic, size_t at = 0) {
    const size_t n = std::strlen(magic);
    return data.size() >= at + n && std::memcmp(data.data() + at, magic, n) == 0;
}

// Works on its own copy, lowering ASCII letters only, so "A.JPG" matches ".jpg". The extension
// must be passed in lower case.
bool EndsWith(std::string name, const char* extension) {
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const size_t n = std::strlen(extension);
    return name.size() >= n && name.compare(name.size() - n, n, extension) == 0;
}

// Returns null and leaves *kind alone when no row matches.
ImageFileReader ReaderFor(const std::string& data, const std::string& name, const char** kind) {
    struct Choice {
        const char* kind;
        ImageFileReader reader;
        bool matches;
    };
    // The matches are worked out while the table is built, and the loop takes the first true row,
    // so the order of rows counts. "WEBP" is sought at offset 8, behind the RIFF id and size. The
    // escape \x89 ends before the P because P is no hex digit.
    const Choice choices[] = {
        {"BMP", ReadBmp, StartsWith(data, "BM") || EndsWith(name, ".bmp")},
        {"PNG", ReadPngViaDll, StartsWith(data, "\x89PNG") || EndsWith(name, ".png")},
        {"JPEG", ReadJpeg, StartsWith(data, "\xFF\xD8") || EndsWith(name, ".jpg") || EndsWith(name, ".jpeg")},
        {"GIF", ReadGif, StartsWith(data, "GIF8") || EndsWith(name, ".gif")},
        {".vcg", ReadVcg, StartsWith(data, "VCG") || EndsWith(name, ".vcg")},
        {"WebP", ReadWebpViaDll, StartsWith(data, "WEBP", 8) || EndsWith(name, ".webp")},
    };
    for (const Choice& c : choices)
        if (c.matches) {
            *kind = c.kind;
            return c.reader;
        }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    int workers = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (vttools::AnswerHelpOrVersion("vtview", a, kUsage)) return 0;
        // A --workers with nothing after it falls through to the next branch, which reports the
        // missing value.
        if (a == "--workers" && i + 1 < argc) {
            workers = std::atoi(argv[++i]);
        } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
            return vttools::RefuseCommandLine("vtview", a == "--workers" ? a + " needs a value" : "unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return vttools::RefuseCommandLine("vtview", "an INPUT and an OUTPUT.png are needed");
    std::ifstream in(files[0], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    // Copying through rdbuf leaves the state of the input stream as the open set it, so this
    // catches a file that couldn't be opened. An empty file passes with no data, and its extension
    // can still pick a reader.
    if (!in) {
        std::fprintf(stderr, "vtview: cannot read %s\n", files[0].c_str());
        return 1;
    }
    const char* kind = "";
    const ImageFileReader reader = ReaderFor(data, files[0], &kind);
    if (reader == nullptr) {
        std::fprintf(stderr, "vtview: %s is no picture the engine reads\n", files[0].c_str());
        return 1;
    }

    LoadCodecLibraries();
    // The clamp to 1..4 comes before the narrowing, since 300 cast straight to int8_t would turn
    // into 44. Text that is no number reads as 0 and gives one worker.
    WorkerCount = static_cast<int8_t>(workers < 1 ? 1 : workers > 4 ? 4 : workers);
    // The slot borrows the string's buffer, so data must be neither changed nor destroyed until
    // the slot is cleared after the read.
    MemoryFileGroups[0].data[0] = reinterpret_cast<uint8_t*>(data.data());
    MemoryFileGroups[0].sizes[0] = static_cast<uint32_t>(data.size());
    ResourceFile file;
    file.sourceKind = kSourceMemoryGroup;
    ObjectNode node{};
    if (CreateImagePayload(&node) != 0) return 1;
    auto* image = static_cast<LayerImage*>(node.Payload);
    // The result is kept aside so that the cleanup and the messages below happen whether the
    // reader succeeded or not.
    const int32_t result = reader(&file, image, files[0].c_str());
    FreeResourceData(&file);
    // The slot is global and the buffer belongs to main, so the pointer is taken out once the
    // reader is done.
    MemoryFileGroups[0].data[0] = nullptr;
    // Printed before the result is judged, so boxes raised during a successful read show up too.
    for (const RecordedBox& box : RecordedBoxes()) std::fprintf(stderr, "box: %s\n", box.text.c_str());
    if (ErrorDialogShown.load() != 0) std::fprintf(stderr, "error: %s\n", ErrorText);
    if (result != 0) {
        std::fprintf(stderr, "vtview: the %s reader refused %s (%d)\n", kind, files[0].c_str(), result);
        ReleaseImagePayload(image);
        return 1;
    }
    // Runs only for a picture that was read, and before its size and pixels are used below.
    FinishImageRead(image);

    png_image out;
    // libpng's simplified interface expects a cleared structure, above all a null opaque pointer,
    // with the version set before the call.
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(image->Width);
    out.height = static_cast<png_uint_32>(image->Height);
    // Four bytes a pixel with blue first; libpng reorders them for the file.
    out.format = PNG_FORMAT_BGRA;
    // A row stride of 0 tells libpng that the rows are packed without gaps, so a picture 100
    // pixels wide takes 400 bytes a row. The other 0 turns off conversion to 8 bits, which these
    // samples already have. The call returns 0 on failure.
    const bool written = png_image_write_to_file(&out, files[1].c_str(), 0, image->CurrentPixels, 0, nullptr) != 0;
    std::printf("%s %d x %d, has alpha %d%s\n", kind, image->Width, image->Height, image->HasAlpha,
                written ? "" : " (not written)");
    // The pixels and the printed fields belong to the image, so it is released only after both
    // uses.
    ReleaseImagePayload(image);
    return written ? 0 : 1;
}
