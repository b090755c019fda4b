/*
 * Keeps the script variables as records in one zeroed block, reached through a table of pointers,
 * each record holding a type and the element array that goes with it. WalkDefinitions reads the
 * definition bytes and creates the entries its caller chooses, once AllocVariableTable has made
 * the records. Getters and stores then check the index and the type before they touch storage.
 * ElementCount has to match the arrays, since range checks and freeing rely on it, so sizes are
 * tried on a copy of the record first. Numbers below kFirstUserVariable are built-ins, whose
 * values are read through system getters.
 */
#include "script/variables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/little_endian.h"
#include "script/expression.h"
#include "script/script_arith.h"
#include "script/script_errors.h"
#include "script/system_variables.h"

VariableRecord** VariableTable = nullptr;
uint32_t VariableCount = 0;
// Raised when the table is allocated, released or cleared, twice by an allocation that succeeds,
// as it releases first. Creating or resizing one variable leaves it alone.
uint32_t VariableTableGeneration = 0;
// Read but not freed here; null means no definitions, and a walk then succeeds without creating
// anything.
const uint8_t* VariableDefinitionData = nullptr;
size_t VariableDefinitionSize = 0;

namespace {

// All records in one allocation, so none is freed by itself.
VariableRecord* recordBlock = nullptr;
// Made on the first walk and kept when the table is released.
char* declareScratch = nullptr;

// Leaves Type and ElementCount as they were, so a caller that keeps the record must set them.
// ElementCount must still be the length of StringElements here.
void FreeStorage(VariableRecord* v) {
    // Most of the table's thousand records never hold storage; releasing
    // the table should not cost four calls into the allocator for each, nor
    // four tests (the pointers are looked at together).
    if ((reinterpret_cast<uintptr_t>(v->IntElements) | reinterpret_cast<uintptr_t>(v->FloatElements) |
         reinterpret_cast<uintptr_t>(v->StringElements) | reinterpret_cast<uintptr_t>(v->StringCapacities)) == 0)
        return;
    FreeNumericStorage(v->IntElements);
    FreeNumericStorage(v->FloatElements);
    if (v->StringElements != nullptr) {
        // Elements not yet allocated are null, which free ignores, so a half-built array can be
        // released too.
        for (int64_t i = 0; i < v->ElementCount; ++i) std::free(v->StringElements[i]);
    }
    std::free(v->StringElements);
    std::free(v->StringCapacities);
    v->IntElements = nullptr;
    v->FloatElements = nullptr;
    v->StringElements = nullptr;
    v->StringCapacities = nullptr;
}

// A variable without storage has an ElementCount of 0, so no index is in range.
bool InRange(const VariableRecord* v, int64_t index) { return index >= 0 && index < v->ElementCount; }

int32_t OutOfMemory() {
    ReportErrorPlain(kErrorOutOfMemory, 1);
    return -1;
}

// One entry of the definition file, read within its bounds.
struct Definition {
    uint8_t scope;
    uint8_t cls;
    uint16_t file;
    uint16_t number;
    uint8_t type;
    uint8_t dims;
    uint32_t sizes[kMaxDimensions];
    const uint8_t* init;
    uint32_t initLength;  // text expression length (type 3)
    size_t next;
};


// False when the entry does not fit the file or names no valid type or
// dimension count.
bool ReadDefinition(const uint8_t* data, size_t size, size_t at, Definition* d) {
    // An entry is 8 header bytes, 4 for each dimension, then 8 for a number or a 2-byte length and
    // the expression. An int array of one dimension at offset 10 takes 8 + 4 + 8 = 20 bytes, so
    // next is 30. The checks use size - pos, which cannot wrap as pos never passes size.
    if (at > size || size - at < 8) return false;
    const uint8_t* p = data + at;
    d->scope = p[0];
    d->cls = p[1];
    d->file = ReadLe16(p + 2);
    d->number = ReadLe16(p + 4);
    d->type = p[6];
    d->dims = p[7];
    if (d->dims > kMaxDimensions || d->type < kVarInt || d->type > kVarString) return false;
    size_t pos = at + 8;
    if (size - pos < 4u * d->dims) return false;
    // Most definitions have no dimension or one: the sizes past them are
    // cleared at once rather than tested one by one.
    std::memset(d->sizes, 0, sizeof d->sizes);
    for (int k = 0; k < d->dims; ++k) d->sizes[k] = ReadLe32(data + pos + 4 * k);
    pos += 4u * d->dims;
    if (d->type == kVarString) {
        if (size - pos < 2) return false;
        d->initLength = ReadLe16(data + pos);
        pos += 2;
        if (size - pos < d->initLength) return false;
        d->init = data + pos;
        pos += d->initLength;
    } else {
        if (size - pos < 8) return false;
        d->init = data + pos;
        d->initLength = 8;
        pos += 8;
    }
    d->next = pos;
    return true;
}

int32_t BadDefinition() {
    ReportErrorPlain(kErrorBadDefinition, 1);
    return -1;
}

bool EnsureScratch() {
    if (declareScratch == nullptr) declareScratch = static_cast<char*>(std::malloc(kScratchTextBytes));
    return declareScratch != nullptr;
}

int32_t CreateFromDefinition(const Definition& d) {
    VariableRecord* v = VariableTable[d.number];
    // Sizes the table refuses leave the variable as it was: its type must
    // keep matching the storage it still holds, or a reader of the new type
    // would find none. The storage, once made, sets the type.
    VariableRecord probe = *v;
    probe.DimensionCount = static_cast<int8_t>(d.dims);
    std::memcpy(probe.Sizes, d.sizes, sizeof probe.Sizes);
    if (ComputeElementCount(&probe) != 0) return -1;
    v->Class = d.cls;
    v->DimensionCount = probe.DimensionCount;
    std::memcpy(v->Sizes, d.sizes, sizeof v->Sizes);
    if (d.type == kVarInt) {
        int64_t value;
        // The value may start at any byte offset, so it is copied rather than read through a cast
        // pointer.
        std::memcpy(&value, d.init, 8);
        return AllocIntElements(v, value);
    }
    if (d.type == kVarFloat) {
        double value;
        std::memcpy(&value, d.init, 8);
        return AllocFloatElements(v, value);
    }
    declareScratch[0] = '\0';
    const uint32_t length = StringEvaluatorTable[3](declareScratch, d.init, d.initLength);
    // An initial value that failed to evaluate has been reported; the
    // variable is still made, empty, so that nothing reads a missing array.
    const int32_t made = AllocStringElements(v, declareScratch, length);
    // A halt stops the walk even though the variable was made.
    return HaltFlag != 0 ? -1 : made;
}

// Walks the definitions; take(d) chooses the entries to create.
template <typename Take>
int32_t WalkDefinitions(Take take) {
    if (!EnsureScratch()) return OutOfMemory();
    const uint8_t* data = VariableDefinitionData;
    const size_t size = VariableDefinitionSize;
    if (data == nullptr) return 0;
    if (size < 10) return BadDefinition();
    // Bytes 8 and 9 hold the entry count and the entries start at 10; the eight bytes before are
    // not looked at.
    const uint16_t count = ReadLe16(data + 8);
    size_t at = 10;
    for (uint32_t i = 0; i < count; ++i) {
        Definition d;
        // Entries that are not taken are parsed as well, since only their length tells where the
        // next one starts. A bad entry stops the walk, but variables created before it stay.
        if (!ReadDefinition(data, size, at, &d)) return BadDefinition();
        if (d.number >= VariableCount) return BadDefinition();
        if (take(d) && CreateFromDefinition(d) != 0) return -1;
        at = d.next;
    }
    return 0;
}

}  // namespace

