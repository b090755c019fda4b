// Failures the save-file layer of native tests can be told to make: a disk
// that fills after a number of bytes, a move that the system refuses.
#pragma once

#include <cstdint>
#include <string>

struct FakeSaveDiskFaults {
    int64_t bytesUntilFull = -1;  // -1: the disk never fills
    bool moveFails = false;
    int replaces = 0;              // successful ReplaceFileContents calls
    std::string lastTemporary;     // Windows path of the last temporary file made
};

FakeSaveDiskFaults& FakeSaveDisk();
void ResetFakeSaveDisk();
