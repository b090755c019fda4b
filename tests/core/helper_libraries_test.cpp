// The helper-library loaders and wrappers against scripted libraries: the
// boxes a player sees for each missing piece, what is freed at shut-down, and
// that no wrapper ever calls through an entry that is not there.
#include "core/startup/helper_libraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// Entries of the scripted libraries; they are never called by these tests.
int32_t StubEntry() { return 0; }
// Any non-null address will do: the loaders only ask whether an entry was found.
const platform::LibraryEntry kStub = reinterpret_cast<platform::LibraryEntry>(&StubEntry);

const std::string kLoadFailedTail = " \x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42\r\n\r\n"
                                    "\x83\x47\x83\x89\x81\x5b\x94\xd4\x8d\x86 = ";
const std::string kNotFound = " \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// For RAVOD.DLL and 126 the text is the library name, the tail, "126", a blank line and the
// system's text for 126. The caption is given but empty, unlike in NotFoundBox, where none is
// passed; RecordedBox keeps the two apart through hasCaption.
RecordedBox LoadFailedBox(const std::string& dll, uint32_t error) {
    return {true, "", dll + kLoadFailedTail + std::to_string(error) + "\r\n\r\n" + FakeSystemErrorText(error),
            0x1000};
}
RecordedBox NotFoundBox(const std::string& entry) { return {false, "", entry + kNotFound, 0x1000}; }

// A library with exactly these ordinals. Leaving a number out is how a test scripts a missing
// entry.
FakeLibrary WithOrdinals(std::vector<uint16_t> ordinals) {
    FakeLibrary library;
    for (uint16_t n : ordinals) library.ordinals[n] = kStub;
    return library;
}
FakeLibrary WithNames(std::vector<std::string> names) {
    FakeLibrary library;
    for (const std::string& n : names) library.names[n] = kStub;
    return library;
}

// The start-up step asks for the first three of these, in its own order; a missing
// VURoz_CompressedLength gives no box.
const std::vector<std::string> kSnappyNames = {"VURoz_Compress", "VURoz_Uncompress", "VURoz_UncompressedLength",
                                               "VURoz_CompressedLength"};
const std::vector<std::string> kTouchNames = {"VTTCH_DLLVersion", "VTTCH_DecodeGesture", "VTTCH_RegisterTouchWindow",
                                              "VTTCH_UnregisterTouchWindow", "VTTCH_TouchInfo"};

// The loaders keep modules and entries in globals, so both ends of a test unload everything. Some
// tests also call SetUp again inside a loop, to give every case the same empty start.
class HelperLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeLibraries();
        ResetRecordedBoxes();
        ResetErrorFake();
        ResetErrorReportState();
        ResetEngineState();
        // Lets go of whatever an earlier test left loaded. The list of frees is cleared after it,
        // so that these do not count as the test's own.
        FreeHelperLibraries();
        FakeLibs().frees.clear();
    }
    void TearDown() override { FreeHelperLibraries(); }

    // A wrong count ends only this helper, which keeps the indexing below in range; the calling
    // test goes on. The owner window is not compared.
    static void ExpectBoxes(const std::vector<RecordedBox>& expected) {
        ASSERT_EQ(RecordedBoxes().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("box " + std::to_string(i));
            EXPECT_EQ(RecordedBoxes()[i].hasCaption, expected[i].hasCaption);
            EXPECT_EQ(RecordedBoxes()[i].caption, expected[i].caption);
            EXPECT_EQ(RecordedBoxes()[i].text, expected[i].text);
            EXPECT_EQ(RecordedBoxes()[i].style, expected[i].style) << "system-modal OK box";
        }
    }
};

// The last field is the expected return value of LoadHelperLibraries.
struct StartupCase {
    const char* name;
    std::map<std::string, FakeLibrary> libraries;
    std::vector<RecordedBox> boxes;
    bool snappyLoaded;
};

