/*
 * Loads libraries at run time, looks up their entries by number or name, and turns system error
 * codes into text. A failed load gives handle 0, which the lookup and free functions accept.
 */
#include <windows.h>

#include <cstring>

#include "platform/library_api.h"

namespace platform {

LibraryHandle LoadLibraryByName(const char* name, uint32_t* error) {
    HMODULE module = LoadLibraryA(name);
    *error = module == nullptr ? GetLastError() : 0;
    return reinterpret_cast<LibraryHandle>(module);
}

LibraryEntry GetLibraryEntryByOrdinal(LibraryHandle library, uint16_t ordinal) {
    if (library == 0) return nullptr;
    // The ordinal travels in the low word of the name pointer, which GetProcAddress recognises.
    return reinterpret_cast<LibraryEntry>(
        GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

LibraryEntry GetLibraryEntryByName(LibraryHandle library, const char* name) {
    if (library == 0) return nullptr;
    return reinterpret_cast<LibraryEntry>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void FreeLibraryHandle(LibraryHandle library) {
    if (library != 0) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

void FormatSystemErrorText(uint32_t error, char* out, size_t cap) {
    if (cap == 0) return;
    out[0] = '\0';
    char* text = nullptr;
    // The system allocates the text, so it must go back through LocalFree. Inserts such as %1 stay
    // unexpanded, since no arguments are passed.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<char*>(&text), 0, nullptr);
    if (n != 0 && text != nullptr) {
        std::strncpy(out, text, cap - 1);
        // strncpy writes no terminator when it cuts the text.
        out[cap - 1] = '\0';
    }
    if (text != nullptr) LocalFree(text);
}

}  // namespace platform
