// The resource locator over loose files on the test disk, scripted compiler
// output and packs from the project's writer: name normalisation, extension
// orders, the order of the sources, and the loaders and memory groups.
#include "core/files/resource_locator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/pack_fixture.h"

namespace {

// Gives the locator tests their helpers on top of PackFixture. A test puts files on the fake disk,
// in packs or in compiler items, sets the extension orders, then checks what Resolve reports and
// what Load reads back.
class ResourceLocator : public PackFixture {
protected:
    struct Resolved {
        int32_t result;
        std::string path;
        ResourceFile record;
    };
    // ResolveResourceName rewrites the name it is given, so it gets a private, terminated copy and
    // callers can pass literals. The record is kept with the result because Load needs it to know
    // which source to read.
    static Resolved Resolve(const std::string& name, uint8_t kind) {
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        Resolved r;
        char out[kPathBytes];
        r.result = ResolveResourceName(&r.record, out, buffer.data(), kind);
        r.path = out;
        return r;
    }
    // The bytes the record's loader gives.
    static std::string Load(Resolved& r, const std::string& name) {
        // The marker equals none of the contents the tests expect, so a failed load shows up as a
        // plain mismatch. The bytes are copied into the string before the record's data is freed.
        if (LoadResourceData(&r.record, name.c_str()) != 0) return "<failed>";
        std::string data(reinterpret_cast<const char*>(r.record.data), r.record.size);
        FreeResourceData(&r.record);
        return data;
    }
    void Loose(const std::string& path, const std::string& data) { WriteFakeDiskFile(std::string(kGame) + path, data); }
};

// The same name exists loose as .bmp and packed as .png. Each extension is tried in all sources
// before the next one, so the order table decides here, although loose files otherwise come before
// packs.
TEST_F(ResourceLocator, ExtensionOrderComesBeforeTheSources) {
    Loose("bg\\title.bmp", "loose bmp");
    WritePack("a.vpf", {Entry("bg\\title.png", "packed png")});
    ASSERT_EQ(BuildPackDirectory(), 0);

    // Code 1 is .png and code 2 is .bmp. No loose title.png exists, so the search reaches the pack
    // and stops there before .bmp is tried.
    const uint8_t pngFirst[7] = {1, 2, 0, 0, 0, 0, 0};
    std::memcpy(ImageExtensionOrder, pngFirst, 7);
    Resolved r = Resolve("BG/Title", kResourceImage);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.path, "bg\\title.png");
    EXPECT_EQ(r.record.sourceKind, kSourcePack);
    EXPECT_EQ(r.record.fileType, kFileTypePng);
    EXPECT_EQ(Load(r, r.path), "packed png");

    // The leading 0 is skipped rather than ending the order. Code 2 then finds the loose .bmp
    // before code 1 is reached.
    const uint8_t bmpFirst[7] = {0, 2, 1, 0, 0, 0, 0};
    std::memcpy(ImageExtensionOrder, bmpFirst, 7);
    r = Resolve("BG/Title", kResourceImage);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.path, "bg\\title.bmp");
    EXPECT_EQ(r.record.sourceKind, kSourceLooseFile);
    EXPECT_EQ(r.record.fileType, kFileTypeBmp);
    EXPECT_EQ(Load(r, r.path), "loose bmp");
}

