// A fixture that serves compiled files from memory and records the first
// error report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_files.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "tests/core/compiled_file_builder.h"

namespace compiled_test {

// The files the fixture serves, by name.
std::map<std::string, std::vector<uint8_t>>& CompiledDataTestFiles();

// For tests of start-up outside this fixture: serves MinimalGame() (or the
// given files) as the compiled data until StopServingCompiledGame.
void ServeCompiledGame(const std::map<std::string, std::vector<uint8_t>>& files = MinimalGame());
void StopServingCompiledGame();

// Serves compiled files from memory and starts each test from a fresh
// process state: texts "#<code>" for the codes of this Part, so a report
// shows which code it was.
class CompiledDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The formatted text of the first report of the test, "" when none.
    static std::string Reported();
    static void InstallCodeTexts();

    static std::map<std::string, std::vector<uint8_t>>& Files();
};

}  // namespace compiled_test
