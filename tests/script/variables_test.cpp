/*
 * Checks the script variable table from outside, by comparing return values, reported error codes
 * and what the element readers give back. One group of tests declares variables directly through
 * helpers. The other builds a binary image with Definitions, hands it over through
 * VariableDefinitionData and VariableDefinitionSize, and lets InitDeclaredVariables create the
 * variables from it. Table, report and engine state are globals, so a loop over failing cases
 * calls ClearReport before each new one. Tests that change input or window state put it back at
 * their end.
 */
#include "script/variables.h"

#include <cstring>
#include <limits>

#include "core/engine_state.h"
#include "render/input.h"
#include "render/window_procedure.h"
#include "script/expression.h"
#include "tests/script/script_test_support.h"

namespace {

class Variables : public ScriptMachineTest {};

// The element count is the product of the sizes, and 4,000,000 is the largest accepted: 2000 *
// 2000 passes, while 2001 * 2000 = 4,002,000 is refused. No sizes at all means one element. A zero
// size has its own code, which wins even when the other sizes are already over the limit.
TEST_F(Variables, ElementCountLimits) {
    struct Row {
        std::vector<uint32_t> sizes;
        uint32_t error;
        int64_t count;
    };
    for (const Row& r : std::vector<Row>{
             {{}, 0, 1},
             {{2000, 2000}, 0, 4000000},
             {{2001, 2000}, 101100, 0},
             {{0}, 101110, 0},
             {{5, 0, 5}, 101110, 0},
             // Every size is multiplied before the product is judged.
             {{5000000, 0}, 101110, 0},
             {{65536, 65536, 65536, 0}, 101110, 0},
             // 2^64 would wrap to 0 and 2^64 + 2^32 to a small count.
             {{65536, 65536, 65536, 65536}, 101100, 0},
             {{65536, 65536, 65536, 65537}, 101100, 0},
             {{4294967295u}, 101100, 0},
         }) {
        SCOPED_TRACE(::testing::Message() << "dimensions " << r.sizes.size());
        ClearReport();
        // The same record serves every row, so the sizes of the row before must be wiped.
        // Otherwise a short row would still carry old values behind its own dimensions.
        VariableRecord* v = FindVariable(1000);
        v->DimensionCount = static_cast<int8_t>(r.sizes.size());
        std::memset(v->Sizes, 0, sizeof v->Sizes);
        for (size_t k = 0; k < r.sizes.size(); ++k) v->Sizes[k] = r.sizes[k];
        EXPECT_EQ(AllocIntElements(v, 3), r.error == 0 ? 0 : -1);
        EXPECT_EQ(ReportedCode(), r.error);
        if (r.error == 101100) {
            EXPECT_NE(ReportedText().find("|4000000|"), std::string::npos) << ReportedText();
        }
        if (r.error == 0) {
            EXPECT_EQ(v->ElementCount, r.count);
            // Reading the last element shows that the fill value 3 reached the end of the
            // allocation, and with a count of 1 this is element 0.
            EXPECT_EQ(v->IntElements[r.count - 1], 3);
        }
    }
}

TEST_F(Variables, StoresOutsideTheElementsFailQuietly) {
    DeclareInt(1000, {4}, 9);
    // Two of these indexes would look valid if cut to 32 bits: (1 << 32) + 1 would become 1, and
    // the smallest 64-bit value would become 0. The check has to be made on the full 64-bit index.
    for (int64_t index : {int64_t{-1}, int64_t{4}, (int64_t{1} << 32) + 1, std::numeric_limits<int64_t>::min()}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(StoreNumberElement(1000, index, 5), -1);
        EXPECT_EQ(StoreNumberElementFromFloat(1000, index, 5.0), -1);
        // The elements hold 9, so a 0 here can only mean that no element was read.
        EXPECT_EQ(GetIntElement(1000, index), 0);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(GetIntElement(1000, k), 9);
    EXPECT_EQ(StoreNumberElement(5000, 0, 1), -1) << "a number beyond the table";
    EXPECT_EQ(StoreNumberElement(1001, 0, 1), -1) << "a variable never declared";
    // A bad index or an unknown variable gives -1 without a report. Only the return value tells
    // the caller, in contrast to a type mismatch, which reports.
    EXPECT_EQ(ReportedCode(), 0u);
}

TEST_F(Variables, StoresConvertOrRefuseByType) {
    DeclareInt(1000, {2});
    DeclareFloat(1001, {2});
    DeclareString(1002, {2}, "s");
    // Conversion cuts toward zero, so -7.9 becomes -7 and not -8.
    EXPECT_EQ(StoreNumberElementFromFloat(1000, 0, -7.9), 0);
    EXPECT_EQ(GetIntElement(1000, 0), -7);
    // C++ leaves the conversion of NaN to an integer undefined. The store must still succeed and
    // give the smallest 64-bit integer, so scripts see one fixed result.
    EXPECT_EQ(StoreNumberElementFromFloat(1000, 1, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(GetIntElement(1000, 1), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StoreNumberElement(1001, 1, 3), 0);
    EXPECT_DOUBLE_EQ(GetFloatElement(1001, 1), 3.0);
    // Reads convert from the variable's own type.
    EXPECT_EQ(StoreNumberElementFromFloat(1001, 0, 2.75), 0);
    // The float variable keeps 2.75 and only the integer read cuts it to 2. In the other direction
    // the integer -7 widens to -7.0. Text read as a number gives 0 and a number read as text gives
    // null, both without a report.
    EXPECT_EQ(GetIntElement(1001, 0), 2);
    EXPECT_DOUBLE_EQ(GetFloatElement(1000, 0), -7.0);
    EXPECT_EQ(GetIntElement(1002, 0), 0);
    EXPECT_EQ(GetStringElement(1000, 0), nullptr);
    EXPECT_EQ(ReportedCode(), 0u);

    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each one names
        // its variable and value as literals.
        int32_t (*store)();
    };
    for (const Row& r : {Row{"number into text", [] { return StoreNumberElement(1002, 0, 1); }},
                         Row{"float into text", [] { return StoreNumberElementFromFloat(1002, 0, 1.0); }},
                         Row{"text into integer", [] { return StoreStringElement(1000, 0, "x"); }},
                         Row{"text into float", [] { return SetStringElementChecked(1001, 0, "x", 1); }}}) {
        SCOPED_TRACE(r.what);
        ClearReport();
        EXPECT_EQ(r.store(), -1);
        EXPECT_EQ(ReportedCode(), 101140u);
        // Mixing text and numbers in a store counts as a script error: besides the report it
        // raises the halt flag.
        EXPECT_EQ(HaltFlag, 1);
    }
    EXPECT_STREQ(GetStringElement(1002, 0), "s");
}

TEST_F(Variables, TextsGrowOnlyWhenLonger) {
    DeclareString(1000, {2}, "abc");
    VariableRecord* v = FindVariable(1000);
    // Capacity includes the terminating zero, so "abc" needs 4 bytes.
    EXPECT_EQ(v->StringCapacities[0], 4u);
    const char* before = v->StringElements[0];
    EXPECT_EQ(StoreStringElement(1000, 0, "xy"), 0);
    // A text that fits is written into the buffer already there, so the pointer must not change.
    EXPECT_EQ(v->StringElements[0], before);
    EXPECT_STREQ(GetStringElement(1000, 0), "xy");
    // 70,000 bytes is more than 16 bits can count, so a length or capacity held in 16 bits
    // anywhere on the way would show up as a shorter text.
    const std::string big(70000, 'k');
    EXPECT_EQ(StoreStringElement(1000, 1, big.c_str()), 0);
    EXPECT_EQ(std::strlen(GetStringElement(1000, 1)), big.size());
    EXPECT_EQ(v->StringCapacities[1], 70001u);
    // The last argument limits how many bytes are taken: 3 of "abcdef" leaves "abc", with a
    // terminator of its own.
    EXPECT_EQ(SetStringElementChecked(1000, 1, "abcdef", 3), 0);
    EXPECT_STREQ(GetStringElement(1000, 1), "abc");
}

TEST_F(Variables, RedeclaringWithAnotherTypeReplacesAllStorage) {
    DeclareString(1000, {3}, "t");
    // The class is set by hand to a recognisable value, since redeclaring replaces type and
    // elements but must leave this field alone.
    FindVariable(1000)->Class = 2;
    DeclareInt(1000, {2}, 4);
    VariableRecord* v = FindVariable(1000);
    EXPECT_EQ(v->Type, kVarInt);
    EXPECT_EQ(v->StringElements, nullptr);
    EXPECT_EQ(v->Class, 2) << "the class is kept";
    DeclareFloat(1000, {}, 1.5);
    // The pointer was fetched before this second redeclaration. Using it still is only valid
    // because the record stays in place while its element storage is exchanged.
    EXPECT_EQ(v->IntElements, nullptr);
    EXPECT_DOUBLE_EQ(GetFloatElement(1000, 0), 1.5);
}

TEST_F(Variables, ResizeKeepsAndFills) {
    DeclareString(1000, {3}, "");
    StoreStringElement(1000, 0, "a");
    StoreStringElement(1000, 2, "c");
    VariableRecord* v = FindVariable(1000);
    // Growing from 3 to 5 keeps the old texts at their indexes. The new slots hold empty texts
    // with one byte of capacity for the terminator, so they read as "" and not as null.
    ASSERT_EQ(ResizeArray(v, 5), 0);
    EXPECT_EQ(v->ElementCount, 5);
    EXPECT_STREQ(GetStringElement(1000, 0), "a");
    EXPECT_STREQ(GetStringElement(1000, 2), "c");
    EXPECT_STREQ(GetStringElement(1000, 4), "");
    EXPECT_EQ(v->StringCapacities[4], 1u);
    ASSERT_EQ(ResizeArray(v, 2), 0);
    EXPECT_EQ(v->ElementCount, 2);
    // Element 2 held "c" before the array shrank to two; now it lies outside and reads as null.
    EXPECT_EQ(GetStringElement(1000, 2), nullptr);

    DeclareInt(1001, {2, 3}, 7);
    VariableRecord* grid = FindVariable(1001);
    // The new size is a flat element count. The 2 by 3 grid has elements 0 to 5, which keep the
    // value 7, and elements 6 and 7 are new and start at 0 rather than at the declared fill value.
    ASSERT_EQ(ResizeArray(grid, 8), 0);
    EXPECT_EQ(grid->DimensionCount, 1) << "the record becomes one-dimensional";
    EXPECT_EQ(grid->ElementCount, 8);
    EXPECT_EQ(GetIntElement(1001, 5), 7);
    EXPECT_EQ(GetIntElement(1001, 6), 0);

    DeclareFloat(1002, {2}, 0.5);
    ASSERT_EQ(ResizeArray(FindVariable(1002), 1), 0);
    EXPECT_DOUBLE_EQ(GetFloatElement(1002, 0), 0.5);

    EXPECT_EQ(ResizeArray(v, 0), -1);
    EXPECT_EQ(ReportedCode(), 101110u);
    EXPECT_EQ(v->ElementCount, 2) << "a refused resize changes nothing";
    ClearReport();
    // One element above the limit. Resizing obeys the same bounds, with the same codes, as the
    // first allocation.
    EXPECT_EQ(ResizeArray(v, 4000001), -1);
    EXPECT_EQ(ReportedCode(), 101100u);
}

// A definition file image.
class Definitions {
public:
    // Appends one entry: the 8-byte head, the sizes, then the initial value in 8 bytes. Returning
    // the object lets a test chain entries, and they land in the image in call order.
    Definitions& Int(uint8_t scope, uint8_t cls, uint16_t file, uint16_t number, std::vector<uint32_t> sizes,
                     int64_t value) {
        Head(scope, cls, file, number, 1, sizes);
        Put(&value, 8);
        ++count_;
        return *this;
    }
    Definitions& Float(uint8_t scope, uint8_t cls, uint16_t file, uint16_t number, std::vector<uint32_t> sizes,
                       double value) {
        Head(scope, cls, file, number, 2, sizes);
        Put(&value, 8);
        ++count_;
        return *this;
    }
    // A text entry carries an expression instead of a plain value: a 2-byte length, then the
    // expression bytes, which are evaluated when the variable is created. The expression has to
    // stay below 65,536 bytes for the length to hold.
    Definitions& Text(uint8_t scope, uint8_t cls, uint16_t file, uint16_t number, std::vector<uint32_t> sizes,
                      const Ex& init) {
        Head(scope, cls, file, number, 3, sizes);
        const uint16_t n = static_cast<uint16_t>(init.size());
        Put(&n, 2);
        Put(init.data(), init.size());
        ++count_;
        return *this;
    }
    // Appends bytes as they are and raises the count by whatever the caller says, so count and
    // content may disagree. This is how the malformed images are made.
    Definitions& Bytes(const std::string& raw, int entries) {
        Put(raw.data(), raw.size());
        count_ += entries;
        return *this;
    }
    // The file: the count at 8, entries from 10.
    std::vector<uint8_t> File() const {
        std::vector<uint8_t> out(10, 0);
        // Low byte first: a count of 300 is written as 44, 1. The eight bytes before it stay zero.
        out[8] = static_cast<uint8_t>(count_);
        out[9] = static_cast<uint8_t>(count_ >> 8);
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    // The head is scope, class, file (2 bytes), number (2 bytes), type and dimension count,
    // followed by 4 bytes per size. Type is 1 for integer, 2 for float and 3 for text. Nothing is
    // checked here, so nine dimensions can be written for the loader to refuse.
    void Head(uint8_t scope, uint8_t cls, uint16_t file, uint16_t number, uint8_t type,
              const std::vector<uint32_t>& sizes) {
        const uint8_t h[8] = {scope,
                              cls,
                              static_cast<uint8_t>(file),
                              static_cast<uint8_t>(file >> 8),
                              static_cast<uint8_t>(number),
                              static_cast<uint8_t>(number >> 8),
                              type,
                              static_cast<uint8_t>(sizes.size())};
        Put(h, 8);
        for (uint32_t s : sizes) Put(&s, 4);
    }
    // Copies the memory of a value unchanged, so sizes and values take the byte order of the
    // machine running the test.
    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        body_.insert(body_.end(), b, b + n);
    }
    std::vector<uint8_t> body_;
    uint16_t count_ = 0;
};

class DeclaredVariables : public ScriptMachineTest {
protected:
    // The globals take a bare pointer into file_, so the member must be assigned first and must
    // live as long as the table may read definitions. A further call replaces the bytes and both
    // globals together.
    void Use(const Definitions& d) {
        file_ = d.File();
        VariableDefinitionData = file_.data();
        VariableDefinitionSize = file_.size();
    }
    std::vector<uint8_t> file_;
};

TEST_F(DeclaredVariables, GlobalsAtBootLocalsWithTheirFileAndKeptOnesSurviveReinit) {
    // Scopes 1 and 3 are created by the call with -1, and scope 2 by the call with its file
    // number, here 5. The text is written with its operands first: "hi", "!", then '+', which
    // gives "hi!".
    Use(Definitions()
            .Int(1, 1, 0, 1000, {3}, 7)
            .Float(2, 1, 5, 1001, {}, 1.5)
            .Text(3, 1, 0, 1002, {2}, Ex().S("hi").S("!").Op('+'))
            .Int(1, 2, 0, 1003, {}, -1)
            .Float(1, 1, 0, 1004, {}, 0.25)
            .Text(1, 4, 0, 1005, {}, Ex().S("t")));
    ASSERT_EQ(InitDeclaredVariables(-1), 0);
    EXPECT_EQ(GetIntElement(1000, 2), 7);
    EXPECT_EQ(FindVariable(1000)->Class, 1);
    EXPECT_EQ(FindVariable(1001)->Type, kVarNone) << "a local waits for its file";
    EXPECT_STREQ(GetStringElement(1002, 1), "hi!");
    EXPECT_EQ(GetIntElement(1003, 0), -1);
    ASSERT_EQ(InitDeclaredVariables(5), 0);
    EXPECT_DOUBLE_EQ(GetFloatElement(1001, 0), 1.5);

    // Each variable now differs from its initial value, so a later read shows whether it was
    // created anew or kept.
    StoreNumberElement(1000, 2, 100);
    StoreStringElement(1002, 1, "changed");
    StoreNumberElement(1003, 0, 100);
    StoreNumberElementFromFloat(1004, 0, 9.0);
    StoreStringElement(1005, 0, "changed");
    // Integers of class 1 and texts of class 1 and 4.
    ASSERT_EQ(ReinitVariablesByMask(-1, 0b0001, 0, 0b1001), 0);
    // The masks come in the order integer, float, text, and class c owns bit c - 1. 0b1001
    // therefore names classes 1 and 4, while the class 2 integer would need 0b0010.
    EXPECT_EQ(GetIntElement(1000, 2), 7);
    EXPECT_STREQ(GetStringElement(1002, 1), "changed") << "scope 3 is kept";
    EXPECT_EQ(GetIntElement(1003, 0), 100) << "class 2 not in the mask";
    EXPECT_DOUBLE_EQ(GetFloatElement(1004, 0), 9.0) << "the float mask is empty";
    EXPECT_STREQ(GetStringElement(1005, 0), "t");
    ASSERT_EQ(ReinitVariablesByMask(3, 0xF, 0xF, 0xF), 0);
    EXPECT_EQ(GetIntElement(1003, 0), 100) << "only the whole-program call re-creates";
}

// Class 0 (the built-ins' class) and classes above 4 have no bit in a mask:
// every bit set re-creates neither.
TEST_F(DeclaredVariables, ClassesWithoutAMaskBitAreNeverReinitialised) {
    // Classes 5 and 255 are the telling cases: bit 4 is set in these masks, and 255 would need a
    // shift far beyond 32 bits, so the class range must be checked before the bit is looked up.
    Use(Definitions().Int(1, 0, 0, 1000, {}, 7).Int(1, 5, 0, 1001, {}, 8).Int(1, 255, 0, 1002, {}, 9));
    ASSERT_EQ(InitDeclaredVariables(-1), 0);
    for (uint32_t v = 1000; v <= 1002; ++v) StoreNumberElement(v, 0, 100);
    ASSERT_EQ(ReinitVariablesByMask(-1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    for (uint32_t v = 1000; v <= 1002; ++v) EXPECT_EQ(GetIntElement(v, 0), 100) << v;
    EXPECT_EQ(FindVariable(1000)->Class, 0);
}

TEST_F(DeclaredVariables, DefinitionsThatDoNotFitAreRefused) {
    struct Row {
        const char* what;
        Definitions defs;
    };
    // In the raw entries, e8 03 is variable number 1000, low byte first. The explicit lengths keep
    // the embedded zeros in the string. The cut value has 1 of its 8 bytes, the cut text announces
    // 16 bytes and has none, and the entry count says 4 where one entry exists.
    const std::vector<Row> rows = {
        {"number beyond the table", Definitions().Int(1, 1, 0, 1100, {}, 0)},
        {"number beyond the table in an entry not taken", Definitions().Int(2, 1, 9, 4000, {}, 0)},
        {"nine dimensions", Definitions().Int(1, 1, 0, 1000, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0)},
        {"type 4", Definitions().Bytes(std::string("\x01\x01\x00\x00\xe8\x03\x04\x00", 8) + std::string(8, '\0'), 1)},
        {"type 0", Definitions().Bytes(std::string("\x01\x01\x00\x00\xe8\x03\x00\x00", 8) + std::string(8, '\0'), 1)},
        {"value cut short", Definitions().Bytes(std::string("\x01\x01\x00\x00\xe8\x03\x01\x00\x07", 9), 1)},
        {"more entries than the file holds", Definitions().Int(1, 1, 0, 1000, {}, 0).Bytes("", 3)},
        {"text expression cut short", Definitions().Bytes(std::string("\x01\x01\x00\x00\xe8\x03\x03\x00\x10\x00", 10), 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ClearReport();
        Use(r.defs);
        EXPECT_EQ(InitDeclaredVariables(-1), -1);
        EXPECT_EQ(ReportedCode(), 900070u);
    }
    // A text whose initial value fails to evaluate stops the creation.
    ClearReport();
    // Adding a number to a text fails while the expression is evaluated. By then the elements of
    // 1000 exist and read as empty, and 1001, which comes later in the image, is never created.
    Use(Definitions().Text(1, 1, 0, 1000, {2}, Ex().S("a").N(1).Op('+')).Int(1, 1, 0, 1001, {}, 5));
    EXPECT_EQ(InitDeclaredVariables(-1), -1);
    EXPECT_EQ(ReportedCode(), 160010u);
    EXPECT_STREQ(GetStringElement(1000, 1), "");
    EXPECT_EQ(FindVariable(1001)->Type, kVarNone);

    ClearReport();
    // One byte less than the 10-byte header, so the count itself is incomplete.
    std::vector<uint8_t> tooShort(9, 0);
    VariableDefinitionData = tooShort.data();
    VariableDefinitionSize = tooShort.size();
    EXPECT_EQ(InitDeclaredVariables(-1), -1);
    EXPECT_EQ(ReportedCode(), 900070u);
    // The vector is local to this test, so the globals must not keep pointing at it after the
    // return.
    VariableDefinitionData = nullptr;
    VariableDefinitionSize = 0;
}

TEST_F(DeclaredVariables, RefusedSizesLeaveTheVariableAsItWas) {
    struct Row {
        const char* what;
        Definitions defs;
        uint32_t code;
    };
    // A global integer, then a file's definition of the same number with
    // another type and sizes the table refuses.
    const std::vector<Row> rows = {
        {"text of no elements", Definitions().Int(1, 1, 0, 1000, {3}, 7).Text(2, 1, 5, 1000, {2, 0}, Ex().S("t")), 101110u},
        {"float of too many", Definitions().Int(1, 1, 0, 1000, {3}, 7).Float(2, 1, 5, 1000, {4000001}, 0.5), 101100u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ClearReport();
        Use(r.defs);
        ASSERT_EQ(InitDeclaredVariables(-1), 0);
        // The sizes must be judged before the old storage is released. If the integer were freed
        // first, a refused definition would leave the variable with neither its old nor its new
        // elements.
        EXPECT_EQ(InitDeclaredVariables(5), -1);
        EXPECT_EQ(ReportedCode(), r.code);
        const VariableRecord* v = FindVariable(1000);
        EXPECT_EQ(v->Type, kVarInt);
        EXPECT_EQ(v->DimensionCount, 1);
        EXPECT_EQ(GetIntElement(1000, 2), 7);
        EXPECT_EQ(GetStringElement(1000, 0), nullptr) << "an integer has no texts to read";
    }
    VariableDefinitionData = nullptr;
    VariableDefinitionSize = 0;
}

// The element readers answer a built-in only inside its own declared
// elements: a caller past them never reaches the engine table behind it.
TEST_F(Variables, BuiltInsAreReadOnlyInsideTheirDeclaredElements) {
    // Reads of number 14 come from this list, not from the empty texts declared below.
    DroppedFileNames = {"a.txt", "b.txt"};
    DroppedFileCount = 2;
    DeclareString(14, {2}, "");
    EXPECT_STREQ(GetStringElement(14, 1), "b.txt");
    EXPECT_EQ(GetStringElement(14, 2), nullptr);
    DeclareInt(117, {}, 5);
    MaximizeRequest = 3;
    EXPECT_EQ(GetIntElement(117, 0), 3) << "the engine's state, not the stored element";
    EXPECT_EQ(GetIntElement(117, 1), 0);
    DeclareInt(144, {4}, 0);  // a project that declares fewer key slots
    KeyStateTables.Counter[3] = 7;
    // Slot 4 holds a value on purpose: if the declared count of four were ignored, the read would
    // give 9 instead of 0.
    KeyStateTables.Counter[4] = 9;
    EXPECT_EQ(GetIntElement(144, 3), 7);
    EXPECT_EQ(GetIntElement(144, 4), 0);
    EXPECT_EQ(GetIntElement(144, -1), 0);
    DeclareFloat(10, {}, 0.0);
    EXPECT_EQ(GetFloatElement(10, 0), 3.141592653589793);
    EXPECT_EQ(GetFloatElement(10, 1), 0.0);
    // The dereferences take a reference, not an element.
    DeclareInt(1000, {3}, 0);
    StoreNumberElement(1000, 2, 42);
    DeclareInt(50, {}, 0);
    // Number 50 takes the variable number in the upper 32 bits of the index and the element in the
    // lower 32, so this reads element 2 of variable 1000. Such an index is far beyond the single
    // declared element, which is why the range check cannot apply to it.
    EXPECT_EQ(GetIntElement(50, (int64_t{1000} << 32) | 2), 42);
    ResetInputState();
    ResetWindowProcedureState();
}

TEST_F(Variables, ABuiltInTextIsCutToFitItsBufferOnAWholeCharacter) {
    // Two-byte characters only: the 4,095th byte is a lead byte.
    std::string longText;
    while (longText.size() < 5000) longText += "\x82\xa0";
    DroppedFileNames = {longText};
    DroppedFileCount = 1;
    DeclareString(14, {}, "");
    const char* read = GetStringElement(14, 0);
    ASSERT_NE(read, nullptr);
    // Cutting at 4,095 bytes would keep half a character, so its lead byte is dropped too: 2,047
    // characters of two bytes make 4,094.
    EXPECT_EQ(std::strlen(read), 4094u);
    EXPECT_TRUE(std::string(read) == longText.substr(0, 4094)) << "a prefix of whole characters";
    ResetWindowProcedureState();
}

TEST_F(Variables, BuiltInNumbersTheEngineDoesNotAnswerReadAsNothing) {
    // Declared with values, as a project's own definitions may do: the
    // values are never what a read gives.
    DeclareInt(600, {}, 5);
    DeclareInt(12, {}, 5);  // a text number declared as an integer
    DeclareFloat(20, {2}, 1.5);
    DeclareString(30, {}, "stored");
    DeclareString(120, {}, "stored");  // an integer number declared as a text
    // An element inside the declared range with no engine value behind it reads as 0, 0.0 or an
    // empty text. Null is kept for a text element outside the range.
    EXPECT_EQ(GetIntElement(600, 0), 0);
    EXPECT_EQ(GetIntElement(12, 0), 0);
    EXPECT_EQ(GetFloatElement(20, 1), 0.0);
    EXPECT_STREQ(GetStringElement(30, 0), "");
    EXPECT_STREQ(GetStringElement(120, 0), "");
}

}  // namespace