// A library that cannot be opened gives one box and its entries are not asked for, so "nothing
// present" shows three boxes, not eight. The return value tells only whether VUROZ.DLL was opened:
// it stays true in the third case, where none of its entries exist. In the last case ZADOV.DLL has
// ordinal 2 alone, and only 1 and 3 are reported; 4 and 5 may be absent in silence.
TEST_F(HelperLibraries, StartupStepShowsEachMissingPieceInOrder) {
    const std::vector<StartupCase> cases = {
        {"all present",
         {{"RAVOD.DLL", WithOrdinals({1, 2})},
          {"ZADOV.DLL", WithOrdinals({1, 2, 3, 4, 5})},
          {"VUROZ.DLL", WithNames(kSnappyNames)}},
         {},
         true},
        {"nothing present",
         {},
         {LoadFailedBox("RAVOD.DLL", 126), LoadFailedBox("ZADOV.DLL", 126), LoadFailedBox("VUROZ.DLL", 126)},
         false},
        {"every entry missing: one box per ordinal, the same text for both of RAVOD.DLL",
         {{"RAVOD.DLL", WithOrdinals({})}, {"ZADOV.DLL", WithOrdinals({4, 5})}, {"VUROZ.DLL", WithNames({})}},
         {NotFoundBox("RAVOD_PRELOAD"), NotFoundBox("RAVOD_PRELOAD"), NotFoundBox("ZADOV_PRELOAD"),
          NotFoundBox("ZADOV_LOAD"), NotFoundBox("ZADOV_END"), NotFoundBox("VURoz_Uncompress"),
          NotFoundBox("VURoz_Compress"), NotFoundBox("VURoz_UncompressedLength")},
         true},
        {"only our own additions missing, and the untested length entry",
         {{"RAVOD.DLL", WithOrdinals({2})},
          {"ZADOV.DLL", WithOrdinals({2})},
          {"VUROZ.DLL", WithNames({"VURoz_Uncompress", "VURoz_UncompressedLength"})}},
         {NotFoundBox("RAVOD_PRELOAD"), NotFoundBox("ZADOV_PRELOAD"), NotFoundBox("ZADOV_END"),
          NotFoundBox("VURoz_Compress")},
         true},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FakeLibs().available = c.libraries;
        EXPECT_EQ(LoadHelperLibraries(), c.snappyLoaded);
        // All three are tried in this order even when an earlier one fails.
        EXPECT_EQ(FakeLibs().loads, (std::vector<std::string>{"RAVOD.DLL", "ZADOV.DLL", "VUROZ.DLL"}));
        ExpectBoxes(c.boxes);
        EXPECT_TRUE(ErrorFake().dialogs.empty()) << "missing libraries are boxes, not numbered errors";
    }
}

// Uses a number other than the 126 of the start-up cases, so a fixed number or text in the box
// would show up here.
TEST_F(HelperLibraries, LoadErrorBoxCarriesTheSystemNumberAndText) {
    FakeLibs().loadError = 193;
    LoadZlibLibrary();
    ExpectBoxes({LoadFailedBox("RAVOD.DLL", 193)});
}

// A library without entries still counts as loaded, so the loaded flag alone does not permit a
// call. For touch the module is held, yet the gesture is reported as unavailable and decoding
// gives 0.
TEST_F(HelperLibraries, OptionalLibrariesAreSilent) {
    // Missing altogether, then present without any entry.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "present, no entries" : "missing");
        SetUp();
        if (present)
            for (const char* name : {"REDID.DLL", "vttch.dll", "emotedriver.dll", "VTEmote.dll"})
                FakeLibs().available[name] = FakeLibrary{};
        LoadWebpLibrary();
        LoadTouchLibrary(80);
        LoadEmoteLibrary();
        EXPECT_TRUE(RecordedBoxes().empty());
        EXPECT_EQ(WebpLibrary.loaded, present ? 1 : 0);
        EXPECT_EQ(EmoteAvailable, present ? 1 : 0) << "missing E-mote entries are not tested";
        EXPECT_EQ(TouchDllEntries.module != 0, present);
        EXPECT_FALSE(TouchGestureAvailable());
        EXPECT_EQ(DecodeTouchGesture(0x119, 1), 0);
    }
}