int32_t AllocVariableTable(uint32_t count) {
    ReleaseVariableTable();
    // At least one record is asked for, so a null result means that memory ran out and not that
    // count was 0.
    recordBlock = static_cast<VariableRecord*>(std::calloc(count == 0 ? 1 : count, sizeof(VariableRecord)));
    VariableTable = static_cast<VariableRecord**>(std::calloc(count == 0 ? 1 : count, sizeof(VariableRecord*)));
    if (recordBlock == nullptr || VariableTable == nullptr) {
        std::free(recordBlock);
        std::free(VariableTable);
        recordBlock = nullptr;
        VariableTable = nullptr;
        return OutOfMemory();
    }
    for (uint32_t i = 0; i < count; ++i) VariableTable[i] = &recordBlock[i];
    VariableCount = count;
    ++VariableTableGeneration;
    return 0;
}

void ReleaseVariableTable() {
    for (uint32_t i = 0; i < VariableCount; ++i) FreeStorage(VariableTable[i]);
    std::free(VariableTable);
    std::free(recordBlock);
    VariableTable = nullptr;
    recordBlock = nullptr;
    VariableCount = 0;
    ++VariableTableGeneration;
}

void ClearVariableTable() {
    for (uint32_t i = 0; i < VariableCount; ++i) FreeStorage(VariableTable[i]);
    // Done after the storage is freed, because zeroing first would lose the pointers to it.
    if (recordBlock != nullptr) std::memset(recordBlock, 0, sizeof(VariableRecord) * VariableCount);
    ++VariableTableGeneration;
}

