/*
 * Prepares the state an image reader test needs and reads back what a load left behind. SetUp
 * builds on the pack fixture, loads the codec libraries, replaces the texts of the listed error
 * codes and creates the image. LoadFile writes a file and goes through LoadName into
 * LoadLayerImage. Results come from the image record and the global error text, so a test with
 * several loads resets the error state before a report it checks.
 */
#include "tests/image/readers/reader_fixture.h"

#include <fstream>
#include <sstream>

#include "core/errors/error_texts.h"
#include "core/startup/platform_probes.h"
#include "image/readers/image_file_reader.h"
#include "tests/fakes/fake_codec_libraries.h"

namespace {

constexpr uint32_t kCodes[] = {100010, 100030, 100070, 100080, 100090, 100091, 100092,
                               100200, 100210, 100215, 100220, 104030};

}  // namespace

void ImageReaderTest::SetUp() {
    PackFixture::SetUp();
    ResetFakeLibraries();
    LoadCodecLibraries();
    texts_.clear();
    for (uint32_t code : kCodes) texts_.push_back("#" + std::to_string(code) + "|%s|%s");
    std::vector<ErrorTextEntry> entries;
    // Pointers are taken only once texts_ is complete, since a growing vector moves its strings.
    // texts_ is a member so they stay valid until TearDown clears the table.
    for (size_t i = 0; i < std::size(kCodes); ++i) entries.push_back({kCodes[i], texts_[i].c_str()});
    SetProjectErrorTexts(entries.data(), entries.size());
    WorkerCount = 1;
    node_ = ObjectNode{};
    ASSERT_EQ(CreateImagePayload(&node_), 0);
    image = static_cast<LayerImage*>(node_.Payload);
}

void ImageReaderTest::TearDown() {
    ReleaseImagePayload(image);
    image = nullptr;
    ClearProjectErrorTexts();
    PackFixture::TearDown();
}

int32_t ImageReaderTest::LoadFile(const std::string& name, const std::string& bytes) {
    WriteFakeDiskFile(std::string(kGame) + name, bytes);
    return LoadName(name);
}

int32_t ImageReaderTest::LoadName(const std::string& name) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    return LoadLayerImage(image, buffer.data());
}

uint32_t ImageReaderTest::ReportedCode() {
    if (ErrorDialogShown.load() == 0 || ErrorText[0] != '#') return 0;
    // strtoul stops at the first bar, so "#100030|LayerImage|Voice" gives 100030.
    return static_cast<uint32_t>(std::strtoul(ErrorText + 1, nullptr, 10));
}

std::string ImageReaderTest::ReportedText() { return ErrorDialogShown.load() != 0 ? ErrorText : ""; }

uint32_t ImageReaderTest::Pixel(int32_t x, int32_t y) const {
    uint32_t v;
    std::memcpy(&v, image->CurrentPixels + (static_cast<size_t>(y) * image->Width + x) * 4, 4);
    return v;
}

std::vector<uint32_t> ImageReaderTest::Pixels() const {
    std::vector<uint32_t> out(static_cast<size_t>(image->Width) * image->Height);
    if (!out.empty()) std::memcpy(out.data(), image->CurrentPixels, out.size() * 4);
    return out;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
