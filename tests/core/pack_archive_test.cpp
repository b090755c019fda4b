// Pack archives end to end: packs from the project's writer, registered by
// the folder scan, merged, looked up and loaded with repair, and every way a
// damaged or unusual pack is refused with its numbered error.
#include "core/files/pack_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hash.h"
#include "tests/core/pack_fixture.h"

namespace {

using vtpack::EntryLayout;
using vtpack::EntryInput;

// Adds nothing to PackFixture but a name for the tests. Tables of cases pass a pointer of this
// type to their lambdas, which write packs through it.
class PackArchive : public PackFixture {};

// ---------------------------------------------------------------- loading and repair

struct LoadCase {
    // One way to spoil a finished pack. damage receives the pack's bytes and the place of the
    // entry in them. The expected result is 0 for whole or repaired data, -2 for data that cannot
    // be made whole and -3 for an entry that cannot be opened.
    const char* what;
    bool compressed;
    std::function<void(std::string*, const EntryLayout&)> damage;
    int32_t result;  // LoadPackEntry
    // Which message the load must leave. A successful repair is silent, so a repaired pack looks
    // to the player like an intact one.
    enum Report { None, Damaged, Unopenable, Buffer } report;
};

// The parity of an entry can rebuild one damaged block, however many of its bytes are wrong. Two
// damaged blocks, or one damaged block with a wrong recovery record, are refused. Compressed data
// is repaired in its stored form, so its blocks are counted over the compressed stream.
TEST_F(PackArchive, LoadsRepairsOrRefusesEachDamage) {
    using vtpack::FlipStoredByte;
    using vtpack::RecoveryDamage;
    const std::string stored = NoiseBytes(2500);  // blocks of 1024, 1024 and 452 bytes
    const std::string text = TextBytes(40000);
    const auto none = [](std::string*, const EntryLayout&) {};
    const LoadCase cases[] = {
        {"intact stored", false, none, 0, LoadCase::None},
        {"intact compressed", true, none, 0, LoadCase::None},
        {"first block", false, [](std::string* p, const EntryLayout& e) { FlipStoredByte(p, e, 0, 0); }, 0,
         LoadCase::None},
        {"middle block", false, [](std::string* p, const EntryLayout& e) { FlipStoredByte(p, e, 1, 517); }, 0,
         LoadCase::None},
        {"short last block", false, [](std::string* p, const EntryLayout& e) { FlipStoredByte(p, e, 2, 451); }, 0,
         LoadCase::None},
        {"several bytes of one block", false,
         [](std::string* p, const EntryLayout& e) {
             // Both flips hit block 1. Damage is counted in blocks and not in bytes, so this is
             // still repaired.
             FlipStoredByte(p, e, 1, 3);
             FlipStoredByte(p, e, 1, 1000);
         },
         0, LoadCase::None},
        {"two blocks", false,
         [](std::string* p, const EntryLayout& e) {
             // Blocks 0 and 2 are both wrong, one more than the parity can rebuild.
             FlipStoredByte(p, e, 0, 7);
             FlipStoredByte(p, e, 2, 7);
         },
         -2, LoadCase::Damaged},
        {"damaged parity", false,
         [](std::string* p, const EntryLayout& e) {
             // The data is damaged as well, so the load depends on the parity, and what it
             // rebuilds from the wrong byte is not the original.
             FlipStoredByte(p, e, 1, 0);
             vtpack::DamageRecovery(p, e, RecoveryDamage::ParityByte);
         },
         -2, LoadCase::Damaged},
        {"parity length not 1024", false,
         [](std::string* p, const EntryLayout& e) {
             // A rebuild is needed for block 1, but the record announces a parity block of another
             // length and is refused.
             FlipStoredByte(p, e, 1, 0);
             vtpack::DamageRecovery(p, e, RecoveryDamage::ParityLength);
         },
         -2, LoadCase::Damaged},
        {"block count not the data's", false,
         [](std::string* p, const EntryLayout& e) {
             // Again one block that could be rebuilt, with a record whose number of blocks does
             // not match the stored size.
             FlipStoredByte(p, e, 1, 0);
             vtpack::DamageRecovery(p, e, RecoveryDamage::BlockCount);
         },
         -2, LoadCase::Damaged},
        {"compressed, one block", true, [](std::string* p, const EntryLayout& e) { FlipStoredByte(p, e, 0, 40); },
         0, LoadCase::None},
        {"compressed, the stream's check value", true,
         [](std::string* p, const EntryLayout& e) {
             // Turns the last byte of the stream into a block and an offset. For a stored size of
             // 2500 this is byte 2499, block 2 at offset 451. A zlib stream ends with a check
             // value, so the fault shows only at the very end of unpacking.
             FlipStoredByte(p, e, (e.storedSize - 1) / 1024, (e.storedSize - 1) % 1024);
         },
         0, LoadCase::None},
        {"compressed, damage that makes the stream run long", true,
         [](std::string* p, const EntryLayout& e) { FlipStoredByte(p, e, (e.storedSize - 1) / 1024, 0); }, 0,
         LoadCase::None},
        {"compressed, two blocks", true,
         [](std::string* p, const EntryLayout& e) {
             // The assertion in the loop below makes sure that the stream reaches into block 1 in
             // full, so both flips hit real data.
             FlipStoredByte(p, e, 0, 40);
             FlipStoredByte(p, e, 1, 40);
         },
         -2, LoadCase::Damaged},
        {"unknown method", false, [](std::string* p, const EntryLayout& e) { vtpack::SetEntryMethod(p, e, 2); }, -3,
         LoadCase::Unopenable},
        {"stored size differs from size", false,
         [](std::string* p, const EntryLayout& e) { vtpack::SetEntrySize(p, e, e.size - 1); }, -2, LoadCase::Damaged},
        {"data offset past the file", false,
         [](std::string* p, const EntryLayout& e) { vtpack::SetEntryDataOffset(p, e, p->size() - 100); }, -2,
         LoadCase::Damaged},
        {"huge data offset", false,
         [](std::string* p, const EntryLayout& e) { vtpack::SetEntryDataOffset(p, e, ~uint64_t{0} - 10); }, -2,
         LoadCase::Damaged},
        {"compressed, size larger than the stream gives", true,
         [](std::string* p, const EntryLayout& e) { vtpack::SetEntrySize(p, e, e.size + 1); }, -2, LoadCase::Damaged},
        {"compressed, size smaller than the stream gives", true,
         [](std::string* p, const EntryLayout& e) { vtpack::SetEntrySize(p, e, e.size - 1); }, -2, LoadCase::Buffer},
        {"compressed, size no stream of that length reaches", true,
         [](std::string* p, const EntryLayout& e) { vtpack::SetEntrySize(p, e, 0xFFFFFFF0u); }, -2, LoadCase::Damaged},
        {"file cut inside the data", false, [](std::string* p, const EntryLayout& e) { p->resize(e.dataOffset + 1500); },
         -2, LoadCase::Damaged},
        {"file cut inside the recovery record", false,
         [](std::string* p, const EntryLayout& e) {
             // The flip makes the recovery record necessary; the cut then leaves just its first 20
             // bytes.
             FlipStoredByte(p, e, 0, 0);
             p->resize(e.recoveryOffset + 20);
         },
         -2, LoadCase::Damaged},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework calls SetUp and TearDown once for the whole test. Running them by hand in
        // this order gives each case its own disk and reports, and still leaves one TearDown for
        // the framework.
        TearDown();
        SetUp();
        const std::string& original = c.compressed ? text : stored;
        std::string pack = vtpack::BuildPack(
            {Entry("data\\file.bin", original, c.compressed ? kPackMethodZlib : kPackMethodStored)}, {});
        std::vector<EntryLayout> layout;
        std::string error;
        // The layout is read from the intact pack, because the damage functions need its offsets
        // and a spoiled header might not yield them.
        ASSERT_TRUE(vtpack::ReadPackLayout(pack, &layout, &error));
        if (c.compressed) {
            ASSERT_GE(layout[0].storedSize, 2048u) << "the stream spans several blocks";
        }
        c.damage(&pack, layout[0]);
        WriteFakeDiskFile(std::string(kGame) + "data.vpf", pack);
        ASSERT_EQ(BuildPackDirectory(), 0);

        Loaded got = LoadFromPacks("data\\file.bin");
        // The entry is found even when it is damaged: finding goes by the directory, and the data
        // is checked at the load.
        ASSERT_EQ(got.found, kSourcePack);
        EXPECT_EQ(got.loaded, c.result);
        if (c.result == 0) {
            // Compares inside EXPECT_TRUE, so a failure does not print tens of thousands of bytes.
            EXPECT_TRUE(got.data == original) << "the data is whole again";
        }
        // Repair works on the bytes in memory, and the file keeps its damage.
        EXPECT_EQ(ReadFakeDiskFile(std::string(kGame) + "data.vpf"), pack) << "the pack is never written";
        switch (c.report) {
            case LoadCase::None:
                EXPECT_STREQ(ErrorText, "");
                EXPECT_EQ(HaltFlag, 0);
                break;
            case LoadCase::Damaged:
                EXPECT_EQ(ErrorText, DamagedText(".\\data.vpf", "data\\file.bin"));
                EXPECT_EQ(HaltFlag, 1);
                break;
            case LoadCase::Unopenable:
                EXPECT_EQ(ErrorText, Cp932("[内部エラー]\n\nパックファイル[.\\data.vpf]が\nオープンできませんでした。"));
                EXPECT_EQ(HaltFlag, 1);
                break;
            case LoadCase::Buffer:
                EXPECT_EQ(ErrorText, Cp932("[内部エラー]\n\nバッファ不足により\n[data\\file.bin]ファイルを展開出来ませんでした。"));
                EXPECT_EQ(HaltFlag, 1);
                break;
        }
    }
}

// Edge sizes for the split into blocks of 1024 bytes: no data, one full block, and two full blocks
// without a short one at the end.
TEST_F(PackArchive, EmptyAndExactBlockEntriesLoad) {
    WritePack("a.vpf", {Entry("empty.txt", "", kPackMethodStored), Entry("one.bin", NoiseBytes(1024), kPackMethodStored),
                        Entry("two.bin", NoiseBytes(2048, 5), kPackMethodStored)});
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(LoadFromPacks("empty.txt").loaded, 0);
    EXPECT_TRUE(LoadFromPacks("two.bin").data == NoiseBytes(2048, 5));

    // A damaged exact-size last block is repaired like any other.
    std::vector<EntryLayout> layout;
    std::string pack = WritePack("a.vpf", {Entry("two.bin", NoiseBytes(2048, 5), kPackMethodStored)}, {}, &layout);
    // Offset 1023 of block 1 is byte 2047, the last of the entry.
    vtpack::FlipStoredByte(&pack, layout[0], 1, 1023);
    WriteFakeDiskFile(std::string(kGame) + "a.vpf", pack);
    // The pack on disk was replaced, so the directory read from the first one has to be forgotten
    // before it is built again.
    ResetPackArchiveState();
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_TRUE(LoadFromPacks("two.bin").data == NoiseBytes(2048, 5));
}

// Registration and lookup do without the library, so the directory is built and the entry fails at
// the load. The text speaks of too little memory: that is how the missing library is reported
// here.
TEST_F(PackArchive, CompressedEntryNeedsTheZlibLibrary) {
    WritePack("a.vpf", {Entry("t.txt", TextBytes(5000), kPackMethodZlib)});
    FreeHelperLibraries();  // RAVOD.DLL is gone
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(LoadFromPacks("t.txt").loaded, -2);
    EXPECT_EQ(ErrorText, Cp932("メモリ不足により\n[t.txt]ファイルを展開出来ませんでした。"));
}

TEST_F(PackArchive, VerifyAndRepairRefusesRecordsThatDoNotFitTheData) {
    // The record is read from a stream standing behind the data; a record
    // made for other data must not be trusted, whatever it claims.
    struct Case {
        // Results of VerifyAndRepair: 0 when the data was already whole, 1 when it was repaired in
        // place, -1 when it could not be made whole.
        const char* what;
        std::function<void(std::string*, const EntryLayout&)> damage;
        int32_t result;
    };
    const Case cases[] = {
        {"intact", [](std::string*, const EntryLayout&) {}, 0},
        {"one byte", [](std::string* p, const EntryLayout& e) { vtpack::FlipStoredByte(p, e, 2, 0); }, 1},
        {"damaged check of a good block",  // the good block is rewritten too, and the hash says so
         [](std::string* p, const EntryLayout& e) {
             // Block 2 is really damaged, and the record also calls a good block bad. Too much is
             // then rewritten, and the hash over the whole data catches it.
             vtpack::FlipStoredByte(p, e, 2, 0);
             vtpack::DamageRecovery(p, e, vtpack::RecoveryDamage::CheckValue);
         },
         -1},
        {"huge block count",
         [](std::string* p, const EntryLayout& e) {
             // The block count stands four bytes into the record. Setting it to 0xFFFFFFFF must
             // lead to a refusal before it is used as a size or a loop bound.
             vtpack::FlipStoredByte(p, e, 0, 0);
             for (int i = 0; i < 4; ++i) (*p)[e.recoveryOffset + 4 + i] = '\xFF';
         },
         -1},
        {"huge parity length",
         [](std::string* p, const EntryLayout& e) {
             // The parity length is the first field of the record. 0x7F7F7F7F would be a positive
             // size of about two gigabytes.
             vtpack::FlipStoredByte(p, e, 0, 0);
             for (int i = 0; i < 4; ++i) (*p)[e.recoveryOffset + i] = '\x7F';
         },
         -1},
    };
    const std::string data = NoiseBytes(3000, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<EntryLayout> layout;
        // 3000 bytes make blocks of 1024, 1024 and 952, so the flips in block 2 hit the short last
        // one.
        std::string pack = WritePack("a.vpf", {Entry("x.bin", data, kPackMethodStored)}, {}, &layout);
        c.damage(&pack, layout[0]);
        WriteFakeDiskFile(std::string(kGame) + "a.vpf", pack);
        ArchiveStream stream;
        ASSERT_TRUE(OpenArchiveStream(&stream, "a.vpf"));
        // A copy of the damaged data as it stands in the pack. VerifyAndRepair mends this copy in
        // place, which the comparison further down relies on.
        std::string bytes = pack.substr(layout[0].dataOffset, layout[0].storedSize);
        // The record is read from wherever the stream stands, so the caller has to seek to it
        // first.
        ASSERT_TRUE(SeekArchiveStream(&stream, static_cast<int64_t>(layout[0].recoveryOffset)));
        // The hash is that of the undamaged data and decides whether the repair worked. It matches
        // the stored bytes because the entry is not compressed.
        EXPECT_EQ(VerifyAndRepair(&stream, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                  MurmurHash2(data.data(), data.size()), "x.bin"),
                  c.result);
        // After a refusal the bytes are not checked, as a failed repair may have changed them.
        if (c.result >= 0) {
            EXPECT_TRUE(bytes == data);
        }
        CloseArchiveStream(&stream);
    }
}

// ---------------------------------------------------------------- registration and merging

TEST_F(PackArchive, VersionsMagicAndLimits) {
    struct Case {
        // make fills the disk; result, error and packs are what BuildPackDirectory must return,
        // report and leave in PackCount. The two names are optional and are looked up afterwards.
        const char* what;
        std::function<void(PackArchive*)> make;
        int32_t result;
        std::string error;  // UTF-8, "" for none
        int32_t packs;
        const char* found = nullptr;    // loads afterwards
        const char* missing = nullptr;  // is in no registered pack
    };
    // Returns a function that writes a pack of one entry with the given version. The cases show
    // 234 as the lowest version taken and 233 as refused.
    const auto versioned = [](uint32_t version) {
        return [version](PackArchive* t) {
            vtpack::PackOptions options;
            options.version = version;
            t->WritePack("v.vpf", {Entry("a.txt", "a")}, options);
        };
    };
    // Numbering from 1000 gives the names one length, so p1000 to p1099 sort in the order of their
    // numbers. 99 packs are accepted; the hundredth is already counted when the refusal comes, so
    // PackCount is then 100.
    const auto manyPacks = [](int n) {
        return [n](PackArchive* t) {
            for (int i = 0; i < n; ++i)
                t->WritePack("p" + std::to_string(1000 + i) + ".vpf", {Entry("f" + std::to_string(i) + ".txt", "x")});
        };
    };
    // Splits the entries over two packs, so that the limit has to be applied to the sum. The
    // second pack goes on numbering at first, which keeps the names distinct. With 100000 and
    // 99999 entries the last name is gen\0199998.dat. Recovery records are left out, as nothing is
    // repaired here.
    const auto entries = [](uint32_t first, uint32_t second) {
        return [first, second](PackArchive* t) {
            vtpack::PackOptions options;
            options.recovery = false;
            t->WritePack("big1.vpf", vtpack::GeneratedEntries(0, first), options);
            t->WritePack("big2.vpf", vtpack::GeneratedEntries(first, second), options);
        };
    };
    const Case cases[] = {
        {"version 233", versioned(233), -1, "パックファイル仕様が現在の仕様と一致しません。\n\n[.\\v.vpf]", 0},
        {"version 234", versioned(234), 0, "", 1, "a.txt"},
        {"version 555", versioned(555), 0, "", 1, "a.txt"},
        {"version 556", versioned(556), 0, "", 1, "a.txt"},
        {"version 0", versioned(0), -1, "パックファイル仕様が現在の仕様と一致しません。\n\n[.\\v.vpf]", 0},
        {"no magic",
         [](PackArchive* t) {
             // A file without the magic is passed over and not treated as an error: b.vpf is still
             // registered and is the one pack counted.
             vtpack::PackOptions options;
             options.magic = false;
             t->WritePack("a.vpf", {Entry("a.txt", "a")}, options);
             t->WritePack("b.vpf", {Entry("b.txt", "b")});
         },
         0, "", 1, "b.txt", "a.txt"},
        {"shorter than a header", [](PackArchive*) { WriteFakeDiskFile(std::string(kGame) + "tiny.vpf", "VP"); }, 0, "",
         0},
        {"99 packs", manyPacks(99), 0, "", 99, "f98.txt"},
        {"100 packs", manyPacks(100), -1, "パックファイルを同時に扱えるのは 100 個までです。", 100},
        {"199,999 entries", entries(100000, 99999), 0, "", 2, "gen\\0199998.dat"},
        {"200,000 entries",
         [](PackArchive*) {
             // Registration counts what the headers announce, before any directory is read.
             for (const char* name : {"big1.vpf", "big2.vpf"}) {
                 // A pack with one small entry whose header claims 100000. The second such pack
                 // brings the sum to 200000 and is refused, so one pack stays registered, and the
                 // test needs no large files.
                 std::string pack = vtpack::BuildPack({Entry(name, "x")}, {});
                 vtpack::SetHeaderEntryCount(&pack, 100000);
                 WriteFakeDiskFile(std::string(kGame) + name, pack);
             }
         },
         -1,
         "パックファイル内に含まれるファイルが、合計 200000 個を超えました。", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.make(this);
        EXPECT_EQ(BuildPackDirectory(), c.result);
        // The texts are written in UTF-8 here and compared in code page 932, the encoding of
        // ErrorText. An empty error must leave ErrorText empty.
        EXPECT_EQ(ErrorText, Cp932(c.error));
        EXPECT_EQ(HaltFlag, c.error.empty() ? 0 : 1);
        EXPECT_EQ(PackCount, c.packs);
        if (c.found != nullptr) {
            EXPECT_EQ(LoadFromPacks(c.found).loaded, 0) << c.found;
        }
        if (c.missing != nullptr) {
            // A found value of 0 means that no registered pack has the name; it is different from
            // a pack that fails to open.
            EXPECT_EQ(LoadFromPacks(c.missing).found, 0) << c.missing;
        }
    }
}

TEST_F(PackArchive, DirectoryThatDoesNotHoldTogetherIsRefused) {
    // A broken directory gives the same message as an unsupported version, so the text alone does
    // not tell the two apart.
    const std::string message = "パックファイル仕様が現在の仕様と一致しません。\n\n[.\\a.vpf]";
    struct Case {
        const char* what;
        std::function<void(std::string*, const std::vector<EntryLayout>&)> damage;
    };
    const Case cases[] = {
        {"directory size past the file", [](std::string* p, auto&) { vtpack::SetHeaderDirectorySize(p, 0x7FFFFFF0); }},
        {"count larger than the directory holds", [](std::string* p, auto&) { vtpack::SetHeaderEntryCount(p, 3); }},
        {"directory cut inside an entry", [](std::string* p, auto& l) {
             // The announced size ends 20 bytes into the second entry, so the first entry can be
             // read and the second cannot.
             vtpack::SetHeaderDirectorySize(p, l[1].directoryOffset + 20 - 32);
         }},
        {"name length running out of the directory", [](std::string* p, auto& l) {
             // The length byte of the last entry decodes to 255.
             (*p)[l[1].directoryOffset + 4] = static_cast<char>(ScramblePackNameLength(255));
         }},
        {"file cut inside the directory", [](std::string* p, auto& l) { p->resize(l[1].directoryOffset + 10); }},
        {"huge count", [](std::string* p, auto&) { vtpack::SetHeaderEntryCount(p, 150000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<EntryLayout> layout;
        // Two entries, with l[1] as the last one. Damage there leaves a first entry that reads
        // well, and the pack must be refused all the same.
        std::string pack = vtpack::BuildPack({Entry("a.txt", "a"), Entry("b.txt", "b")}, {}, &layout);
        c.damage(&pack, layout);
        WriteFakeDiskFile(std::string(kGame) + "a.vpf", pack);
        EXPECT_EQ(BuildPackDirectory(), -1);
        EXPECT_EQ(ErrorText, Cp932(message));
        EXPECT_EQ(HaltFlag, 1);
    }
}

// Ordinary packs may not share a name, and case does not make two names different. The report
// shows the name as the second pack stores it.
TEST_F(PackArchive, NameInTwoOrdinaryPacksStopsStartup) {
    for (const char* second : {"bg\\title.png", "BG\\Title.PNG"}) {
        SCOPED_TRACE(second);
        TearDown();
        SetUp();
        WritePack("a.vpf", {Entry("bg\\title.png", "one")});
        vtpack::PackOptions keepCase;
        // Lets the second name go into the pack in the case given here, which the expected message
        // then repeats.
        keepCase.keepCase = true;
        WritePack("b.vpf", {Entry(second, "two")}, keepCase);
        EXPECT_EQ(BuildPackDirectory(), -1);
        EXPECT_EQ(ErrorText, Cp932("パックファイル内のファイル\n[") + second + Cp932("]が\n重複しています。"));
        EXPECT_EQ(HaltFlag, 0) << "reported as not fatal; start-up stops on the result";
    }
}

// Whatever the directory's size (a small one is sorted whole, a large one
// by its hashes alone), names are settled in merge order: an update pack
// takes names over, and a duplicate is reported before a damaged pack that
// the merge would only reach after it.
TEST_F(PackArchive, NamesAreSettledInMergeOrderAtEverySize) {
    for (uint32_t entries : {20u, 6000u}) {
        SCOPED_TRACE(::testing::Message() << entries << " entries");
        TearDown();
        SetUp();
        std::vector<EntryInput> base = vtpack::GeneratedEntries(0, entries);
        // This name and kCollidingNameB in b.vpf have one hash but differ, so the merge must keep
        // both.
        base.push_back(Entry(vtpack::kCollidingNameA, "A"));
        WritePack("a.vpf", base);
        WritePack("b.vpf", {Entry(vtpack::kCollidingNameB, "B")});
        // Takes over three names: one generated entry as written, one in other case, and the
        // colliding name of b.vpf, while the A entry with the same hash has to survive.
        WritePack("pac\\update1.vpf", {Entry("gen\\0000007.dat", "seven"), Entry(vtpack::kCollidingNameB, "B2"),
                                        Entry("GEN\\0000003.DAT", "three")});
        ASSERT_EQ(BuildPackDirectory(), 0);
        // The base pack has one entry beyond the generated ones, b.vpf has one and the update has
        // three, which makes five. Entries that were taken over keep their place in the arrays.
        ASSERT_EQ(DirectoryCount, entries + 5);
        EXPECT_EQ(LoadFromPacks("gen\\0000007.dat").data, "seven");
        EXPECT_EQ(LoadFromPacks("gen\\0000003.dat").data, "three");
        EXPECT_EQ(LoadFromPacks(vtpack::kCollidingNameA).data, "A") << "an equal hash is not an equal name";
        EXPECT_EQ(LoadFromPacks(vtpack::kCollidingNameB).data, "B2");
        size_t zeroOrOne = 0;
        // An entry taken over is marked by a hash of 0 or 1. The sum therefore counts such
        // entries, provided that no live name here hashes to 0 or 1.
        for (uint32_t i = 0; i < DirectoryCount; ++i) zeroOrOne += PackDirectory.hashes[i] <= 1 ? 1 : 0;
        EXPECT_EQ(zeroOrOne, 3u) << "the three entries taken over";
        // The marks must not break the ascending order of the hashes, which holds for the whole
        // directory, entries taken over included.
        for (uint32_t i = 1; i < DirectoryCount; ++i) ASSERT_LE(PackDirectory.hashes[i - 1], PackDirectory.hashes[i]);
    }
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "damaged pack first" : "duplicate first");
        TearDown();
        SetUp();
        // Listed forwards the merge meets the repeated name in b.vpf before the broken c.vpf;
        // listed backwards it meets c.vpf first. Whichever comes first is the one reported.
        FakeDiskState().reverseListing = reverse;
        std::vector<EntryInput> first = vtpack::GeneratedEntries(0, 3000);
        WritePack("a.vpf", first);
        WritePack("b.vpf", {Entry("gen\\0000042.dat", "again")});
        std::string damaged = vtpack::BuildPack({Entry("c.txt", "c")}, {});
        // 150000 together with the 3001 other entries stays below the limit for all packs, so
        // c.vpf passes registration and fails when its directory is read.
        vtpack::SetHeaderEntryCount(&damaged, 150000);
        WriteFakeDiskFile(std::string(kGame) + "c.vpf", damaged);
        EXPECT_EQ(BuildPackDirectory(), -1);
        if (reverse)
            EXPECT_EQ(ErrorText, Cp932("パックファイル仕様が現在の仕様と一致しません。\n\n[.\\c.vpf]"));
        else
            EXPECT_EQ(ErrorText, Cp932("パックファイル内のファイル\n[gen\\0000042.dat]が\n重複しています。"));
    }
}

// An update pack is put behind the ordinary packs even when the disk lists it before them, so its
// entries win in both listing orders. Names that it does not carry still come from the others.
TEST_F(PackArchive, UpdatePacksOverrideWhateverTheDiskOrder) {
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "listed backwards" : "listed forwards");
        TearDown();
        SetUp();
        FakeDiskState().reverseListing = reverse;
        WritePack("a.vpf", {Entry("bg\\title.png", "base"), Entry("keep.txt", "kept")});
        WritePack("pac\\Update3.VPF", {Entry("BG\\Title.png", "updated"), Entry("new.txt", "new")});
        WritePack("z.vpf", {Entry("other.txt", "other")});
        ASSERT_EQ(BuildPackDirectory(), 0);
        // update3 has slot 2, its number less one, and the path is kept in lower case whatever the
        // disk says.
        EXPECT_STREQ(UpdatePackPaths[2], ".\\pac\\update3.vpf");
        EXPECT_STREQ(PackPaths[PackCount - 1], ".\\pac\\update3.vpf") << "update packs come last";
        EXPECT_EQ(LoadFromPacks("bg\\title.png").data, "updated");
        EXPECT_EQ(LoadFromPacks("keep.txt").data, "kept");
        EXPECT_EQ(LoadFromPacks("new.txt").data, "new");
        EXPECT_EQ(LoadFromPacks("other.txt").data, "other");
    }
}

TEST_F(PackArchive, LaterUpdatePackWinsAndPlainPacksMayNotRepeatANameOfOne) {
    // update2 lies in the game folder and update1 in pac. The number decides and not the folder,
    // so "two" wins over "one" and "base".
    WritePack("update2.vpf", {Entry("x.txt", "two")});
    WritePack("pac\\update1.vpf", {Entry("x.txt", "one")});
    WritePack("base.vpf", {Entry("x.txt", "base")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(LoadFromPacks("x.txt").data, "two");
    // x.txt is in three packs, and the value is still 1: it marks that a repeat was met and does
    // not count how often.
    EXPECT_EQ(DuplicateNamesSeen, 1);
}

TEST_F(PackArchive, UpdatePackOverridesAnEntryWhoseHashIsZero) {
    // An overridden entry's hash becomes 0, or 1 when it was 0: it must not
    // come back under either.
    std::vector<EntryInput> base = {Entry("a.txt", "base")};
    WritePack("base.vpf", base);
    WritePack("update1.vpf", {Entry("a.txt", "new")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(LoadFromPacks("a.txt").data, "new");
    size_t zeroOrOne = 0;
    // One entry is left with a marking hash, the one from base.vpf. The lookup above has already
    // shown that the name leads to the new entry.
    for (uint32_t i = 0; i < DirectoryCount; ++i) zeroOrOne += PackDirectory.hashes[i] <= 1 ? 1 : 0;
    EXPECT_EQ(zeroOrOne, 1u);
}

TEST_F(PackArchive, EqualHashesAreNotDuplicates) {
    // Both names are 11 bytes long. This makes sure that the pair still collides, without which
    // the rest would prove nothing.
    ASSERT_EQ(MurmurHash2(vtpack::kCollidingNameA, 11), MurmurHash2(vtpack::kCollidingNameB, 11));
    for (bool samePack : {true, false}) {
        SCOPED_TRACE(samePack ? "one pack" : "two packs");
        TearDown();
        SetUp();
        if (samePack) {
            WritePack("a.vpf", {Entry(vtpack::kCollidingNameA, "A"), Entry(vtpack::kCollidingNameB, "B")});
        } else {
            WritePack("a.vpf", {Entry(vtpack::kCollidingNameA, "A")});
            WritePack("b.vpf", {Entry(vtpack::kCollidingNameB, "B")});
        }
        ASSERT_EQ(BuildPackDirectory(), 0);
        // Equal hashes raise the mark even though the names differ, so it tells of a possible
        // repeat. Telling A from B is then left to a comparison of the names.
        EXPECT_EQ(DuplicateNamesSeen, 1);
        EXPECT_EQ(LoadFromPacks(vtpack::kCollidingNameA).data, "A");
        EXPECT_EQ(LoadFromPacks(vtpack::kCollidingNameB).data, "B");
    }
}

TEST_F(PackArchive, ScanFindsPacksInTheFolderAndPacOnly) {
    // Two of these are packs to be found. The others each miss one condition: too deep a folder,
    // another folder than pac, an extension that merely begins with .vpf, and a folder with a
    // pack's name.
    WritePack("top.vpf", {Entry("top.txt", "t")});
    WritePack("PAC\\inpac.VPF", {Entry("inpac.txt", "p")});
    WritePack("pac\\pac\\deeper.vpf", {Entry("deeper.txt", "d")});
    WritePack("other\\elsewhere.vpf", {Entry("elsewhere.txt", "e")});
    WritePack("notapack.vpfx", {Entry("x.txt", "x")});
    MakeFakeDiskFolder(std::string(kGame) + "folder.vpf");
    ASSERT_EQ(BuildPackDirectory(), 0);
    ASSERT_EQ(PackCount, 2);
    // Paths are kept relative to the game folder and in lower case, so PAC\inpac.VPF appears as
    // .\pac\inpac.vpf, behind the pack of the top folder.
    EXPECT_STREQ(PackPaths[0], ".\\top.vpf");
    EXPECT_STREQ(PackPaths[1], ".\\pac\\inpac.vpf");
    EXPECT_EQ(LoadFromPacks("inpac.txt").data, "p");
    ResourceFile record;
    EXPECT_EQ(FindInPackDirectory(&record, "deeper.txt"), 0);
    EXPECT_EQ(FindInPackDirectory(&record, "elsewhere.txt"), 0);
}

TEST_F(PackArchive, DeepScanStopsAtThirtyTwoLevels) {
    std::string folder = "pac";
    // One pac and 31 more make thirty-two nested folders, the depth at which the scan gives up
    // with an error.
    for (int i = 0; i < 31; ++i) folder += "\\pac";
    MakeFakeDiskFolder(std::string(kGame) + folder);
    EXPECT_EQ(ScanPackFolders(100, "."), -1);
    EXPECT_EQ(ErrorText, Cp932("フォルダの階層が深すぎます。"));
    EXPECT_EQ(HaltFlag, 1);

    TearDown();
    SetUp();
    MakeFakeDiskFolder(std::string(kGame) + "pac\\pac\\pac");
    // With the same arguments three nested folders pass, so the refusal above comes from the depth
    // and not from the nesting as such.
    EXPECT_EQ(ScanPackFolders(100, "."), 0);
}

// Having a pack is not enough to set PacksPresent; one of the packs must hold vtbin\vtcfg.vbn. The
// second pack stores the name partly in capitals, and it counts all the same.
TEST_F(PackArchive, ConfigurationInAPackMarksRelease) {
    WritePack("a.vpf", {Entry("x.txt", "x")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(PacksPresent, 0);
    // Clears the registration but not the disk, so the second run reads a.vpf again together with
    // b.vpf.
    ResetPackArchiveState();
    WritePack("b.vpf", {Entry("VTBIN\\vtcfg.vbn", "cfg")}, [] {
        vtpack::PackOptions o;
        o.keepCase = true;
        return o;
    }());
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(PacksPresent, 1);
}

TEST_F(PackArchive, PacksStayReachableAfterTheCurrentFolderChanges) {
    // The pack is registered under a path relative to the game folder. When another folder becomes
    // current, the load must still open the pack in the old place instead of looking for .\a.vpf
    // in the new one.
    WritePack("a.vpf", {Entry("only\\in\\pack.txt", "packed")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    // Development: the compiler's work folder becomes current.
    Fake().currentFolder = "c:\\work\\";
    MakeFakeDiskFolder("c:\\work");
    const Loaded got = LoadFromPacks("only\\in\\pack.txt");
    EXPECT_EQ(got.loaded, 0);
    EXPECT_EQ(got.data, "packed");
}

TEST_F(PackArchive, VanishedPackIsReported) {
    WritePack("a.vpf", {Entry("x.txt", "x")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    ResourceFile record;
    ASSERT_EQ(FindInPackDirectory(&record, "x.txt"), kSourcePack);
    // Removed between the lookup and the load. The record is still filled, so the load is the
    // first to notice, and it reports the pack as impossible to open.
    std::filesystem::remove(FakeDiskPath(std::string(kGame) + "a.vpf"));
    EXPECT_EQ(LoadPackEntry(&record, "x.txt"), -3);
    EXPECT_EQ(ErrorText, Cp932("[内部エラー]\n\nパックファイル[.\\a.vpf]が\nオープンできませんでした。"));
    ResourceFile again;
    // A new lookup also needs the pack's file and not just the hashes in memory. It returns -2 for
    // a pack that cannot be read, where 0 would mean that the name is unknown.
    EXPECT_EQ(FindInPackDirectory(&again, "x.txt"), -2);
}

TEST_F(PackArchive, LookupsFindEveryEntryOfALargeDirectory) {
    vtpack::PackOptions options;
    options.recovery = false;
    std::vector<EntryInput> entries = vtpack::GeneratedEntries(0, 5000);
    for (int i = 0; i < 50; ++i) entries.push_back(Entry("data\\" + std::to_string(i) + ".txt", std::to_string(i * i)));
    WritePack("a.vpf", entries, options);
    WritePack("b.vpf", vtpack::GeneratedEntries(5000, 3000), options);
    ASSERT_EQ(BuildPackDirectory(), 0);
    // 5000 generated and 50 data entries in a.vpf and 3000 more in b.vpf.
    ASSERT_EQ(DirectoryCount, 8050u);
    for (uint32_t i = 1; i < DirectoryCount; ++i) ASSERT_LE(PackDirectory.hashes[i - 1], PackDirectory.hashes[i]);
    char name[32];
    // Every seventh name is enough to reach entries from both packs. Numbers below 5000 must come
    // from pack 0 and the rest from pack 1.
    for (uint32_t i = 0; i < 8000; i += 7) {
        std::snprintf(name, sizeof name, "gen\\%07u.dat", i);
        ResourceFile record;
        ASSERT_EQ(FindInPackDirectory(&record, name), kSourcePack) << name;
        EXPECT_EQ(record.packIndex, i < 5000 ? 0 : 1);
        // directoryIndex refers to the sorted arrays, so the hash found at that place must be that
        // of the name asked for.
        EXPECT_EQ(PackDirectory.hashes[record.directoryIndex], MurmurHash2(name, std::strlen(name)));
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(LoadFromPacks("data\\" + std::to_string(i) + ".txt").data, std::to_string(i * i));
    ResourceFile record;
    // A name of the same form that no pack holds has to end the search with 0.
    EXPECT_EQ(FindInPackDirectory(&record, "gen\\9999999.dat"), 0);
}

TEST_F(PackArchive, SortHandlesRunsOfEqualHashes) {
    // Many equal keys and already sorted or reversed input.
    PackDirectory = PackDirectoryArrays{};
    const uint32_t n = 5000;
    for (uint32_t i = 0; i < n; ++i) {
        // One value in three is 7, which gives 1667 equal keys. Between them the first half falls,
        // from 4999 at index 1, and the second half rises.
        PackDirectory.hashes.push_back(i % 3 == 0 ? 7u : (i < n / 2 ? n - i : i));
        // The pack index holds the original position of the entry, which lets the loop below trace
        // each one back after the sort.
        PackDirectory.packIndexes.push_back(static_cast<int32_t>(i));
        PackDirectory.positions.push_back(i * 10);
    }
    const auto hashesBefore = PackDirectory.hashes;
    SortPackEntries();
    for (uint32_t i = 1; i < n; ++i) ASSERT_LE(PackDirectory.hashes[i - 1], PackDirectory.hashes[i]);
    // The hashes being in order is not enough: an entry must keep its own pack index and position,
    // or a lookup would read from the wrong place. The order among equal hashes is left open.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t original = static_cast<uint32_t>(PackDirectory.packIndexes[i]);
        ASSERT_EQ(PackDirectory.positions[i], original * 10) << "the arrays move together";
        ASSERT_EQ(PackDirectory.hashes[i], hashesBefore[original]);
    }
}

// Applying the name table twice gives the byte back, so one table serves for scrambling and for
// reading. The script key holds the checksum with its highest byte first.
TEST_F(PackArchive, NameTableIsItsOwnInverseAndTheKeyIsTheTitleWordsCrc) {
    BuildPackNameTableAndScriptKey();
    int moved = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(PackNameTable[PackNameTable[i]], i);
        EXPECT_EQ(PackNameTable[i], kPackNameTable[i]) << "the engine and the tools share one table";
        moved += PackNameTable[i] != i ? 1 : 0;
    }
    // In a table that is its own inverse the moved bytes come in pairs, so 24 of them are twelve
    // swaps.
    EXPECT_EQ(moved, 24);
    const uint32_t crc = Crc32(kScriptTitleWord, kScriptTitleWordLength);
    EXPECT_EQ(ScriptKey[0], crc >> 24);
    EXPECT_EQ(ScriptKey[3], crc & 0xFF);
}

TEST_F(PackArchive, AppendedPackIsReadFromTheExecutable) {
    // A single-file game: the pack sits behind the program and its trailer.
    const std::string program(5000, 'M');
    // The configuration entry makes PacksPresent 1, and the second entry checks that data offsets
    // are taken from the start of the pack and not of the file.
    const std::string pack = vtpack::BuildPack({Entry("vtbin\\vtcfg.vbn", "config"), Entry("a.txt", TextBytes(3000))}, {});
    WriteFakeDiskFile("c:\\games\\demo\\game.exe", program + std::string(64, 'T') + pack);
    std::strcpy(ExePath, "c:\\games\\demo\\game.exe");
    SingleFilePackage = 1;
    // The two offsets add up: 5000 bytes of program and 64 of trailer put the pack at byte 5064 of
    // the executable.
    PackageOffset = 5000;
    PackBaseOffset = 64;
    // With SingleFilePackage set the folder is not searched, so this pack must stay out of the
    // count and its file unknown.
    WritePack("loose.vpf", {Entry("b.txt", "not read")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(PackCount, 1);
    EXPECT_EQ(PacksPresent, 1);
    EXPECT_EQ(LoadFromPacks("a.txt").data, TextBytes(3000));
    EXPECT_EQ(LoadFromPacks("b.txt").found, 0);
    // Set back by hand, so that the path of this executable does not reach later tests.
    ExePath[0] = '\0';
}

}  // namespace
