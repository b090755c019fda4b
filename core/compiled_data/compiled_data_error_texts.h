// The project's error texts "vtbin\vte.vbn": {u32 code, zero-terminated text}
// records behind a 16-byte header whose third word is their count.
#pragma once

#include <cstdint>
#include <span>

// Installs the file's texts as the project's error table; every record is
// kept, also beyond 256. 104010 (fatal) and 1 when the records do not fit
// the file, else 0.
int32_t ParseErrorMessages(std::span<const uint8_t> file);

// Finds, reads and installs "vtbin\vte.vbn"; 0 or non-zero after a report.
int32_t LoadErrorMessages();
