/*
 * Applies operators 0 to 8 to single array elements through CompoundAssignTable and reads the
 * elements back. Float entries sit kAssignOperatorCount after the integer ones. Each row declares
 * its variable anew with its elements at e, so no row depends on the one before.
 */
#include "script/assign_command.h"

#include <limits>

#include "script/variables.h"
#include "tests/script/script_test_support.h"

namespace {

class CompoundAssign : public ScriptMachineTest {};

TEST_F(CompoundAssign, IntegerAndFloatOperatorsInPlace) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct IntRow {
        uint32_t op;
        int64_t e, v, result;
    };
    // Division and remainder by 0 keep the element. The remainder takes the sign of the left side,
    // so -7 and 2 give -1.
    for (const IntRow& r : std::vector<IntRow>{{0, 7, 3, 3},   {1, 7, 3, 10},     {2, 7, 3, 4},  {3, 7, 3, 21},
                                               {4, 7, 2, 3},   {4, 7, 0, 7},      {4, -7, 2, -3}, {5, 7, 0, 7},
                                               {5, -7, 2, -1}, {5, kMin, -1, 0},  {4, kMin, -1, kMin},
                                               {6, 6, 3, 2},   {7, 6, 3, 7},      {8, 6, 3, 5},  {1, INT64_MAX, 1, kMin}}) {
        SCOPED_TRACE(::testing::Message() << "op " << r.op << ": " << r.e << ", " << r.v);
        DeclareInt(1000, {2}, r.e);
        CompoundAssignTable[r.op].asInt(1000, 1, r.v);
        EXPECT_EQ(GetIntElement(1000, 1), r.result);
        EXPECT_EQ(GetIntElement(1000, 0), r.e) << "only the element named";
    }
    struct FloatRow {
        uint32_t op;
        double e, v, result;
    };
    // Operators 5 to 8 work on truncated operands: 7.9 and 2.5 become 7 and 2, remainder 1. A
    // divisor of 0.5 becomes 0 and leaves 7.5 whole.
    for (const FloatRow& r : std::vector<FloatRow>{{0, 7.5, 2.0, 2.0},  {1, 7.5, 2.0, 9.5},  {2, 7.5, 2.0, 5.5},
                                                   {3, 7.5, 2.0, 15.0}, {4, 7.5, 2.0, 3.75}, {4, 7.5, 0.0, 7.5},
                                                   {5, 7.5, 0.5, 7.5},  {5, 7.9, 2.5, 1.0},  {6, 6.7, 3.2, 2.0},
                                                   {7, 6.7, 3.2, 7.0},  {8, 6.7, 3.2, 5.0}}) {
        SCOPED_TRACE(::testing::Message() << "float op " << r.op << ": " << r.e << ", " << r.v);
        DeclareFloat(1001, {2}, r.e);
        CompoundAssignTable[r.op + kAssignOperatorCount].asFloat(1001, 0, r.v);
        EXPECT_DOUBLE_EQ(GetFloatElement(1001, 0), r.result);
    }
    // Outside the elements, and on the other type, nothing happens.
    DeclareInt(1000, {2}, 4);
    // The low 32 bits of 2^32 are 0, so an index cut to 32 bits would wrongly hit element 0.
    for (int64_t index : {int64_t{-1}, int64_t{2}, (int64_t{1} << 32)}) CompoundAssignTable[0].asInt(1000, index, 9);
    CompoundAssignTable[kAssignOperatorCount].asFloat(1000, 0, 9.0);
    EXPECT_EQ(GetIntElement(1000, 0), 4);
    EXPECT_EQ(GetIntElement(1000, 1), 4);
    EXPECT_EQ(ReportedCode(), 0u);
}

}  // namespace
