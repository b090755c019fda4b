// Script variables: numbered records of one type (64-bit integer, double or
// text) with up to eight dimensions, elements in one flat row-major array.
// Numbers below 1000 are the built-in system variables, computed when read.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kFirstUserVariable = 1000;
inline constexpr int kMaxDimensions = 8;
inline constexpr int64_t kMaxElementCount = 4000000;
inline constexpr size_t kScratchTextBytes = 4096;

enum VariableType : uint8_t {
    kVarNone = 0,    // not yet created: no elements
    kVarInt = 1,
    kVarFloat = 2,
    kVarString = 3,
};

struct VariableRecord {
    uint8_t Class;          // 1..4 selects the variable for re-initialisation and class lists; 0 (the built-ins) for neither
    uint8_t Type;           // VariableType
    int8_t DimensionCount;  // 0..8; 0 is a single value
    uint32_t Sizes[kMaxDimensions];
    int64_t ElementCount;   // product of the sizes, at most 4,000,000
    int64_t* IntElements;
    double* FloatElements;
    char** StringElements;       // each text zero-terminated in its own buffer
    uint32_t* StringCapacities;  // byte size of each element's buffer
};

// One record per variable number 0..VariableCount-1 (made by the variable
// table loader with AllocVariableTable).
extern VariableRecord** VariableTable;
extern uint32_t VariableCount;
// Counts the tables made and released: a record found before the last
// change may no longer be the table's.
extern uint32_t VariableTableGeneration;
// The variable definition file "vtv.vbn" as loaded (kept for the run).
extern const uint8_t* VariableDefinitionData;
extern size_t VariableDefinitionSize;

// count zeroed records. 0, or -1 after 100010.
int32_t AllocVariableTable(uint32_t count);
// Frees every record and its storage.
void ReleaseVariableTable();
// Every record back to zero, its storage freed, as a new table of the same
// size has them; the table itself is kept.
void ClearVariableTable();
// The record of a number, or none beyond the table.
inline VariableRecord* FindVariable(uint32_t number) {
    return number < VariableCount ? VariableTable[number] : nullptr;
}

// Definitions: -1 creates every global one (scope 1 and 3), a script number
// that script's own (scope 2). 0, or -1 after a report.
int32_t InitDeclaredVariables(int32_t file);
// Re-creates the scope-1 globals whose class bit (class-1) is set in the
// mask of their type. 0 or -1.
int32_t ReinitVariablesByMask(int32_t file, uint32_t intMask, uint32_t floatMask, uint32_t textMask);

// The element count from the dimensions: above 4,000,000 reports 101100,
// zero or less 101110 (fatal). 0 or -1.
int32_t ComputeElementCount(VariableRecord* variable);
// Integer and float elements are stored with room in front of the first
// element for a save record's header (type, dimensions, sizes, data size),
// so a whole array is compressed, and expanded on load, where it lies
// instead of being copied through a second buffer of its size.
inline constexpr size_t kElementHeadroomBytes = 48;
static_assert(kElementHeadroomBytes >= 12 + 4 * size_t{kMaxDimensions} && kElementHeadroomBytes % 16 == 0);
// Storage for count numeric elements (contents undefined), headroom in
// front; nullptr when memory runs out. Released with FreeNumericStorage.
void* AllocNumericStorage(int64_t count);
void FreeNumericStorage(void* elements);

// Set the type, replace the storage and fill every element. 0 or -1.
int32_t AllocIntElements(VariableRecord* variable, int64_t value);
int32_t AllocFloatElements(VariableRecord* variable, double value);
int32_t AllocStringElements(VariableRecord* variable, const char* text, size_t length);
// Treats the record as one-dimensional: the first size becomes n. 0 or -1.
int32_t ResizeArray(VariableRecord* variable, int32_t n);

// Reads by variable number; 0, 0.0 or none outside the elements. Numbers
// below 1000 are computed by the built-in variables. Integer and float
// reads convert from the variable's actual type; a text reads as 0.
int64_t GetIntElement(uint32_t variable, int64_t index);
double GetFloatElement(uint32_t variable, int64_t index);
const char* GetStringElement(uint32_t variable, int64_t index);

// Stores by variable number: -1 outside the elements (nothing reported);
// a variable of another type reports 101140 (fatal) and gives -1.
int32_t StoreNumberElement(uint32_t variable, int64_t index, int64_t value);
int32_t StoreNumberElementFromFloat(uint32_t variable, int64_t index, double value);
int32_t StoreStringElement(uint32_t variable, int64_t index, const char* text);
// No checks: grows the buffer and copies length bytes, terminated.
int32_t SetStringElement(VariableRecord* variable, int64_t index, const char* text, size_t length);
// With the range (-1) and type (101140, -1) checks.
int32_t SetStringElementChecked(uint32_t variable, int64_t index, const char* text, size_t length);

// Commands 25, 50 and 92: declare the target variable with the sizes given
// as its subscripts and fill it with the value. 0, or -1 after a report.
int32_t RunDeclareFloatCommand();
int32_t RunDeclareIntCommand();
int32_t RunDeclareStringCommand();
