// The tokenizer of system function 22 over the token table, the comment
// state carried from line to line, and the references it writes through;
// the non-empty string counter of function 23.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/task_runner.h"
#include "tests/script/settings/settings_fixture.h"

namespace {

class TextScanner : public SettingsScripts {
protected:
    void SetUp() override {
        SettingsScripts::SetUp();
        Run("");
        // The calls below come from no running script.
        CurrentTask = nullptr;
        CurrentTaskNode = nullptr;
    }
    // "text/type" for each token stored.
    std::vector<std::string> Tokens(int64_t count) {
        std::vector<std::string> out;
        for (int64_t i = 0; i < count; ++i) out.push_back(T(i) + "/" + std::to_string(N(i)));
        return out;
    }
    int64_t Scan(const char* text) { return ScanScriptText(text, Ref(1003, 0), Ref(1004, 0), Ref(1006, 0)); }
    using V = std::vector<std::string>;
};

TEST_F(TextScanner, TokensOfOneLine) {
    const struct {
        const char* line;
        V tokens;
    } cases[] = {
        {"a=b;\r", {"a/32", "=/16", "b/32", "\r/16"}},
        {"x // y", {"x/32", "\r/0"}},
        {"\"ab\r", {"\"ab\r/31"}},
        {"s=\"a b\";", {"s/32", "=/16", "\"a b\"/31"}},
        {"#=1;", {"#/57", "1/32"}},
        {"++ += *= /=", {"++/11", "+=/12", "*=/14", "/=/15"}},
        {"-5 x.y/z\r", {"-5/32", "x.y/z/32", "\r/16"}},
        {"\\(),@$#", {"\\/51", "(/52", ")/53", ",/54", "@/55", "$/56", "#/57"}},
        {"\t\t+ -", {"+/16"}},
        {"\x82\xA0\x82\xA2=1\r", {"\x82\xA0\x82\xA2/32", "=/16", "1/32", "\r/16"}},
        {"f(a, b)\r", {"f/32", "(/52", "a/32", ",/54", "b/32", ")/53", "\r/16"}},
    };
    for (const auto& c : cases) {
        StoreNumberElement(1006, 0, 0);
        const int64_t n = Scan(c.line);
        EXPECT_EQ(Tokens(n), c.tokens) << c.line;
        EXPECT_EQ(GetIntElement(1006, 0), 0) << c.line;
    }
}

TEST_F(TextScanner, OpenWordOrLiteralAtTheEndIsDropped) {
    EXPECT_EQ(Scan("a b"), 1);
    EXPECT_EQ(Tokens(1), V({"a/32"}));
    EXPECT_EQ(Scan("a \"bc"), 1);
    // A lone lead byte ends the text: nothing past the terminator is read.
    EXPECT_EQ(Scan("a \x82"), 1);
    EXPECT_EQ(Scan("\x82"), 0);
    EXPECT_EQ(Scan("w\x82"), 0) << "the open word is dropped";
    EXPECT_EQ(Scan("\"ab\x82"), 0);
}

TEST_F(TextScanner, BlockCommentsCarryFromLineToLine) {
    StoreNumberElement(1006, 0, 0);
    EXPECT_EQ(Scan("/* x\r"), 1);
    EXPECT_EQ(Tokens(1), V({"\r/0"}));
    EXPECT_EQ(GetIntElement(1006, 0), 1);
    EXPECT_EQ(Scan("x */ y\r"), 2);
    EXPECT_EQ(Tokens(2), V({"y/32", "\r/16"}));
    EXPECT_EQ(GetIntElement(1006, 0), 0);
    // "/*/" closes itself; "//" inside a line leaves the flag as it was.
    EXPECT_EQ(Scan("a /*/b\r"), 3);
    EXPECT_EQ(Tokens(3), V({"a/32", "b/32", "\r/16"}));
    StoreNumberElement(1006, 0, 0);
    EXPECT_EQ(Scan("a /* b */ c"), 1) << "the open word c is dropped";
    StoreNumberElement(1006, 0, 5);
    EXPECT_EQ(Scan("q // r"), 0) << "inside a comment the // is skipped";
    EXPECT_EQ(GetIntElement(1006, 0), 1);
}

TEST_F(TextScanner, TypesIntoFloatsAndReferencesThatCannotBeWritten) {
    EXPECT_EQ(ScanScriptText("a b\r", Ref(1003, 0), Ref(1005, 0), Ref(1006, 0)), 3);
    EXPECT_EQ(G(0), 32.0);
    EXPECT_EQ(G(2), 16.0);
    const struct {
        int64_t strings, types, comment;
        const char* why;
    } refused[] = {
        {Ref(1004, 0), Ref(1004, 0), Ref(1006, 0), "texts into a number array"},
        {Ref(5000, 0), Ref(1004, 0), Ref(1006, 0), "a variable beyond the table"},
        {Ref(1003, 0), Ref(77, 0), Ref(1006, 0), "a built-in variable"},
        {Ref(1003, 0), Ref(0x7FFFFFFF, 0), Ref(1006, 0), "a huge variable number"},
    };
    for (const auto& c : refused) {
        StoreStringElement(1003, 0, "kept");
        EXPECT_EQ(ScanScriptText("a b c\r", c.strings, c.types, c.comment), 0) << c.why;
        EXPECT_EQ(T(0), "kept") << c.why;
    }
    // Past the end of the arrays tokens are skipped; the count stays.
    EXPECT_EQ(ScanScriptText("a b c\r", Ref(1003, 38), Ref(1004, 38), Ref(1006, 0)), 4);
    EXPECT_EQ(T(39), "b");
    EXPECT_EQ(ReportedCode(), 0u);
    // A text array as the type target is the script's fault.
    EXPECT_EQ(ScanScriptText("a\r", Ref(1003, 0), Ref(1003, 5), Ref(1006, 0)), 0);
    EXPECT_EQ(ReportedCode(), 101140u);
}

TEST_F(TextScanner, CountNonEmptyStringsStopsAtTheFirstEmpty) {
    StoreStringElement(1003, 0, "a");
    StoreStringElement(1003, 1, "bb");
    StoreStringElement(1003, 2, "");
    StoreStringElement(1003, 3, "ddd");
    StoreNumberElement(1004, 2, 99);
    StoreNumberElement(1004, 3, 99);
    EXPECT_EQ(CountNonEmptyStrings(Ref(1003, 0), Ref(1004, 0)), 2);
    EXPECT_EQ(N(0), 1);
    EXPECT_EQ(N(1), 2);
    EXPECT_EQ(N(2), 0);
    EXPECT_EQ(N(3), 99) << "nothing after the stored 0";
    // The last element is followed by nothing: a missing element is empty.
    for (int k = 0; k < 40; ++k) StoreStringElement(1003, k, "x");
    EXPECT_EQ(CountNonEmptyStrings(Ref(1003, 38), Ref(1004, 0)), 2);
    EXPECT_EQ(N(2), 0);
    EXPECT_EQ(CountNonEmptyStrings(Ref(1003, 0), Ref(4242, 0)), 0);
    EXPECT_EQ(CountNonEmptyStrings(Ref(1004, 0), Ref(1004, 0)), 0);
    EXPECT_EQ(ReportedCode(), 0u);
}

}  // namespace
