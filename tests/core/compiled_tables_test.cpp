// The error texts, the variable table header, the variable definitions, the
// script list and the label table.
#include <gtest/gtest.h>

#include <string>

#include "core/compiled_data/compiled_data_error_texts.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "core/hash.h"
#include "script/script_code.h"
#include "script/variables.h"
#include "tests/core/compiled_fixture.h"
#include "tests/core/cp932_text.h"

namespace {

using namespace compiled_test;

class CompiledTables : public CompiledDataTest {};

// The text expected for a file that is present but does not hold what it claims. It appears in
// full, not as "#<code>", because it is not one of the texts InstallCodeTexts sets.
std::string Unreadable(const char* name) {
    return Cp932("[") + name + Cp932("]ファイルを\n読み込めませんでした。");
}

TEST_F(CompiledTables, ErrorTextsReplaceTheProjectTableAndKeepEveryEntry) {
    std::vector<std::pair<uint32_t, std::string>> texts;
    // With the two entries added below this makes 302, enough to pass 256.
    for (uint32_t k = 0; k < 300; ++k) texts.emplace_back(500000 + k, "text " + std::to_string(k));
    texts.emplace_back(104060, "a text of the project");
    texts.emplace_back(500001, "second of its code");
    Files()[kErrorMessageFileName] = ErrorTextBytes(texts);
    ASSERT_EQ(LoadErrorMessages(), 0);
    EXPECT_EQ(ProjectErrorTextCount(), 302u);
    EXPECT_STREQ(GetErrorText(500299), "text 299") << "entries past 256 are kept";
    EXPECT_STREQ(GetErrorText(500001), "text 1") << "the first entry of a code is used";
    EXPECT_EQ(GetErrorText(104060), Cp932("[%s]ファイルが\n存在しません。")) << "built-in texts win";
    // 999999 has no entry in either project table, so equal texts mean that 901020, which SetUp
    // had installed, is now just as unknown.
    EXPECT_STREQ(GetErrorText(901020), GetErrorText(999999)) << "the earlier table is gone";
}

TEST_F(CompiledTables, ErrorTextsThatDoNotFitAreRefused) {
    const std::vector<uint8_t> whole = ErrorTextBytes({{1, "one"}, {2, "two"}});
    std::vector<std::vector<uint8_t>> files;
    // The count stays 2 in each cut that reaches it, so even the cut at 24 bytes, which ends
    // exactly after the first record, must be refused.
    for (size_t cut = 0; cut < whole.size(); ++cut) files.emplace_back(whole.begin(), whole.begin() + cut);
    // A count of 0xFFFFFFFF over a single record: the loader must be stopped by the end of the
    // data, not by the count.
    files.push_back(Bytes(Header(1, 0xFFFFFFFF)).U32(0).U32(1).Text("x").data);
    for (const auto& file : files) {
        // Also puts the "#<code>" texts back, which is what the last check of the loop looks for.
        SetUp();
        Files()[kErrorMessageFileName] = file;
        EXPECT_NE(LoadErrorMessages(), 0) << file.size();
        EXPECT_EQ(Reported(), Unreadable(kErrorMessageFileName)) << file.size();
        EXPECT_STREQ(GetErrorText(901020), "#901020") << "the earlier table stays";
    }
}

TEST_F(CompiledTables, VariableTableAlwaysHoldsTheBuiltInRecords) {
    struct Row {
        uint32_t count;
        uint32_t records;
    };
    // The count works as the highest variable number, and numbers up to 999 exist in any case, so
    // the table gets max(count, 999) + 1 records. A count of 999 still gives 1000, a count of 1000
    // gives 1001, and 65535 gives 65536, the largest table accepted.
    for (const Row& row : {Row{5, 1000}, Row{0, 1000}, Row{998, 1000}, Row{999, 1000}, Row{1000, 1001},
                           Row{4999, 5000}, Row{65535, 65536}}) {
        SetUp();
        Files()[kVariableTableFileName] = VariableTableBytes(row.count, 555, 0xABCD0123);
        ASSERT_EQ(LoadVariableTableHeader(), 0) << row.count;
        EXPECT_EQ(VariableCount, row.records) << row.count;
        // The first record, the last built-in one and the last of the table; in a table of 1000
        // the latter two are the same.
        for (uint32_t n : {0u, 999u, row.records - 1}) {
            ASSERT_NE(FindVariable(n), nullptr) << n;
            EXPECT_EQ(FindVariable(n)->Type, kVarNone);
            EXPECT_EQ(FindVariable(n)->ElementCount, 0);
        }
        EXPECT_EQ(VariableFileWord, 0xABCD0123u);
    }
}

TEST_F(CompiledTables, VariableTableRefusals) {
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        std::string reported;
    };
    const std::vector<uint8_t> good = VariableTableBytes(10);
    // One record more than the count is needed, so 0xFFFFFFFF would wrap to 0 and 65536 would need
    // a variable number that 16 bits cannot hold. Both are reported as lack of memory. A wrong
    // version has a project text of its own, and 15 bytes cut into the last word of the 16-byte
    // file.
    const Row rows[] = {
        {"version 554", VariableTableBytes(10, 554), "#105000"},
        {"version 556", VariableTableBytes(10, 556), "#105000"},
        {"count that wraps", VariableTableBytes(0xFFFFFFFF), Cp932("メモリ不足です。")},
        {"absurd count", VariableTableBytes(0x7FFFFFFF), Cp932("メモリ不足です。")},
        {"more records than variable numbers reach", VariableTableBytes(65536), Cp932("メモリ不足です。")},
        {"no project word", std::vector<uint8_t>(good.begin(), good.begin() + 15), Unreadable(kVariableTableFileName)},
        {"empty", {}, Unreadable(kVariableTableFileName)},
    };
    for (const Row& row : rows) {
        SetUp();
        Files()[kVariableTableFileName] = row.file;
        EXPECT_NE(LoadVariableTableHeader(), 0) << row.name;
        EXPECT_EQ(Reported(), row.reported) << row.name;
        EXPECT_EQ(HaltFlag, 1) << row.name;
    }
}

