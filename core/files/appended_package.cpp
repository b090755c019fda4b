/*
 * Decides at startup whether the executable carries its game data behind the program, and leaves
 * the answer in globals that the pack reader uses. CheckAppendedPackage drives the rest: it must
 * store the resource's offset first, because the trailer and magic checks both seek to
 * PackageOffset. The pack itself is not opened here.
 */
#include "core/files/appended_package.h"

#include <cstdio>
#include <cstring>

#include "core/errors/message_box.h"
#include "core/files/paths.h"
#include "core/little_endian.h"
#include "platform/process_api.h"

uint32_t PackageOffset = 0;
uint32_t ExeFileLength = 0;
int64_t PackBaseOffset = 0;
uint8_t SingleFilePackage = 0;
uint8_t PacksPresent = 0;
uint8_t ScreenSaverMode = 0;

namespace {

constexpr char kTrailerMagic[4] = {'V', 'T', 'E', 'R'};

}  // namespace

uint32_t ReadPackageOffsetResource() {
    uint32_t value = 0;
    // A failed read and a stored 0 look the same to the caller: both count as a missing resource.
    if (!platform::ReadResourceU32(kPackageResourceType, kPackageResourceId, &value)) return 0;
    return value;
}

uint32_t ReadPackageTrailer(const char* exePath) {
    std::FILE* file = std::fopen(exePath, "rb");
    if (file == nullptr) return 0;
    if (PackageOffset > 0 && std::fseek(file, static_cast<long>(PackageOffset), SEEK_SET) == 0) {
        unsigned char head[12];
        if (std::fread(head, 1, sizeof head, file) == sizeof head &&
            std::memcmp(head, kTrailerMagic, 4) == 0) {
            uint32_t previewLength = ReadLe32(head + 8);
            if (previewLength != 0) ScreenSaverMode = 1;
            // Relative to PackageOffset, not to the file: with N = 1000 and P = 50 the pack opens
            // at byte 1050.
            PackBaseOffset = static_cast<int64_t>(ReadLe32(head + 4));
        }
    }
    // Measured even when no trailer matched; stays 0 if seeking or ftell fails, which the caller
    // takes as no package.
    uint32_t length = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long end = std::ftell(file);
        if (end > 0) length = static_cast<uint32_t>(end);
    }
    std::fclose(file);
    return length;
}

bool HasPackageMagic(const char* exePath) {
    std::FILE* file = std::fopen(exePath, "rb");
    if (file == nullptr) return false;
    char magic[4] = {};
    bool found = std::fseek(file, static_cast<long>(PackageOffset), SEEK_SET) == 0 &&
                 std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, kTrailerMagic, 4) == 0;
    std::fclose(file);
    return found;
}

int32_t CheckAppendedPackage() {
    PackageOffset = ReadPackageOffsetResource();
    ExeFileLength = ReadPackageTrailer(ExePath);
    if (PackageOffset == 0) {
        ShowMessageBox(nullptr, "FS");
        return -1;
    }
    // A file that ends exactly at the offset has nothing behind the program.
    if (PackageOffset == kNoPackageOffset || ExeFileLength == 0 || ExeFileLength == PackageOffset) return 0;
    if (!HasPackageMagic(ExePath)) return 0;
    PacksPresent = 1;
    // From here on OpenArchiveStream ignores the path it is given and opens ExePath.
    SingleFilePackage = 1;
    return 1;
}

void ResetAppendedPackageState() {
    PackageOffset = ExeFileLength = 0;
    PackBaseOffset = 0;
    SingleFilePackage = PacksPresent = ScreenSaverMode = 0;
}