TEST_F(ResourceLocator, EveryExtensionOfTheOrdersAndCodesOutsideThem) {
    struct Case {
        uint8_t kind;
        uint8_t code;
        const char* file;
        uint8_t type;
    };
    const Case cases[] = {
        {kResourceImage, 1, "a.png", kFileTypePng}, {kResourceImage, 2, "a.bmp", kFileTypeBmp},
        {kResourceImage, 3, "a.jpg", kFileTypeJpg}, {kResourceImage, 4, "a.gif", kFileTypeGif},
        {kResourceImage, 5, "a.psb", kFileTypePsb}, {kResourceImage, 6, "a.webp", kFileTypeWebp},
        {kResourceSound, 1, "a.ogg", kFileTypeOgg}, {kResourceSound, 2, "a.wav", kFileTypeWav},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The fixture is restarted by hand because all rows share one test body, and each row
        // should start without the files and orders of the row before.
        TearDown();
        SetUp();
        Loose(c.file, "x");
        // Codes out of range are skipped like 0, the last entry finds the file.
        uint8_t* order = c.kind == kResourceImage ? ImageExtensionOrder : SoundExtensionOrder;
        // These are the entries the locator reads: seven for images, two for sounds. The row for
        // a.webp therefore searches with {200, 0, 0, 0, 0, 0, 6}, and the sound row for a.wav with
        // {200, 2}.
        const size_t length = c.kind == kResourceImage ? 7 : 2;
        std::memset(order, 0, length);
        order[0] = 200;
        order[length - 1] = c.code;
        Resolved r = Resolve("a", c.kind);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.path, c.file);
        EXPECT_EQ(r.record.fileType, c.type);
    }
    // The eighth byte of the image order and the third of the sound order are not read.
    TearDown();
    SetUp();
    Loose("a.png", "x");
    // Code 1 would find a.png or a.ogg, both of which exist, so a result of 1 below shows that the
    // byte past the end was left alone.
    ImageExtensionOrder[7] = 1;
    SoundExtensionOrder[2] = 1;
    Loose("a.ogg", "x");
    EXPECT_EQ(Resolve("a", kResourceImage).result, 1);
    EXPECT_EQ(Resolve("a", kResourceSound).result, 1);
}

