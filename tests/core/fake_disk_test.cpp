// The fuzz targets over packs run on the disk kept in memory, the engine's
// tests on the folder disk: a difference between the two would hide from
// the fuzzers what the tests see. The same steps run on both, and every
// answer is written down; the two records must be equal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_api.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"

namespace {

std::string Answers(bool inMemory) {
    // The process id keeps test processes that run at the same time out of each other's folders.
    // The folder is removed before the run as well, so remains of an aborted run cannot change the
    // answers.
    const std::string root = ::testing::TempDir() + "vt-fake-disk-" + std::to_string(::getpid());
    std::filesystem::remove_all(root);
    ResetFake();
    if (inMemory)
        ResetFakeDiskInMemory();
    else
        ResetFakeDisk(root);
    // Relative names such as pac\a.vpf are resolved against this folder, so it is set after the
    // resets and before the first file step.
    Fake().currentFolder = "c:\\game\\";
    std::string out;
    const auto note = [&out](const std::string& what, const std::string& answer) { out += what + "=" + answer + "\n"; };
    // Turns a refusal into an answer that can be compared. Only filesystem_error counts as one;
    // another exception leaves the function and fails the test.
    const auto attempt = [&note](const std::string& what, auto step) {
        try {
            step();
            note(what, "done");
        } catch (const std::filesystem::filesystem_error&) {
            note(what, "refused");
        }
    };

    MakeFakeDiskFolder("C:\\Game\\");
    // Written in mixed case on purpose for the steps below, which ask for the same file in lower
    // and upper case.
    WriteFakeDiskFile("c:\\game\\Data\\Notes.TXT", "abc");
    WriteFakeDiskFile("pac\\a.vpf", "12345");
    // A Shift-JIS name whose second byte is '\'.
    WriteFakeDiskFile("c:\\game\\\x83\x5c\\x.txt", "sj");
    attempt("write through a file", [] { WriteFakeDiskFile("data\\notes.txt\\x", "no"); });
    attempt("folder over a file", [] { MakeFakeDiskFolder("DATA\\NOTES.TXT"); });
    attempt("write over a folder", [] { WriteFakeDiskFile("c:\\game\\pac", "no"); });
    attempt("folder in another case", [] { MakeFakeDiskFolder("c:\\GAME\\pac\\deep\\"); });

    for (const char* path : {"data\\notes.txt", "DATA", "..\\game\\pac\\A.VPF", ".\\pac\\.\\a.vpf", "missing",
                             "c:\\game\\\x83\x5c\\X.TXT", "c:\\game\\pac\\deep"})
        note(std::string("is file ") + path, platform::PathIsFile(path) ? "yes" : "no");
    note("read", ReadFakeDiskFile("c:\\game\\\x83\x5c\\x.txt") + "|" + ReadFakeDiskFile("nothing"));

    // Eight bytes cover the largest read below. The strings are built from the returned count, so
    // no terminating null is needed and old bytes in the buffer do not reach the record.
    char buffer[8] = {};
    const platform::FileHandle file = platform::OpenFileForReading("PAC\\a.vpf");
    note("open", file != 0 ? "yes" : "no");
    note("length", std::to_string(platform::GetOpenFileLength(file)));
    note("read 2", std::string(buffer, platform::ReadOpenFile(file, buffer, 2)));
    // The file holds five bytes, so one is left from position 4 and the following request for five
    // has to stop early.
    note("seek 4", platform::SeekOpenFile(file, 4) ? "yes" : "no");
    note("read past the end", std::string(buffer, platform::ReadOpenFile(file, buffer, 5)));
    note("seek past the end", platform::SeekOpenFile(file, 10) ? "yes" : "no");
    note("read there", std::to_string(platform::ReadOpenFile(file, buffer, 3)));
    // The file is replaced while the handle is still open. Reading again from the start must give
    // the new content, of which eight of the nine bytes fit: "rewritte".
    WriteFakeDiskFile("pac\\a.vpf", "rewritten");
    platform::SeekOpenFile(file, 0);
    note("read after a rewrite", std::string(buffer, platform::ReadOpenFile(file, buffer, 8)));
    FakeDiskState().readsStopShort = true;
    platform::SeekOpenFile(file, 0);
    note("short read", std::string(buffer, platform::ReadOpenFile(file, buffer, 4)));
    // Switched off again so that short reads stay limited to the one step above.
    FakeDiskState().readsStopShort = false;
    platform::CloseOpenFile(file);
    note("open a folder", platform::OpenFileForReading("data") != 0 ? "yes" : "no");
    note("open a missing file", platform::OpenFileForReading("data\\gone.txt") != 0 ? "yes" : "no");
    // The counters are noted after the last open, so the attempts on a folder and on a missing
    // file are part of the comparison.
    note("counts", std::to_string(FakeDiskState().opens) + "/" + std::to_string(FakeDiskState().openFailures));

    // Both listing orders are recorded. The four names cover a folder without and with a trailing
    // backslash, a file and a missing folder, and items are written down even after a refusal, so
    // leftovers in the vector would show as a difference.
    for (bool reverse : {false, true}) {
        FakeDiskState().reverseListing = reverse;
        for (const char* folder : {"c:\\game", "C:\\GAME\\PAC\\", "data\\notes.txt", "nowhere"}) {
            std::vector<platform::FolderItem> items;
            std::string listed = platform::ListFolder(folder, &items) ? "listed:" : "refused:";
            for (const platform::FolderItem& item : items) listed += " " + item.name + (item.isFolder ? "/" : "");
            note(std::string("list ") + folder, listed);
        }
    }
    std::filesystem::remove_all(root);
    return out;
}

TEST(FakeDisk, MemoryDiskAnswersAsTheFolderDisk) {
    // Both runs use the same global fake state, so they go one after the other and are compared
    // only as finished strings.
    const std::string folder = Answers(false);
    EXPECT_EQ(Answers(true), folder);
    // The steps reach what they mean to: a sample of the folder disk's answers.
    EXPECT_NE(folder.find("write through a file=refused"), std::string::npos) << folder;
    // Names come back in the case they were created with, although the folder was listed in lower
    // case.
    EXPECT_NE(folder.find("list c:\\game=listed: Data/ pac/ \x83\x5c/"), std::string::npos) << folder;
    EXPECT_NE(folder.find("read after a rewrite=rewritte"), std::string::npos) << folder;
}

}  // namespace
