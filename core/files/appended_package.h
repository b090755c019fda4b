// The data block a single-file game carries behind the program, found through
// the executable's "VT_RES" resource.
#pragma once

#include <cstdint>

inline constexpr int kPackageResourceId = 201;
inline constexpr const char* kPackageResourceType = "VT_RES";
// Resource value of an executable that carries no package.
inline constexpr uint32_t kNoPackageOffset = 4;

extern uint32_t PackageOffset;     // N: the program's own size
extern uint32_t ExeFileLength;
extern int64_t PackBaseOffset;     // P: the pack begins at N + P
extern uint8_t SingleFilePackage;
extern uint8_t PacksPresent;
extern uint8_t ScreenSaverMode;

// -1 when the resource is missing (after the "FS" box), 0 no package, 1 package.
int32_t CheckAppendedPackage();
uint32_t ReadPackageOffsetResource();
// The executable's file length (0 when it cannot be opened); sets
// ScreenSaverMode and PackBaseOffset from a trailer at PackageOffset.
uint32_t ReadPackageTrailer(const char* exePath);
bool HasPackageMagic(const char* exePath);

void ResetAppendedPackageState();
