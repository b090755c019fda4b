// The file layer of native tests over a real folder of the Linux machine.
// Windows paths are mapped into it: "C:\a\b" becomes <root>/c/a/b, a relative
// path is taken from Fake().currentFolder (or the root when that is empty),
// a path from the root ("\a") from that folder's drive.
// Like Windows, names are matched without regard to ASCII case and '\' is a
// separator only where it is not the second byte of a Shift-JIS character.
// Until a test gives a root, every path names a missing file.
//
// A disk kept in memory instead serves the same calls without a Linux folder
// or a system call: the fuzz targets that make a folder tree for every input
// spent most of their time in the kernel. Only the calls declared here and
// the platform's file reading and folder listing see it; fakes that work on
// FakeDiskPath's folder see no files there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeDisk {
    std::string root;            // Linux folder standing for the machine
    bool inMemory = false;       // the files live in memory, not under root
    bool reverseListing = false;  // list folders in descending name order
    int opens = 0;               // successful OpenFileForReading calls
    int openFailures = 0;
    bool readsStopShort = false;  // every read gives one byte less than asked
};

FakeDisk& FakeDiskState();
// A fresh disk rooted at `root` (created when missing).
void ResetFakeDisk(const std::string& root);
// A fresh, empty disk in memory.
void ResetFakeDiskInMemory();
// The Linux path a Windows path stands for.
std::string FakeDiskPath(const std::string& windowsPath);
// Writes a file at a Windows path, creating its folders. Like the
// filesystem calls behind it, throws std::filesystem::filesystem_error when
// a folder on the way is a file.
void WriteFakeDiskFile(const std::string& windowsPath, const std::string& bytes);
void MakeFakeDiskFolder(const std::string& windowsPath);
std::string ReadFakeDiskFile(const std::string& windowsPath);
