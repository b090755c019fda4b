/*
 * Puts an in-memory map in place of the compiled files. ServeFromMemory answers each read from the
 * one map that CompiledDataTestFiles owns, whether a test filled it through the fixture or through
 * ServeCompiledGame. The source has to be installed before a loader runs and is taken out before
 * the map is emptied.
 */
#include "tests/core/compiled_fixture.h"

#include <algorithm>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/hash.h"
#include "core/object_tree.h"
#include "core/compiled_data/system_boot.h"
#include "render/window_records.h"
#include "script/command_handler.h"
#include "tests/fakes/fake_error_platform.h"

namespace compiled_test {

namespace {

CompiledFileRead ServeFromMemory(const char* name, std::vector<uint8_t>& out) {
    auto& files = CompiledDataTestFiles();
    auto it = files.find(name);
    // A name not in the map counts as missing and leaves out untouched; an empty vector counts as
    // a loaded file of no bytes.
    if (it == files.end()) return CompiledFileRead::kMissing;
    out = it->second;
    return CompiledFileRead::kLoaded;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>>& CompiledDataTestFiles() {
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

void ServeCompiledGame(const std::map<std::string, std::vector<uint8_t>>& files) {
    CompiledDataTestFiles() = files;
    SetCompiledFileSource(ServeFromMemory);
}

void StopServingCompiledGame() {
    SetCompiledFileSource(nullptr);
    CompiledDataTestFiles().clear();
}

// Tests also call this between the rows of a table, so it must work repeatedly within one test,
// not only at its start.
void CompiledDataTest::SetUp() {
    ResetEngineState();
    ResetErrorReportState();
    ResetErrorFake();
    ReleaseBootData();
    ResetCommandHandlerTable();
    ResetProjectConfig();
    CreateWindowRecords();
    InstallCodeTexts();
    Files().clear();
    SetCompiledFileSource(ServeFromMemory);
}

void CompiledDataTest::TearDown() {
    SetCompiledFileSource(nullptr);
    ReleaseBootData();
    ReleaseSystemObjects();
    Files().clear();
}

std::string CompiledDataTest::Reported() { return ErrorDialogShown.load() != 0 ? std::string(ErrorText) : ""; }

void CompiledDataTest::InstallCodeTexts() {
    // Static, so the pointer handed over stays valid after the return.
    static const ErrorTextEntry texts[] = {
        {901000, "#901000"}, {901020, "#901020"}, {901030, "#901030"}, {105000, "#105000"},
        {108180, "#108180 %s"}, {900050, "#900050"}, {900060, "#900060"}, {900070, "#900070"},
    };
    SetProjectErrorTexts(texts, std::size(texts));
}

std::map<std::string, std::vector<uint8_t>>& CompiledDataTest::Files() { return CompiledDataTestFiles(); }

}  // namespace compiled_test
