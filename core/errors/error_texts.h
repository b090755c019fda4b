// The texts of the numbered errors: the project's own table, loaded with the
// compiled data, and the texts built into the engine, which win over it.
#pragma once

#include <cstddef>
#include <cstdint>

using ErrorCode = uint32_t;

// Codes with a text of the engine's own.
inline constexpr ErrorCode kErrorLicenceNotice = 100000;
inline constexpr ErrorCode kErrorOutOfMemory = 100010;
inline constexpr ErrorCode kErrorFileUnreadable = 104010;
inline constexpr ErrorCode kErrorFileOutOfMemory = 104030;
inline constexpr ErrorCode kErrorFileMissing = 104060;
inline constexpr ErrorCode kErrorPackDamaged = 104100;
inline constexpr ErrorCode kErrorTooManyFolders = 104110;
inline constexpr ErrorCode kErrorFoldersTooDeep = 104111;
inline constexpr ErrorCode kErrorPackVersion = 104120;
inline constexpr ErrorCode kErrorTooManyPacks = 104130;
inline constexpr ErrorCode kErrorTooManyPackFiles = 104140;
inline constexpr ErrorCode kErrorPackDuplicate = 104150;
inline constexpr ErrorCode kErrorUnpackOutOfMemory = 106010;
inline constexpr ErrorCode kErrorUnpackBuffer = 900040;
inline constexpr ErrorCode kErrorPackUnopenable = 901040;

inline constexpr size_t kBuiltInErrorTextCount = 15;

struct ErrorTextEntry {
    ErrorCode code;
    const char* text;  // Shift-JIS
};

// The built-in texts in the engine's order.
extern const ErrorTextEntry BuiltInErrorTexts[kBuiltInErrorTextCount];
// Shown for a code found nowhere.
extern const char kUnknownErrorText[];

// Installs the project's error table (from "vte.vbn"); the texts are copied.
// Entries keep their order: the first entry of a code is the one used.
void SetProjectErrorTexts(const ErrorTextEntry* entries, size_t count);
void ClearProjectErrorTexts();
size_t ProjectErrorTextCount();

// The text for a code: a built-in text, else the project's first entry for
// it, else kUnknownErrorText. Never null.
const char* GetErrorText(ErrorCode code);
