// The script list "vtbin\vtt_list.vbn": the project's script files by number,
// with the source names that error locations show.
#pragma once

#include <cstdint>
#include <span>

// The script count S and, by script number, the source name ("" for a
// number no record names); by record position, the record's value.
extern uint32_t ScriptCount;
extern const char* const* ScriptFileNames;
extern const uint32_t* ScriptFileValues;

// Reads the records {u32 number, u32 length L, L name bytes, 16 bytes, u32
// value} from offset 12 and makes the empty ScriptCodeTable. A number
// outside 0..S-1 reports 901030, records that do not fit the file 104010,
// exhausted memory 100010 (all fatal); 0 or 1.
int32_t ParseScriptFileList(std::span<const uint8_t> file);
int32_t LoadScriptFileList();

// ScriptCodeTable := count empty entries; 0, or -1 after 100010.
int32_t AllocScriptInfoTable(uint32_t count);

// The source name of a script number, "" when it has none.
const char* ScriptFileName(uint32_t script);

void ReleaseScriptFileList();