// Ten bytes: two words and the 16-bit number of definitions that follow.
Bytes DefinitionHeader(uint16_t count) { return Bytes().U32(0).U32(1).U16(count); }

TEST_F(CompiledTables, VariableDefinitionsMustFitTheirFile) {
    // scope 1, class 1, script 0, number 1000, integer, 2 dimensions 3 x 4, 7
    Bytes good = DefinitionHeader(3);
    good.U8(1).U8(1).U16(0).U16(1000).U8(1).U8(2).U32(3).U32(4).U32(7).U32(0);
    // Without dimensions the value follows the fixed fields at once, eight bytes for types 1 and
    // 2.
    good.U8(2).U8(2).U16(5).U16(1001).U8(2).U8(0).Zeros(8);
    // Type 3 holds its value as a 16-bit length and the text, here after one dimension of 2.
    good.U8(3).U8(3).U16(0).U16(1002).U8(3).U8(1).U32(2).U16(3).Raw("abc");
    Files()[kVariableDefinitionFileName] = good.data;
    ASSERT_EQ(LoadVariableDefinitions(), 0);
    EXPECT_EQ(VariableDefinitionSize, good.data.size());
    ASSERT_NE(VariableDefinitionData, nullptr);
    // The definitions are checked on loading but kept as the file's own bytes, header included.
    EXPECT_EQ(std::vector<uint8_t>(VariableDefinitionData, VariableDefinitionData + VariableDefinitionSize), good.data);

    struct Row {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Row> rows;
    // The records take 24, 16 and 17 bytes after the header, 67 in all. Cuts at 34 and 50 bytes
    // fall between records, where only the count of 3 shows that something is missing.
    for (size_t cut = 0; cut < good.data.size(); ++cut)
        rows.push_back({"cut", std::vector<uint8_t>(good.data.begin(), good.data.begin() + cut)});
    // The 44 bytes are exactly nine dimensions and a value, so the file is long enough and the
    // number of dimensions alone is the reason to refuse it. The two type rows are likewise of
    // full length.
    rows.push_back({"nine dimensions", DefinitionHeader(1).U8(1).U8(1).U16(0).U16(1000).U8(1).U8(9).Zeros(44).data});
    rows.push_back({"type 4", DefinitionHeader(1).U8(1).U8(1).U16(0).U16(1000).U8(4).U8(0).Zeros(8).data});
    rows.push_back({"type 0", DefinitionHeader(1).U8(1).U8(1).U16(0).U16(1000).U8(0).U8(0).Zeros(8).data});
    rows.push_back({"text longer than the file", DefinitionHeader(1).U8(1).U8(1).U16(0).U16(1000).U8(3).U8(0).U16(9).Raw("ab").data});
    for (const Row& row : rows) {
        SetUp();
        Files()[kVariableDefinitionFileName] = row.file;
        EXPECT_NE(LoadVariableDefinitions(), 0) << row.name << " " << row.file.size();
        EXPECT_EQ(Reported(), Unreadable(kVariableDefinitionFileName)) << row.name;
        EXPECT_EQ(VariableDefinitionData, nullptr) << row.name;
    }
}

TEST_F(CompiledTables, ScriptListNamesByNumberAndValuesByPosition) {
    // The records are out of order on purpose. Number 2 comes first, so its name goes to slot 2
    // while its value 30 goes to slot 0; a loader using one index for both would fail here.
    Files()[kScriptListFileName] =
        ScriptListBytes({{2, "c.txt", 30}, {0, Cp932("シナリオ\\a.txt"), 10}, {1, "", 20}});
    ASSERT_EQ(LoadScriptFileList(), 0);
    ASSERT_EQ(ScriptCount, 3u);
    EXPECT_STREQ(ScriptFileNames[0], Cp932("シナリオ\\a.txt").c_str());
    EXPECT_STREQ(ScriptFileNames[1], "");
    EXPECT_STREQ(ScriptFileNames[2], "c.txt");
    EXPECT_EQ(ScriptFileValues[0], 30u);
    EXPECT_EQ(ScriptFileValues[1], 10u);
    EXPECT_EQ(ScriptFileValues[2], 20u);
    // A number past the list gives an empty name instead of reading beyond the three entries.
    EXPECT_STREQ(ScriptFileName(7), "");
    // Loading the list makes one code slot for each script, all still null, as no script has been
    // loaded yet.
    EXPECT_EQ(ScriptCodeCount, 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(ScriptCodeTable[k], nullptr);
}

TEST_F(CompiledTables, ScriptListRefusals) {
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        std::string reported;
    };
    const std::vector<uint8_t> good = ScriptListBytes({{0, "a.txt", 1}, {1, "b.txt", 2}});
    // With two records the valid numbers are 0 and 1, so 2 is the first one refused. The huge
    // count is passed as a 64-bit value and so is not negative; it is written as given, where -1
    // would mean the real number of records.
    std::vector<Row> rows = {
        {"number equal to the count", ScriptListBytes({{0, "a.txt", 1}, {2, "b.txt", 2}}), "#901030"},
        {"number far beyond", ScriptListBytes({{0xFFFFFFFF, "a.txt", 1}}), "#901030"},
        {"count beyond the records", ScriptListBytes({{0, "a.txt", 1}}, 2), Unreadable(kScriptListFileName)},
        {"huge count", ScriptListBytes({{0, "a.txt", 1}}, 0xFFFFFFFF), Unreadable(kScriptListFileName)},
        {"name longer than the file",
         Bytes(Header(1, 1)).U32(0).U32(0x7FFFFFFF).Raw("a.txt").Zeros(20).data, Unreadable(kScriptListFileName)},
    };
    // Each record is 33 bytes after a 12-byte header, so the cut at 45 leaves one whole record
    // under a count of 2.
    for (size_t cut = 0; cut < good.size(); cut += 3)
        rows.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), Unreadable(kScriptListFileName)});
    for (const Row& row : rows) {
        SetUp();
        Files()[kScriptListFileName] = row.file;
        EXPECT_NE(LoadScriptFileList(), 0) << row.name << " " << row.file.size();
        EXPECT_EQ(Reported(), row.reported) << row.name << " " << row.file.size();
        EXPECT_EQ(ScriptCount, 0u) << row.name;
    }
}

