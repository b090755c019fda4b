// The message text: scripts collect a message piece by piece with the two
// append commands and close it with the text-end command; every task reads
// it through built-ins 122 and 123 until the closing task runs again. The
// record also keeps font slot 0's glyph settings, which the font command
// writes and the font query reads.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMessageTextBytes = 8192;
// Longest text after append-text; append-value-text stops one byte earlier.
inline constexpr uint32_t kMessageTextLimit = 8190;
inline constexpr uint32_t kValueTextLimit = 1024;

inline constexpr char kMarkSingleByte = '1';
inline constexpr char kMarkDoubleByte = '2';
inline constexpr char kMarkMessageEnd = 'E';

struct TextStateRecord {
    uint32_t CharSize;           // font slot 0's size in pixels
    uint32_t CharHeight;         // slot 0's drawn cell height
    uint32_t TextColor;          // 0x00RRGGBB
    int32_t GradientColor;       // -1: none, the text colour is used
    uint8_t GradientDirection;   // 0..8, 0 plain colour
    uint8_t GlyphOrientation;    // 0 upright, 1..3 turned
    uint8_t Bold;
    uint8_t BlendOnto;           // 1 blended, 0 the cell is written with coverage as alpha
    uint8_t Smooth;              // 1 anti-aliased
    uint8_t ResetPending;        // cleared the next time its task runs
    char* Text;                  // kMessageTextBytes, Shift-JIS, terminated
    char* TextMarks;             // one mark a character and a message end, terminated
    uint32_t TextLength;
    uint32_t MarkLength;
};

// The one record, none until CreateTextState.
extern TextStateRecord* TextState;

// Makes the record with its defaults and empty texts: 0, or 1 when memory
// runs out (start-up then stops). A second call keeps the record it has.
int32_t CreateTextState();
// Empties the texts when a reset is pending; 0.
int32_t ResetTextState();

// Commands 81, 108 and 112.
int32_t RunTextEndCommand();
int32_t RunAppendTextCommand();
int32_t RunAppendValueTextCommand();

// Built-ins 122 (the text) and 123 (the marks): copied into out (4096
// bytes) whole characters at a time.
void ReadMessageText(char* out);
void ReadMessageMarks(char* out);
// An assignment to them: the value and its terminator over the start of the
// buffer; the lengths stay.
void OverwriteMessageText(const char* value);
void OverwriteMessageMarks(const char* value);

// Frees the record (tests).
void ReleaseTextState();
