// Shift-JIS letter case and character width: the code page 932 mappings the
// variable operation command converts texts with. Every scan steps over
// two-byte characters, and a lead byte before the terminator counts as one
// byte, so no conversion ever reads past the end of its text.
#pragma once

#include <cstddef>
#include <cstdint>

// a-z to A-Z (and back) in place, leaving both bytes of every two-byte
// character alone.
void UpperCaseAscii(char* text);
void LowerCaseAscii(char* text);
// The same plus the two-byte letters that have a case: full-width Latin,
// Greek and Cyrillic.
void UpperCaseSjis(char* text);
void LowerCaseSjis(char* text);

// The double-byte form of a single-byte character (0 when it has none), and
// the single-byte form of a double-byte character (lead << 8 | trail; 0
// when it has none).
uint16_t WideFormOf(uint8_t c);
uint8_t NarrowFormOf(uint16_t c);

// Converts every character that has a form of the other width into out,
// which holds cap bytes; the text is cut at the last whole character that
// fits. Returns the length written (out is always terminated when cap > 0).
size_t WidenSjis(char* out, size_t cap, const char* text);
size_t NarrowSjis(char* out, size_t cap, const char* text);

// Characters of a text, a two-byte character counting as one.
int64_t CountSjisChars(const char* text);