TEST_F(CompiledTables, LabelsAreFoundByHashAndName) {
    // Computed buckets, a label whose name is empty, and two names of one
    // top byte.
    std::vector<LabelEntry> labels = {
        {"SYSTEM_START", 7, 2, 1, 3}, {"a", 9, 0, 0, 0}, {"W0", 11, 1, 2, 0}, {"", 13, 0, 0, 0}};
    Files()[kLabelTableFileName] = LabelTableBytes(labels);
    ASSERT_EQ(LoadLabelTable(), 0);
    ASSERT_EQ(LabelCount, 4u);
    EXPECT_EQ(LabelBucketStarts[0], 0u);
    // The index returned is the record's place in the file, as the loader keeps the order and the
    // builder does not sort.
    for (size_t k = 0; k < labels.size(); ++k) {
        EXPECT_EQ(FindLabel(labels[k].name.data(), static_cast<uint32_t>(labels[k].name.size())),
                  static_cast<int32_t>(k))
            << labels[k].name;
    }
    const LabelRecord& start = LabelTable[0];
    EXPECT_STREQ(start.Name, "SYSTEM_START");
    // The builder takes its hashes from MurmurHash2, so a changed hash function could go unnoticed
    // in the lookups; this literal would show it.
    EXPECT_EQ(start.Hash, 0x674E0092u);
    EXPECT_EQ(start.Instruction, 7u);
    EXPECT_EQ(start.Script, 2);
    EXPECT_EQ(start.IfDepth, 1);
    EXPECT_EQ(start.LoopDepth, 3);
    // A part of a name must not match, although the record's name begins with the same bytes.
    EXPECT_EQ(FindLabel("SYSTEM", 6), -1);
    EXPECT_EQ(FindLabel("SYSTEM_STAR", 11), -1);
    EXPECT_EQ(FindLabel("system_start", 12), -1) << "label names compare byte for byte";
}

