// The variable table header "vtbin\vtt.vbn" (how many variables the project
// numbers, and a project word scripts can read) and the variable definitions
// "vtbin\vtv.vbn" (kept whole for creating the declared variables).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint32_t kVariableTableVersion = 555;
// Numbers below this are the built-in variables: the table always holds them.
inline constexpr uint32_t kMinVariableRecords = 1000;
// Every compiled record that names a variable holds a 16-bit number, so no
// record past this can ever be reached: a larger count is refused as out of
// memory rather than allocated (2^24 records would take over a gigabyte).
inline constexpr uint32_t kMaxVariableRecords = 1u << 16;

// The fourth header word of "vtt.vbn" (built-in variable 124).
extern uint32_t VariableFileWord;

// Checks the header and makes VariableTable: max(N + 1, 1000) zeroed
// records. A version other than 555 reports 105000, a file shorter than its
// header 104010, too many records 100010 (all fatal); 0 or 1.
int32_t ParseVariableTableHeader(std::span<const uint8_t> file);
int32_t LoadVariableTableHeader();

// Checks that every definition fits the file (count at 8 as u16, entries
// from 10: scope, class, u16 script, u16 number, type 1..3, dimension count
// 0..8, the sizes, then an 8-byte value or a u16-counted text expression)
// and keeps the file as VariableDefinitionData. 104010 (fatal) and 1 when it
// does not fit; else 0.
int32_t ParseVariableDefinitions(std::vector<uint8_t>&& file);
int32_t LoadVariableDefinitions();

void ReleaseVariableDefinitions();
