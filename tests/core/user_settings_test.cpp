/*
 * Writes small binary settings files into a temporary folder, runs the two loaders on them and
 * compares the resulting global options. LoadUserSettings turns numbered 32-bit fields into
 * options, and LoadSaveFolderSetting takes a save mode from field 21 of a second file and builds
 * SavePath. The options are gathered into one Options value, and expected values are made by
 * changing a copy of the defaults, so an unintended side effect fails a case as well. Both loaders
 * work on globals, which have to be reset between cases, and they find the files through
 * ExeFolder.
 */
#include "core/startup/user_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files/paths.h"
#include "core/startup/platform_probes.h"

namespace {

// Every option the settings files can reach, compared whole so that a case
// also shows that a field touches nothing but its own option.
struct Options {
    // The order here is tied to Current and kDefaults, which fill the members by position. They
    // are nearly all plain numbers, so two swapped entries would still compile and would compare
    // the wrong options.
    int movieUsesDirectShow, field1, sse, sse2, workerMax, field5, fullScreenModeChange, screenScaleMode,
        screenDrawMode, scaleQuality, gpuDrawing, gpuPresent, titleDoubleClick, userFlag, skipHardwareVertex,
        sixteenBit, textureFormat, textureDither, field15, disableDwm, tileWidth, tileHeight;
    bool operator==(const Options&) const = default;

