// The variable operation and information commands on assembled scripts:
// Shift-JIS cut and delete, number-text conversion, case and width, the
// array operations with their refusals, and the information selectors.
#include <string>

#include "script/commands/sjis_case_width.h"
#include "tests/script/commands/command_scripts.h"

namespace {

using VarScripts = CommandScripts;

// UTF-8 source text as the engine holds it (code page 932), for the texts
// these tests compare.
const std::string kAiu = "a\x82\xa0" "b\x82\xa2" "c";  // "aあbいc"

// One command line with what it must leave behind. The error tables of the later tests leave
// expected empty and do not compare it.
struct TextCase {
    const char* line;  // the command, on $s[0] = "aあbいc" into $s[1]
    std::string expected;
    uint32_t code;
};

TEST_F(VarScripts, CutAndDeleteCountTwoByteCharactersAsOne) {
    // Positions count characters from 1, and a start of 0 acts as 1: the source has 5 characters
    // in 7 bytes, so start=2 count=3 takes characters 2 to 4, あbい. A start of 6 lies past the end
    // and a range of 2 to 6 runs over it; cut and delete each have their own pair of codes for
    // these. A count of 0 is a valid empty cut.
    const TextCase cases[] = {
        {"@varop var=`$s[0] dest=`$s[1] cut start=2 count=3", "\x82\xa0" "b\x82\xa2", 0},
        {"@varop var=`$s[0] dest=`$s[1] cut start=0 count=2", "a\x82\xa0", 0},
        {"@varop var=`$s[0] dest=`$s[1] cut start=5 count=1", "c", 0},
        {"@varop var=`$s[0] dest=`$s[1] cut start=3 count=0", "", 0},
        {"@varop var=`$s[0] dest=`$s[1] cut start=6 count=1", "old", 120010},
        {"@varop var=`$s[0] dest=`$s[1] cut start=2 count=5", "old", 120020},
        {"@varop var=`$s[0] dest=`$s[1] delete start=2 count=3", "ac", 0},
        {"@varop var=`$s[0] dest=`$s[1] delete start=1 count=5", "", 0},
        {"@varop var=`$s[0] dest=`$s[1] delete start=7 count=1", "old", 120100},
        {"@varop var=`$s[0] dest=`$s[1] delete start=4 count=3", "old", 120110},
        {"@varop var=`$s[1] dest=`$s[1] cut start=4 count=1", "old", 120010},
        {"@varop var=`$s[0] dest=`$i cut start=1 count=1", "old", 108220},
        {"@varop var=`$s[0] cut start=2 count=1", "old", 0},
    };
    for (const TextCase& c : cases) {
        // The fixture has already run SetUp for the test body, so each row first tears that
        // machine down; otherwise variables and reports of the row before would carry over.
        TearDown();
        SetUp();
        // Both elements start as "old", so a refused row that still reads "old" shows that the
        // destination was not written.
        Run("global str $s[2] @1000 = \"old\"\n"
            "global int $i @1001 = 0\n"
            "label SYSTEM_START\n"
            "  $s[0] = \"aあbいc\"\n  " +
            std::string(c.line) + "\n  stop\n");
        EXPECT_EQ(ReportedCode(), c.code) << c.line << " " << ReportedText();
        EXPECT_EQ(TextAt(1000, 1), c.expected) << c.line;
    }
    // Reads what the last row left in the machine, so the row without dest has to stay last in the
    // table.
    EXPECT_EQ(TextAt(1000, 0), "\x82\xa0") << "without a destination the source takes the result";
}

// The kinds of source and destination choose the direction of convert. The text "2.5" is used
// twice: it gives 2 in an integer and 2.5 in a float.
TEST_F(VarScripts, NumberTextConversions) {
    Run("global int $i[4] @1000 = 0\n"
        "global float $f[2] @1001 = 0.0\n"
        "global str $s[6] @1002 = \"\"\n"
        "label SYSTEM_START\n"
        "  $i[0] = -15\n"
        "  $f[0] = 2.5\n"
        "  $s[2] = \"2.5\"\n"
        "  $s[3] = \"0x1F\"\n"
        "  $s[4] = \"-42\"\n"
        "  @varop var=`$i[0] dest=`$s[0] convert\n"
        "  @varop var=`$f[0] dest=`$s[1] convert\n"
        "  @varop var=`$s[2] dest=`$i[1] convert\n"
        "  @varop var=`$s[3] dest=`$i[2] convert\n"
        "  @varop var=`$s[4] dest=`$i[3] convert\n"
        "  @varop var=`$s[2] dest=`$f[1] convert\n"
        "  stop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(TextAt(1002, 0), "-15");
    EXPECT_EQ(TextAt(1002, 1), "2.500000");
    EXPECT_EQ(GetIntElement(1000, 1), 2);
    EXPECT_EQ(GetIntElement(1000, 2), 31);
    EXPECT_EQ(GetIntElement(1000, 3), -42);
    EXPECT_DOUBLE_EQ(GetFloatElement(1001, 1), 2.5);

    // "12x" is no number. Number to number, text to text and a missing destination share the code
    // 108200.
    const TextCase errors[] = {
        {"@varop var=`$s[0] dest=`$i[0] convert", "", 108210},
        {"@varop var=`$i[0] dest=`$f[0] convert", "", 108200},
        {"@varop var=`$s[0] dest=`$s[1] convert", "", 108200},
        {"@varop var=`$i[0] convert", "", 108200},
        {"@varop var=`$s[2] dest=`$i[0] convert", "", 0},  // a bad "0x": nothing, unreported
    };
    for (const TextCase& c : errors) {
        TearDown();
        SetUp();
        Run("global int $i[1] @1000 = 5\n"
            "global float $f[1] @1001 = 0.0\n"
            "global str $s[3] @1002 = \"12x\"\n"
            "label SYSTEM_START\n"
            "  $s[2] = \"0xZZ\"\n  " +
            std::string(c.line) + "\n  stop\n");
        EXPECT_EQ(ReportedCode(), c.code) << c.line << " " << ReportedText();
        // $i[0] starts at 5 and no row may change it; for the unreported "0xZZ" row this is the
        // sign that nothing was stored.
        EXPECT_EQ(GetIntElement(1000, 0), 5) << c.line;
    }
}

// The ascii selectors touch single-byte letters alone, while upper and lower also change
// full-width Latin and Greek ones.
TEST_F(VarScripts, CaseAndWidthConversions) {
    // "abcＡｂｃαω" with full-width, Greek and a 0x5C trail byte ("表").
    Run("global str $s[10] @1000 = \"\"\n"
        "label SYSTEM_START\n"
        "  $s[0] = \"abcＡｂｃαω表Z\"\n"
        "  @varop var=`$s[0] dest=`$s[1] upperascii\n"
        "  @varop var=`$s[0] dest=`$s[2] upper\n"
        "  @varop var=`$s[0] dest=`$s[3] lowerascii\n"
        "  @varop var=`$s[0] dest=`$s[4] lower\n"
        "  $s[5] = \"a1 ｱｶﾞ~\"\n"
        "  @varop var=`$s[5] dest=`$s[6] wide\n"
        "  $s[7] = \"ａ１　アかが‘表\"\n"
        "  @varop var=`$s[7] dest=`$s[8] narrow\n"
        "  $s[9] = \"ab\"\n"
        "  @varop var=`$s[9] wide upperascii\n"
        "  stop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const std::string wideAbc = "\x82\x60\x82\x82\x82\x83", alphaOmega = "\x83\xbf\x83\xd6", hyo = "\x95\x5c";
    EXPECT_EQ(TextAt(1000, 1), "ABC" + wideAbc + alphaOmega + hyo + "Z");
    // Full-width letters move by 0x21 (82 82 to 82 61) and these Greek ones by 0x20 (83 BF to 83
    // 9F), while both bytes of 表 stay as they are.
    EXPECT_EQ(TextAt(1000, 2), "ABC\x82\x60\x82\x61\x82\x62\x83\x9f\x83\xb6" + hyo + "Z");
    EXPECT_EQ(TextAt(1000, 3), "abc" + wideAbc + alphaOmega + hyo + "z");
    EXPECT_EQ(TextAt(1000, 4), "abc\x82\x81\x82\x82\x82\x83" + alphaOmega + hyo + "z");
    // Half-width katakana widen one by one; the voiced mark stays a mark.
    EXPECT_EQ(TextAt(1000, 6), "\x82\x81\x82\x50\x81\x40\x83\x41\x83\x4a\x81\x4a\x81\x50");
    // Hiragana narrow to half-width katakana; "表" has no narrow form.
    EXPECT_EQ(TextAt(1000, 8), "a1 \xb1\xb6\xb6`" + hyo);
    EXPECT_EQ(TextAt(1000, 9), "\x82\x81\x82\x82") << "widened in place first: the ASCII upper-casing finds no a to z";
}

TEST(SjisCaseWidth, ScansStopAtTheTerminatorAndWideningAtTheBuffer) {
    char lone[] = "ab\x82";  // a lead byte before the end
    // The scan must take the lone lead byte as a character by itself; pairing it with the
    // terminator would carry it past the end of the array.
    UpperCaseAscii(lone);
    EXPECT_STREQ(lone, "AB\x82");
    char out[8];
    // The return value counts bytes without the terminator. Three pairs and the terminator use 7
    // of the 8 bytes, and the spare byte cannot hold half a character.
    EXPECT_EQ(WidenSjis(out, sizeof out, "abcd"), 6u) << "three characters of two bytes fit before the terminator";
    EXPECT_STREQ(out, "\x82\x81\x82\x82\x82\x83");
    EXPECT_EQ(NarrowSjis(out, 3, "\x82\x81\x82\x82\x82\x83"), 2u);
    EXPECT_STREQ(out, "ab");
    std::string longText(3000, 'x');
    static char big[kScratchTextBytes];
    // 3000 characters would widen to 6000 bytes. 2047 pairs make 4094, and the terminator still
    // has to fit after them.
    EXPECT_EQ(WidenSjis(big, sizeof big, longText.c_str()), 4094u) << "cut at the last whole character";
    // Six bytes, four characters. The literal is split before b because a hex escape takes in
    // every hex digit that follows it.
    EXPECT_EQ(CountSjisChars("a\x82\xa0\x95\x5c" "b"), 4);
    // Every single-byte form and its double-byte form map onto each other.
    for (int c = 0x20; c < 0xE0; ++c) {
        const uint16_t wide = WideFormOf(static_cast<uint8_t>(c));
        if (wide != 0) {
            EXPECT_EQ(NarrowFormOf(wide), c) << c;
        }
    }
}

// insert and deleteat shift elements within a fixed count: inserting at 1 turns 1 2 3 into 1 0 2
// and drops the 3, and deleting at 0 gives 2 3 0. The resize forms change the count itself.
TEST_F(VarScripts, ArrayResizeInsertAndDelete) {
    Run("global int $a[3] @1000 = 0\n"
        "global str $t[3] @1001 = \"\"\n"
        "global int $b[3] @1002 = 0\n"
        "global int $c[3] @1003 = 0\n"
        "global int $d[3] @1004 = 0\n"
        "global float $g[2] @1005 = 1.5\n"
        "label SYSTEM_START\n"
        "  $a[0] = 1\n  $a[1] = 2\n  $a[2] = 3\n"
        "  @varop var=&$a insert=1\n"
        "  $b[0] = 1\n  $b[1] = 2\n  $b[2] = 3\n"
        "  @varop var=&$b deleteat=0\n"
        "  $c[0] = 1\n  $c[1] = 2\n  $c[2] = 3\n"
        "  @varop var=&$c deleteat=10\n"
        "  @varop var=&$c deleteat=-1\n"
        "  @varop var=&$c insert=-1\n"
        "  @varop var=&$c insert=7\n"
        "  $t[0] = \"x\"\n  $t[1] = \"y\"\n  $t[2] = \"z\"\n"
        "  @varop var=&$t insert=0\n"
        "  @varop var=&$d resize+=3\n"
        "  @varop var=&$g resize=1\n"
        "  stop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Walks the current ElementCount, so a wrong array size fails the comparison as well as a
    // wrong value.
    auto ints = [](uint32_t v) {
        std::string s;
        for (int64_t i = 0; i < FindVariable(v)->ElementCount; ++i) s += std::to_string(GetIntElement(v, i)) + " ";
        return s;
    };
    EXPECT_EQ(ints(1000), "1 0 2 ");
    EXPECT_EQ(ints(1002), "2 3 0 ");
    EXPECT_EQ(ints(1003), "1 2 0 ") << "outside indexes do nothing; an insert beyond clears the last";
    EXPECT_EQ(TextAt(1001, 0) + TextAt(1001, 1) + TextAt(1001, 2), "xy");
    // The joined text would also fit x, y and an empty end; this line settles that the empty
    // element came in at the front.
    EXPECT_EQ(TextAt(1001, 0), "");
    EXPECT_EQ(ints(1004), "0 0 0 0 0 0 ");
    EXPECT_EQ(FindVariable(1005)->ElementCount, 1);
    EXPECT_DOUBLE_EQ(GetFloatElement(1005, 0), 1.5);
}

// The two-dimensional $m is refused for all three operations, and $a for a size of 0, whether
// given outright or reached by 3 - 3. These refusals raise no report, and the command gives up the
// rest of the pass.
TEST_F(VarScripts, RefusedArrayOperationsShowABoxAndEndTheTurn) {
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"@varop var=&$m resize=4", "\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xf0\x95\xcf\x8d\x58"},
        {"@varop var=&$a resize=0", "\x95\xcf\x8d\x58\x8c\xe3\x82\xcc\x94\x7a\x97\xf1"},
        {"@varop var=&$a resize-=3", "\x95\xcf\x8d\x58\x8c\xe3\x82\xcc\x94\x7a\x97\xf1"},
        {"@varop var=&$m insert=0", "\x94\x7a\x97\xf1\x91\x7d\x93\xfc"},
        {"@varop var=&$m deleteat=0", "\x94\x7a\x97\xf1\x8d\xed\x8f\x9c"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Run("global int $a[3] @1000 = 7\n"
            "global int $m[2][2] @1001 = 7\n"
            "label SYSTEM_START\n  " +
            std::string(c.line) + "\n  @probe v=1\n  stop\n");
        EXPECT_EQ(ReportedCode(), 0u) << c.line << ReportedText();
        ASSERT_EQ(RecordedBoxes().size(), 1u) << c.line;
        // rfind from position 0 can match at the start and nowhere else, so this is a prefix test.
        EXPECT_EQ(RecordedBoxes()[0].text.rfind(c.text, 0), 0u) << c.line;
        EXPECT_EQ(FindVariable(1000)->ElementCount, 3) << c.line;
        ASSERT_EQ(probes.size(), 1u) << c.line;
        EXPECT_EQ(probes[0].pass, 2) << c.line << ": the script goes on in the next pass";
    }
    TearDown();
    SetUp();
    Run("global int $a[3] @1000 = 7\nlabel SYSTEM_START\n  @varop var=&$a resize=4000001\n  stop\n");
    EXPECT_EQ(ReportedCode(), 101100u) << ReportedText();
    TearDown();
    SetUp();
    // Cut to 32 bits this size would be 5 and pass, so the range check has to see the full 64-bit
    // value.
    Run("global int $a[3] @1000 = 7\nlabel SYSTEM_START\n  @varop var=&$a resize=4294967301\n  stop\n");
    EXPECT_EQ(ReportedCode(), 101100u) << "2^32 + 5 is not 5";
}

// One script fills $r[0] to $r[17], and the list of expected values follows that order. $r starts
// at -1, so an expected -1 does not show whether the command wrote it or left the element alone.
TEST_F(VarScripts, InformationSelectors) {
    Run("global int $r[20] @1000 = -1\n"
        "global int $a[3] @1001 = 0\n"
        "global str $s[4] @1002 = \"\"\n"
        "global float $f[2][3] @1003 = 0.0\n"
        "global float $k @1004 = -1.0\n"
        "global float $h[3] @1005 = 0.5\n"
        "label SYSTEM_START\n"
        "  $a[0] = 3\n  $a[1] = 7\n  $a[2] = 7\n"
        "  $s[0] = \"b\"\n  $s[1] = \"a\"\n  $s[2] = \"a\"\n  $s[3] = \"表x\"\n"
        "  $h[1] = 2.0\n"
        "  @varinfo var=&$s result=$r[0] type\n"
        "  @varinfo result=$r[1] charkind=\"表\"\n"
        "  @varinfo result=$r[2] charkind=\"x表\"\n"
        "  @varinfo var=&$f result=$r[3] dims\n"
        "  @varinfo var=&$f result=$r[4] size2\n"
        "  @varinfo var=`$s[3] result=$r[5] length\n"
        "  @varinfo var=&$a result=$r[6] find findint=7\n"
        "  @varinfo var=&$a result=$r[7] find findint=9\n"
        "  @varinfo var=&$a result=$r[8] find findint=7 start=5\n"
        "  @varinfo var=&$a result=$r[9] find findint=3 start=-4\n"
        "  @varinfo var=&$s result=$r[10] find findtext=\"a\"\n"
        "  @varinfo var=&$h result=$r[11] find findfloat=2\n"
        "  @varinfo var=&$s result=$r[12] minindex\n"
        "  @varinfo var=&$s result=$r[13] minindex start=-5 end=99\n"
        "  @varinfo var=&$s result=$r[14] minindex start=3 end=0\n"
        "  @varinfo var=`$s[3] result=$r[15] charcode\n"
        "  @varinfo var=`$s[0] result=$r[16] charcode\n"
        "  @varinfo var=&$a result=$r[17] minindex\n"
        "  @varinfo result=$k charkind=\"表\"\n"
        "  stop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // find gives the first match, so 7 is at 1. An absent 9 gives the element count 3, a start of
    // 5 beyond the end comes back as 5, and a start of -4 searches from 0. minindex picks the
    // first of two equal texts and clamps -5 and 99 to the array. length counts bytes, 3 for "表x",
    // and charkind goes by the first character.
    const int64_t expected[] = {3, 2, 1, 2, 3, 2, 1, 3, 5, 0, 1, 1, 1, 1, -1, 0x955C, 'b', -1};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(GetIntElement(1000, i), expected[i]) << i;
    EXPECT_DOUBLE_EQ(GetFloatElement(1004, 0), 2.0);

    const TextCase errors[] = {
        {"@varinfo result=$r[0] charkind=\"\"", "", 101450},
        {"@varinfo var=&$r result=$r[0] length", "", 108220},
        {"@varinfo result=`$s[0] charkind=\"a\"", "", 101140},
    };
    for (const TextCase& c : errors) {
        TearDown();
        SetUp();
        Run("global int $r[1] @1000 = -1\nglobal str $s[1] @1001 = \"\"\nlabel SYSTEM_START\n  " +
            std::string(c.line) + "\n  stop\n");
        EXPECT_EQ(ReportedCode(), c.code) << c.line << " " << ReportedText();
    }
}

}  // namespace