int32_t InitDeclaredVariables(int32_t file) {
    return WalkDefinitions([file](const Definition& d) {
        // -1 takes scopes 1 and 3 whatever their file field says; another value takes the scope 2
        // entries of that file alone.
        if (file == -1) return d.scope == 1 || d.scope == 3;
        return d.scope == 2 && static_cast<int32_t>(d.file) == file;
    });
}

int32_t ReinitVariablesByMask(int32_t file, uint32_t intMask, uint32_t floatMask, uint32_t textMask) {
    return WalkDefinitions([=](const Definition& d) {
        // The range of cls keeps the shift below within bits 0 to 3: class 3 with an int mask of 4
        // gives 4 >> 2 & 1 = 1 and the variable is made anew, while class 2 gives 0.
        if (file != -1 || d.scope != 1 || d.cls < 1 || d.cls > 4) return false;
        const uint32_t mask = d.type == kVarInt ? intMask : d.type == kVarFloat ? floatMask : textMask;
        return (mask >> (d.cls - 1) & 1u) != 0;
    });
}

int32_t ComputeElementCount(VariableRecord* variable) {
    // No dimensions means one element; sizes 3 and 4 give 12.
    int64_t count = 1;
    const int dims = variable->DimensionCount < 0 ? 0 : variable->DimensionCount;
    // The product of every size decides: a size of 0 anywhere makes it 0,
    // however large the sizes before it. Above the limit the product is held
    // just past it, so eight 32-bit sizes cannot wrap it.
    for (int k = 0; k < dims && k < kMaxDimensions; ++k) {
        count *= static_cast<int64_t>(variable->Sizes[k]);
        if (count > kMaxElementCount) count = kMaxElementCount + 1;
    }
    if (count > kMaxElementCount) {
        ReportScriptError(kErrorTooManyElements, 1, static_cast<int64_t>(kMaxElementCount));
        return -1;
    }
    if (count <= 0) {
        ReportScriptError(kErrorNoElements, 1);
        return -1;
    }
    // Written only on success, so a refused record keeps its old count.
    variable->ElementCount = count;
    return 0;
}

namespace {

// The storage is replaced whatever type it had, so a re-declaration with
// another type leaves nothing of the old one behind.
int32_t PrepareStorage(VariableRecord* variable, uint8_t type) {
    // Tried on a copy, so refused sizes leave the old storage usable. On success the record has
    // the new type and count but no storage, which the caller must add, or set the count to 0.
    VariableRecord probe = *variable;
    if (ComputeElementCount(&probe) != 0) return -1;
    FreeStorage(variable);
    variable->Type = type;
    variable->ElementCount = probe.ElementCount;
    return 0;
}

}  // namespace

void* AllocNumericStorage(int64_t count) {
    // The limit is divided rather than the count multiplied, so the test itself cannot overflow.
    if (count < 0 || static_cast<uint64_t>(count) > (SIZE_MAX - kElementHeadroomBytes) / 8) return nullptr;
    auto* base = static_cast<uint8_t*>(std::malloc(kElementHeadroomBytes + 8 * static_cast<size_t>(count)));
    // The result lies kElementHeadroomBytes into the block and its elements are not initialised.
    // Only FreeNumericStorage may free it, since free needs the start of the block.
    return base != nullptr ? base + kElementHeadroomBytes : nullptr;
}

void FreeNumericStorage(void* elements) {
    if (elements != nullptr) std::free(static_cast<uint8_t*>(elements) - kElementHeadroomBytes);
}

int32_t AllocIntElements(VariableRecord* variable, int64_t value) {
    if (PrepareStorage(variable, kVarInt) != 0) return -1;
    variable->IntElements = static_cast<int64_t*>(AllocNumericStorage(variable->ElementCount));
    if (variable->IntElements == nullptr) {
        // With a count of 0 every index is refused, so nothing reads the null array.
        variable->ElementCount = 0;
        return OutOfMemory();
    }
    for (int64_t i = 0; i < variable->ElementCount; ++i) variable->IntElements[i] = value;
    return 0;
}

int32_t AllocFloatElements(VariableRecord* variable, double value) {
    if (PrepareStorage(variable, kVarFloat) != 0) return -1;
    variable->FloatElements = static_cast<double*>(AllocNumericStorage(variable->ElementCount));
    if (variable->FloatElements == nullptr) {
        variable->ElementCount = 0;
        return OutOfMemory();
    }
    for (int64_t i = 0; i < variable->ElementCount; ++i) variable->FloatElements[i] = value;
    return 0;
}

