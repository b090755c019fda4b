// Feeds one input to every loader of the compiled data files as a whole
// file, then boots a small valid game with one of its files changed by the
// input: the first byte picks the file, the second may cut it, the rest is
// XORed over it (and appended beyond its end), so that even a corpus that
// starts empty reaches every loader's later records and the boot's checks.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/compiled_data_commands.h"
#include "core/compiled_data_error_texts.h"
#include "core/compiled_data_files.h"
#include "core/compiled_data_labels.h"
#include "core/compiled_data_project_config.h"
#include "core/compiled_data_scripts.h"
#include "core/compiled_data_variables.h"
#include "core/engine_state.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/system_boot.h"
#include "script/command_handler.h"
#include "render/window_records.h"
#include "tests/core/compiled_file_builder.h"

namespace {

std::map<std::string, std::vector<uint8_t>>& Files() {
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

CompiledFileRead Serve(const char* name, std::vector<uint8_t>& out) {
    auto it = Files().find(name);
    if (it == Files().end()) return CompiledFileRead::kMissing;
    out = it->second;
    return CompiledFileRead::kLoaded;
}

void Fresh() {
    ResetEngineState();
    ResetErrorReportState();
    ReleaseBootData();
}

const char* const kNames[] = {
    kErrorMessageFileName, kCommandDefinitionFileName, kVariableTableFileName, kScriptListFileName,
    kVariableDefinitionFileName, kLabelTableFileName, "vtbin\\vtt00000.vbn",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        SetCompiledFileSource(Serve);
        CreateWindowRecords();
        CreateSystemObjects();
        return true;
    }();
    (void)once;
    const std::span<const uint8_t> input(data, size);
    std::vector<uint8_t> bytes(data, data + size);

    Fresh();
    ProjectConfigFile config;
    if (ParseProjectConfig(input, config) == 0) ApplyProjectConfig(config);
    Fresh();
    ParseErrorMessages(input);
    Fresh();
    if (ParseCommandDefinitions(std::vector<uint8_t>(bytes)) == 0)
        for (uint32_t k = 0; k < CommandDefinitionCount && k < 256; ++k)
            for (uint32_t p = 0; p < ParamCounts[k]; ++p) (void)ParamNames[k][p][0];
    Fresh();
    ParseVariableTableHeader(input);
    Fresh();
    ParseScriptFileList(input);
    Fresh();
    ParseVariableDefinitions(std::vector<uint8_t>(bytes));
    Fresh();
    if (ParseLabelTable(input) == 0) {
        for (uint32_t k = 0; k < LabelCount; ++k) FindLabel(LabelTable[k].Name, LabelTable[k].NameLength);
        FindLabel("SYSTEM_START", 12);
    }

    if (size >= 2) {
        static const std::map<std::string, std::vector<uint8_t>> game = compiled_test::MinimalGame();
        Fresh();
        CreateSystemObjects();
        Files() = game;
        std::vector<uint8_t>& file = Files()[kNames[data[0] % std::size(kNames)]];
        if ((data[1] & 0x80) != 0) file.resize(file.size() * (data[1] & 0x7F) / 128);
        for (size_t i = 2; i < size; ++i) {
            if (i - 2 < file.size()) file[i - 2] ^= data[i];
            else file.push_back(data[i]);
        }
        BootSystemScript();
    }
    Fresh();
    return 0;
}
