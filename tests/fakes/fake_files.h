// The file layer of native tests over a real folder of the Linux machine.
// Windows paths are mapped into it: "C:\a\b" becomes <root>/c/a/b, a relative
// path is taken from Fake().currentFolder (or the root when that is empty).
// Like Windows, names are matched without regard to ASCII case and '\' is a
// separator only where it is not the second byte of a Shift-JIS character.
// Until a test gives a root, every path names a missing file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeDisk {
    std::string root;            // Linux folder standing for the machine
    bool reverseListing = false;  // list folders in descending name order
    int opens = 0;               // successful OpenFileForReading calls
    int openFailures = 0;
    bool readsStopShort = false;  // every read gives one byte less than asked
};

FakeDisk& FakeDiskState();
// A fresh disk rooted at `root` (created when missing).
void ResetFakeDisk(const std::string& root);
// The Linux path a Windows path stands for.
std::string FakeDiskPath(const std::string& windowsPath);
// Writes a file at a Windows path, creating its folders.
void WriteFakeDiskFile(const std::string& windowsPath, const std::string& bytes);
void MakeFakeDiskFolder(const std::string& windowsPath);
std::string ReadFakeDiskFile(const std::string& windowsPath);
