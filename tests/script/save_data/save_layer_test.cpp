// Layer pictures in saves: command 86 saves a layer's current pixels,
// command 54 puts them back as a new layer at the same path, read back
// through the layer information command; damaged image records change no
// layer at all.
#include <cstring>
#include <fstream>
#include <memory>

#include "core/errors/error_texts.h"
#include "image/layer_commands/layer_image_command.h"
#include "render/dirty_rect.h"
#include "render/layers/layer_info_command.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_messages.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"
#include "tests/script/save_data/save_fixture.h"

namespace {

const char kDeclarations[] = "global int $r[16] @1000 = 0\nglobal int $c @1001 = 0\n";

// 3 x 2: opaque, half and fully transparent pixels, the last ones with
// colour left in them.
const std::vector<uint32_t> kPicture = {0xFF102030, 0x80FFFFFF, 0x00123456, 0x00000000, 0xFE010203, 0x7F0000FF};

class SaveLayers : public SaveDataTest {
protected:
    void SetUp() override {
        // The scene makes the engine's trees before the scripts' own task root.
        scene_ = std::make_unique<LayerScene>(320, 240);
        SaveDataTest::SetUp();
        std::strcpy(GraphicsFolder, "W0");
        std::ifstream in(VT_COMMAND_LIST_FILE);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("1 ", 0) == 0 || line.rfind("4 ", 0) == 0) sources["proj/cmds.txt"] += line + "\n";
        CommandHandlerTable[1] = RunLayerImageCommand;
        CommandHandlerTable[4] = RunLayerInfoCommand;
    }
    void TearDown() override {
        SaveDataTest::TearDown();
        scene_.reset();
    }

    // "W0/<name>" at (10, 20), priority 5, showing kPicture.
    ObjectNode* Picture(const std::string& name) {
        ObjectNode* node = scene_->AddLayer("W0/" + name, 0, 5, 3, 2, 10, 20, 1);
        std::memcpy(ImageOf(node)->CurrentPixels, kPicture.data(), kPicture.size() * 4);
        return node;
    }
    static ObjectNode* Layer(const char* path) { return FindObjectByPath(GraphicsRoot, path, kLookupLeaf); }
    void ClearSetDirt() {
        LayerImage* set = scene_->SetImage();
        set->DirtyRectangle = EmptyUpdateRect;
        set->DirtyValid = 0;
    }
    static bool Covers(const DirtyRect& r, int64_t left, int64_t top, int64_t right, int64_t bottom) {
        return r.Left <= left && r.Top <= top && r.Right >= right && r.Bottom >= bottom;
    }
    // The expanded image record of data number d in a save file.
    static Bytes SavedRecord(const Bytes& file, uint32_t d) {
        for (const ParsedEntry& e : ParseSaveFile(file).entries)
            if (e.dataNumber == d && e.expandedOk) return e.expanded;
        return {};
    }
    static uint32_t Le32(const Bytes& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }

    std::unique_ptr<LayerScene> scene_;
};

TEST_F(SaveLayers, APictureComesBackAsANewLayerWithItsPixels) {
    Picture("pic");
    std::string reads;
    for (int i = 0; i < 6; ++i)
        reads += "  @layerinfo name=\"pic\" pixel3=1 a=" + std::to_string(i % 3) + " b=" + std::to_string(i / 3) +
                 " result=$r[" + std::to_string(i) + "]\n";
    Run("  @save layer=\"pic\" dno=3 name=\"g\"\n", kDeclarations,
        "label LOAD\n  @load layer=\"pic\" dno=3 name=\"g\"\n" + reads +
            "  @layerinfo name=\"pic\" width result=$r[6]\n  @layerinfo name=\"pic\" height result=$r[7]\n"
            "  @layerinfo name=\"pic\" priority result=$r[8]\n  @layerinfo name=\"pic\" x result=$r[9]\n  stop\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    const Bytes record = SavedRecord(ReadSave("g.sd"), 3);
    ASSERT_EQ(record.size(), kImageRecordHeaderBytes + 24u);
    EXPECT_EQ(ParseSaveFile(ReadSave("g.sd")).entries[0].block.kind, kSaveKindImage);
    EXPECT_EQ(Le32(record, 0), 1680u);
    EXPECT_EQ(Le32(record, 4), 24u);
    EXPECT_EQ(Le32(record, 8 + 136), 3u);
    EXPECT_EQ(Le32(record, 8 + 140), 2u);
    EXPECT_EQ(0, std::memcmp(record.data() + kImageRecordHeaderBytes, kPicture.data(), 24));

    // The layer changes after the save; the load brings the saved picture back.
    std::memset(ImageOf(Layer("W0/pic"))->CurrentPixels, 0x55, 24);
    ClearSetDirt();
    RunLabel("LOAD");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<uint32_t>(GetIntElement(1000, i)), kPicture[i]) << i;
    EXPECT_EQ(GetIntElement(1000, 6), 3);
    EXPECT_EQ(GetIntElement(1000, 7), 2);
    EXPECT_EQ(GetIntElement(1000, 8), 1) << "the new node's priority";
    EXPECT_EQ(GetIntElement(1000, 9), 0) << "a fresh record: the old position is gone";
    EXPECT_EQ(PictureOf(ImageOf(Layer("W0/pic"))), kPicture);
    EXPECT_EQ(scene_->Set()->ChildCount, 1u) << "the old layer is gone";
    // Both where the layer stood and where the new one stands are redrawn.
    const DirtyRect dirt = scene_->SetImage()->DirtyRectangle;
    EXPECT_TRUE(Covers(dirt, 10, 20, 12, 21)) << dirt.Left << "," << dirt.Top << "," << dirt.Right << "," << dirt.Bottom;
    EXPECT_TRUE(Covers(dirt, 0, 0, 2, 1)) << dirt.Left << "," << dirt.Top << "," << dirt.Right << "," << dirt.Bottom;
}

