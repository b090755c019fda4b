/*
 * Gives each save and load test a disk folder of its own, emptied save state, the codec libraries
 * and a known text for each code it may report, and takes them down afterwards. Run assembles the
 * test's lines into a program, boots it, installs the three command handlers and starts it;
 * RunLabel then starts further labels of the same program. The remaining helpers read the outcome
 * from the save folder, the pending cache entries, the message boxes and the reported text.
 */
#include "tests/script/save_data/save_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_command.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_loader.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_save_files.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// Pairs a code with a format that repeats the code and sets its arguments between bars, so a
// reported text shows both.
struct CodeText {
    uint32_t code;
    const char* text;
};
// The codes whose texts take no argument have a placeholder all the same:
// a report that passed one would show it instead of "(?)".
const CodeText kTexts[] = {
    {101000, "#101000|%s|%s|%I64d|%I64d|%I64d"}, {101250, "#101250|%s|%s"},
    {102140, "#102140|%s|%s|%d|%s"},             {102150, "#102150|%s|%s"},
    {102160, "#102160|%s|%s"},                   {102170, "#102170|%s|%s|%I64d"},
    {108030, "#108030|%s"},                      {108040, "#108040|%s"},
    {108070, "#108070|%s"},                      {900000, "#900000|%s"},
    {104010, "#104010|%s"},                      {102100, "#102100|%s|%s|%s"},
    {102110, "#102110|%s|%s"},                   {102120, "#102120|%s|%s"},
    {108050, "#108050|%s"},                      {108080, "#108080|%s"},
    {108090, "#108090|%s"},                      {108100, "#108100|%s"},
    {108110, "#108110|%s"},
};
// The reports of a damaged or mismatched save file, whose texts take no
// argument.
const uint32_t kWithoutArguments[] = {108030, 108040, 108050, 108070, 108080, 108090, 108100, 108110, 900000};
// Codes of the script machine a faulty test script may meet.
const uint32_t kOtherCodes[] = {101010, 101100, 101110, 101140, 107010, 107020, 108010, 108210, 160010,
                                900030, 900050, 900060, 900070, 900080};
// The entries made in SetUp hold pointers into these strings, so they live here and not in a local
// that ends with SetUp.
std::vector<std::string> otherTexts;

}  // namespace

bool SaveDataTest::ReportFitsItsArguments() {
    const uint32_t code = ReportedCode();
    const std::string text = ReportedText();
    const std::string bare = "#" + std::to_string(code) + "|(?)";
    const bool withoutArguments = std::find(std::begin(kWithoutArguments), std::end(kWithoutArguments), code) !=
                                  std::end(kWithoutArguments);
    // Only the end of the text is compared, so whatever stands before it does not matter.
    const bool shownBare = text.size() >= bare.size() && text.compare(text.size() - bare.size(), bare.size(), bare) == 0;
    // Wrong in either direction fails: 108030 must end in "#108030|(?)", while 102170 must not end
    // in its bare form.
    return withoutArguments == shownBare;
}