    static Options Current() {
        return {MovieUsesDirectShow, StoredSettingField1, SseKernelsAllowed, Sse2KernelsAllowed, WorkerMax,
                StoredSettingField5, FullScreenModeChange, ScreenScaleMode, ScreenDrawMode, ScaleQualityOption,
                GpuDrawingEnabled, GpuPresentEnabled, TitleDoubleClickOption, UserFlagSetting,
                SkipHardwareVertexProcessing, SixteenBitTextures, static_cast<int>(TextureFormat),
                TextureDitherOption, StoredSettingField15, DisableDwmOption, TileLimitWidth, TileLimitHeight};
    }
};

// GoogleTest finds this function by its name and argument type and uses it when a comparison
// fails. Without it a failure would show the struct as raw bytes.
void PrintTo(const Options& o, std::ostream* os) {
    *os << "{movie " << o.movieUsesDirectShow << ", f1 " << o.field1 << ", sse " << o.sse << "/" << o.sse2
        << ", workerMax " << o.workerMax << ", f5 " << o.field5 << ", fsModeChange " << o.fullScreenModeChange
        << ", scale " << o.screenScaleMode << ", draw " << o.screenDrawMode << ", quality " << o.scaleQuality
        << ", gpu " << o.gpuDrawing << "/" << o.gpuPresent << ", titleDbl " << o.titleDoubleClick << ", user "
        << o.userFlag << ", skipHw " << o.skipHardwareVertex << ", 16bit " << o.sixteenBit << ", texFmt "
        << o.textureFormat << ", dither " << o.textureDither << ", f15 " << o.field15 << ", dwm " << o.disableDwm
        << ", tiles " << o.tileWidth << "x" << o.tileHeight << "}";
}

// The options of a fresh process.
constexpr Options kDefaults = {1, 1, 1, 1, 4, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 21, 1, 0, 0, 0, 0};

// Writes the lowest byte first whatever the machine's own order: 1 becomes 01 00 00 00, and 0x100
// becomes 00 01 00 00.
std::vector<unsigned char> LittleEndian(const std::vector<uint32_t>& values) {
    std::vector<unsigned char> bytes;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return bytes;
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUserSettings();
        ResetPlatformProbes();
        folder_ = std::filesystem::temp_directory_path() /
                  ("vt-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder name can repeat from one run to the next, so files left by an interrupted run
        // are cleared before the test relies on a file being absent.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // The folder ends in a separator.
        std::snprintf(ExeFolder, sizeof ExeFolder, "%s/", folder_.string().c_str());
        std::snprintf(AppDataFolder, sizeof AppDataFolder, "C:\\users\\player\\AppData\\Roaming");
        std::snprintf(DocumentsFolder, sizeof DocumentsFolder, "C:\\users\\player\\Documents");
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        ResetUserSettings();
        ResetPlatformProbes();
    }
    // Replaces any earlier file of that name. Binary mode keeps a 0x0A byte from being expanded on
    // Windows, which would shift the fields after it. An empty vector still creates a file of
    // length 0, which the loaders treat differently from a missing one.
    void Write(const char* name, const std::vector<unsigned char>& bytes) {
        std::FILE* f = std::fopen((folder_ / name).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Removing a file that does not exist is no error here, so a case may call it without knowing
    // what the previous one left.
    void Remove(const char* name) { std::filesystem::remove(folder_ / name); }

    std::filesystem::path folder_;
};

// A whole "vtcfg.dat" whose values give every option its default, with the
// drawing mode (field 8) out of range so that it keeps the default too.
std::vector<uint32_t> NeutralValues() {
    // The fields left at 0 are those where 0 already means the default; field 6, for instance, is
    // inverted, so 0 gives a mode change of 1. Field 4 is set to 1 because 0 would lower WorkerMax
    // from 4 to 1.
    std::vector<uint32_t> v(kUserSettingsValues, 0);
    v[0] = 1;
    v[1] = 1;
    v[2] = 1;
    v[3] = 1;
    v[4] = 1;
    v[8] = 99;
    v[14] = 1;
    return v;
}

// What reading any "vtcfg.dat" does besides its fields.
Options AfterRead(Options o) {
    o.tileWidth = 512;
    o.tileHeight = 256;
    o.gpuPresent = 0;
    if (o.scaleQuality > 1) o.scaleQuality = 1;
    return o;
}

TEST_F(SettingsFiles, WithoutVtcfgEveryOptionKeepsItsDefault) {
    EXPECT_EQ(LoadUserSettings(), 0);
    EXPECT_EQ(Options::Current(), kDefaults);
    EXPECT_EQ(TextureFormat, kTextureFormatA8R8G8B8) << "textures must be creatable without the settings program";

    // Nor does a missing file undo what start-up set before it.
    GpuDrawingEnabled = 1;
    // These values differ from the defaults, so the checks would notice if a missing file caused a
    // reset, or the limiting that a file that was read brings.
    GpuPresentEnabled = 1;
    ScaleQualityOption = 2;
    EXPECT_EQ(LoadUserSettings(), 0);
    EXPECT_EQ(GpuDrawingEnabled, 1);
    EXPECT_EQ(GpuPresentEnabled, 1);
    EXPECT_EQ(ScaleQualityOption, 2);
}

// expect receives the options after a neutral read and returns them with this field's effect
// added. Lambdas without captures convert to the plain function pointer.
struct FieldCase {
    size_t field;
    uint32_t value;
    Options (*expect)(Options);
};

// Two fields are renumbered. Field 7 moves up by one and wraps, so 0, 1, 2, 3 give scale modes 1,
// 2, 3, 0. Field 8 runs backwards, so 0 gives draw mode 3 and 3 gives 0; its values 2 and 3 also
// clear GPU drawing, and 3 alone sets quality 0. Rows that return o unchanged are values that
// either match the default, are out of range, or belong to a field this loader does not apply.
const FieldCase kFieldCases[] = {
    {0, 0, [](Options o) { o.movieUsesDirectShow = 0; return o; }},
    {0, 1, [](Options o) { return o; }},
    {1, 0, [](Options o) { o.field1 = 0; return o; }},
    {2, 0, [](Options o) { o.sse = 0; return o; }},
    {3, 0, [](Options o) { o.sse2 = 0; return o; }},
    {4, 0, [](Options o) { o.workerMax = 1; return o; }},
    {4, 2, [](Options o) { return o; }},
    {4, 0xFFFFFFFF, [](Options o) { return o; }},
    {5, 1, [](Options o) { o.field5 = 1; return o; }},
    {6, 0, [](Options o) { o.fullScreenModeChange = 1; return o; }},
    {6, 1, [](Options o) { o.fullScreenModeChange = 0; return o; }},
    {7, 0, [](Options o) { o.screenScaleMode = 1; return o; }},
    {7, 1, [](Options o) { o.screenScaleMode = 2; return o; }},
    {7, 2, [](Options o) { o.screenScaleMode = 3; return o; }},
    {7, 3, [](Options o) { o.screenScaleMode = 0; return o; }},
    {7, 5, [](Options o) { return o; }},
    {8, 0, [](Options o) { o.screenDrawMode = 3; o.scaleQuality = 1; return o; }},
    {8, 1, [](Options o) { o.screenDrawMode = 2; o.scaleQuality = 1; return o; }},
    {8, 2, [](Options o) { o.screenDrawMode = 1; o.scaleQuality = 1; o.gpuDrawing = 0; return o; }},
    {8, 3, [](Options o) { o.screenDrawMode = 0; o.scaleQuality = 0; o.gpuDrawing = 0; return o; }},
    {9, 1, [](Options o) { o.titleDoubleClick = 1; return o; }},
    {10, 1, [](Options o) { o.userFlag = 1; return o; }},
    {11, 1, [](Options o) { return o; }},
    {12, 1, [](Options o) { o.skipHardwareVertex = 1; return o; }},
    {13, 1, [](Options o) { o.sixteenBit = 1; o.textureFormat = 26; return o; }},
    {14, 0, [](Options o) { o.textureDither = 0; return o; }},
    {15, 1, [](Options o) { o.field15 = 1; return o; }},
    {15, 2, [](Options o) { o.field15 = 2; return o; }},
    {15, 3, [](Options o) { return o; }},
    {21, 1, [](Options o) { return o; }},
    {22, 1, [](Options o) { o.disableDwm = 1; return o; }},
    {31, 1, [](Options o) { return o; }},
};

TEST_F(SettingsFiles, EachVtcfgFieldSetsOnlyItsOwnOption) {
    for (const FieldCase& c : kFieldCases) {
        // Options left alone by a field keep their previous value, so without this reset the
        // effect of one row would show up in the next.
        ResetUserSettings();
        // Direct3D drawing switched on, as the E-mote start-up would, shows
        // which drawing modes clear it.
        GpuDrawingEnabled = 1;
        GpuPresentEnabled = 1;
        std::vector<uint32_t> values = NeutralValues();
        values[c.field] = c.value;
        Write(kUserSettingsFile, LittleEndian(values));
        ASSERT_EQ(LoadUserSettings(), 0);
        // The expectation starts from the same two GPU switches as the run. For field 8 with value
        // 2, AfterRead clears gpuPresent and the row clears gpuDrawing, so both end at 0; for
        // value 1 gpuDrawing stays 1.
        Options base = kDefaults;
        base.gpuDrawing = 1;
        base.gpuPresent = 1;
        EXPECT_EQ(Options::Current(), c.expect(AfterRead(base))) << "field " << c.field << " = " << c.value;
    }
}

TEST_F(SettingsFiles, ValuesOutOfRangeLeaveEveryOptionAsItWas) {
    // Options in states no default has, so that "left alone" is visible.
    MovieUsesDirectShow = 7;
    StoredSettingField1 = 7;
    SseKernelsAllowed = 7;
    Sse2KernelsAllowed = 7;
    WorkerMax = 3;
    StoredSettingField5 = 7;
    FullScreenModeChange = 7;
    ScreenScaleMode = 7;
    ScreenDrawMode = 7;
    // Must not exceed 1, because reading a file limits the quality to 1 and that change would hide
    // whether field 8 left it alone.
    ScaleQualityOption = 0;
    GpuDrawingEnabled = 1;
    TitleDoubleClickOption = 7;
    UserFlagSetting = 7;
    SkipHardwareVertexProcessing = 7;
    SixteenBitTextures = 7;
    TextureFormat = 99;
    TextureDitherOption = 7;
    StoredSettingField15 = 7;
    DisableDwmOption = 7;
    Options before = Options::Current();

    // 4 is the first value above the highest one accepted, 3. 0x100 and 0x80000000 have a low byte
    // of 0, so a reader that kept only that byte would take them for a valid 0. The last two are
    // negative when read as signed numbers.
    for (uint32_t bad : {4u, 0x100u, 0x80000000u, 0xFFFFFFFFu}) {
        Write(kUserSettingsFile, LittleEndian(std::vector<uint32_t>(kUserSettingsValues, bad)));
        ASSERT_EQ(LoadUserSettings(), 0);
        EXPECT_EQ(Options::Current(), AfterRead(before)) << "every field = " << bad;
    }
}

TEST_F(SettingsFiles, ScaleQualityAboveOneIsLimitedWhenTheFileIsRead) {
    ScaleQualityOption = 5;
    // Field 8 is out of range in the neutral values, so no drawing mode sets the quality and the
    // drop from 5 to 1 comes from the limit alone.
    std::vector<uint32_t> values = NeutralValues();
    Write(kUserSettingsFile, LittleEndian(values));
    LoadUserSettings();
    EXPECT_EQ(ScaleQualityOption, 1);
}

// 0 applied where 0 is valid: what a file of zeros, or any shorter file's
// missing values, gives.
Options AllZero() {
    // Only the options whose 0 differs from the default are listed. Fields 6 and 7, for example,
    // turn 0 into 1, which is the default already.
    Options o = AfterRead(kDefaults);
    o.movieUsesDirectShow = 0;
    o.field1 = 0;
    o.sse = 0;
    o.sse2 = 0;
    o.workerMax = 1;
    o.screenDrawMode = 3;
    o.scaleQuality = 1;
    o.textureDither = 0;
    return o;
}

struct ShortFileCase {
    const char* what;
    std::vector<unsigned char> bytes;
    Options expected;
};

TEST_F(SettingsFiles, ShortAndLongFilesReadOnlyWholeValues) {
    std::vector<uint32_t> neutral = NeutralValues();
    std::vector<unsigned char> neutralBytes = LittleEndian(neutral);
    std::vector<unsigned char> longer = neutralBytes;
    for (int i = 0; i < 64; ++i) longer.push_back(0);  // values past the 32nd are not read

    // Three values are present and the rest count as 0, so only the first three options move back
    // from their zero setting to 1.
    Options first3 = AllZero();
    first3.movieUsesDirectShow = 1;
    first3.field1 = 1;
    first3.sse = 1;
    std::vector<unsigned char> torn = LittleEndian({1, 1, 1});
    // Were the stray byte taken as a value, field 3 would be 1 and SSE2 would stay on, unlike in
    // the 12-byte case with the same expectation.
    torn.push_back(1);  // a fourth value cut after one byte counts as missing

    Options bigEndianOne = AllZero();  // 00 00 00 01 is 0x01000000: out of range
    // The out-of-range first value leaves this option at its default of 1, while the missing
    // fields after it are still applied as 0.
    bigEndianOne.movieUsesDirectShow = 1;

    const ShortFileCase cases[] = {
        {"empty", {}, AllZero()},
        {"12 bytes", LittleEndian({1, 1, 1}), first3},
        {"13 bytes", torn, first3},
        {"first value big-endian", {0, 0, 0, 1}, bigEndianOne},
        {"192 bytes", longer, AfterRead(kDefaults)},
    };
    for (const ShortFileCase& c : cases) {
        // Without this, an option changed by the previous file would pass for the default wherever
        // the next file leaves it alone.
        ResetUserSettings();
        Write(kUserSettingsFile, c.bytes);
        LoadUserSettings();
        EXPECT_EQ(Options::Current(), c.expected) << c.what;
    }
}

TEST_F(SettingsFiles, VtsfsChoosesTheSaveFolder) {
    const std::string tail = "\\KESTRA_SaveData\\SkyLantern\\save\\";
    const std::string appData = AppDataFolder, documents = DocumentsFolder;
    struct Case {
        const char* what;
        // Empty optional means that no file exists, which is not the same as a file with no bytes.
        std::optional<std::vector<unsigned char>> file;
        // Chosen to differ from the expected mode where a change must be seen. Where an invalid
        // mode must be ignored it is 2, so keeping it can be told from falling back to 0.
        int modeBefore;
        int mode;
        std::string path;
    };
    auto withField21 = [](uint32_t v) {
        // The filler 3 is itself a valid mode, so taking the mode from a neighbouring field would
        // select the "My Games" folder and fail the case.
        std::vector<uint32_t> values(kUserSettingsValues, 3);  // no other field counts
        values[21] = v;
        return LittleEndian(values);
    };
    // An invalid mode keeps the old one, and the path is still built from it. The short file holds
    // fields 0 to 20 only; its missing field 21 counts as 0, so mode 2 changes to 0 and the save
    // folder becomes the relative "save\\".
    const Case cases[] = {
        {"no file", std::nullopt, 0, 0, "save\\"},
        {"mode 0", withField21(0), 2, 0, "save\\"},
        {"mode 1", withField21(1), 0, 1, appData + tail},
        {"mode 2", withField21(2), 0, 2, documents + tail},
        {"mode 3", withField21(3), 0, 3, documents + "\\My Games" + tail},
        {"mode 4 is no mode", withField21(4), 2, 2, documents + tail},
        {"file too short for field 21", LittleEndian(std::vector<uint32_t>(21, 3)), 2, 0, "save\\"},
    };
    for (const Case& c : cases) {
        // Clears the previous row's file, which would otherwise be read in a row that expects
        // none.
        Remove(kSaveFolderSettingFile);
        if (c.file) Write(kSaveFolderSettingFile, *c.file);
        SaveFolderMode = static_cast<uint8_t>(c.modeBefore);
        EXPECT_EQ(LoadSaveFolderSetting(), 0);
        EXPECT_EQ(SaveFolderMode, c.mode) << c.what;
        EXPECT_EQ(std::string(SavePath), c.path) << c.what;
    }
}

TEST_F(SettingsFiles, SavePathHoldsTheLongestFolderWhole) {
    // One byte is kept back for the terminator, so the folder is as long as a buffer of kPathBytes
    // can hold.
    std::string longest(kPathBytes - 1, 'd');
    std::snprintf(DocumentsFolder, sizeof DocumentsFolder, "%s", longest.c_str());
    Write(kSaveFolderSettingFile, LittleEndian([] {
              std::vector<uint32_t> v(kUserSettingsValues, 0);
              // Mode 3 adds the longest ending, 42 bytes with "My Games" included, so it is the
              // mode that needs the most room.
              v[21] = 3;
              return v;
          }()));
    LoadSaveFolderSetting();
    // SavePath therefore has to be larger than the folder buffers: it must take kPathBytes - 1
    // bytes of folder, the 42 bytes of ending and a terminator without cutting anything.
    EXPECT_EQ(std::string(SavePath), longest + "\\My Games\\KESTRA_SaveData\\SkyLantern\\save\\");
}

}  // namespace