TEST_F(CompiledTables, LabelLookupScansPastItsBucketToTheTableEnd) {
    // Every bucket start 0 but the forced entry: the scan from 0 finds all.
    std::vector<uint32_t> zeros(256, 0);
    std::vector<LabelEntry> labels = {{"W0", 1, 0, 0, 0}, {"a", 2, 0, 0, 0}};
    Files()[kLabelTableFileName] = LabelTableBytes(labels, &zeros);
    ASSERT_EQ(LoadLabelTable(), 0);
    EXPECT_EQ(FindLabel("a", 1), 1);
    EXPECT_EQ(FindLabel("W0", 2), 0);

    // A stored hash that is not the name's: the record is never found.
    SetUp();
    // The computed buckets follow the stored hash, top byte 0x12, but the lookup hashes the name
    // itself and compares that with the record, so the equal name does not help.
    Files()[kLabelTableFileName] = LabelTableBytes({{"a", 1, 0, 0, 0, 0x12345678}});
    ASSERT_EQ(LoadLabelTable(), 0);
    EXPECT_EQ(FindLabel("a", 1), -1);

    // Bucket starts beyond the table stop at its end instead of reading past it.
    SetUp();
    std::vector<uint32_t> wild(256, 0xFFFFFFF0);
    Files()[kLabelTableFileName] = LabelTableBytes({{"a", 1, 0, 0, 0}}, &wild);
    ASSERT_EQ(LoadLabelTable(), 0);
    EXPECT_EQ(LabelBucketStarts[0], 0u) << "entry 0 is forced to 0";
    // A start past the end is brought down to the record count, here 1, which makes the scan
    // empty.
    EXPECT_EQ(LabelBucketStarts[200], 1u);
    EXPECT_EQ(FindLabel("W0", 2), -1);
    const uint32_t aTop = MurmurHash2("a", 1) >> 24;
    EXPECT_EQ(LabelBucketStarts[aTop], 1u);
    // The record is in the table, yet its bucket starts behind it. Only a hash with top byte 0
    // would use the forced entry and find it.
    EXPECT_EQ(FindLabel("a", 1), aTop == 0 ? 0 : -1);
}

