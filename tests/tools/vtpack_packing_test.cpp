// vtpack as a game maker meets it: entries compressed on many threads into
// the same pack as on one, names stored as the engine looks them up
// (Shift-JIS), a version, a summary, a created output folder, and a reason
// with every failure.
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tests/tools/cli_run.h"
#include "tools/common/whole_file.h"
#include "tools/vtpack/pack_listing.h"
#include "tools/vtpack/pack_writer.h"

namespace {

using tool_test::CliRun;

std::string Incompressible(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

std::string Text(size_t size) {
    static const char* const kWords[] = {"the ", "engine ", "draws ", "layers ", "\xE7\x94\xBB\xE5\x83\x8F ", "and ", "plays ", "sounds\n"};
    std::string s;
    for (uint32_t i = 0; s.size() < size; i = i * 1103515245u + 12345u) s += kWords[(i >> 16) % 8];
    s.resize(size);
    return s;
}

std::string Inflate(const std::string& stream, size_t size) {
    std::string out(size, '\0');
    uLongf length = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size())),
              Z_OK);
    out.resize(length);
    return out;
}

// The pieces make one zlib stream of the data whatever their number, and
// data of one piece comes out as zlib's own compress2() makes it (packs of
// small files did not change when the compression became parallel).
TEST(DeflatePieces, OneStreamTheSameOnAnyNumberOfThreads) {
    const size_t piece = vtpack::kDeflatePieceBytes;
    const std::string text = Text(3 * piece + 17);
    const size_t sizes[] = {0, 1, 1000, piece - 1, piece, piece + 1, 3 * piece + 17};
    for (int level : {0, 1, 6, 9}) {
        for (size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << size << " bytes");
            const std::string data = text.substr(0, size);
            const std::string one = vtpack::DeflatePieces(data, level, 1);
            EXPECT_EQ(vtpack::DeflatePieces(data, level, 5), one);
            EXPECT_EQ(Inflate(one, size), data);
            if (size <= piece) {
                uLongf room = compressBound(static_cast<uLong>(size));
                std::string reference(room, '\0');
                ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(reference.data()), &room,
                                    reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(size), level),
                          Z_OK);
                reference.resize(room);
                EXPECT_EQ(one, reference);
            }
        }
    }
}

class VtpackPacking : public tool_test::ToolTest {
protected:
    CliRun Vtpack(const std::string& arguments) { return Run(VT_VTPACK_PATH, arguments); }

    std::vector<vtpack::EntryLayout> Layout(const std::string& pack, uint32_t* version = nullptr) {
        std::vector<vtpack::EntryLayout> layout;
        std::string error;
        EXPECT_TRUE(vtpack::ReadPackLayout(Read(pack), &layout, &error, version)) << error;
        return layout;
    }
};

TEST_F(VtpackPacking, ManyThreadsWriteTheSamePackAsOne) {
    Write("game/big.txt", Text(2 * vtpack::kDeflatePieceBytes + 999));
    Write("game/noise.bin", Incompressible(vtpack::kDeflatePieceBytes + 5, 7));
    // A piece of noise between text: that piece alone does not shrink, its
    // entry does, so the piece must still be part of the entry's stream.
    const size_t piece = vtpack::kDeflatePieceBytes;
    Write("game/mixed.dat", Text(piece) + Incompressible(piece, 8) + Text(piece / 2));
    // Noise first: its sample does not shrink, the text after it does.
    Write("game/noisy_start.dat", Incompressible(piece, 9) + Text(2 * piece));
    for (int i = 0; i < 12; ++i) Write("game/small/" + std::to_string(i) + ".txt", Text(100 * i + 200));
    ASSERT_EQ(Vtpack("-q --jobs 1 " + P("one.vpf") + " " + P("game")).exitCode, 0);
    const CliRun many = Vtpack("--jobs 7 " + P("many.vpf") + " " + P("game"));
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_TRUE(Read("one.vpf") == Read("many.vpf"));
    EXPECT_NE(many.out.find("vtpack: wrote "), std::string::npos) << many.out;
    EXPECT_NE(many.out.find("16 entries"), std::string::npos) << many.out;
    // Compression forced on noise keeps the grown stream, on any number of threads.
    ASSERT_EQ(Vtpack("-q --zlib --jobs 1 " + P("zlib1.vpf") + " " + P("game")).exitCode, 0);
    ASSERT_EQ(Vtpack("-q --zlib --jobs 5 " + P("zlib5.vpf") + " " + P("game")).exitCode, 0);
    EXPECT_TRUE(Read("zlib1.vpf") == Read("zlib5.vpf"));
    for (const auto& entry : Layout("zlib5.vpf")) {
        EXPECT_EQ(entry.method, 1) << entry.name;
        if (entry.name == "noise.bin") {
            EXPECT_GT(entry.storedSize, entry.size);
            std::string data, error;
            ASSERT_TRUE(vtpack::ReadEntryData(Read("zlib5.vpf"), entry, &data, &error)) << error;
            EXPECT_TRUE(data == Read("game/noise.bin"));
        }
    }

    const std::string pack = Read("many.vpf");
    for (const auto& entry : Layout("many.vpf")) {
        SCOPED_TRACE(entry.name);
        std::string data, error;
        ASSERT_TRUE(vtpack::ReadEntryData(pack, entry, &data, &error)) << error;
        std::string name = entry.name;
        for (char& c : name)
            if (c == '\\') c = '/';
        EXPECT_TRUE(data == Read("game/" + name));
        EXPECT_EQ(entry.method, name == "noise.bin" ? 0 : 1) << "stored where compression does not pay";
    }
    EXPECT_EQ(Vtpack("--jobs 0 " + P("x.vpf") + " " + P("game")).exitCode, 2);
}

