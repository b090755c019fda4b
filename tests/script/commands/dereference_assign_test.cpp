// Writing through the dereferencing built-ins: a reference to a variable of
// another type is refused and leaves that variable as it was.
#include "tests/script/commands/command_scripts.h"

namespace {

using DerefScripts = CommandScripts;

TEST_F(DerefScripts, AReferenceToAnotherTypeIsRefusedAndChangesNothing) {
    struct Case {
        const char* line;
        uint32_t code;
    } cases[] = {
        {"$_deref[`$t] = 5", 108230},
        {"$_deref[`$f] = 5", 108230},
        {"$_deref[`$t] += 5", 108230},
        {"$_dereff[`$t] = 5.5", 108230},
        {"$_dereff[`$i] = 5.5", 108230},
        {"$_dereft[`$i] = \"x\"", 108230},
        {"$_dereft[`$f] = \"x\"", 108230},
        {"$_deref[`$i] = 5", 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Run(std::string("global int $i @1000 = 7\n"
                        "global float $f @1001 = 1.25\n"
                        "global str $t @1002 = \"keep\"\n"
                        "label SYSTEM_START\n  ") +
            c.line + "\n  stop\n");
        EXPECT_EQ(ReportedCode(), c.code) << c.line << " " << ReportedText();
        EXPECT_EQ(GetIntElement(1000, 0), c.code == 0 ? 5 : 7) << c.line;
        EXPECT_DOUBLE_EQ(GetFloatElement(1001, 0), 1.25) << c.line;
        EXPECT_EQ(TextAt(1002), "keep") << c.line;
    }
}

// Of the right type, the float and text dereferences take the operator as
// the variable itself would: scripts rely on it.
TEST_F(DerefScripts, DereferencesOfTheRightTypeTakeTheOperator) {
    Run("global float $f @1000 = 1.25\n"
        "global str $t @1001 = \"keep\"\n"
        "label SYSTEM_START\n"
        "  $_dereff[`$f] += 2.0\n"
        "  $_dereft[`$t] += \"new\"\n"
        "  stop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_DOUBLE_EQ(GetFloatElement(1000, 0), 3.25);
    EXPECT_EQ(TextAt(1001), "keepnew");
}

}  // namespace