// With 79 the library is there to be found but no load is even attempted; 80 is the first version
// code that tries.
TEST_F(HelperLibraries, TouchLibraryOnlyFromVersionCode80) {
    FakeLibs().available["vttch.dll"] = WithNames(kTouchNames);
    LoadTouchLibrary(79);
    EXPECT_TRUE(FakeLibs().loads.empty());
    EXPECT_FALSE(TouchGestureAvailable());
    LoadTouchLibrary(80);
    EXPECT_EQ(FakeLibs().loads, std::vector<std::string>{"vttch.dll"});
    EXPECT_TRUE(TouchGestureAvailable());
    EXPECT_NE(TouchDllEntries.dllVersion, nullptr);
    EXPECT_NE(TouchDllEntries.registerTouchWindow, nullptr);
    EXPECT_NE(TouchDllEntries.unregisterTouchWindow, nullptr);
    EXPECT_NE(TouchDllEntries.touchInfo, nullptr);
}

// The driver only proves that E-mote can run: it is freed again while VTEmote.dll stays open. The
// first, failed try must not stop a later one from succeeding.
TEST_F(HelperLibraries, EmoteNeedsTheDriverWhichIsLetGoAtOnce) {
    FakeLibs().available["VTEmote.dll"] = WithOrdinals({1, 2, 3, 101, 121, 201, 256});
    LoadEmoteLibrary();
    EXPECT_EQ(EmoteAvailable, 0);
    EXPECT_EQ(FakeLibs().loads, std::vector<std::string>{"emotedriver.dll"}) << "no driver: the wrapper is not tried";

    FakeLibs().available["emotedriver.dll"] = FakeLibrary{};
    FakeLibs().loads.clear();
    LoadEmoteLibrary();
    EXPECT_EQ(EmoteAvailable, 1);
    EXPECT_EQ(FakeLibs().loads, (std::vector<std::string>{"emotedriver.dll", "VTEmote.dll"}));
    EXPECT_EQ(FakeLibs().frees, std::vector<std::string>{"emotedriver.dll"});
    int filled = 0;
    for (platform::LibraryEntry entry : EmoteEntryTable) filled += entry != nullptr;
    // As many as the scripted ordinals, which sit at the edges of the three ordinal ranges. 102
    // lies within a range but was not scripted, so its place in the table stays null.
    EXPECT_EQ(filled, 7);
    EXPECT_NE(GetEmoteEntry(256), nullptr);
    EXPECT_EQ(GetEmoteEntry(102), nullptr);
}

// Three ranges are packed together: 1 to 3 go to 0 to 2, 101 to 121 to 3 to 23, and 201 to 256 to
// 24 to 79, which makes 3 + 21 + 56 = 80 entries. The numbers just outside each range give -1. So
// must 65537, which would pass for ordinal 1 if it were cut to 16 bits.
TEST_F(HelperLibraries, EmoteOrdinalsMapOntoTheEightyEntries) {
    const std::pair<uint32_t, int> cases[] = {{1, 0},   {3, 2},    {101, 3},  {121, 23}, {201, 24}, {256, 79},
                                              {0, -1},  {4, -1},   {100, -1}, {122, -1}, {200, -1}, {257, -1},
                                              {65536 + 1, -1}};
    for (auto [ordinal, index] : cases) EXPECT_EQ(EmoteEntryIndex(ordinal), index) << ordinal;
}