int32_t AllocStringElements(VariableRecord* variable, const char* text, size_t length) {
    // Frees the old elements, so text must not point into this variable.
    if (PrepareStorage(variable, kVarString) != 0) return -1;
    const int64_t count = variable->ElementCount;
    variable->StringElements = static_cast<char**>(std::calloc(count, sizeof(char*)));
    variable->StringCapacities = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
    if (variable->StringElements == nullptr || variable->StringCapacities == nullptr) {
        FreeStorage(variable);
        variable->ElementCount = 0;
        return OutOfMemory();
    }
    for (int64_t i = 0; i < count; ++i) {
        char* buffer = static_cast<char*>(std::malloc(length + 1));
        if (buffer == nullptr) {
            // FreeStorage needs the full count to reach the buffers made so far; setting it to 0
            // first would leak them.
            FreeStorage(variable);
            variable->ElementCount = 0;
            return OutOfMemory();
        }
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
        variable->StringElements[i] = buffer;
        variable->StringCapacities[i] = static_cast<uint32_t>(length + 1);
    }
    return 0;
}

int32_t ResizeArray(VariableRecord* variable, int32_t n) {
    VariableRecord probe = *variable;
    // Only the first size counts: the record becomes one-dimensional, so the
    // element count always matches the arrays.
    probe.DimensionCount = 1;
    std::memset(probe.Sizes, 0, sizeof probe.Sizes);
    probe.Sizes[0] = static_cast<uint32_t>(n);
    if (n <= 0) {
        ReportScriptError(kErrorNoElements, 1);
        return -1;
    }
    if (ComputeElementCount(&probe) != 0) return -1;
    const int64_t oldCount = variable->ElementCount;
    // From 5 elements to 3 the first 3 stay; from 2 to 5 both stay and 3 zero or empty ones
    // follow. An array of several dimensions keeps its first elements in storage order.
    const int64_t keep = oldCount < n ? oldCount : n;
    switch (variable->Type) {
    case kVarInt: {
        // Allocated before the old array is freed, so a failure leaves the variable as it was.
        auto* a = static_cast<int64_t*>(AllocNumericStorage(n));
        if (a == nullptr) return OutOfMemory();
        // With nothing to keep, the old pointer may be null and is not passed to memcpy.
        if (keep > 0) std::memcpy(a, variable->IntElements, sizeof(int64_t) * keep);
        std::fill(a + keep, a + n, int64_t{0});
        FreeNumericStorage(variable->IntElements);
        variable->IntElements = a;
        break;
    }
    case kVarFloat: {
        auto* a = static_cast<double*>(AllocNumericStorage(n));
        if (a == nullptr) return OutOfMemory();
        if (keep > 0) std::memcpy(a, variable->FloatElements, sizeof(double) * keep);
        std::fill(a + keep, a + n, 0.0);
        FreeNumericStorage(variable->FloatElements);
        variable->FloatElements = a;
        break;
    }
    case kVarString: {
        auto* a = static_cast<char**>(std::calloc(n, sizeof(char*)));
        auto* c = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
        if (a == nullptr || c == nullptr) {
            std::free(a);
            std::free(c);
            return OutOfMemory();
        }
        // The new empty strings are made before any old buffer is moved, so a failure has just
        // these to free and the old array is intact.
        for (int64_t i = keep; i < n; ++i) {
            a[i] = static_cast<char*>(std::calloc(1, 1));
            if (a[i] == nullptr) {
                for (int64_t j = keep; j < i; ++j) std::free(a[j]);
                std::free(a);
                std::free(c);
                return OutOfMemory();
            }
            c[i] = 1;
        }
        // The buffers themselves move over, so below only those past keep are freed, then the two
        // old pointer arrays.
        for (int64_t i = 0; i < keep; ++i) {
            a[i] = variable->StringElements[i];
            c[i] = variable->StringCapacities[i];
        }
        for (int64_t i = keep; i < oldCount; ++i) std::free(variable->StringElements[i]);
        std::free(variable->StringElements);
        std::free(variable->StringCapacities);
        variable->StringElements = a;
        variable->StringCapacities = c;
        break;
    }
    default:
        return -1;
    }
    variable->DimensionCount = 1;
    std::memcpy(variable->Sizes, probe.Sizes, sizeof variable->Sizes);
    variable->ElementCount = n;
    return 0;
}

namespace {

// A built-in answers only inside its own declared elements, so no caller can
// make a getter index past the engine table behind it. The dereferencing
// built-ins take a reference, not an element, as their index.
bool BuiltInElement(uint32_t variable, int64_t index) {
    if (variable == 50 || variable == 51 || variable == 52 || variable == 70) return true;
    const VariableRecord* v = FindVariable(variable);
    return v != nullptr && InRange(v, index);
}

}  // namespace

