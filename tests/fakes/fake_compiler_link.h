// A scripted script compiler for native tests of the compiler link: named
// shared memory held in this process, and a compiler "process" that answers
// the engine's polls as the real one would across processes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct FakeCompiler {
    bool present = true;              // system\DORuv\DORuv.exe can be read
    bool startFails = false;
    std::vector<std::string> mappingFailures;  // names whose creation fails

    // What the compiler does once it runs.
    bool exitsBeforePhaseDone = false;
    uint8_t result = 1;
    int32_t itemCount = 0;
    int32_t blockSize = 0;            // announced size of the item block
    std::vector<uint8_t> block;       // written into the item mapping
    std::optional<std::vector<uint8_t>> workFolder;  // replaces the text (raw bytes)

    // What it saw and what happened.
    std::vector<std::string> commandLines;
    uint32_t versionRead = 0;
    std::string folderRead;
    uint32_t engineReadySeen = 0;
    int polls = 0;
    int stage = 0;  // 0 compiling, 1 announced, 2 ended
    std::map<std::string, uint32_t> mappingSizes;  // every mapping created
    int openMappings = 0;
    int openPrograms = 0;

    // The temporary-file probe.
    bool tempNameFails = false;
    bool writeOpenFails = false;
    std::vector<std::string> tempFolders;
    std::vector<std::string> tempFilesCreated;  // deletions: Machine().deleteRequests
};

FakeCompiler& CompilerFake();
void ResetCompilerFake();

// {N, name with NUL, D, data} as the compiler writes an item.
void AppendCompilerItem(std::vector<uint8_t>* block, const std::string& name, const std::string& data);