// Input files are read on several threads, a big one in pieces, into
// buffers of their own: every byte arrives in its place, an empty file is
// empty, and the first file in order that cannot be read is named with the
// reason the plain reader gives.
TEST_F(VtpackPacking, FilesAreReadWholeOnManyThreads) {
    const std::string big = Incompressible(9 * 1024 * 1024 + 77, 3);  // a few read pieces and a bit
    Write("in/big.bin", big);
    Write("in/empty.bin", "");
    Write("in/small.txt", Text(5000));
    auto path = [this](const char* relative) { return (dir_ / relative).string(); };
    const std::vector<std::string> paths = {path("in/big.bin"), path("in/empty.bin"), path("in/small.txt")};
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        vttools::FileSet set;
        std::string failed, why;
        ASSERT_TRUE(vttools::ReadWholeFiles(paths, threads, &set, &failed, &why)) << why;
        ASSERT_EQ(set.files.size(), 3u);
        EXPECT_TRUE(set.files[0] == big);
        EXPECT_EQ(set.files[1].size(), 0u);
        EXPECT_TRUE(set.files[2] == Text(5000));
    }
    struct Case {
        std::string path;
        const char* why;
    };
    for (const Case& c : {Case{path("in/nosuch.bin"), "No such file or directory"}, Case{path("in"), "it is a folder"}}) {
        SCOPED_TRACE(c.path);
        vttools::FileSet set;
        std::string failed, why;
        EXPECT_FALSE(
            vttools::ReadWholeFiles({path("in/small.txt"), c.path, path("in/nosuch2.bin")}, 4, &set, &failed, &why));
        EXPECT_EQ(failed, c.path);
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(VtpackPacking, NamesAreStoredInShiftJisAndListedInUtf8) {
    // "画像/タイトル.png" in UTF-8 on disk.
    const std::string utf8 = "\xE7\x94\xBB\xE5\x83\x8F/\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB.png";
    const std::string sjis = "\x89\xE6\x91\x9C\\\x83\x5E\x83\x43\x83\x67\x83\x8B.png";
    Write("game/" + utf8, "picture");
    ASSERT_EQ(Vtpack("-q " + P("names.vpf") + " " + P("game")).exitCode, 0);
    const auto layout = Layout("names.vpf");
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_EQ(layout[0].name, sjis) << "the engine looks names up in Shift-JIS";
    const CliRun list = Vtpack("--list " + P("names.vpf"));
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("\xE7\x94\xBB\xE5\x83\x8F\\\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB.png  ok"),
              std::string::npos)
        << list.out;

    // A name already in Shift-JIS (not UTF-8) is taken as it is; --add names
    // are converted as well.
    Write("sjis/\x83\x5E.txt", "t");
    Write("one.txt", "1");
    ASSERT_EQ(Vtpack("-q --add '\xE9\x9F\xB3/a.ogg'=" + P("one.txt") + " " + P("s.vpf") + " " + P("sjis")).exitCode, 0);
    const auto both = Layout("s.vpf");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].name, "\x83\x5E.txt");
    EXPECT_EQ(both[1].name, "\x89\xB9\\a.ogg");

    // A character Shift-JIS lacks: the engine could never find the entry.
    Write("emoji/\xF0\x9F\x98\x80.png", "x");
    const CliRun refused = Vtpack(P("e.vpf") + " " + P("emoji"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the name \xF0\x9F\x98\x80.png has a character that Shift-JIS lacks"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "e.vpf"));
}

TEST_F(VtpackPacking, VersionFoldersWarningsAndReasons) {
    const CliRun version = Vtpack("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("vtpack ", 0), 0u) << version.out;
    EXPECT_TRUE(version.err.empty());

    Write("game/a.txt", "a");
    ASSERT_EQ(Vtpack("-q --header-version 233 " + P("v.vpf") + " " + P("game")).exitCode, 0);
    uint32_t header = 0;
    Layout("v.vpf", &header);
    EXPECT_EQ(header, 233u);

    // The output's folder is made; an empty input folder gets a warning.
    std::filesystem::create_directories(dir_ / "empty");
    const CliRun empty = Vtpack(P("out/deeper/e.vpf") + " " + P("empty"));
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out/deeper/e.vpf"));
    EXPECT_NE(empty.err.find("warning: " + (dir_ / "empty").string() + " holds no files"), std::string::npos)
        << empty.err;

    struct Case {
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {"--add x=" + P("nosuch.bin") + " " + P("o.vpf") + " " + P("game"), "nosuch.bin: No such file or directory"},
        {"--list " + P("nosuch.vpf"), "nosuch.vpf: No such file or directory"},
        {"--list " + P("game"), "game: it is a folder"},
        {P("game/a.txt/o.vpf") + " " + P("game"), "cannot create the folder"},
        {"--files " + P("list.txt") + " " + P("o.vpf"), "list.txt: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Vtpack(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    Write("list.txt", "game/a.txt\nmissing.txt\n");
    const CliRun list = Vtpack("--files " + P("list.txt") + " " + P("o.vpf"));
    EXPECT_NE(list.err.find("line 2: cannot read"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("missing.txt: No such file or directory"), std::string::npos) << list.err;
}

}  // namespace
