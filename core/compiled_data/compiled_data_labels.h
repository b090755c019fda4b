// The label table "vtbin\vtl.vbn": every label of the project with its
// script, instruction and the block depths in force there, and the first
// record of each top byte of the labels' hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct LabelRecord {
    const char* Name;      // zero-terminated
    uint32_t NameLength;
    uint32_t Hash;         // MurmurHash2 of the name, seed 0, as the file gives it
    uint32_t Instruction;
    uint16_t Script;
    uint8_t IfDepth;
    uint8_t LoopDepth;
};

// Made by ParseLabelTable alone: FindLabel also reads the index the loader
// keeps beside them.
extern const LabelRecord* LabelTable;
extern uint32_t LabelCount;
// By the top byte of a hash: the index of the first record to look at
// (entry 0 is always 0; a start beyond the table is the table's end).
extern uint32_t LabelBucketStarts[256];

// Reads the bucket starts and the N records {u8 L, L name bytes, u32 hash,
// u32 instruction, u16 script, u8 IF depth, u8 loop depth}. Records that do
// not fit the file report 104010 (fatal); 0 or 1.
int32_t ParseLabelTable(std::span<const uint8_t> file);
int32_t LoadLabelTable();

// The label's index, or -1: scans from the bucket start of the name's hash
// to the end of the table, comparing the stored hash, then the name bytes.
int32_t FindLabel(const char* name, uint32_t length);

void ReleaseLabelTable();
