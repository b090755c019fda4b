// The vtpack command line: its usage and exit codes, packs from a folder and
// from a list, and the damage it writes on request, checked with its own
// listing and the writer's reader.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/pack_names.h"
#include "tools/vtpack/pack_listing.h"
#include "tools/vtpack/pack_writer.h"

namespace {

namespace fs = std::filesystem;

// The result of a command run through the shell. exitCode is -1 when the shell could not be
// started or did not exit normally, which no test expects as a code.
struct CliRun {
    int exitCode;
    std::string output;  // stdout and stderr
};

class VtpackCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same moment apart. Tests inside one
        // process share this folder name, so it is emptied before a test as well as after.
        dir_ = fs::path(::testing::TempDir()) / ("vtpack-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    CliRun Vtpack(const std::string& arguments) {
        // popen reads standard output alone, so standard error is joined to it to make messages
        // searchable. The arguments pass through the shell, which is why paths are quoted with P.
        const std::string command = std::string(VT_VTPACK_PATH) + " " + arguments + " 2>&1";
        CliRun run{-1, ""};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return run;
        char buffer[4096];
        // The pipe is read to its end before pclose, so a long listing cannot leave the tool stuck
        // on a full pipe.
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
        const int status = ::pclose(pipe);
        // pclose returns a wait status, not the exit code, so the code has to be taken out of it.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    void Write(const std::string& relative, const std::string& bytes) {
        const fs::path file = dir_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty string; nothing fails here, so a missing pack
    // shows up in the check that uses the bytes.
    std::string Read(const std::string& relative) {
        std::ifstream in(dir_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string P(const std::string& relative) { return "'" + (dir_ / relative).string() + "'"; }

    fs::path dir_;
};

TEST_F(VtpackCli, UsageAndExitCodes) {
    const CliRun help = Vtpack("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("vtpack [options] OUTPUT.vpf FOLDER"), std::string::npos);
    // Exit code 2 stands for a command line the tool rejects, 1 for a well-formed one whose folder
    // or pack cannot be used.
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"", 2, "nothing to do"},
        {"--frobnicate out.vpf in", 2, "unknown option --frobnicate"},
        {"out.vpf", 2, "give OUTPUT.vpf and FOLDER"},
        {"--level 12 out.vpf in", 2, "--level"},
        {"--generate", 2, "needs a value"},
        {"OUT no-such-folder", 1, "is not a folder"},
        {"--list no-such.vpf", 1, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string arguments = c.arguments;
        // The table cannot hold the test folder's path, so a leading OUT is replaced here.
        // substr(3) keeps the space: "OUT no-such-folder" becomes the quoted out.vpf path, a space
        // and no-such-folder.
        if (arguments.rfind("OUT ", 0) == 0) arguments = P("out.vpf") + arguments.substr(3);
        const CliRun run = Vtpack(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST_F(VtpackCli, PacksAFolderUnderLowerCaseNames) {
    // 3000 equal bytes shrink well under compression while the 7 bytes of "read me" do not, so one
    // folder shows both storage methods.
    Write("game/BG/Title.png", std::string(3000, 'p'));
    Write("game/vtbin/vtcfg.vbn", "config");
    Write("game/Readme.TXT", "read me");
    ASSERT_EQ(Vtpack(P("game.vpf") + " " + P("game")).exitCode, 0);
    std::vector<vtpack::EntryLayout> layout;
    std::string error;
    ASSERT_TRUE(vtpack::ReadPackLayout(Read("game.vpf"), &layout, &error)) << error;
    ASSERT_EQ(layout.size(), 3u);
    // Entries are expected in the order of their lower-cased names, bg, readme, vtbin, with
    // backslashes as separators, whatever order the file system lists them in.
    EXPECT_EQ(layout[0].name, "bg\\title.png");
    EXPECT_EQ(layout[0].method, 1) << "compressed where that is smaller";
    EXPECT_EQ(layout[1].name, "readme.txt");
    EXPECT_EQ(layout[1].method, 0);
    EXPECT_EQ(layout[2].name, "vtbin\\vtcfg.vbn");

    const CliRun list = Vtpack("--list " + P("game.vpf"));
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("3 entries"), std::string::npos);

    // The same folder with --stored must leave even the 3000-byte file uncompressed. layout is
    // reused, so leftovers of the first pack, which had a method 1 entry, would fail the loop
    // below.
    ASSERT_EQ(Vtpack("--stored " + P("stored.vpf") + " " + P("game")).exitCode, 0);
    ASSERT_TRUE(vtpack::ReadPackLayout(Read("stored.vpf"), &layout, &error));
    for (const auto& entry : layout) EXPECT_EQ(entry.method, 0) << entry.name;
}

TEST_F(VtpackCli, PacksAListAndRefusesDuplicates) {
    Write("files/a.bin", "aaa");
    Write("files/b.bin", "bbb");
    // The list holds a comment, a bare name that is both source and entry, an entry name and its
    // source split by a tab, and a blank line. The sources lie beside the list, not in the working
    // directory.
    Write("files/list.txt", "# game files\na.bin\nsnd\\Voice.ogg\tb.bin\n\n");
    ASSERT_EQ(Vtpack("--files " + P("files/list.txt") + " --collision-pair --generate 3 " + P("l.vpf")).exitCode, 0);
    std::vector<vtpack::EntryLayout> layout;
    std::string error;
    ASSERT_TRUE(vtpack::ReadPackLayout(Read("l.vpf"), &layout, &error));
    std::vector<std::string> names;
    for (const auto& entry : layout) names.push_back(entry.name);
    // List entries come first in list order, then the collision pair, then the generated files
    // numbered from 0. Unlike a folder pack, this one is not sorted by name.
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "snd\\voice.ogg", "p\\16652.png", "p\\19533.png",
                                               "gen\\0000000.dat", "gen\\0000001.dat", "gen\\0000002.dat"}));

    // A.BIN differs from the listed a.bin in case alone, so it clashes once names are lower-cased.
    const CliRun twice = Vtpack("--files " + P("files/list.txt") + " --add A.BIN=" + P("files/b.bin") + " " + P("d.vpf"));
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.output.find("two entries are named a.bin"), std::string::npos) << twice.output;
    EXPECT_EQ(Vtpack("--allow-duplicates --files " + P("files/list.txt") + " --add A.BIN=" + P("files/b.bin") + " " +
                     P("d.vpf"))
                  .exitCode,
              0);
}

TEST_F(VtpackCli, DamageOnRequestShowsInTheListing) {
    // Stored uncompressed, the 5000 bytes keep their full length, so block 1 exists to be flipped
    // and block 9 does not.
    Write("game/big.bin", std::string(5000, '\x5A'));
    struct Case {
        // The options that alter the pack, and the exit code --list must then give. A changed
        // header version or recovery parity leaves that code at 0.
        const char* damage;
        int listExit;
    };
    const Case cases[] = {
        {"", 0},
        {"--flip big.bin:1", 1},
        {"--flip big.bin:last:7", 1},
        {"--set-method big.bin:2", 1},
        {"--truncate 100", 1},
        {"--header-version 233", 0},
        {"--no-magic", 1},
        {"--damage-recovery big.bin:parity", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        // Writing a damaged pack is itself a success; the fault is for the listing to report.
        // d.vpf is written anew in each round.
        ASSERT_EQ(Vtpack(std::string("--stored ") + c.damage + " " + P("d.vpf") + " " + P("game")).exitCode, 0);
        EXPECT_EQ(Vtpack("--list " + P("d.vpf")).exitCode, c.listExit);
    }
    // Damage aimed at a block or an entry that does not exist is an error of the packing run
    // itself.
    EXPECT_EQ(Vtpack("--stored --flip big.bin:9 " + P("d.vpf") + " " + P("game")).exitCode, 1) << "no block 9";
    EXPECT_EQ(Vtpack("--stored --flip nothing.bin:0 " + P("d.vpf") + " " + P("game")).exitCode, 1);
}

// A directory may announce any size. The listing must judge the entry from
// its stored bytes and never allocate what the size field claims (a 120-byte
// pack once asked for 4 GiB).
TEST(VtpackListing, AnnouncedSizesAreCheckedNotTrusted) {
    std::vector<vtpack::EntryLayout> layout;
    const std::string text(3000, 'q');
    vtpack::PackOptions small;
    // Leaving recovery data out keeps the pack under the 200 bytes asserted below, tiny beside the
    // sizes it will announce.
    small.recovery = false;
    const std::string intact =
        vtpack::BuildPack({{"a.txt", text, kPackMethodZlib, vtpack::kTypeByExtension}}, small, &layout);
    ASSERT_EQ(layout.size(), 1u);
    ASSERT_LT(intact.size(), 200u);
    struct Case {
        uint32_t size;
        const char* state;
    };
    // Deflate gains roughly 1032 to 1 at best, so under 200 stored bytes cannot yield the two huge
    // sizes. 3001, 2999 and 0 are small enough to try, and fail because the stream yields 3000
    // bytes.
    const Case cases[] = {
        {3000, "ok"},
        {0xFFFFFFFFu, "DAMAGED (size)"},
        {0x7FFFFFFFu, "DAMAGED (size)"},
        {3001, "DAMAGED (zlib stream)"},
        {2999, "DAMAGED (zlib stream)"},
        {0, "DAMAGED (zlib stream)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string pack = intact;
        // Only the copy's size field changes; the compressed bytes stay intact, so the announced
        // size alone decides the verdict.
        vtpack::SetEntrySize(&pack, layout[0], c.size);
        std::string listing;
        std::string error;
        const bool ok = vtpack::ListPackContents(pack, "p.vpf", &listing, &error);
        EXPECT_EQ(ok, std::string(c.state) == "ok");
        // Damage is told by the false result and the listing text; error stays empty for it.
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_NE(listing.find(std::string("a.txt  ") + c.state), std::string::npos) << listing;
    }
    // A stream cut short is damaged whatever size it announces.
    std::string cut = intact;
    // The file now ends halfway through the entry's stored bytes, so the range the directory gives
    // runs past the end.
    cut.resize(layout[0].dataOffset + layout[0].storedSize / 2);
    std::string listing;
    std::string error;
    EXPECT_FALSE(vtpack::ListPackContents(cut, "p.vpf", &listing, &error));
    EXPECT_NE(listing.find("DAMAGED (data outside the file)"), std::string::npos) << listing;
}

TEST_F(VtpackCli, ListRefusesAHugeAnnouncedSize) {
    Write("game/text.txt", std::string(3000, 'q'));
    // 4294967295 is 0xFFFFFFFF, the largest size of the table above, this time written and listed
    // through the command line.
    ASSERT_EQ(Vtpack("--zlib --set-size text.txt:4294967295 " + P("h.vpf") + " " + P("game")).exitCode, 0);
    const CliRun list = Vtpack("--list " + P("h.vpf"));
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_NE(list.output.find("DAMAGED (size)"), std::string::npos) << list.output;
}

TEST_F(VtpackCli, SplitWritesManyPacks) {
    // This must run before empty.txt is written below. The generated entries alone do not save a
    // run whose list file cannot be read.
    EXPECT_EQ(Vtpack("--generate 5 " + P("many.vpf") + " --files " + P("empty.txt")).exitCode, 1)
        << "the list file is missing";
    Write("empty.txt", "");
    // Five entries at two a pack make 2 + 2 + 1, and many.vpf becomes many-000.vpf to
    // many-002.vpf.
    ASSERT_EQ(Vtpack("--generate 5 --split 2 " + P("many.vpf") + " --files " + P("empty.txt")).exitCode, 0);
    std::vector<std::vector<std::string>> names;
    for (const char* file : {"many-000.vpf", "many-001.vpf", "many-002.vpf"}) {
        std::vector<vtpack::EntryLayout> layout;
        std::string error;
        ASSERT_TRUE(vtpack::ReadPackLayout(Read(file), &layout, &error)) << file << ": " << error;
        names.emplace_back();
        for (const auto& entry : layout) names.back().push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"gen\\0000000.dat", "gen\\0000001.dat"},
                                                            {"gen\\0000002.dat", "gen\\0000003.dat"},
                                                            {"gen\\0000004.dat"}}));
    EXPECT_FALSE(fs::exists(dir_ / "many-003.vpf"));

    // Damage naming an entry lands in the one pack that holds it.
    Write("one.bin", "z");
    // Four entries at two a pack: x\y.bin and gen\0000000.dat go into hit-000, the other two into
    // hit-001. The inner quotes keep the shell from eating the backslash.
    ASSERT_EQ(Vtpack("--generate 3 --add 'x\\y.bin'=" + P("one.bin") + " --split 2 --stored --flip 'x\\y.bin:0' " +
                     P("hit.vpf") + " --files " + P("empty.txt"))
                  .exitCode,
              0);
    EXPECT_EQ(Vtpack("--list " + P("hit-000.vpf")).exitCode, 1) << "added files come before generated ones";
    EXPECT_EQ(Vtpack("--list " + P("hit-001.vpf")).exitCode, 0);
    // Names must differ across all the packs.
    EXPECT_EQ(Vtpack("--generate 3 --add 'GEN\\0000000.dat'=" + P("one.bin") + " --split 2 " + P("dup.vpf") +
                     " --files " + P("empty.txt"))
                  .exitCode,
              1);
}

}  // namespace