TEST_F(ResourceLocator, SourcesAreTriedLooseThenCompilerThenPack) {
    Loose("both.txt", "loose");
    // Writing this file makes x.png a folder on the loose disk. The loose lookup must not take a
    // folder for a file, so x.png has to come from the pack.
    Loose("x.png\\inner.txt", "a folder named x.png");
    // The 8 is the length of both "compiled" and "compiler". The first item's name has mixed case
    // and is looked up in lower case with '/', so these names are matched without case too.
    const CompilerItem items[] = {{"VTBIN\\Compiled.VBN", 8, reinterpret_cast<const uint8_t*>("compiled")},
                                  {"both.txt", 8, reinterpret_cast<const uint8_t*>("compiler")},
                                  {"packed.txt", 8, reinterpret_cast<const uint8_t*>("compiler")}};
    CompilerItems = items;
    CompilerItemCount = 3;
    WritePack("a.vpf", {Entry("both.txt", "pack"), Entry("packed.txt", "pack"), Entry("x.png", "pack png"),
                        Entry("vtbin\\compiled.vbn", "pack")});
    ASSERT_EQ(BuildPackDirectory(), 0);

    struct Case {
        const char* name;
        uint8_t source;
        const char* data;
    };
    // Each row leaves out the sources before the expected one: both.txt is in all three,
    // PACKED.txt in compiler output and pack, and x.png as a file only in the pack.
    const Case cases[] = {
        {"both.txt", kSourceLooseFile, "loose"},
        {"PACKED.txt", kSourceCompilerOutput, "compiler"},
        {"vtbin/compiled.vbn", kSourceCompilerOutput, "compiled"},
        {"x.png", kSourcePack, "pack png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resolved r = Resolve(c.name, kResourceAnyFile);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.record.sourceKind, c.source);
        EXPECT_EQ(Load(r, r.path), c.data);
    }
    Resolved r = Resolve("x.png", kResourceImage);
    EXPECT_EQ(r.record.fileType, kFileTypePng) << "a pack entry's type comes from its entry";
}

TEST_F(ResourceLocator, NamesAreNormalisedAndMatchedWithoutAsciiCase) {
    Loose("bg\\title.png", "title");
    // The lambda is called on the spot to pass options with one field changed. With keepCase the
    // pack stores "Snd\Voice.OGG" as written, so the match itself has to ignore case.
    WritePack("a.vpf", {Entry("Snd\\Voice.OGG", "voice")}, [] {
        vtpack::PackOptions o;
        o.keepCase = true;
        return o;
    }());
    ASSERT_EQ(BuildPackDirectory(), 0);
    struct Case {
        const char* name;
        uint8_t kind;
        const char* path;
    };
    // The expected paths are the normalised request, not the stored spelling: the voice entry
    // comes back in lower case. In the second row "." is dropped and "bg/.." cancels out, leaving
    // bg\title.png; a trailing slash is dropped as well.
    const Case cases[] = {
        {"BG\\TITLE.PNG", kResourceImage, "bg\\title.png"},
        {"./bg/../bg/Title.png", kResourceImage, "bg\\title.png"},
        {"bg/title.png/", kResourceAnyFile, "bg\\title.png"},
        {"SND/voice.ogg", kResourceSound, "snd\\voice.ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resolved r = Resolve(c.name, c.kind);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.path, c.path);
    }
    // The name is changed in place, '\' becoming '/'.
    char name[] = "BG\\Title.png";
    char out[kPathBytes];
    ResourceFile record;
    ResolveResourceName(&record, out, name, kResourceImage);
    // Only the separators change in the caller's buffer. The capitals stay, since the lowered form
    // goes to the output path.
    EXPECT_STREQ(name, "BG/Title.png");
}

TEST_F(ResourceLocator, ShiftJisNamesKeepTheirTrailBytes) {
    // "ア" is 83 41: lowering must not touch the 'A'. "表" is 95 5C: the '\'
    // must survive the separator conversion both ways.
    const std::string a = "\x83\x41.png";
    const std::string table = "\x95\x5C.png";
    Loose("img\\" + a, "loose a");
    WritePack("a.vpf", {Entry("img\\" + table, "packed table"), Entry("\x95\x5C\\x.ogg", "in a folder")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    // With .png as the only extension left, the name without one below can match nothing but the
    // .png file.
    std::memset(ImageExtensionOrder, 0, 8);
    ImageExtensionOrder[0] = 1;

    Resolved r = Resolve("IMG/\x83\x41", kResourceImage);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.path, "img\\" + a);
    EXPECT_EQ(Load(r, r.path), "loose a");

    // The first '\' is a separator and the second is the trail byte 5C. Turning both into '/'
    // would give 95 2F and miss the entry.
    r = Resolve("img\\\x95\x5C.png", kResourceImage);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.path, "img\\" + table);
    EXPECT_EQ(Load(r, r.path), "packed table");

    // Here the 5C trail byte stands directly before a real separator, so the scan has to step over
    // whole two-byte characters. The X after it is still lowered.
    r = Resolve("\x95\x5C/X.ogg", kResourceSound);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(Load(r, r.path), "in a folder");

    // A lower-case trail byte is another character: "\x83\x61" is not "\x83\x41".
    EXPECT_EQ(Resolve("img/\x83\x61.png", kResourceAnyFile).result, 1);
}

TEST_F(ResourceLocator, KindsAndExtensionsDecideWhatIsAppended) {
    Loose("a.vcg.png", "vcg as png");
    Loose("a.vcg", "vcg");
    Loose("noext", "bare");
    ImageExtensionOrder[0] = 1;
    struct Case {
        const char* name;
        uint8_t kind;
        int32_t result;
        const char* path;
    };
    // A result of 1 means that a valid request found nothing, while -1 refuses the kind itself, as
    // for 2 and 8. A name with a known extension, such as missing.png, is looked up as it stands
    // and gets nothing appended.
    const Case cases[] = {
        {"a.vcg", kResourceImage, 0, "a.vcg.png"},  // .vcg counts as no extension for images
        {"a.vcg", kResourceAnyFile, 0, "a.vcg"},
        {"noext", kResourceAnyFile, 0, "noext"},
        {"noext", kResourceSound, 1, ""},  // the empty sound order tries nothing
        {"missing.png", kResourceImage, 1, "missing.png"},
        {"a.vcg", 2, -1, ""},
        {"a.vcg", 8, -1, ""},
        {"", kResourceAnyFile, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
        Resolved r = Resolve(c.name, c.kind);
        EXPECT_EQ(r.result, c.result);
        // The path is compared only on success, so the path column of the failing rows is not
        // checked.
        if (c.result == 0) {
            EXPECT_EQ(r.path, c.path);
        }
        // Unlike LoadPlainFile, which sets ErrorText and HaltFlag, a lookup leaves it to its
        // caller to report a failure.
        EXPECT_STREQ(ErrorText, "") << "nothing is reported";
    }
}

TEST_F(ResourceLocator, NamesTooLongForAnyFileAreNotFound) {
    Loose("a.png", "x");
    ImageExtensionOrder[0] = 1;
    const std::string longName = std::string(300, 'a');
    EXPECT_EQ(Resolve(longName, kResourceAnyFile).result, 1);
    // 256 characters and ".png" make 260 before the terminator. The name is too long only once the
    // extension is added, and that must end as not found.
    EXPECT_EQ(Resolve(std::string(256, 'b'), kResourceImage).result, 1) << "no room for the extension";
    EXPECT_EQ(Resolve(std::string(5000, 'c') + ".png", kResourceImage).result, 1);
    EXPECT_STREQ(ErrorText, "");
}

TEST_F(ResourceLocator, PackThatCannotBeOpenedRefusesTheLookup) {
    WritePack("a.vpf", {Entry("x.txt", "x")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    // The pack is removed after the directory was built, so x.txt is still listed but its pack can
    // no longer be opened. That is an error, not a missing file: Resolve gives -1 and
    // LocateResourceFile -2.
    std::filesystem::remove(FakeDiskPath(std::string(kGame) + "a.vpf"));
    EXPECT_EQ(Resolve("x.txt", kResourceAnyFile).result, -1);
    ResourceFile record;
    EXPECT_EQ(LocateResourceFile(&record, "x.txt", 0), -2);
    EXPECT_EQ(Resolve("y.txt", kResourceAnyFile).result, 1) << "other hashes open no pack";
}

TEST_F(ResourceLocator, FileTypesByExtension) {
    struct Case {
        const char* name;
        uint8_t type;
    };
    // The types are written as numbers to pin the values themselves. Only the listed spellings
    // count: .jpeg gives 0 although .jpg gives 3, and "png" without a dot has no extension.
    const Case cases[] = {{"a.BMP", 1}, {"a.png", 2},  {"a.Jpg", 3}, {"a.gif", 4}, {"a.wav", 5},  {"a.OGG", 6},
                          {"a.psd", 7}, {"a.vcg", 8},  {"a.psb", 9}, {"a.webp", 10}, {"a.jpeg", 0}, {"png", 0},
                          {"", 0},      {"a.txt", 0}};
    for (const Case& c : cases) EXPECT_EQ(GetFileTypeByExtension(c.name), c.type) << c.name;
}

TEST_F(ResourceLocator, PlainFileLoader) {
    Loose("data.bin", NoiseBytes(70000));
    Loose("empty.txt", "");
    ResourceFile record;
    // No lookup has run, so the source kind is set by hand.
    record.sourceKind = kSourceLooseFile;
    ASSERT_EQ(LoadPlainFile(&record, "data.bin"), 0);
    // Comparing inside EXPECT_TRUE keeps 70000 bytes of noise out of a failure message.
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(record.data), record.size) == NoiseBytes(70000));
    // The loader puts a zero byte after the contents and does not count it in the size.
    EXPECT_EQ(record.data[record.size], 0);
    FreeResourceData(&record);
    // An empty file is a success with size 0, unlike a missing one, which gives -3, sets the error
    // text and halt flag and leaves data null.
    ASSERT_EQ(LoadPlainFile(&record, "empty.txt"), 0);
    EXPECT_EQ(record.size, 0u);
    FreeResourceData(&record);

    EXPECT_EQ(LoadPlainFile(&record, "missing.txt"), -3);
    EXPECT_EQ(ErrorText, Cp932("[missing.txt]ファイルを\n読み込めませんでした。"));
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(record.data, nullptr);
}

// The file exists, but its read ends early. This must look the same as a missing file, with no
// partly filled buffer left in the record.
TEST_F(ResourceLocator, PlainFileCutShortWhileReadIsReported) {
    Loose("vtbin\\vtcfg.vbn", NoiseBytes(300));
    FakeDiskState().readsStopShort = true;
    ResourceFile record;
    record.sourceKind = kSourceLooseFile;
    EXPECT_EQ(LoadPlainFile(&record, "vtbin\\vtcfg.vbn"), -3);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(ErrorText, Cp932("[vtbin\\vtcfg.vbn]ファイルを\n読み込めませんでした。"));
    EXPECT_EQ(HaltFlag, 1);
}

TEST_F(ResourceLocator, FullMemoryGroupDropsItsOldestFile) {
    // Two files more than the 512 a group holds. Their sizes run from 1 to 7 bytes, so dropping
    // the wrong file would usually spoil the total.
    for (int i = 0; i < 514; ++i) Loose("m\\f" + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i % 7 + 1), 'x'));
    MemoryFileGroup& group = MemoryFileGroups[2];
    uint64_t expectedTotal = 0;
    std::vector<std::string> held;
    for (int i = 0; i < 514; ++i) {
        // The file command: append while there is room, else replace.
        const bool full = group.count >= kMemoryGroupMaxFiles;
        std::string name = "M/F" + std::to_string(i) + ".txt";
        ASSERT_EQ(LoadFileIntoMemoryGroup(2, group.count, name.data(), kResourceAnyFile, full ? 1 : 0), 0);
        held.push_back("m\\f" + std::to_string(i) + ".txt");
        expectedTotal += static_cast<uint64_t>(i % 7 + 1);
        // The expected state is tracked separately: f512 pushes out f0 and f513 pushes out f1.
        if (held.size() > 512) {
            // substr(3) skips "m\f", and stoi stops at the dot, so "m\f1.txt" gives 1.
            const int dropped = std::stoi(held.front().substr(3));
            expectedTotal -= static_cast<uint64_t>(dropped % 7 + 1);
            held.erase(held.begin());
        }
    }
    ASSERT_EQ(group.count, 512);
    EXPECT_EQ(group.totalBytes, expectedTotal);
    for (int n = 0; n < 512; ++n) ASSERT_STREQ(group.names[n], held[static_cast<size_t>(n)].c_str()) << n;
    // The newest file, f513, sits in the last slot; 513 % 7 is 2, so it has 3 bytes.
    EXPECT_EQ(group.sizes[511], static_cast<uint32_t>(513 % 7 + 1));

    // Held files are found in their group but never through the locator.
    ResourceFile record;
    EXPECT_EQ(FindInMemoryGroups(&record, "M\\F100.TXT"), kSourceMemoryGroup);
    EXPECT_EQ(record.group, 2);
    // With f0 and f1 gone, every later file has moved down two slots, which puts f100 in slot 98.
    EXPECT_EQ(record.slot, 98);
    ASSERT_EQ(LoadFromMemoryGroup(&record, "m\\f100.txt"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data), record.size), std::string(100 % 7 + 1, 'x'));
    FreeResourceData(&record);
    // Without the loose file the group holds the only copy, so the 1 below shows that the locator
    // does not search groups.
    std::filesystem::remove(FakeDiskPath(std::string(kGame) + "m\\f100.txt"));
    char name[] = "m/f100.txt";
    char out[kPathBytes];
    EXPECT_EQ(ResolveResourceName(&record, out, name, kResourceAnyFile), 1);
}

