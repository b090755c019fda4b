// Command 116: numbered system functions that have no command of their own:
// platform queries, file writes and folder listings, the save, folder and
// text-edit dialogs, a child edit box, registry deletions, engine switches,
// the debug log and a tokenizer for tools written in script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

int32_t RunSystemFunctionCommand();

// A variable element named by a reference number (high 32 bits the
// variable, low 32 bits the element index).
struct ElementRef {
    uint32_t Variable;
    int64_t Element;
};
inline ElementRef SplitReference(int64_t reference) {
    return {static_cast<uint32_t>(static_cast<uint64_t>(reference) >> 32),
            static_cast<int64_t>(static_cast<uint32_t>(reference))};
}

// Splits one line of script-like text into tokens: their texts go to the
// string elements from `strings` on, their types to the number elements
// from `types` on; `comment` carries whether the line ends inside a block
// comment. References to a missing variable, or of the wrong kind, store
// nothing and answer 0. Returns the token count.
int64_t ScanScriptText(const char* text, int64_t strings, int64_t types, int64_t comment);

// From the two references on, stores the length of each string element into
// the number elements until a length of 0 (a missing element counts as 0).
// Returns the number of non-zero lengths stored.
int64_t CountNonEmptyStrings(int64_t strings, int64_t numbers);

// The names of a folder's entries as the listing keeps them: a folder with
// a trailing '/', only files ending in "." + extension when one is given
// (compared without case), folders only when includeFolders; an empty
// folder lists the root of the current drive. At most kMaxListedEntries;
// true when an entry beyond them was dropped.
inline constexpr size_t kMaxListedEntries = 8192;
bool ListFolderEntries(const char* folder, const char* extension, bool prefixWorkFolder, bool includeFolders,
                       std::vector<std::string>* names);

// The script's pause of the game timers (under EngineLock).
extern uint8_t ScriptTimerPauseFlag;
void PauseGameTimers();
void ResumeGameTimers();

// The child edit box on the main window and its font.
extern uintptr_t EditBoxWindow;
extern uintptr_t EditBoxFont;

void ResetSystemFunctionState();
