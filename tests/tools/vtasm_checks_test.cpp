// What the assembler refuses before a game ever runs: what the engine would
// refuse later (no start label, a long title, jumps to nowhere), values that
// do not fit their fields, sources that are not UTF-8; and that one run
// reports every independent error.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/vtasm_test_support.h"
#include "tools/vtasm/asm_error.h"

namespace {

using vtasm_test::MemoryProject;
using vtasm_test::OneScript;

vtasm::AssembleResult Checked(const MemoryProject& p) { return p.Assemble(std::array<uint8_t, 4>{0, 0, 0, 0}, true); }

const std::string kStart = "label SYSTEM_START\n";

TEST(GameChecks, RefuseWhatTheEngineWouldRefuseLater) {
    struct Case {
        const char* name;
        std::string project;  // after the script line
        std::string body;
        const char* message;  // empty: assembles
        const char* allow;    // the allow word that lets it through
    };
    const Case cases[] = {
        {"no start label", "", "stop\n", "project.vtp: no script has the label SYSTEM_START", "no_start"},
        {"start label", "", kStart + "stop\n", "", ""},
        {"title of 129 bytes", "config title=\"" + std::string(129, 't') + "\"\n", kStart,
         "project.vtp:2:14: the title has 129 bytes in Shift-JIS; the engine takes at most 128", "long_title"},
        {"title of 128 bytes", "config title=\"" + std::string(128, 't') + "\"\n", kStart, "", ""},
        // 43 characters: 129 bytes of UTF-8 but 86 of Shift-JIS, which is what the engine gets.
        {"title counted in Shift-JIS", "config title=\"" + [] {
             std::string t;
             for (int i = 0; i < 43; ++i) t += "\xE3\x81\x82";
             return t;
         }() + "\"\n",
         kStart, "", ""},
        {"jump to nowhere", "", kStart + "jump NOWHERE\n",
         "main.vts:2:6: a jump to the label NOWHERE, which no script defines", "undefined_labels"},
        {"call to a quoted nowhere", "", kStart + "call \"NOWHERE\" int(1)\n",
         "main.vts:2:6: a call to the label NOWHERE, which no script defines", "undefined_labels"},
        {"jump to a label defined later", "", kStart + "jump LATER\nlabel LATER\nstop\n", "", ""},
        {"jump to a computed label", "", "global str $where = \"X\"\n" + kStart + "jump $where\n", "", ""},
        {"exists asks about a missing label", "", "global int $e\n" + kStart + "exists NOWHERE $e\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryProject p = OneScript(c.body, c.project);
        const vtasm::AssembleResult r = Checked(p);
        if (*c.message == '\0') {
            EXPECT_TRUE(r.ok) << r.error;
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        // The same project passes without the checks (fixtures, in-process
        // users) and with the allow directive.
        EXPECT_TRUE(p.Assemble().ok);
        p.files["project.vtp"] += std::string("allow ") + c.allow + "\n";
        EXPECT_TRUE(Checked(p).ok) << Checked(p).error;
    }
}

TEST(GameChecks, AnEmptyProjectIsNamedAsSuch) {
    MemoryProject p;
    p.files["project.vtp"] = "config width=640 height=480\n";
    const vtasm::AssembleResult r = Checked(p);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("the project lists no script"), std::string::npos) << r.error;
}

TEST(ErrorReporting, EveryIndependentErrorOfARunIsReported) {
    MemoryProject p = OneScript(kStart +
                                "@nosuch\n"             // 2
                                "if $missing == 1\n"    // 3: the block still opens
                                "  stop\n"
                                "end\n"                 // 5: not reported as a second error
                                "frobnicate\n"          // 6
                                "jump NOWHERE\n");      // 7: checked all the same
    vtasm::AssembleResult r = Checked(p);
    ASSERT_FALSE(r.ok);
    ASSERT_EQ(r.errors.size(), 4u) << r.error;
    EXPECT_EQ(r.errors[0], "main.vts:2:2: unknown command 'nosuch'");
    EXPECT_EQ(r.errors[1], "main.vts:3:5: unknown variable $missing");
    EXPECT_EQ(r.errors[2], "main.vts:6:1: unknown statement 'frobnicate'");
    EXPECT_EQ(r.errors[3], "main.vts:7:6: a jump to the label NOWHERE, which no script defines");
    EXPECT_TRUE(r.files.empty()) << "nothing is written after an error";

    // Errors of the project file are all reported, and stop the run before
    // its scripts (which may depend on them) are read.
    MemoryProject q;
    q.files["project.vtp"] = "config nosuch=1\nscript 0 \"missing.vts\"\nfrob\n";
    r = q.Assemble();
    ASSERT_EQ(r.errors.size(), 2u) << r.error;
    EXPECT_NE(r.errors[0].find("project.vtp:1:8: unknown config field"), std::string::npos);
    EXPECT_NE(r.errors[1].find("project.vtp:3:1: unknown project directive"), std::string::npos);

    // A run stops at twenty: later ones are mostly echoes.
    std::string many;
    for (int i = 0; i < 30; ++i) many += "@nosuch\n";
    r = OneScript(many).Assemble();
    EXPECT_EQ(r.errors.size(), vtasm::ErrorList::kMaxErrors);
}

TEST(SourceEncoding, TextThatIsNotUtf8IsNamedWithItsPlace) {
    // "append" of a Shift-JIS "あ" (82 A0) on line 2, after four characters of which one is two bytes of UTF-8.
    const std::string sjis_line = "a\xC3\xA9 \"\x82\xA0\"";
    struct Case {
        const char* name;
        std::string body;
        const char* message;
        bool suggests_iconv;
    };
    const Case cases[] = {
        {"Shift-JIS text", "stop\n// " + sjis_line + "\n", "main.vts:2:8: byte 0x82 is not UTF-8", true},
        {"a byte of no encoding", "stop\n\xFF\n", "main.vts:2:1: byte 0xFF is not UTF-8", false},
        {"UTF-8 cut inside a character", "stop\n// cut \xE3\n", "main.vts:2:8: byte 0xE3 is not UTF-8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtasm::AssembleResult r = OneScript(c.body).Assemble();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find("iconv -f CP932 -t UTF-8 main.vts") != std::string::npos, c.suggests_iconv) << r.error;
    }
    // The project file is held to the same rule.
    MemoryProject p = OneScript("stop\n");
    p.files["project.vtp"] += "config title=\"\x83\x51\x81\x5B\x83\x80\"\n";
    const vtasm::AssembleResult r = p.Assemble();
    EXPECT_NE(r.error.find("project.vtp:2:15: byte 0x83 is not UTF-8"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("iconv -f CP932 -t UTF-8 project.vtp"), std::string::npos) << r.error;

    // UTF-8 with a character Shift-JIS lacks names the character.
    const vtasm::AssembleResult emoji = OneScript("append \"ok \xF0\x9F\x98\x80\"\n").Assemble();
    EXPECT_NE(emoji.error.find("the character '\xF0\x9F\x98\x80' has no Shift-JIS"), std::string::npos) << emoji.error;
    // A backslash before a byte that is not ASCII is not shown raw.
    const vtasm::AssembleResult escape = OneScript("append \"\\\xC3\xA9\"\n").Assemble();
    EXPECT_NE(escape.error.find("main.vts:1:9: unknown escape: '\\' before a byte that is not ASCII"),
              std::string::npos)
        << escape.error;
}

TEST(FieldRanges, ValuesMustFitTheirFields) {
    struct Case {
        const char* project;  // after the script line
        const char* body;
        const char* message;  // empty: assembles
    };
    const Case cases[] = {
        {"config width=4294967295 height=-2147483648\n", "stop\n", ""},
        {"config width=4294967296\n", "stop\n", "project.vtp:2:14: width does not fit its 32-bit field"},
        {"config height=-2147483649\n", "stop\n", "project.vtp:2:16: height does not fit its 32-bit field"},
        {"config images=255\n", "stop\n", ""},
        {"config images=1,256\n", "stop\n", "project.vtp:2:17: a format code does not fit its 8-bit field"},
        {"error 4294967296 \"x\"\n", "stop\n", "an error code does not fit its 32-bit field"},
        {"patch \"vtt.vbn\" 0 u8 256\n", "stop\n", "project.vtp:2:22: the patched value does not fit its 8-bit field"},
        {"", ".instr 1 extra=65535 argc=255\n", ""},
        {"", ".instr 1 extra=65536\n", "main.vts:1:16: extra= does not fit its 16-bit field"},
        {"", ".instr 1 argc=256\n", "main.vts:1:15: argc= does not fit its 8-bit field"},
        {"", ".instr 1\n.arg id=256\n", "main.vts:2:9: id= does not fit its 8-bit field"},
        {"", "label A if=300\n", "main.vts:1:12: if= does not fit its 8-bit field"},
        {"", "label A script=70000\n", "main.vts:1:16: script= does not fit its 16-bit field"},
        {"", "global int $v class=256\n", "main.vts:1:21: class= does not fit its 8-bit field"},
        {"", "@layer name:256=\"a\"\n", "main.vts:1:13: a value type runs from 0 to 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.project) + c.body);
        const vtasm::AssembleResult r = OneScript(c.body, c.project).Assemble();
        if (*c.message == '\0') {
            EXPECT_TRUE(r.ok) << r.error;
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        }
    }
}

}  // namespace