// The order is fixed and is not the reverse of loading: VTEmote.dll is opened before vttch.dll but
// freed well after it.
TEST_F(HelperLibraries, ShutdownFreesInItsOrderAndForgetsEverything) {
    FakeLibs().available = {{"RAVOD.DLL", WithOrdinals({1, 2})},
                            {"ZADOV.DLL", WithOrdinals({1, 2, 3, 4, 5})},
                            {"VUROZ.DLL", WithNames(kSnappyNames)},
                            {"REDID.DLL", WithOrdinals({1, 2, 3, 4})},
                            {"vttch.dll", WithNames(kTouchNames)},
                            {"emotedriver.dll", FakeLibrary{}},
                            {"VTEmote.dll", WithOrdinals({2})}};
    ASSERT_TRUE(LoadHelperLibraries());
    LoadEmoteLibrary();
    LoadTouchLibrary(255);
    LoadWebpLibrary();
    // Drops the free of emotedriver.dll, which LoadEmoteLibrary has already done, so that the list
    // holds the shut-down alone.
    FakeLibs().frees.clear();

    FreeHelperLibraries();
    EXPECT_EQ(FakeLibs().frees, (std::vector<std::string>{"vttch.dll", "VUROZ.DLL", "ZADOV.DLL", "RAVOD.DLL",
                                                          "VTEmote.dll", "REDID.DLL"}));
    EXPECT_TRUE(FakeLibs().open.empty());
    EXPECT_EQ(EmoteAvailable, 0);
    EXPECT_EQ(WebpLibrary.loaded, 0);
    EXPECT_EQ(GetEmoteEntry(2), nullptr);
    FreeHelperLibraries();
    EXPECT_EQ(FakeLibs().frees.size(), 6u) << "a second shut-down frees nothing twice";
}

// The result is 64 bits wide so that one field can hold the return values of all the wrappers.
struct MissingCall {
    const char* name;
    std::function<int64_t()> call;
    int64_t result;
    const char* reported;  // library named in the error report, nullptr for none
};

// Nothing is loaded here, so each wrapper has to answer by itself. Those with a library name raise
// the numbered error and halt; the others only return their failure value. The Snappy bound is no
// failure: it is worked out without the library, for 600 bytes as 32 + 600 + 600 / 6 = 732.
TEST_F(HelperLibraries, CallsIntoMissingLibrariesFailInOrder) {
    uint8_t bytes[64] = {1, 2, 3};
    uint32_t pixels[16] = {};
    // The lengths and the sizes below start non-zero, so the zeros checked after the loop can only
    // have been written by the failed calls.
    uint32_t length32 = sizeof bytes;
    size_t length = sizeof bytes;
    int32_t w = 7, h = 7;
    uint8_t noAlpha = 9;
    const std::vector<MissingCall> calls = {
        {"zlib uncompress", [&] { return ZlibUncompress(bytes, &length32, bytes, 3); }, kZlibLibraryMissing, nullptr},
        {"zlib compress", [&] { return ZlibCompress(bytes, &length32, bytes, 3, 9); }, kZlibLibraryMissing,
         "RAVOD.DLL"},
        {"snappy uncompress", [&] { return SnappyUncompress(bytes, 3, bytes, &length); }, 1, nullptr},
        {"snappy length", [&] { return SnappyUncompressedLength(bytes, 3, &length); }, 1, nullptr},
        {"snappy bound", [&] { return static_cast<int64_t>(SnappyMaxCompressedLength(600)); }, 32 + 600 + 100,
         nullptr},
        {"snappy compress", [&] { return SnappyCompress(bytes, 3, bytes, &length); }, 1, "VUROZ.DLL"},
        {"png preload", [&] { return PngPreload("a.png", bytes, 3, &w, &h, &noAlpha); }, kPngLibraryMissing,
         "ZADOV.DLL"},
        {"png load", [&] { return PngLoad(pixels, 4, 16); }, -1, "ZADOV.DLL"},
        {"png end", [&] { PngEnd(); return 0; }, 0, nullptr},
        {"png write", [&] { return PngWrite(nullptr, pixels, 4, 4, 1, 5); }, -1, "ZADOV.DLL"},
        {"webp info", [&] { return WebpGetInfo(bytes, 3, &w, &h); }, -1, nullptr},
        {"webp decode", [&] { return WebpDecodeInto(bytes, pixels, 3, 4, 4); }, -1, nullptr},
        {"webp encode", [&] { return WebpEncode(pixels, bytes, 4, 4, 6, -1); }, 0, "REDID.DLL"},
        {"gesture", [&] { return DecodeTouchGesture(0x119, 1); }, 0, nullptr},
    };
    for (const MissingCall& c : calls) {
        SCOPED_TRACE(c.name);
        ResetErrorFake();
        ResetErrorReportState();
        // A reported failure raises the flag, so without this a silent call that follows one would
        // seem to have halted the engine.
        HaltFlag = 0;
        EXPECT_EQ(c.call(), c.result);
        if (c.reported == nullptr) {
            EXPECT_TRUE(ErrorFake().dialogs.empty()) << "the caller reports on its own road";
            EXPECT_EQ(HaltFlag, 0);
        } else {
            ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
            EXPECT_EQ(ErrorFake().dialogs[0].text,
                      "[" + std::string(c.reported) + "]\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\r\n"
                      "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42");
            EXPECT_EQ(HaltFlag, 1);
        }
    }
    EXPECT_EQ(length32, 0u);
    EXPECT_EQ(length, 0u) << "failed calls report nothing produced";
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // A call that fails while the engine runs goes through the error report; plain boxes belong to
    // loading.
    EXPECT_TRUE(RecordedBoxes().empty());
}

