// The fixture of the save and load tests: scripts assembled from source with
// the save command installed, a disk folder of their own, the real codec
// libraries, and readable texts for every code the save data reports.
#pragma once

#include <string>

#include "tests/script/assembled_scripts.h"
#include "tests/script/save_data/save_file_builder.h"

class SaveDataTest : public AssembledScripts {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the lines from SYSTEM_START to a stop, after the given
    // declarations (each ends with a line break).
    void Run(const std::string& lines, const std::string& declarations = "", const std::string& more = "");
    // Runs another label of the program Run assembled, to its stop.
    void RunLabel(const char* label);

    // Files of the save folder ("save\" under the disk's current folder).
    static Bytes ReadSave(const std::string& name);
    static void WriteSave(const std::string& name, const Bytes& bytes);
    static bool SaveExists(const std::string& name);
    static int PendingCount();
    // The message boxes shown, their texts.
    static std::string BoxTexts();
    // The shown report carries no argument when its code's text takes
    // none (the damaged and mismatched files), and carries them otherwise.
    static bool ReportFitsItsArguments();

    std::string diskRoot_;
};
