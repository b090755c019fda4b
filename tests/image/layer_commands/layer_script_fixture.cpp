/*
 * Puts an engine with a 320 x 240 layer scene, a fresh fake disk and a known set of error texts
 * under each test, then assembles and runs script text in it. The scene and the script base class
 * each have a task root of their own, so TaskRoot and savedRoot_ are exchanged whenever the scene
 * is rebuilt. Run needs SetUp first: it rewrites the sources, boots, installs the handlers and
 * runs to the halt, leaving the layers for the next run.
 */
#include "tests/image/layer_commands/layer_script_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/errors/error_texts.h"
#include "core/files/appended_package.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "core/compiled_data/compiled_data_command_table.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "sound/movies/theora_movie.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/readers/le_bytes.h"

namespace {

// Entry i belongs with codeTexts[i]; SetUp pairs the two by index.
constexpr uint32_t kCodes[] = {100010, 100070, 100080, 100090, 100091, 100092, 100240, 100242, 100260, 100243, 100244,
                               101000, 101140, 101230, 101250, 101280, 101281, 101282, 101283, 101284, 101291,
                               101295, 101296, 101297, 101298, 104030, 900050};
// At file scope so that the c_str pointers given to SetProjectErrorTexts stay valid after SetUp
// returns.
std::vector<std::string> codeTexts;


// The layer commands' lines of the engine's own command list.
}  // namespace

std::string LayerScripts::CommandLines(const std::vector<uint8_t>& commands) {
    // If the list cannot be opened, the loop ends at once and the result is empty, with no error
    // here.
    std::ifstream in(VT_COMMAND_LIST_FILE);
    std::string line, lines;
    while (std::getline(in, line)) {
        // The space after the number makes the match whole: 1 takes a line starting "1 " but not
        // "14 " or "110 ". A command given twice adds its lines twice.
        for (uint8_t command : commands)
            if (line.rfind(std::to_string(command) + " ", 0) == 0) lines += line + "\n";
    }
    return lines;
}


void LayerScripts::SetUp() {
    // The scene makes the engine's trees first; the script fixture then runs
    // its tasks under a root of its own.
    scene_ = std::make_unique<LayerScene>(320, 240);
    AssembledScripts::SetUp();
    static int counter = 0;
    // The process id separates test programs running side by side, the counter the tests within
    // one program.
    diskRoot_ = ::testing::TempDir() + "vt-layers-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::filesystem::remove_all(diskRoot_);
    ResetFakeDisk(diskRoot_);
    Fake().currentFolder = kGame;
    MakeFakeDiskFolder(kGame);
    std::strcpy(ExeFolder, kGame);
    ResetAppendedPackageState();
    ResetPackArchiveState();
    ResetResourceLocatorState();
    codeTexts.clear();
    // A report's text is its code and raw arguments, such as "#100070|%s|%s"; 101000 takes three
    // numbers after its two strings.
    for (uint32_t code : kCodes)
        codeTexts.push_back("#" + std::to_string(code) + (code == 101000 ? "|%s|%s|%d|%d|%d" : "|%s|%s"));
    // Pointers are taken only once all the strings are in place, since a growing vector would move
    // them and leave earlier pointers dangling.
    std::vector<ErrorTextEntry> entries;
    for (size_t i = 0; i < std::size(kCodes); ++i) entries.push_back({kCodes[i], codeTexts[i].c_str()});
    SetProjectErrorTexts(entries.data(), entries.size());
    std::strcpy(GraphicsFolder, "W0");
    ResetRecordedBoxes();
    for (uint8_t& option : CommandOptionBytes) option = 1;
    sources["proj/cmds.txt"] += CommandLines(commands_);
}

// Undoes SetUp in reverse: the script fixture goes before the scene whose task root it set aside.
void LayerScripts::TearDown() {
    AssembledScripts::TearDown();
    scene_.reset();
    ResetPackArchiveState();
    ResetResourceLocatorState();
    ExeFolder[0] = '\0';
    std::filesystem::remove_all(diskRoot_);
}

void LayerScripts::ResetScene() {
    // The scene's trees include the engine's task root, which the script
    // fixture keeps aside while its own root runs the tasks.
    TaskRoot = savedRoot_;
    // Emptied before the new scene is made; a plain assignment would build the new one while the
    // old still lived, and both work on the engine's global trees.
    scene_.reset();
    scene_ = std::make_unique<LayerScene>(320, 240);
    // The new scene brought its own task root, so that one is now set aside and the script root
    // takes over again.
    savedRoot_ = TaskRoot;
    TaskRoot = root_;
    std::strcpy(GraphicsFolder, "W0");
    ClearReport();
    ResetRecordedBoxes();
    CaptureLayer = nullptr;
}

void LayerScripts::Run(const std::string& main) {
    // The run before ended by halting, so the flag has to be cleared.
    HaltFlag = 0;
    // The three arrays come first because R, S and F read them by the fixed ids 1000, 1001 and
    // 1002.
    sources["proj/main.vts"] =
        "global int $r[64]\nglobal str $s[8]\nglobal float $f[8]\n" + declarations_ + "label SYSTEM_START\n" + main + "  stop\n";
    sources["proj/sub.vts"] = "label SUB_UNUSED\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
    BootForRun();
    InstallCommandHandlers();
    // A failure here leaves Run only, not the calling test, and skips the clean-up below.
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    // Clears what the script left under its own root; the layers hang in other trees and stay.
    Free(root_->FirstChild);
}

void LayerScripts::InstallCommandHandlers() {
    for (uint8_t command : commands_) CommandHandlerTable[command] = EngineCommandHandlers[command].handler;
}

void LayerScripts::WriteBitmap(const std::string& name, int width, int height,
                               const std::function<uint32_t(int, int)>& pixel) {
    // The headers take 14 + 40 = 54 bytes, so a 2 x 2 picture gives 54 + 16 = 70. Four bytes a
    // pixel means rows need no padding.
    std::string bmp = "BM";
    const uint32_t pixelBytes = static_cast<uint32_t>(width) * 4 * static_cast<uint32_t>(height);
    PutLe32(bmp, 54 + pixelBytes);
    PutLe32(bmp, 0);
    PutLe32(bmp, 54);
    PutLe32(bmp, 40);
    PutLe32(bmp, static_cast<uint32_t>(width));
    PutLe32(bmp, static_cast<uint32_t>(height));
    PutLe16(bmp, 1);
    PutLe16(bmp, 32);
    // The last 24 bytes of the 40-byte header: no compression, with size, resolution and colour
    // counts left at 0.
    for (int i = 0; i < 6; ++i) PutLe32(bmp, 0);
    // A positive height means the rows are stored bottom up, so the last row is written first.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) PutLe32(bmp, pixel(x, y));
    WriteFakeDiskFile(std::string(kGame) + name, bmp);
}

// A child in group 0 gives "bg ", one in another group "ui/ ", so each name ends in a space and an
// empty group gives "".
std::string LayerScripts::ChildNames(const ObjectNode* group) {
    std::string names;
    for (const ObjectNode* child = group->FirstChild; child != nullptr; child = child->NextSibling)
        names += std::string(child->Name) + (child->Group != 0 ? "/ " : " ");
    return names;
}