// The has-alpha byte goes into the record where the layer's record keeps it
// and comes back with the picture: a picture with transparent parts is not
// restored as a solid rectangle, an opaque one not as a transparent one.
TEST_F(SaveLayers, TheHasAlphaByteTravelsWithThePicture) {
    for (uint8_t hasAlpha : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(hasAlpha);
        TearDown();
        SetUp();
        ImageOf(Picture("pic"))->HasAlpha = hasAlpha;
        Run("  @save layer=\"pic\" dno=1 name=\"a\"\n", kDeclarations,
            "label LOAD\n  @load layer=\"pic\" dno=1 name=\"a\"\n  stop\n");
        ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
        const Bytes record = SavedRecord(ReadSave("a.sd"), 1);
        ASSERT_EQ(record.size(), kImageRecordHeaderBytes + 24u);
        EXPECT_EQ(record[8 + kImageRecordHasAlphaAt], hasAlpha);
        ImageOf(Layer("W0/pic"))->HasAlpha = !hasAlpha;
        RunLabel("LOAD");
        ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
        EXPECT_EQ(ImageOf(Layer("W0/pic"))->HasAlpha, hasAlpha);
    }
    // Another writer's record may hold any value there: any but 0 is alpha.
    TearDown();
    SetUp();
    ImageOf(Picture("pic"))->HasAlpha = 0;
    WriteSave("o.sd", SaveFileBuilder().Add(1, ImageBlock(ImageRecord(1, 1, {0x80FFFFFF}, 7))).Build());
    Run("  @load layer=\"pic\" dno=1 name=\"o\"\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    EXPECT_EQ(ImageOf(Layer("W0/pic"))->HasAlpha, 1);
}

TEST_F(SaveLayers, SlotsSuffixesAndLayersWithoutPixels) {
    Picture("pic.2");
    scene_->AddLayer("W0/empty", 0, 3, 0, 0, 0, 0, 0);  // a record never given pixels
    Run("  @save layer=\"pic\" suffix=2 dno=1 slot=4\n  @save layer=\"empty\" dno=2 name=\"e\"\n", kDeclarations,
        "label LOAD\n  @load layer=\"pic\" suffix=2 dno=1 slot=4\n  stop\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    const Bytes blank = SavedRecord(ReadSave("e.sd"), 2);
    ASSERT_EQ(blank.size(), kImageRecordHeaderBytes + 4u);
    EXPECT_EQ(Le32(blank, 8 + 136), 1u);
    EXPECT_EQ(Le32(blank, 8 + 140), 1u);
    EXPECT_EQ(Le32(blank, kImageRecordHeaderBytes), 0x00808080u);

    std::memset(ImageOf(Layer("W0/pic.2"))->CurrentPixels, 0, 24);
    RunLabel("LOAD");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    EXPECT_EQ(PictureOf(ImageOf(Layer("W0/pic.2"))), kPicture);
}

// A group is replaced with everything under it: no child is left naming a
// freed parent.
TEST_F(SaveLayers, AGroupIsReplacedWithItsSubtree) {
    Picture("pic");
    scene_->AddLayer("W0/g", 1, 2, 4, 4, 0, 0, 3);
    scene_->AddLayer("W0/g/c", 0, 1, 2, 2, 0, 0, 4);
    Run("  @save layer=\"pic\" dno=1 name=\"p\"\n  @load layer=\"g/\" dno=1 name=\"p\"\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    ObjectNode* group = FindObjectByPath(GraphicsRoot, "W0/g", kLookupGroup);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Group, 1);
    EXPECT_EQ(group->ChildCount, 0u);
    EXPECT_EQ(PictureOf(ImageOf(group)), kPicture);
    EXPECT_EQ(scene_->Set()->ChildCount, 2u);
}

TEST_F(SaveLayers, AMissingLayerIsReportedWithItsPath) {
    Run("  @save layer=\"none\" suffix=7 dno=1 name=\"m\"\n", kDeclarations);
    EXPECT_EQ(ReportedCode(), 101250u);
    EXPECT_NE(ReportedText().find("W0/none.7"), std::string::npos) << ReportedText();
    EXPECT_EQ(PendingCount(), 0);
    EXPECT_FALSE(SaveExists("m.sd"));
    TearDown();
    SetUp();
    WriteSave("m.sd", SaveFileBuilder().Add(1, ImageBlock(ImageRecord(1, 1, {1}))).Build());
    Run("  @load layer=\"none\" dno=1 name=\"m\"\n", kDeclarations);
    EXPECT_EQ(ReportedCode(), 101250u);
}

// Each row a damaged image entry (or one that is no image) loaded into a
// standing layer: its report or box, and the layer as it was, same node,
// same pixels, same place.
TEST_F(SaveLayers, DamagedImagesLeaveTheLayerStanding) {
    auto patched = [](Bytes record, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return record;
    };
    const Bytes good = ImageRecord(2, 2, {1, 2, 3, 4});
    constexpr size_t kW = 8 + 136, kH = 8 + 140;
    BuiltBlock garbage = ImageBlock(good);
    for (uint8_t& b : garbage.payload) b = 0xFF;
    auto tooLarge = [](int w, int h) {
        char text[256];
        std::snprintf(text, sizeof text, kLoadImageTooLargeText, w, h);
        return std::string(text);
    };
    const std::string damaged = [] {
        char text[1024];
        std::snprintf(text, sizeof text, kLoadDamagedText, "save\\d.sd");
        return std::string(text);
    }();
    struct Row {
        const char* what;
        BuiltBlock block;
        uint32_t code;
        std::string box;
    };
    const Row rows[] = {
        {"tag 1679", ImageBlock(patched(good, 0, 1679)), 108110, ""},
        {"width 0", ImageBlock(ImageRecord(0, 2, {})), 100010, tooLarge(0, 2)},
        {"height 8193", ImageBlock(ImageRecord(1, 8193, std::vector<uint32_t>(8193, 9))), 100010, tooLarge(1, 8193)},
        // w * 4 * h wraps to 0 in 32 bits: no tiny block for a huge copy.
        {"32-bit wrap", ImageBlock(patched(patched(good, kW, 0x10000), kH, 0x4000)), 100010, tooLarge(65536, 16384)},
        {"pixel count one pixel more", ImageBlock(patched(good, 4, 20)), 0, damaged},
        {"pixels missing", ImageBlock(Bytes(good.begin(), good.end() - 4)), 0, damaged},
        {"record shorter than its header", ImageBlock(Bytes(good.begin(), good.begin() + 100)), 0, damaged},
        {"garbage zlib", garbage, 0, kLoadZlibErrorText},
        {"a variable into a layer", VariableBlock(1001, IntRecord({5}, {})), 108100, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ObjectNode* node = Picture("pic");
        WriteSave("d.sd", SaveFileBuilder().Add(1, r.block).Build());
        Run("  @load layer=\"pic\" dno=1 name=\"d\"\n", kDeclarations);
        if (r.code == kErrorOutOfMemory) {
            // A code with a built-in text: known by its words.
            EXPECT_EQ(ReportedCode(), 1u);
            EXPECT_NE(ReportedText().find(GetErrorText(kErrorOutOfMemory)), std::string::npos) << ReportedText();
        } else {
            EXPECT_EQ(ReportedCode(), r.code) << ReportedText();
            EXPECT_TRUE(ReportFitsItsArguments()) << ReportedText();
        }
        EXPECT_EQ(BoxTexts(), r.box.empty() ? "" : r.box + "\n");
        ASSERT_EQ(Layer("W0/pic"), node);
        EXPECT_EQ(scene_->Set()->ChildCount, 1u);
        EXPECT_EQ(node->Priority, 5);
        EXPECT_EQ(ImageOf(node)->X, 10);
        EXPECT_EQ(PictureOf(ImageOf(node)), kPicture);
        TearDown();
        SetUp();
    }
}

}  // namespace