void SaveDataTest::SetUp() {
    AssembledScripts::SetUp();
    std::vector<ErrorTextEntry> entries;
    for (const CodeText& t : kTexts) entries.push_back({t.code, t.text});
    otherTexts.clear();
    for (uint32_t code : kOtherCodes) otherTexts.push_back("#" + std::to_string(code) + "|%s|%s");
    // Runs as a second loop because the pointers are taken only once the vector has stopped
    // growing; a reallocation would move the strings and leave earlier pointers dangling.
    for (size_t i = 0; i < std::size(kOtherCodes); ++i) entries.push_back({kOtherCodes[i], otherTexts[i].c_str()});
    SetProjectErrorTexts(entries.data(), entries.size());
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id keep tests running side by side out of each other's folder.
    // The same name comes up again when a test calls SetUp twice, so old contents are removed
    // first.
    diskRoot_ = (std::filesystem::temp_directory_path() /
             ("vt_save_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
              std::to_string(getpid())))
                .string();
    std::filesystem::remove_all(diskRoot_);
    ResetFakeDisk(diskRoot_);
    ResetFakeSaveDisk();
    ResetFakeLibraries();
    LoadCodecLibraries();
    ClearSaveDataCache(-1);
    ReleaseMemorySaveSlots();
    // Must agree with the "save\" prefix that ReadSave, WriteSave and SaveExists put before a
    // name.
    std::snprintf(SavePath, sizeof SavePath, "save\\");
    WorkFolder[0] = '\0';
    // Appended to the commands already listed there. Each line ends with a line break so that a
    // derived fixture can append more.
    sources["proj/cmds.txt"] +=
        "86 save 0:name:t 1:slot:n 2:dno:n 3:var:v 4:layer:t 5:suffix:n 6:i1:n 7:i2:n 8:i3:n 9:i4:n 10:f1:n "
        "11:f2:n 12:f3:n 13:f4:n 14:s1:n 15:s2:n 16:s3:n 17:s4:n\n"
        "87 clearsave\n"
        "54 load 0:name:t 1:slot:n 2:dno:n 3:var:v 4:layer:t 5:suffix:n\n";
}

// Empties the save state before the helper libraries are freed, and deletes the folder last. Tests
// also call this followed by SetUp in mid-test to start afresh.
void SaveDataTest::TearDown() {
    ClearSaveDataCache(-1);
    ReleaseMemorySaveSlots();
    ReleaseSaveScratch();
    ReleaseLoadSpare();
    FreeHelperLibraries();
    ResetFakeLibraries();
    HaltFlag = 0;
    AssembledScripts::TearDown();
    std::filesystem::remove_all(diskRoot_);
}

void SaveDataTest::Run(const std::string& lines, const std::string& declarations, const std::string& more) {
    // The stop is added after the lines, so the extra code behind it runs only when RunLabel names
    // one of its labels.
    sources["proj/main.vts"] = declarations + "label SYSTEM_START\n" + lines + "  stop\n" + more;
    sources["proj/sub.vts"] = "label SUB_UNUSED\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
    Boot();
    // The handlers have to be in the table before RunLabel starts the script.
    CommandHandlerTable[kCommandSave] = RunSaveCommand;
    CommandHandlerTable[kCommandClearSaveCache] = RunClearSaveCacheCommand;
    CommandHandlerTable[kCommandLoad] = RunLoadCommand;
    RunLabel("SYSTEM_START");
}

void SaveDataTest::RunLabel(const char* label) {
    // A halt left from an earlier run must not end this one.
    HaltFlag = 0;
    // An unknown label fails the test and leaves this function at once, before anything runs.
    ASSERT_NE(StartAt(label), nullptr);
    RunUntilHalt();
    // Frees a task still hanging under the root, so the next label starts without it.
    if (root_->FirstChild != nullptr) Free(root_->FirstChild);
    // Reports made outside a script (direct calls) have no running task.
    CurrentTask = nullptr;
    CurrentTaskNode = nullptr;
}

Bytes SaveDataTest::ReadSave(const std::string& name) {
    const std::string text = ReadFakeDiskFile("save\\" + name);
    return Bytes(text.begin(), text.end());
}

void SaveDataTest::WriteSave(const std::string& name, const Bytes& bytes) {
    WriteFakeDiskFile("save\\" + name, std::string(bytes.begin(), bytes.end()));
}

bool SaveDataTest::SaveExists(const std::string& name) {
    return std::filesystem::exists(FakeDiskPath("save\\" + name));
}

int SaveDataTest::PendingCount() {
    int n = 0;
    // An entry counts as pending when its length is not 0.
    for (uint32_t length : SaveDataCache.Length) n += length != 0;
    return n;
}

std::string SaveDataTest::BoxTexts() {
    std::string texts;
    // Each text gets a line break, so no boxes give an empty string and one box gives its text
    // plus "\n".
    for (const RecordedBox& box : RecordedBoxes()) texts += box.text + "\n";
    return texts;
}
