// Libraries loaded at run time: the engine maker's helper libraries and the
// E-mote player. Handles and entry points cross this seam as plain numbers and
// untyped function pointers; the engine casts an entry to its own signature.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using LibraryHandle = uintptr_t;  // 0 = not loaded
using LibraryEntry = void (*)();  // nullptr = not found

// LoadLibraryA with the bare name, so the executable's folder is searched
// first. On failure returns 0 and *error holds the system error number taken
// right after the failed load.
LibraryHandle LoadLibraryByName(const char* name, uint32_t* error);
LibraryEntry GetLibraryEntryByOrdinal(LibraryHandle library, uint16_t ordinal);
LibraryEntry GetLibraryEntryByName(LibraryHandle library, const char* name);
void FreeLibraryHandle(LibraryHandle library);

// The system's text for an error number in the ANSI code page, as the system
// words it (trailing line break included); an empty text when it has none.
void FormatSystemErrorText(uint32_t error, char* out, size_t cap);

}  // namespace platform
