// The dispatcher: names that find nothing, types that are not pictures,
// Photoshop and E-mote files, and the end every successful read shares.
#include "image/readers/image_file_reader.h"

#include <gtest/gtest.h>

#include "core/startup/helper_libraries.h"
#include "script/command_handler.h"
#include "tests/image/readers/reader_fixture.h"

namespace {

class ImageFileReader : public ImageReaderTest {
protected:
    void SetUp() override {
        ImageReaderTest::SetUp();
        savedName_ = CommandNames[1];
        CommandNames[1] = "LayerImage";
    }
    void TearDown() override {
        CommandNames[1] = savedName_;
        ImageReaderTest::TearDown();
    }
    const char* savedName_ = nullptr;
};

TEST_F(ImageFileReader, MissingFilesAndEmptyNamesGiveTheBlankPicture) {
    for (const char* name : {"", "nothing.png", "no/such/folder/a.bmp"}) {
        SCOPED_TRACE(name);
        image->Width = 5;
        image->HasAlpha = 1;
        ASSERT_EQ(LoadName(name), 0);
        EXPECT_EQ(image->Width, 1);
        EXPECT_EQ(image->Height, 1);
        EXPECT_EQ(image->HasAlpha, 0);
        EXPECT_EQ(Pixel(0, 0), kBlankPixel);
    }
    EXPECT_EQ(ReportedCode(), 0u);
}

// Names with an extension that is no picture's get one from the project's
// order, so these types reach the reader only as pack entries of their type.
TEST_F(ImageFileReader, FilesThatAreNoPicturesAreRefused) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"Voice", kFileTypeWav, 100030, "#100030|LayerImage|Voice"},
        {"music", kFileTypeOgg, 100030, "#100030|LayerImage|music"},
        {"notes", kFileTypeOther, 100030, "#100030|LayerImage|notes"},
        {"layers", kFileTypePsd, 100220, "#100220|layers.png|(?)"},
    };
    std::vector<vtpack::EntryInput> entries;
    for (const Case& c : cases) {
        vtpack::EntryInput entry = Entry(std::string(c.name) + ".png", "8BPS whatever the bytes");
        entry.type = c.type;
        entries.push_back(entry);
    }
    WritePack("a.vpf", entries);
    ASSERT_EQ(BuildPackDirectory(), 0);
    ImageExtensionOrder[0] = 1;  // ".png"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetErrorReportState();
        HaltFlag = 0;
        EXPECT_EQ(LoadName(c.name), -1);
        EXPECT_EQ(ReportedCode(), c.code);
        EXPECT_EQ(HaltFlag, 1);
        EXPECT_EQ(ReportedText(), c.text);
    }
}

TEST_F(ImageFileReader, EmoteDataWithoutTheLibraryIsAnEmptyTwoByTwoPicture) {
    ASSERT_EQ(EmoteAvailable, 0);
    ASSERT_EQ(LoadFile("chara.psb", "PSB data"), 0);
    EXPECT_EQ(image->Width, 2);
    EXPECT_EQ(image->Height, 2);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(4, kBlankPixel));
    EXPECT_EQ(image->TextureKind, 0);
    EXPECT_EQ(ReportedCode(), 0u);
}

// With the library present the player cannot be made until the E-mote
// device exists: the player's box, then the reader's.
TEST_F(ImageFileReader, EmoteDataThatMakesNoPlayerShowsBothBoxes) {
    EmoteAvailable = 1;
    EXPECT_EQ(LoadFile("chara.psb", "PSB data"), -1);
    EmoteAvailable = 0;
    ASSERT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(RecordedBoxes()[1].text,
              "E-mote \x93\xc7\x8d\x9e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd. = "
              "chara.psb");
    EXPECT_EQ(image->TextureKind, 2);
}

}  // namespace