// Real functions stand behind ordinals 1 and 5 to show which one is called. Three calls follow,
// each with less to work with: the sized entry is taken first, then the plain one, then neither.
TEST_F(HelperLibraries, PngPreloadPrefersTheBoundedEntryAndNeedsLoadAndEnd) {
    // Static because the member functions of a local struct cannot reach ordinary locals. It keeps
    // its values between runs, hence the zeroing.
    static int calls[2];
    calls[0] = calls[1] = 0;
    struct Entries {
        static int32_t Preload(const char*, const uint8_t*, int32_t* w, int32_t* h, uint8_t*) {
            ++calls[0];
            *w = *h = 1;
            return 0;
        }
        // Hands the size back as the width, so that the test can see which size was passed.
        static int32_t PreloadSized(const char*, const uint8_t*, uint32_t size, int32_t* w, int32_t* h, uint8_t*) {
            ++calls[1];
            *w = static_cast<int32_t>(size);
            *h = 2;
            return 0;
        }
    };
    // Load and end are only stubs, but they must be present or no preload is started.
    FakeLibrary zadov = WithOrdinals({2, 3});
    zadov.ordinals[1] = reinterpret_cast<platform::LibraryEntry>(&Entries::Preload);
    zadov.ordinals[5] = reinterpret_cast<platform::LibraryEntry>(&Entries::PreloadSized);
    FakeLibs().available["ZADOV.DLL"] = zadov;
    LoadPngLibrary();
    int32_t w = 0, h = 0;
    uint8_t noAlpha = 0;
    uint8_t data[40] = {};
    EXPECT_EQ(PngPreload("x.png", data, 40, &w, &h, &noAlpha), 0);
    EXPECT_EQ(w, 40) << "the data size reaches the library";
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[0], 0);

    // Clearing the pointer in the loaded table has the same effect as a library without ordinal 5,
    // with no need to load again.
    PngDllEntries.preloadSized = nullptr;  // a library of the engine maker's
    EXPECT_EQ(PngPreload("x.png", data, 40, &w, &h, &noAlpha), 0);
    EXPECT_EQ(calls[0], 1);

    PngDllEntries.end = nullptr;  // a preload that could never be ended is not started
    EXPECT_EQ(PngPreload("x.png", data, 40, &w, &h, &noAlpha), kPngLibraryMissing);
    EXPECT_EQ(calls[0], 1);
}

// Four bytes a pixel plus a fifth, rounded down, but never under 1048576. 512 x 512 gives 1048576
// * 1.2 = 1258291; 1 x 1 needs under 5 bytes and gets the minimum, as do a zero or negative width.
TEST_F(HelperLibraries, WebpOutputCapacityIsTheWritersBuffer) {
    const struct {
        int32_t w, h;
        size_t bytes;
    } cases[] = {{1, 1, 1048576}, {512, 512, 1258291}, {8192, 8192, 322122547}, {0, 5, 1048576}, {-3, 5, 1048576}};
    for (auto c : cases) EXPECT_EQ(WebpOutputCapacity(c.w, c.h), c.bytes) << c.w << "x" << c.h;
}

}  // namespace
