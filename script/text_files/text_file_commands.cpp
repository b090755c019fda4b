/*
 * Runs three commands that load a whole project file into memory and pass its bytes to a scan,
 * then store the fields, their count or the lines in script variables. Arguments are fetched
 * first, because the file name and the target variable are both read from them. A failed load
 * returns -1 before anything is stored or the message text is emptied.
 */
#include "script/text_files/text_file_commands.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "core/files/resource_locator.h"
#include "core/sjis.h"
#include "script/arguments.h"
#include "script/text/message_text.h"
#include "script/text_files/text_file_scan.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCommandCsvRead = 7;
constexpr uint8_t kCommandCsvCount = 8;
constexpr uint8_t kCommandReadLines = 98;

// For an argument that was not given: element -1 is in no variable's range, so storing a number
// there changes nothing.
struct Target {
    uint32_t variable = UINT32_MAX;
    int64_t element = -1;
};

Target TargetOf(int id) {
    const uint8_t slot = ArgumentSlotById[id];
    if (slot == 0) return {};
    return {ArgumentSlots.Variable[slot], ArgumentSlots.Element[slot]};
}

// Finds a project file by name as images and sounds are found (no
// extension search) and loads it whole; with crlf the bytes CR LF follow
// its data. -1 after the report.
int32_t LoadProjectText(const char* name, bool crlf, std::vector<uint8_t>* out) {
    std::string path = name != nullptr ? name : "";
    // A Shift-JIS trail byte can equal an ASCII capital, so lowering byte by byte would damage
    // double-byte names.
    LowerAsciiSjis(path.data());
    ReplaceByteSjis(path.data(), '/', '\\');
    ResourceFile record;
    const int32_t found = LocateResourceFile(&record, path.c_str(), 0);
    if (found <= 0) {
        const ErrorCode code = found == 0 ? kErrorFileMissing : found == -2 ? kErrorPackUnopenable : kErrorFileUnreadable;
        ReportError(code, 1, path.c_str());
        return -1;
    }
    if (LoadResourceData(&record, path.c_str()) != 0) return -1;
    out->assign(record.data, record.data + record.size);
    FreeResourceData(&record);
    // The CSV scan hands over a field only at a comma or a line end, so without this the b of
    // "a,b" would be lost.
    if (crlf) {
        out->push_back('\r');
        out->push_back('\n');
    }
    return 0;
}

}  // namespace

int32_t RunCsvReadCommand() {
    if (FetchCommandArguments(kCommandCsvRead) != 0) return -1;
    std::vector<uint8_t> data;
    if (LoadProjectText(ArgText(0), true, &data) != 0) return -1;
    const Target target = TargetOf(1);
    int64_t element = 0;
    std::string field;
    ScanCsvFields(data.data(), data.size(), [&](std::string_view text) {
        field.assign(text);
        // Filling starts at element 0 whatever element the argument names; fields past the end of
        // the array are refused by the store and dropped.
        StoreStringElement(target.variable, element++, field.c_str());
    });
    return 0;
}

int32_t RunCsvCountCommand() {
    if (FetchCommandArguments(kCommandCsvCount) != 0) return -1;
    std::vector<uint8_t> data;
    if (LoadProjectText(ArgText(0), false, &data) != 0) return -1;
    const Target target = TargetOf(2);
    StoreNumberElement(target.variable, target.element, CountCsvFields(data.data(), data.size()));
    return 0;
}

int32_t RunReadTextLinesCommand() {
    if (FetchCommandArguments(kCommandReadLines) != 0) return -1;
    if (ArgGiven(0)) {
        std::vector<uint8_t> data;
        if (LoadProjectText(ArgText(0), true, &data) != 0) return -1;
        const Target target = TargetOf(1);
        const VariableRecord* array = FindVariable(target.variable);
        const int64_t limit = array == nullptr ? 0 : array->DimensionCount == 0 ? 1 : array->Sizes[0];
        int64_t index = 0;
        std::string rest;
        std::string stored;
        ScanTextLines(data.data(), data.size(),
                      [&](std::string_view line) {
                          if (index >= limit) return false;
                          stored.assign(line);
                          // Keeps an empty line, stored as CR, apart from the empty string that
                          // follows the last line.
                          stored += '\r';
                          StoreStringElement(target.variable, index++, stored.c_str());
                          return true;
                      },
                      &rest);
        // With room left, the file "a LF b" gives a CR, b CR and two empty elements.
        StoreStringElement(target.variable, index, rest.c_str());
        StoreStringElement(target.variable, index + 1, "");
    }
    if (ArgValue(2, 0) == 1 && TextState != nullptr) {
        // Without this, ResetTextState could return with the texts kept.
        TextState->ResetPending = 1;
        ResetTextState();
    }
    return 0;
}