int64_t GetIntElement(uint32_t variable, int64_t index) {
    if (variable < kFirstUserVariable) return BuiltInElement(variable, index) ? GetSystemIntVariable(variable, index) : 0;
    const VariableRecord* v = FindVariable(variable);
    if (v == nullptr || !InRange(v, index)) return 0;
    if (v->Type == kVarInt) return v->IntElements[index];
    if (v->Type == kVarFloat) return TruncToI64(v->FloatElements[index]);
    // A string read as a number gives 0 without a report, whereas a number stored to a string is
    // reported.
    return 0;
}

double GetFloatElement(uint32_t variable, int64_t index) {
    if (variable < kFirstUserVariable) return BuiltInElement(variable, index) ? GetSystemFloatVariable(variable, index) : 0.0;
    const VariableRecord* v = FindVariable(variable);
    if (v == nullptr || !InRange(v, index)) return 0.0;
    if (v->Type == kVarFloat) return v->FloatElements[index];
    if (v->Type == kVarInt) return static_cast<double>(v->IntElements[index]);
    return 0.0;
}

const char* GetStringElement(uint32_t variable, int64_t index) {
    VariableRecord* v = FindVariable(variable);
    if (v == nullptr || !InRange(v, index) || v->Type != kVarString) return nullptr;
    if (variable < kFirstUserVariable) {
        static char scratch[kScratchTextBytes];
        GetSystemStringVariable(variable, scratch, index);
        // Copied into the element, so the returned pointer does not refer to the shared scratch
        // buffer and survives a read of another built-in.
        if (SetStringElement(v, index, scratch, std::strlen(scratch)) != 0) return nullptr;
    }
    return v->StringElements[index];
}

namespace {

int32_t WrongType() {
    ReportScriptError(kErrorWrongVariableType, 1);
    return -1;
}

}  // namespace

int32_t StoreNumberElement(uint32_t variable, int64_t index, int64_t value) {
    VariableRecord* v = FindVariable(variable);
    // A missing variable or an index out of range is refused without a report; only a wrong type
    // is reported.
    if (v == nullptr || !InRange(v, index)) return -1;
    if (v->Type == kVarInt) {
        v->IntElements[index] = value;
        return 0;
    }
    if (v->Type == kVarFloat) {
        v->FloatElements[index] = static_cast<double>(value);
        return 0;
    }
    return WrongType();
}

int32_t StoreNumberElementFromFloat(uint32_t variable, int64_t index, double value) {
    VariableRecord* v = FindVariable(variable);
    if (v == nullptr || !InRange(v, index)) return -1;
    if (v->Type == kVarInt) {
        v->IntElements[index] = TruncToI64(value);
        return 0;
    }
    if (v->Type == kVarFloat) {
        v->FloatElements[index] = value;
        return 0;
    }
    return WrongType();
}

int32_t StoreStringElement(uint32_t variable, int64_t index, const char* text) {
    // strlen needs a text that is not null, and a zero byte inside it ends what is stored.
    return SetStringElementChecked(variable, index, text, std::strlen(text));
}

int32_t SetStringElement(VariableRecord* variable, int64_t index, const char* text, size_t length) {
    // Index and type are the caller's to check. The length limit keeps length + 1 within the
    // 32-bit capacity.
    if (length >= UINT32_MAX) return -1;
    // Buffers grow but do not shrink: with a capacity of 10, storing 3 bytes keeps the buffer.
    if (variable->StringCapacities[index] < length + 1) {
        // Kept apart until it is known to have worked, as a failed realloc leaves the old buffer
        // valid. It may move the buffer, so a text that is the element's own has to fit already.
        char* grown = static_cast<char*>(std::realloc(variable->StringElements[index], length + 1));
        if (grown == nullptr) return OutOfMemory();
        variable->StringElements[index] = grown;
        variable->StringCapacities[index] = static_cast<uint32_t>(length + 1);
    }
    // The text may be the element's own (a built-in refreshed in place).
    std::memmove(variable->StringElements[index], text, length);
    variable->StringElements[index][length] = '\0';
    return 0;
}

int32_t SetStringElementChecked(uint32_t variable, int64_t index, const char* text, size_t length) {
    VariableRecord* v = FindVariable(variable);
    if (v == nullptr || !InRange(v, index)) return -1;
    if (v->Type != kVarString) return WrongType();
    return SetStringElement(v, index, text, length);
}
