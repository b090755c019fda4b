// Where the compiled data files come from, and the reports all their loaders
// share. Each file is found by its fixed name through the resource sources
// (loose file, compiler output, pack) and read whole.
#pragma once

#include <cstdint>
#include <vector>

#include "core/errors/error_texts.h"

inline constexpr char kProjectConfigFileName[] = "vtbin\\vtcfg.vbn";
inline constexpr char kErrorMessageFileName[] = "vtbin\\vte.vbn";
inline constexpr char kCommandDefinitionFileName[] = "vtbin\\vtc.vbn";
inline constexpr char kVariableTableFileName[] = "vtbin\\vtt.vbn";
inline constexpr char kScriptListFileName[] = "vtbin\\vtt_list.vbn";
inline constexpr char kVariableDefinitionFileName[] = "vtbin\\vtv.vbn";
inline constexpr char kLabelTableFileName[] = "vtbin\\vtl.vbn";

// Numbered errors of the compiled data and the boot.
inline constexpr ErrorCode kErrorTitleTooLong = 901000;
inline constexpr ErrorCode kErrorProjectConfigValue = 901020;
inline constexpr ErrorCode kErrorScriptNumberRange = 901030;
inline constexpr ErrorCode kErrorVariableTableVersion = 105000;
inline constexpr ErrorCode kErrorLabelNotFound = 108180;

enum class CompiledFileRead : int32_t {
    kLoaded = 0,
    kMissing = 1,          // found in no source
    kPackUnopenable = 2,   // listed in a pack that could not be opened
    kUnreadable = 3,       // found, but its loader failed (and has reported why)
};

// Finds a compiled data file by name and reads it whole into out.
using CompiledFileSource = CompiledFileRead (*)(const char* name, std::vector<uint8_t>& out);

// Tests and tools read from memory instead; nullptr restores the resource
// sources.
void SetCompiledFileSource(CompiledFileSource source);

// Reads the file without reporting a missing one.
CompiledFileRead ReadCompiledFileQuietly(const char* name, std::vector<uint8_t>& out);

// Reads the file; a missing file reports 104060 with its name, a pack that
// cannot be opened 901040 with the pack's path, both fatal. 0 when loaded,
// -1 otherwise.
int32_t ReadCompiledFile(const char* name, std::vector<uint8_t>& out);

// After a read that found the file in a pack that cannot be opened: 901040
// with the pack's path (the file's name when the source named no pack), fatal.
void ReportUnopenablePack(const char* name);

// A file whose counts or lengths do not fit it: 104010 with its name, fatal.
void ReportDamagedCompiledFile(const char* name);
