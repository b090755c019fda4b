/*
 * Checks the header, gives the record a block of the picture's size and fills it from two byte
 * ranges that decode independently. DecodeVcgPart handles one range, called either in turn on this
 * thread or through two worker jobs. Both parts write into the same block, so the block and the
 * file's bytes must stay in place until both are done. ReadVcg adds the loading and freeing of the
 * file around this.
 */
#include "image/readers/vcg_reader.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/errors/message_box.h"
#include "core/startup/platform_probes.h"
#include "image/worker_pool.h"

namespace {

constexpr char kFileCheckError[] = "File Check Error.";
constexpr char kPart1Error[] = "Uncompress Status Error 1.";
constexpr char kPart2Error[] = "Uncompress Status Error 2.";

}  // namespace

// Part 0 uses the Part1 fields and part 1 the Part2 fields, starting where part 0's stored and
// picture bytes end. With Part1StoredSize 500 and Part1Size 2000, part 1 reads from 56 + 500 = 556
// and writes from byte 2000.
int32_t DecodeVcgPart(uint32_t method, uint32_t part, const VcgPartJobParameters& p) {
    if (part > 1 || p.FileData == nullptr || p.Destination == nullptr || p.Width < 0 || p.Height < 0) return 1;
    const uint64_t pictureBytes = static_cast<uint64_t>(p.Width) * static_cast<uint64_t>(p.Height) * 4;
    const uint64_t sourceOffset = part == 0 ? kVcgHeaderBytes : kVcgHeaderBytes + uint64_t{p.Part1StoredSize};
    const uint64_t storedSize = part == 0 ? p.Part1StoredSize : p.Part2StoredSize;
    const uint64_t destinationOffset = part == 0 ? 0 : p.Part1Size;
    const uint64_t size = part == 0 ? p.Part1Size : p.Part2Size;
    // The sums are 64-bit, so header values near the 32-bit limit cannot wrap around and pass.
    if (destinationOffset + size > pictureBytes) return 1;
    if (sourceOffset + storedSize > p.FileSize) return 1;
    // An empty part (a split at the first or last row) has nothing to decode.
    if (size == 0 && storedSize == 0) return 0;
    const uint8_t* source = p.FileData + sourceOffset;
    uint8_t* destination = p.Destination + destinationOffset;
    switch (method) {
    case kVcgMethodStored:
        if (storedSize != size) return 1;
        std::memcpy(destination, source, static_cast<size_t>(size));
        return 0;
    case kVcgMethodZlib: {
        // Goes in as the room available and is compared afterwards as the bytes produced: a
        // shorter result would leave undefined bytes in the block, so it counts as a failure.
        uint32_t length = static_cast<uint32_t>(size);
        if (ZlibUncompress(destination, &length, source, static_cast<uint32_t>(storedSize)) != 0) return 1;
        return length == size ? 0 : 1;
    }
    case kVcgMethodSnappy: {
        size_t length = static_cast<size_t>(size);
        if (SnappyUncompress(source, static_cast<size_t>(storedSize), destination, &length) != 0) return 1;
        return length == size ? 0 : 1;
    }
    case kVcgMethodWebp: {
        int32_t width = 0;
        int32_t height = 0;
        if (WebpGetInfo(source, static_cast<uint32_t>(storedSize), &width, &height) != 0) return 1;
        // The part's picture must fill the part exactly: no more, so nothing is
        // written past it, and no less, so nothing is left undefined.
        if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 != size)
            return 1;
        return WebpDecodeInto(source, reinterpret_cast<uint32_t*>(destination), static_cast<uint32_t>(storedSize),
                              width, height) == 0
                   ? 0
                   : 1;
    }
    default:
        return 1;
    }
}

int32_t DecodeVcg(LayerImage* image, const char* path, const uint8_t* data, size_t size) {
    if (size < kVcgHeaderBytes) {
        ShowMessageBox("", kFileCheckError);
        return -1;
    }
    VcgHeader header;
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.Magic, "VCG", 4) != 0) ShowMessageBox("", kFileCheckError);
    // Compared as unsigned, before the casts below: 0x80000000 would turn negative as int32_t and
    // slip under the limit.
    if (header.Width > static_cast<uint32_t>(kMaxImageSide) || header.Height > static_cast<uint32_t>(kMaxImageSide)) {
        ReportScriptError(kErrorImageTooLarge, 1, path);
        return -1;
    }
    const auto width = static_cast<int32_t>(header.Width);
    const auto height = static_cast<int32_t>(header.Height);
    uint8_t* block = StartReadPicture(image, width, height, path);
    if (block == nullptr) return -1;
    image->HasAlpha = 1;
    const uint64_t pictureBytes = uint64_t{header.Width} * header.Height * 4;
    if (header.Method > kVcgMethodWebp) {
        // Nothing to decode: an empty picture rather than whatever the block held.
        std::memset(block, 0, static_cast<size_t>(pictureBytes));
        return 0;
    }
    // Bytes the two parts leave are empty as well.
    const uint64_t covered = uint64_t{header.Part1Size} + header.Part2Size;
    // A 100 x 50 picture has 20000 bytes; parts of 12000 and 6000 leave 2000 to clear from 18000.
    // When the parts claim more than the picture, nothing is cleared and DecodeVcgPart refuses
    // part 1.
    if (covered < pictureBytes) std::memset(block + covered, 0, static_cast<size_t>(pictureBytes - covered));

    VcgPartJobParameters parameters{};
    parameters.Part1Size = header.Part1Size;
    parameters.Part1StoredSize = header.Part1StoredSize;
    parameters.Part2Size = header.Part2Size;
    parameters.Part2StoredSize = header.Part2StoredSize;
    parameters.Width = width;
    parameters.Height = height;
    parameters.Destination = block;
    parameters.FileData = data;
    parameters.FileSize = size;
    int32_t part1 = 0;
    int32_t part2 = 0;
    // On one thread part 1 is skipped once part 0 has failed, while workers run both. Part 0's
    // failure is reported first either way, so the message and result are the same.
    if (WorkerCount < 2) {
        part1 = DecodeVcgPart(header.Method, 0, parameters);
        if (part1 == 0) part2 = DecodeVcgPart(header.Method, 1, parameters);
    } else {
        for (uint32_t i = 0; i < 2; ++i) {
            WorkerJobs[i].WorkerIndex = i;  // as the pool numbers them; a record run here needs it too
            // The job kinds must follow the method numbers in order from kJobVcgStored; methods
            // above kVcgMethodWebp have already returned.
            WorkerJobs[i].Kind = kJobVcgStored + header.Method;
            WorkerJobs[i].Vcg = parameters;
        }
        // The results are read as soon as this returns, and ReadVcg then frees the source bytes,
        // so both jobs must be finished by then.
        PostWorkerJobs(2);
        part1 = WorkerJobs[0].Result;
        part2 = WorkerJobs[1].Result;
    }
    if (part1 != 0) {
        ShowMessageBox(nullptr, kPart1Error);
        return -1;
    }
    if (part2 != 0) {
        ShowMessageBox(nullptr, kPart2Error);
        return -1;
    }
    return 0;
}

int32_t ReadVcg(ResourceFile* file, LayerImage* image, const char* path) {
    if (LoadResourceData(file, path) != 0) return -1;
    const int32_t result = DecodeVcg(image, path, file->data, file->size);
    FreeResourceData(file);
    return result;
}