// The lookup answers as a scan from the bucket start of the name's hash to
// the table's end would: over tables in any order, with repeated names,
// stored hashes that do not belong to the name and bucket starts anywhere.
TEST_F(CompiledTables, LabelLookupAgreesWithAScanOfTheTable) {
    // A fixed seed gives the same tables on each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    // The low bits of such a generator repeat after a short period, so they are shifted away
    // before the remainder is taken.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 200; ++round) {
        SetUp();
        std::vector<LabelEntry> labels;
        const int count = 1 + static_cast<int>(next() % 40);
        for (int k = 0; k < count; ++k) {
            // Twelve possible names for up to 40 records make repeats common, and the instruction
            // is the record's index.
            LabelEntry entry{"L" + std::to_string(next() % 12), static_cast<uint32_t>(k), 0, 0, 0};
            if (next() % 10 == 0) entry.hash = MurmurHash2("L0", 2);  // a hash of another name
            labels.push_back(entry);
        }
        std::vector<uint32_t> buckets(256);
        // Values run from 0 to count + 2, so some starts lie at or past the end of the table.
        for (uint32_t& b : buckets) b = next() % (count + 3);
        const std::vector<uint32_t>* chosen = round % 2 == 0 ? &buckets : nullptr;
        Files()[kLabelTableFileName] = LabelTableBytes(labels, chosen);
        ASSERT_EQ(LoadLabelTable(), 0);
        // L12 is in none of the tables, so each round also looks up a name that must give -1.
        for (int n = 0; n < 13; ++n) {
            const std::string name = "L" + std::to_string(n);
            const uint32_t hash = MurmurHash2(name.data(), name.size());
            int32_t expected = -1;
            // The scan begins at the start as loaded, after any correction of the file's value,
            // and stops at the first record where both hash and name agree. With repeated names
            // the earliest one from the bucket start on is the answer, even if the table has
            // another before it.
            for (uint32_t k = LabelBucketStarts[hash >> 24]; k < LabelCount && expected < 0; ++k)
                if (LabelTable[k].Hash == hash && name == LabelTable[k].Name) expected = static_cast<int32_t>(k);
            EXPECT_EQ(FindLabel(name.data(), static_cast<uint32_t>(name.size())), expected)
                << "round " << round << " " << name;
        }
    }
}

TEST_F(CompiledTables, LabelTablesThatDoNotFitAreRefused) {
    const std::vector<uint8_t> whole = LabelTableBytes({{"first", 1, 0, 0, 0}, {"second", 2, 0, 0, 0}});
    std::vector<std::vector<uint8_t>> files;
    for (size_t cut = 0; cut < whole.size(); cut += 5) files.emplace_back(whole.begin(), whole.begin() + cut);
    // The file has 1073 bytes and the steps of five end at 1070, so the cut by a single byte is
    // added here.
    files.push_back(std::vector<uint8_t>(whole.begin(), whole.end() - 1));
    std::vector<uint8_t> lying = whole;
    // The count is the third header word, at offsets 8 to 11 with the low byte first, so this one
    // byte turns 2 into 3.
    lying[8] = 3;  // three records counted, two present
    files.push_back(lying);
    std::vector<uint8_t> huge = whole;
    for (int i = 8; i < 12; ++i) huge[i] = 0xFF;
    files.push_back(huge);
    for (const auto& file : files) {
        SetUp();
        Files()[kLabelTableFileName] = file;
        EXPECT_NE(LoadLabelTable(), 0) << file.size();
        EXPECT_EQ(Reported(), Unreadable(kLabelTableFileName)) << file.size();
        // A refused table leaves no labels, so a later lookup has no half-read records to scan.
        EXPECT_EQ(LabelCount, 0u);
    }
}

}  // namespace
