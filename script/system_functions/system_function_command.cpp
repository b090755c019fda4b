/*
 * Runs the engine functions a script selects by number: message boxes, file and folder work,
 * registry deletion, dialogs, an edit box on the main window and a few engine switches. The
 * command first reads two texts and four numbers, whichever function is asked for, and RunFunction
 * then uses what it needs. Answers go through AnswerNumber and AnswerText to the variable the
 * answer parameter names. The edit box handles and the last dialog text live on between calls
 * until ResetSystemFunctionState clears them.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_files.h"
#include "core/engine_state.h"
#include "core/errors/debug_log.h"
#include "core/errors/message_box.h"
#include "core/frame_loop.h"
#include "core/sjis.h"
#include "core/startup/platform_probes.h"
#include "platform/file_command_api.h"
#include "platform/system_settings_api.h"
#include "platform/window_api.h"
#include "platform/window_messages.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/settings/settings_commands.h"
#include "script/system_functions/system_functions.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCommandSystemFunction = 116;
constexpr size_t kTextArgumentBytes = 1024;
constexpr size_t kPickerPathBytes = 521;
constexpr size_t kEditBoxTextBytes = 260;
constexpr size_t kEditDialogBytes = 4096;
constexpr size_t kWindowsFolderBytes = 261;
constexpr uint32_t kMsgSetFocus = 7;
constexpr uint32_t kMsgKillFocus = 8;

// The four numbers are parameters 2 to 5; the two texts follow only at 22 and 23.
enum Param : int { kFunction = 0, kAnswer = 1, kFirstNumber = 2, kTextA = 22, kTextB = 23 };

// "保存する場所を指定してください。"
constexpr char kSaveTitle[] =
    "\x95\xdb\x91\xb6\x82\xb7\x82\xe9\x8f\xea\x8f\x8a\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe"
    "\x82\xb3\x82\xa2\x81\x42";
// Display text and pattern, each terminated, then the empty text.
constexpr char kBmpFilter[] = "BMP File(*.bmp)\0*.bmp\0";
// The filters contain terminators, so callers pass sizeof rather than a string length, which would
// stop at the first one.
constexpr char kPngFilter[] = "PNG File(*.png)\0*.png\0";

struct Arguments {
    std::string a;
    std::string b;
    int64_t n[4] = {};
};

// A text argument: the string element the parameter names, at most 1,023
// bytes of it. A number variable gives the empty text.
std::string TextArgument(int id) {
    // AnswerTarget serves here to find an input: it only turns a parameter into its variable and
    // element.
    uint32_t variable = 0;
    int64_t element = 0;
    if (!AnswerTarget(id, &variable, &element)) return {};
    const VariableRecord* record = FindVariable(variable);
    if (variable >= kFirstUserVariable && (record == nullptr || record->Type != kVarString)) return {};
    const char* text = GetStringElement(variable, element);
    if (text == nullptr) return {};
    char bounded[kTextArgumentBytes];
    CopySjisBounded(bounded, sizeof bounded, text, strnlen(text, kTextArgumentBytes));
    return bounded;
}

// An absent parameter reads as 0, so a function cannot tell it from a given 0.
int64_t NumberArgument(int id) {
    uint32_t variable = 0;
    int64_t element = 0;
    if (!AnswerTarget(id, &variable, &element)) return 0;
    return GetIntElement(variable, element);
}

// '/' to '\' outside two-byte characters.
std::string Normalised(std::string path) {
    ReplaceByteSjis(path.data(), '/', '\\');
    return path;
}

// Without an answer parameter the value is dropped and the function still counts as done.
void AnswerNumber(int64_t value) {
    uint32_t variable = 0;
    int64_t element = 0;
    if (AnswerTarget(kAnswer, &variable, &element)) StoreNumberElement(variable, element, value);
}

void AnswerText(const char* text) {
    uint32_t variable = 0;
    int64_t element = 0;
    if (AnswerTarget(kAnswer, &variable, &element)) StoreStringElement(variable, element, text);
}

platform::WindowHandle MainWindow() { return WindowRecords[0].Window; }

// Function 12: a project file written out to disk. A target that cannot be
// made loses nothing but the copy: -1, and the data is freed.
int32_t CopyDataFileOut(const std::string& name, const std::string& target) {
    std::vector<uint8_t> data;
    // The source is read in full first, so a name that cannot be read leaves no new file behind.
    if (ReadCompiledFile(name.c_str(), data) != 0) return -1;
    const platform::FileHandle file = platform::CreateFileForWriting(target.c_str());
    if (file == 0) return -1;
    const bool written = data.empty() || platform::WriteOpenFile(file, data.data(), data.size());
    platform::CloseOpenFile(file);
    return written ? 0 : -1;
}

// Function 15: the text and CR LF as the file's whole content.
void WriteTextFile(const std::string& path, const std::string& text) {
    const platform::FileHandle file = platform::CreateFileForWriting(path.c_str());
    if (file == 0) return;
    const std::string line = text + "\r\n";
    platform::WriteOpenFile(file, line.data(), line.size());
    platform::CloseOpenFile(file);
}

// "リストが %d 個に達しました. 取得を中断します。"
constexpr char kListFullFormat[] =
    "\x83\x8a\x83\x58\x83\x67\x82\xaa %d \x8c\xc2\x82\xc9\x92\x42\x82\xb5\x82\xdc\x82\xb5\x82\xbd. \x8e\xe6\x93\xbe"
    "\x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7\x81\x42";

// Function 21: the listing replaces the engine's file-name list, which the
// window procedure's drop handler replaces too.
void ListFolderIntoFileNames(const std::string& folder, const std::string& extension, bool includeFolders) {
    std::vector<std::string> names;
    // Listing and message box come before the lock, so the engine is not held up while the folder
    // is read or the box is open.
    if (ListFolderEntries(folder.c_str(), extension.c_str(), false, includeFolders, &names))
        ShowMessageBox("", kListFullFormat, static_cast<int32_t>(kMaxListedEntries));
    // Longer names are cut so that the name and its terminator fit in kDroppedNameBytes.
    for (std::string& name : names)
        if (name.size() > kDroppedNameBytes - 1) name.resize(kDroppedNameBytes - 1);
    EngineLockGuard lock;
    // The swap hands the old list to names, which is freed only after the lock is released,
    // because it was declared first. The count must change under the same lock to match the list.
    DroppedFileNames.swap(names);
    DroppedFileCount = static_cast<uint32_t>(DroppedFileNames.size());
}

// buffer carries the suggested path in and the chosen one out. If the dialog reports no choice,
// the answer variable keeps its value.
void SaveDialog(const char* filter, size_t filterBytes, const std::string& start) {
    char buffer[kPickerPathBytes] = {};
    CopySjisBounded(buffer, sizeof buffer, start.c_str(), start.size());
    // A copy by length keeps the inner terminators that the filter list needs.
    std::string filterText(filter, filterBytes);
    if (platform::RunSaveFileDialog(MainWindow(), filterText.c_str(), kSaveTitle, buffer, sizeof buffer))
        AnswerText(buffer);
}

// Version codes 20 to 39 answer 1 without asking the system; for others the platform is asked, and
// told whether the code is 40.
uint8_t IsAdministrator() {
    if (OsVersionCode >= 20 && OsVersionCode <= 39) return 1;
    return platform::AskUserIsAdministrator(OsVersionCode == 40);
}

// The text-edit dialog's last answer.
char EditDialogText[kEditDialogBytes] = {};
uint8_t EditDialogAnswer = 0;

int32_t RunTextEditDialog(const std::string& initial) {
    char result[kEditDialogBytes] = {};
    const intptr_t ended = platform::RunTextEditDialog(MainWindow(), initial.c_str(), result, sizeof result);
    // -1 fails the command and leaves the last answer and text as they were.
    if (ended == -1) return -1;
    EditDialogAnswer = ended == 1 ? 1 : 0;
    // Only an answer of 1 replaces the kept text, so function 10205 goes on giving the last
    // accepted text after a cancelled dialog.
    if (EditDialogAnswer == 1) std::memcpy(EditDialogText, result, sizeof EditDialogText);
    AnswerNumber(EditDialogAnswer);
    return 0;
}

// The window goes before its font, which it may still be using. Zeroed handles tell the other
// functions that there is no box.
void CloseEditBox() {
    if (EditBoxWindow != 0) platform::SendCloseMessage(EditBoxWindow);
    platform::DeleteFontHandle(EditBoxFont);
    EditBoxWindow = 0;
    EditBoxFont = 0;
}

// Unknown numbers do nothing and return 0. Of all the cases only 10201 can return -1.
int32_t RunFunction(int64_t function, const Arguments& args) {
    switch (function) {
    case 1: AnswerNumber(502); return 0;
    case 2: ShowMessageBox("", "= %s", args.a.c_str()); return 0;
    case 10: ShowMessageBox(nullptr, "%s", "COM:10 Deleted."); return 0;
    case 30: ShowMessageBox(nullptr, "%s", "COM:30 Deleted."); return 0;
    case 31: ShowMessageBox(nullptr, "%s", "COM:31 Deleted."); return 0;
    case 12: {
        std::string name = Normalised(args.a);
        // Only the source name is lower-cased; the target keeps its case.
        LowerAsciiSjis(name.data());
        CopyDataFileOut(name, Normalised(args.b));
        return 0;
    }
    case 15: WriteTextFile(Normalised(args.a), args.b); return 0;
    case 21: ListFolderIntoFileNames(Normalised(args.a), args.b, args.n[0] != 0); return 0;
    // The numbers here are references to variables, which the scanner splits into variable and
    // element, not plain values.
    case 22: AnswerNumber(ScanScriptText(args.a.c_str(), args.n[0], args.n[1], args.n[2])); return 0;
    case 23: AnswerNumber(CountNonEmptyStrings(args.n[0], args.n[1])); return 0;
    case 25: SaveDialog(kBmpFilter, sizeof kBmpFilter, args.a); return 0;
    case 26: SaveDialog(kPngFilter, sizeof kPngFilter, args.a); return 0;
    case 27: ForceDrawDuringMovie = 1; return 0;
    case 28: ForceDrawDuringMovie = 0; return 0;
    case 32: platform::ChangeCurrentFolder(Normalised(args.a).c_str()); return 0;
    case 33: {
        const std::string key = Normalised(args.a);
        // The key is removed only when deleting the value succeeded; functions 36 and 37 do the
        // two steps separately, under the local-machine root.
        if (platform::DeleteRegistryValue(platform::kRootCurrentUser, key.c_str(), args.b.c_str()) == 0)
            platform::DeleteRegistryKey(platform::kRootCurrentUser, key.c_str());
        return 0;
    }
    case 34: {
        std::string root = Normalised(args.a);
        // Keeps the drive part only: "C:/data" becomes "C:\data" and then "C:\".
        if (root.size() > 3) root.resize(3);
        AnswerNumber(platform::QueryDiskFreeBytes(root.c_str()));
        return 0;
    }
    case 36:
        platform::DeleteRegistryValue(platform::kRootLocalMachine, Normalised(args.a).c_str(), args.b.c_str());
        return 0;
    case 37: platform::DeleteRegistryKey(platform::kRootLocalMachine, Normalised(args.a).c_str()); return 0;
    case 38: AnswerNumber(IsAdministrator()); return 0;
    case 51: DeleteDebugLog(); return 0;
    // The text is passed as an argument, not as the format, so a '%' in it is printed as it
    // stands.
    case 52: AppendDebugLog(kDebugLogName, 1, "%s", args.a.c_str()); return 0;
    case 80: GpuTargetMode = 1; return 0;
    case 81: GpuTargetMode = 0; return 0;
    case 100: platform::ShowWindowAs(MainWindow(), platform::kShowHide); return 0;
    case 110: platform::ShowWindowAs(MainWindow(), platform::kShowCommandShow); return 0;
    case 120: platform::OpenProgram("IExplore", args.a.c_str()); return 0;
    case 10102:
        // One box at a time: an earlier one would stay on the window, out of
        // reach of every other function, with its font.
        CloseEditBox();
        EditBoxWindow = platform::CreateChildEditBox(MainWindow(), args.a.c_str(), static_cast<int32_t>(args.n[0]),
                                                     static_cast<int32_t>(args.n[1]), static_cast<int32_t>(args.n[2]),
                                                     static_cast<int32_t>(args.n[3]), &EditBoxFont);
        return 0;
    case 10103: CloseEditBox(); return 0;
    case 10104:
        if (EditBoxWindow != 0) platform::SetControlText(EditBoxWindow, args.a.c_str());
        return 0;
    case 10105: {
        // Starts empty, so the answer is the empty text when there is no edit box.
        char text[kEditBoxTextBytes] = {};
        if (EditBoxWindow != 0) platform::GetControlText(EditBoxWindow, text, sizeof text);
        AnswerText(text);
        return 0;
    }
    case 10201: return RunTextEditDialog(args.a);
    case 10205: AnswerText(EditDialogText); return 0;
    case 20005:
    case 20006:
        if (EditBoxWindow != 0) platform::SendBareMessage(EditBoxWindow, function == 20005 ? kMsgSetFocus : kMsgKillFocus);
        return 0;
    case 20011: PauseTimersOnDragOption = 1; return 0;
    case 20012: PauseTimersOnDragOption = 0; return 0;
    case 20013: PauseGameTimers(); return 0;
    case 20014: ResumeGameTimers(); return 0;
    case 20021: AnswerNumber(0); return 0;
    case 21000: {
        char chosen[kPickerPathBytes] = {};
        // The answer is written whatever the picker returns, unlike in SaveDialog; chosen starts
        // empty.
        platform::RunFolderPicker(MainWindow(), Normalised(args.a).c_str(), args.b.c_str(), chosen, sizeof chosen);
        AnswerText(chosen);
        return 0;
    }
    case 21031: {
        char folder[kWindowsFolderBytes] = {};
        platform::QueryWindowsFolder(folder, sizeof folder);
        AnswerText(folder);
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

// 0 means that no box is open. Functions 10102 and 10103 replace or clear both handles together.
uintptr_t EditBoxWindow = 0;
uintptr_t EditBoxFont = 0;

int32_t RunSystemFunctionCommand() {
    if (FetchCommandArguments(kCommandSystemFunction) != 0) return -1;
    Arguments args;
    args.a = TextArgument(kTextA);
    args.b = TextArgument(kTextB);
    for (int k = 0; k < 4; ++k) args.n[k] = NumberArgument(kFirstNumber + k);
    return RunFunction(ArgValue(kFunction, 0), args);
}

// Forgets the handles without closing the window or deleting the font, which is the work of
// CloseEditBox.
void ResetSystemFunctionState() {
    EditBoxWindow = 0;
    EditBoxFont = 0;
    EditDialogText[0] = '\0';
    EditDialogAnswer = 0;
    ScriptTimerPauseFlag = 0;
}