TEST_F(ResourceLocator, MemoryGroupLoadsThatFindNothingOrAreRefused) {
    char missing[] = "nothing.txt";
    // A file that is not found is no error here: the call gives 0 and the count stays as it was.
    EXPECT_EQ(LoadFileIntoMemoryGroup(0, 0, missing, kResourceAnyFile, 0), 0);
    EXPECT_EQ(MemoryFileGroups[0].count, 0);
    char name[] = "a.txt";
    // The file a.txt does not exist either, so -1 instead of 0 shows that the arguments are
    // checked first. Kind 5, group 4 and slot 513 are refused, while slot 512 is the one a full
    // group uses.
    EXPECT_EQ(LoadFileIntoMemoryGroup(0, 0, name, 5, 0), -1);
    EXPECT_EQ(LoadFileIntoMemoryGroup(4, 0, name, kResourceAnyFile, 0), -1);
    EXPECT_EQ(LoadFileIntoMemoryGroup(0, 513, name, kResourceAnyFile, 0), -1);
    EXPECT_EQ(MemoryFileGroups[0].count, 0);
}

TEST_F(ResourceLocator, RemovingAGroupEntryMovesTheRestDown) {
    for (int i = 0; i < 3; ++i) {
        // The sizes are 10, 20 and 30 bytes, 60 in all, so removing the first entry must leave 50.
        Loose("r" + std::to_string(i), std::string(static_cast<size_t>(10 * (i + 1)), 'r'));
        std::string name = "r" + std::to_string(i);
        ASSERT_EQ(LoadFileIntoMemoryGroup(1, i, name.data(), kResourceAnyFile, 0), 0);
    }
    MemoryFileGroup& group = MemoryFileGroups[1];
    ASSERT_EQ(group.totalBytes, 60u);
    // The pointer is taken before the removal, because afterwards slot 0 belongs to r1 and the
    // first file's data could no longer be reached through the group.
    uint8_t* keptData = group.data[0];
    RemoveMemoryGroupEntry(1, 0);
    EXPECT_EQ(group.count, 3) << "the caller refills the last entry";
    EXPECT_EQ(group.totalBytes, 50u);
    EXPECT_STREQ(group.names[0], "r1");
    EXPECT_STREQ(group.names[1], "r2");
    std::free(keptData);  // its data is the caller's
}

}  // namespace
