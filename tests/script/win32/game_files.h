// Reads the files of a game assembled at build time, for the in-process
// script tests that serve compiled files to the engine without packs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compiled_data/compiled_data_commands.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "script/script_code.h"
#include "script/variables.h"

inline std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

// A file of `folder` in a malloc'ed block, as the engine's file readers hand
// it over; -1 when it is missing or empty.
inline int32_t CopyGameFile(const char* folder, const char* name, uint8_t** data, size_t* size) {
    const std::vector<uint8_t> bytes = ReadWhole(std::string(folder) + "/" + name);
    if (bytes.empty()) return -1;
    *size = bytes.size();
    *data = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(*data, bytes.data(), bytes.size());
    return 0;
}

// Loads a game's compiled data from `folder`/vtbin as the boot does (command
// list, variable table, script list, variable definitions, labels) and
// serves its scripts through `reader`. Command handlers are the caller's:
// the command list leaves every number on the unknown-command handler.
inline ::testing::AssertionResult LoadAssembledGame(const char* folder, ScriptFileReader reader) {
    const std::string vtbin = std::string(folder) + "/vtbin/";
    if (ParseCommandDefinitions(ReadWhole(vtbin + "vtc.vbn")) != 0) return ::testing::AssertionFailure() << "vtc.vbn";
    if (ParseVariableTableHeader(ReadWhole(vtbin + "vtt.vbn")) != 0) return ::testing::AssertionFailure() << "vtt.vbn";
    if (ParseScriptFileList(ReadWhole(vtbin + "vtt_list.vbn")) != 0)
        return ::testing::AssertionFailure() << "vtt_list.vbn";
    if (ParseVariableDefinitions(ReadWhole(vtbin + "vtv.vbn")) != 0) return ::testing::AssertionFailure() << "vtv.vbn";
    if (InitDeclaredVariables(-1) != 0) return ::testing::AssertionFailure() << "declared variables";
    if (ParseLabelTable(ReadWhole(vtbin + "vtl.vbn")) != 0) return ::testing::AssertionFailure() << "vtl.vbn";
    SetScriptFileReader(reader);
    SetLoadTimeLabelLookup(FindLabel);
    return ::testing::AssertionSuccess();
}
