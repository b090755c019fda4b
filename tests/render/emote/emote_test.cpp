// E-mote characters against a recording E-mote library: loading a character
// into a layer, the player slots and their limit, the device transforms,
// busy players, shut-down, and command 12 from assembled scripts.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/startup/helper_libraries.h"
#include "image/layer_image.h"
#include "render/direct3d/direct3d_device.h"
#include "render/direct3d/emote_players.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

// The recording library: each call noted as "<ordinal> #<player> args", the
// players numbered from 1 (none is #0).
std::vector<std::string> calls;
int playersMade = 0;
int animating = 0;   // what 255 answers
int transition = 0;  // what 246 answers

// Players here are not objects: the pointer value itself is the running number, so a null player
// reads as 0. Nothing may dereference such a pointer.
int Number(void* p) { return static_cast<int>(reinterpret_cast<uintptr_t>(p)); }

// The attribute lets the compiler check the arguments against the format string, which it cannot
// do for a plain variadic function.
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
    // A longer line would be cut off by vsnprintf. The longest text used here is 2700 bytes of
    // UTF-8, which fits with its ordinal and player number.
    char line[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
}

// The block is read as three pointer-sized values. The returned device is a fixed mark, 0xD0,
// which shows up again in the lines of 110 and 102.
void* MakeDevice(const uintptr_t* block) {
    Note("2 %" PRIuPTR " %" PRIuPTR " %" PRIuPTR, block[0], block[1], block[2]);
    return reinterpret_cast<void*>(uintptr_t{0xD0});
}
int32_t StartDevice(void* device, int32_t v) { Note("110 %p %d", device, v); return 0; }
int32_t ReleaseDevice(void* device) { Note("102 %p", device); return 0; }
// Data starting with "good" makes a player.
int32_t Load(void*, const uint8_t* data, uint32_t size, void** player) {
    // The size is tested first, so that data shorter than four bytes is not read past its end;
    // "bad", with 3 bytes, takes this way.
    const bool good = size >= 4 && std::string(reinterpret_cast<const char*>(data), 4) == "good";
    *player = good ? reinterpret_cast<void*>(static_cast<uintptr_t>(++playersMade)) : nullptr;
    Note("119 %u #%d", size, Number(*player));
    // The result is 0 even when no player was made, so the caller can recognise the failure only
    // by the null player.
    return 0;
}
// Shared by the entries that take nothing but the player; it notes the ordinal and answers 0.
int32_t Player(uint32_t ordinal, void* p) { Note("%u #%d", ordinal, Number(p)); return 0; }
int32_t Delete(void* p) { return Player(202, p); }
int32_t Start(void* p) { return Player(205, p); }
int32_t Call236(void* p) { return Player(236, p); }
int32_t Call253(void* p) { return Player(253, p); }
int32_t Draw(void* p) { return Player(256, p); }
// Notes the question and then gives the answer the test has put in the global, so one loaded
// player can be taken through several states.
int32_t Animating(void* p) { Player(255, p); return animating; }
int32_t Value214(void* p, float v) { Note("214 #%d %g", Number(p), v); return 0; }
int32_t Value216(void* p, float v) { Note("216 #%d %g", Number(p), v); return 0; }
int32_t Value218(void* p, float v) { Note("218 #%d %g", Number(p), v); return 0; }
int32_t Advance(void* p, float v) { Note("254 #%d %g", Number(p), v); return 0; }
int32_t Place(void* p, float x, float y, int32_t a, int32_t b) { Note("220 #%d %g %g %d %d", Number(p), x, y, a, b); return 0; }
int32_t Scale(void* p, float v, int32_t a, int32_t b) { Note("222 #%d %g %d %d", Number(p), v, a, b); return 0; }
int32_t Rotate(void* p, float v, int32_t a, int32_t b) { Note("224 #%d %g %d %d", Number(p), v, a, b); return 0; }
int32_t Variable(void* p, const char* name, float v, float t, int32_t a) {
    Note("233 #%d %s %g %g %d", Number(p), name, v, t, a);
    return 0;
}
int32_t Five(void* p, float a, float b, float c, float d, float e) {
    Note("235 #%d %g %g %g %g %g", Number(p), a, b, c, d, e);
    return 0;
}
int32_t Motion(void* p, const char* text, int32_t a) { Note("245 #%d %s %d", Number(p), text, a); return 0; }
int32_t Transition(void* p, const char* text) { Note("246 #%d [%s]", Number(p), text); return transition; }
int32_t Text(void* p, const char* text) { Note("247 #%d %s", Number(p), text); return 0; }

template <typename F>
void Put(uint32_t ordinal, F f) {
    // The table holds untyped entries, so the compiler cannot compare a fake's parameters with
    // those of the engine's call. A fake has to keep exactly the signature the engine uses for
    // that ordinal.
    EmoteEntryTable[EmoteEntryIndex(ordinal)] = reinterpret_cast<platform::LibraryEntry>(f);
}

void InstallLibrary() {
    // Emptied first, so that an ordinal without a fake below is a null entry and not one left from
    // another test.
    for (auto& entry : EmoteEntryTable) entry = nullptr;
    Put(2, MakeDevice), Put(102, ReleaseDevice), Put(110, StartDevice), Put(119, Load), Put(202, Delete);
    Put(205, Start), Put(214, Value214), Put(216, Value216), Put(218, Value218), Put(220, Place);
    Put(222, Scale), Put(224, Rotate), Put(233, Variable), Put(235, Five), Put(236, Call236), Put(245, Motion);
    Put(246, Transition), Put(247, Text), Put(253, Call253), Put(254, Advance), Put(255, Animating);
    Put(256, Draw);
    EmoteAvailable = 1;
}

// A newline follows the last line too, which is why the expected texts end in one; no calls at all
// give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// "EmotePlayer読み込みに失敗しました." and "EmotePlayer最大読込数をオーバーしました."
const std::string kLoadFailedBox =
    "EmotePlayer\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";
// Box texts are compared byte by byte in Shift-JIS, hence the escapes.
const std::string kSlotsFullBox =
    "EmotePlayer\x8d\xc5\x91\xe5\x93\xc7\x8d\x9e\x90\x94\x82\xf0\x83\x49\x81\x5b\x83\x6f\x81\x5b\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";

// Runs layer scripts with the recording library in place of the real one. The library table, the
// device, the slots and the recorder's counters are all globals, so set-up and tear-down have to
// put them back around each test.
class EmotePlayers : public LayerScripts {
protected:
    void SetUp() override {
        // Added before the base set-up runs, so that command 12 is already in the list when that
        // code sees it.
        commands_.push_back(12);
        LayerScripts::SetUp();
        calls.clear();
        playersMade = animating = transition = 0;
        InstallLibrary();
        // The device is put in directly instead of through InitEmoteDevice, which keeps the calls
        // 2 and 110 out of the recordings.
        EmoteDevice = reinterpret_cast<void*>(uintptr_t{0xD0});
        // The lengths come back in the lines of 119: "good character" is 14 bytes and "bad" is 3.
        WriteFakeDiskFile(std::string(kGame) + "chara.psb", "good character");
        WriteFakeDiskFile(std::string(kGame) + "broken.psb", "bad");
    }
    void TearDown() override {
        // The fake players are numbers without memory behind them, so emptying the slots is enough
        // and no delete call is needed.
        for (EmotePlayerSlot& slot : EmotePlayerSlots) slot = EmotePlayerSlot{};
        EmoteDevice = nullptr;
        EmoteAvailable = 0;
        for (auto& entry : EmoteEntryTable) entry = nullptr;
        LayerScripts::TearDown();
    }
    // A layer "c" with a character, the calls forgotten.
    void LoadCharacter() {
        // With empty slots and the counter back at 0, the character is player #1 in the first slot
        // again, however often a test loads it. The loops over cases rely on that in their
        // expected lines.
        for (EmotePlayerSlot& slot : EmotePlayerSlots) slot = EmotePlayerSlot{};
        playersMade = 0;
        Run("  @layer name=\"c\" file=\"chara.psb\" priority=1\n");
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
        ASSERT_NE(ImageAt("W0/c"), nullptr);
        ASSERT_NE(ImageAt("W0/c")->EmotePlayer, nullptr);
        // Forgets the load and start-up calls, so that tests compare just what their own command
        // caused.
        calls.clear();
    }
};

TEST_F(EmotePlayers, LoadingACharacterMakesAndStartsItsPlayerInTheFirstSlot) {
    Run("  @layer name=\"c\" file=\"chara.psb\" priority=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // The order is part of the check: the player is loaded, gets its three values and its scale,
    // and is started with 205 last.
    EXPECT_EQ(Joined(calls), "119 14 #1\n214 #1 0.5\n218 #1 0.5\n216 #1 0.5\n222 #1 0 0 0\n205 #1\n");
    LayerImage* image = ImageAt("W0/c");
    ASSERT_NE(image, nullptr);
    // Kind 2 marks a layer drawn by a player. Its own picture is just the 2 x 2 placeholder, so
    // the layer's size says nothing about the character's.
    EXPECT_EQ(image->TextureKind, 2);
    EXPECT_EQ(image->Width, 2);
    EXPECT_EQ(image->Height, 2);
    EXPECT_EQ(EmotePlayerSlots[0].Image, image);
    EXPECT_TRUE(RecordedBoxes().empty());

    // Loading again replaces the player: the old one goes first.
    calls.clear();
    Run("  @layer name=\"c\" file=\"chara.psb\"\n");
    ASSERT_GE(calls.size(), 2u);
    // Deleting comes before loading, so the first slot is free again when the new player looks for
    // one and the image does not end up in two slots.
    EXPECT_EQ(calls[0], "202 #1");
    EXPECT_EQ(calls[1], "119 14 #2");
    EXPECT_EQ(EmotePlayerSlots[0].Image, image);
    EXPECT_EQ(EmotePlayerSlots[1].Image, nullptr);
}

TEST_F(EmotePlayers, DataThatMakesNoPlayerShowsBothBoxesAndTakesNoSlot) {
    Run("  @layer name=\"c\" file=\"broken.psb\" priority=1\n");
    // The first box comes from the failed player, the second from the failed load. The second is
    // compared only up to its "= ", because a varying part follows.
    ASSERT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(RecordedBoxes()[0].text, kLoadFailedBox);
    EXPECT_EQ(RecordedBoxes()[1].text.rfind("E-mote \x93\xc7\x8d\x9e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd. = ", 0), 0u)
        << RecordedBoxes()[1].text;
    EXPECT_EQ(EmotePlayerSlots[0].Image, nullptr);
    // There is no 202 line, since no player exists that could be deleted.
    EXPECT_EQ(Joined(calls), "119 3 #0\n");
}

TEST_F(EmotePlayers, WithoutTheLibraryTheLayerIsTheTwoByTwoPlaceholder) {
    // Switched off before the load, although the table is still filled: the flag alone has to keep
    // the library from being called.
    EmoteAvailable = 0;
    Run("  @layer name=\"c\" file=\"chara.psb\" priority=1\n");
    LayerImage* image = ImageAt("W0/c");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 2);
    EXPECT_EQ(image->EmotePlayer, nullptr);
    EXPECT_EQ(image->TextureKind, 0);
    EXPECT_TRUE(calls.empty());
}

// The 129th player finds no slot: it is deleted at once, so no player lives
// outside the slots (it would be missed by the release before a device
// rebuild and then drawn on the deleted device).
TEST_F(EmotePlayers, ThePlayerBeyondTheSlotsIsDeletedAfterItsBox) {
    // The slots keep the addresses of these images, so the vector gets its full size at once;
    // growing it later would move the elements and leave the slots pointing at freed memory.
    std::vector<LayerImage> images(kEmotePlayerSlotCount + 1);
    const uint8_t data[] = {'g', 'o', 'o', 'd'};
    for (int i = 0; i < kEmotePlayerSlotCount; ++i) ASSERT_EQ(CreateEmotePlayer(&images[i], data, 4), 0);
    EXPECT_EQ(EmotePlayerSlots[kEmotePlayerSlotCount - 1].Image, &images[kEmotePlayerSlotCount - 1]);
    calls.clear();
    LayerImage& last = images.back();
    EXPECT_EQ(CreateEmotePlayer(&last, data, 4), 1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, kSlotsFullBox);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_EQ(last.EmotePlayer, nullptr);
    // 128 slots are full, so this is player 129. The library had already made it before the search
    // for a slot failed, hence the delete right after the load.
    EXPECT_EQ(Joined(calls), "119 4 #129\n202 #129\n");

    // A freed slot is taken again, the lowest first.
    ReleaseEmotePlayer(&images[5]);
    ReleaseEmotePlayer(&images[2]);
    EXPECT_EQ(CreateEmotePlayer(&last, data, 4), 0);
    EXPECT_EQ(EmotePlayerSlots[2].Image, &last);

    // Shut-down: every player, then the device.
    calls.clear();
    ReleaseEmotePlayers();
    // 128 slots, less the two released, plus the one taken again make 127 deletes, and the device
    // adds one more call.
    ASSERT_EQ(calls.size(), static_cast<size_t>(kEmotePlayerSlotCount)) << "127 players and the device";
    // The device goes last because the players were made on it.
    EXPECT_EQ(calls.back(), "102 0xd0");
    for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].rfind("202 #", 0), 0u) << calls[i];
    EXPECT_EQ(EmoteDevice, nullptr);
    // The images must lose their pointers as well as the slots, or a later release would delete a
    // player twice.
    for (const LayerImage& image : images) EXPECT_EQ(image.EmotePlayer, nullptr);
}

TEST_F(EmotePlayers, AnAlreadyLoadedImageGetsItsBox) {
    LayerImage image{};
    const uint8_t data[] = {'g', 'o', 'o', 'd'};
    ASSERT_EQ(CreateEmotePlayer(&image, data, 4), 0);
    // The second attempt is refused with 1 and the first player stays in its slot.
    EXPECT_EQ(CreateEmotePlayer(&image, data, 4), 1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text,
              "EmotePlayer\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x93\xc7\x82\xdd\x8d\x9e\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7.");
    // The image is a local variable, so it has to leave its slot before it goes out of scope.
    ReleaseEmotePlayer(&image);
}

TEST_F(EmotePlayers, BusyPlayersAskTheLibraryInSlotOrder) {
    EXPECT_FALSE(IsAnyEmoteBusy()) << "no slot in use";
    EXPECT_TRUE(calls.empty());
    LoadCharacter();
    EXPECT_FALSE(IsAnyEmoteBusy());
    // Both questions are asked because the first answer was no; the transition is asked for with
    // an empty text.
    EXPECT_EQ(Joined(calls), "255 #1\n246 #1 []\n");
    struct Case {
        int animating, transition;
        bool busy;
    } cases[] = {{1, 0, true}, {0, 1, true}, {0x101, 0, true}, {0x100, 0x200, false}, {2, 0, false}};
    // Only the low byte of an answer counts, and for 255 it must be exactly 1: 0x101 is busy,
    // while 0x100 and 2 are not.
    for (const Case& c : cases) {
        animating = c.animating;
        transition = c.transition;
        EXPECT_EQ(IsAnyEmoteBusy(), c.busy) << c.animating << " " << c.transition;
    }
    // Time reaches the library in frames of 1/60 second.
    calls.clear();
    // The argument is in milliseconds: 1000 * 60 / 1000 = 60 frames.
    AdvanceEmotePlayer(ImageAt("W0/c"), 1000.0f);
    EXPECT_EQ(Joined(calls), "254 #1 60\n");
}

TEST_F(EmotePlayers, TheDeviceIsMadeFromAPointerSizedBlock) {
    EmoteDevice = nullptr;
    // On a 64-bit build the value needs more than 32 bits, so a pointer cut to 32 bits on its way
    // into the block would change the recorded number.
    const uintptr_t device = sizeof(uintptr_t) == 8 ? uintptr_t{0x123456789A} : uintptr_t{0x12345678};
    EXPECT_EQ(InitEmoteDevice(device), 0);
    EXPECT_EQ(Joined(calls), "2 " + std::to_string(device) + " 0 0\n110 0xd0 0\n");
    EXPECT_EQ(EmoteDevice, reinterpret_cast<void*>(uintptr_t{0xD0}));
    // Without the entry that makes the device, the call has to report 1 instead of going through a
    // null pointer.
    EmoteEntryTable[EmoteEntryIndex(2)] = nullptr;
    EXPECT_EQ(InitEmoteDevice(device), 1) << "no device object: none";
}

TEST_F(EmotePlayers, TransformsPutThePlacementAtTheLayersPlace) {
    ResetFakeD3d();
    RendererState.Direct3DDevice = 0x77;
    // A layer at (30, 40) on a 320 x 240 surface, placement (-5, 6): the
    // frame's own arguments.
    const float ex = 5, ey = 6, w = 320, h = 240;
    // The placement and half the surface are taken off first, because the transforms measure from
    // the middle: 30 - 5 - 160 = -135 and 40 - 6 - 120 = -86.
    SetEmoteTransforms(320, 240, 30 - ex - w * 0.5f, 40 - ey - h * 0.5f, 0.0f);
    // A reference to the fake's own list, so after a clear below it shows the transforms of the
    // next call.
    const auto& t = FakeD3d().Transforms;
    ASSERT_EQ(t.size(), 3u);
    // These are Direct3D's numbers for the world, view and projection transforms, in the order in
    // which they are set.
    EXPECT_EQ(t[0].first, 256u);
    EXPECT_EQ(t[1].first, 2u);
    EXPECT_EQ(t[2].first, 3u);
    // The point through world, view and projection, then onto the target.
    float v[4] = {-ex, ey, 0, 1};
    for (const auto& [state, m] : t) {
        float r[4];
        // Direct3D multiplies a row vector from the left, so component c gathers the entries c, 4
        // + c, 8 + c and 12 + c.
        for (int c = 0; c < 4; ++c) r[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
        std::copy(r, r + 4, v);
    }
    // Dividing by the fourth component gives -1 to 1, which is stretched over the surface; y is
    // turned over because it grows downwards there. The point may lie half a pixel from (30, 40),
    // hence 30.5 and 39.5.
    EXPECT_NEAR((v[0] / v[3] + 1) * 0.5f * w, 30.5f, 1e-3);
    EXPECT_NEAR((1 - v[1] / v[3]) * 0.5f * h, 39.5f, 1e-3);
    EXPECT_FLOAT_EQ(t[1].second[0], -1.0f) << "the view's _11 is negated";
    // Height over width, 240 / 320, keeps the character from being stretched on a surface that is
    // not square.
    EXPECT_FLOAT_EQ(t[2].second[0], 0.75f);
    // With 1 here and 0 in the last entry, the fourth component becomes the depth, which makes the
    // projection a perspective one.
    EXPECT_FLOAT_EQ(t[2].second[11], 1.0f);
    EXPECT_FLOAT_EQ(t[2].second[15], 0.0f);

    // A quarter turn, and a height of 0 that stands for 1 x 1.
    FakeD3d().Transforms.clear();
    // The height of 0 replaces the width of 7 as well: the projection's first entry is 1 / 1, and
    // the view's depth of 0.5 is half the height of 1.
    SetEmoteTransforms(7, 0, 0, 0, 90.0f);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_NEAR(t[0].second[0], 0.0f, 1e-6);
    EXPECT_NEAR(t[0].second[1], -1.0f, 1e-6);
    EXPECT_FLOAT_EQ(t[2].second[0], 1.0f);
    EXPECT_FLOAT_EQ(t[1].second[14], 0.5f);

    FakeD3d().Transforms.clear();
    RendererState.Direct3DDevice = 0;
    SetEmoteTransforms(320, 240, 0, 0, 0);
    EXPECT_TRUE(t.empty()) << "no device, no transforms";
}

// Command 12, one script per case, on a loaded character "c".
TEST_F(EmotePlayers, TheCommandCallsTheLibrary) {
    // Values are given in ten-thousandths, so 5000 becomes 0.5 and 1 becomes 0.0001. Mode 1
    // selects 245, modes 0 and 2 select 247, and a motion without a mode does nothing. For play=1
    // an absent a counts as 0 and absent b to e as 1, so a=2 c=7 e=-3 gives 2 1 7 1 -3. With
    // several parameters the motion goes first and play last. A layer that is not found is skipped
    // without an error.
    struct Case {
        const char* script;
        const char* calls;
    } cases[] = {
        {"@emote name=\"c\" motion=\"walk\" mode=1", "245 #1 walk 1\n"},
        {"@emote name=\"c\" motion=\"待機\" mode=1", "245 #1 \xe5\xbe\x85\xe6\xa9\x9f 1\n"},
        {"@emote name=\"c\" motion=\"hello\" mode=0", "247 #1 hello\n"},
        {"@emote name=\"c\" motion=\"hello\" mode=2", "247 #1 hello\n"},
        {"@emote name=\"c\" motion=\"walk\"", ""},
        {"@emote name=\"c\" call253=1", "253 #1\n"},
        {"@emote name=\"c\" call253=2", ""},
        {"@emote name=\"c\" value214=5000 value218=2500 value216=-10000", "214 #1 0.5\n218 #1 0.25\n216 #1 -1\n"},
        {"@emote name=\"c\" play=0", "236 #1\n"},
        {"@emote name=\"c\" play=0 a=3", "236 #1\n"},
        {"@emote name=\"c\" play=1", "235 #1 0 1 1 1 1\n"},
        {"@emote name=\"c\" play=1 a=2 c=7 e=-3", "235 #1 2 1 7 1 -3\n"},
        {"@emote name=\"c\" motion=\"x\" mode=1 call253=1 value214=1 play=0",
         "245 #1 x 1\n253 #1\n214 #1 0.0001\n236 #1\n"},
        {"@emote name=\"nothing\" play=0", ""},
        {"@emote name=\"c\" suffix=3 play=0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Removes the layer of the previous case, so that "c" is created anew and its player is
        // numbered 1 again.
        ResetScene();
        LoadCharacter();
        Run(std::string("  ") + c.script + "\n  $r[0] = 9\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        // The assignment after the command proves that the script went on, also in the cases where
        // nothing was called.
        EXPECT_EQ(R(0), 9);
        EXPECT_EQ(Joined(calls), c.calls);
    }
}

TEST_F(EmotePlayers, ASuffixNamesTheLayerWithIt) {
    // The layer's name includes the suffix, so both commands have to give it; the cases above show
    // that suffix=3 does not find a plain "c".
    Run("  @layer name=\"c\" suffix=3 file=\"chara.psb\" priority=1\n");
    calls.clear();
    Run("  @emote name=\"c\" suffix=3 play=0\n");
    EXPECT_EQ(Joined(calls), "236 #1\n");
}

// Texts longer than the work buffers of old reach the library whole.
TEST_F(EmotePlayers, LongTextsReachTheLibraryWhole) {
    LoadCharacter();
    // 1500 single-byte letters followed by 400 characters of three bytes each in UTF-8 make 2700
    // bytes, so a cut at either end or inside a character would show in the comparison.
    std::string motion(1500, 'a');
    for (int i = 0; i < 400; ++i) motion += "待";
    Run("  @emote name=\"c\" motion=\"" + motion + "\" mode=1\n  @emote name=\"c\" motion=\"" + motion +
        "\" mode=0\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    std::string utf8(1500, 'a');
    for (int i = 0; i < 400; ++i) utf8 += "\xe5\xbe\x85";
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "245 #1 " + utf8 + " 1");
    EXPECT_EQ(calls[1], "247 #1 " + utf8);
}

TEST_F(EmotePlayers, VariablePairsGoAsStoredUpToTheShorterVariable) {
    // The two variables differ in length on purpose: with count=10, four names and three values,
    // three pairs go and the name "x" is never sent.
    declarations_ =
        "global str $names[4]\nglobal float $values[3]\nglobal str $many[300]\nglobal float $manyv[300]\n"
        "global int $ints[3]\n";
    // Names arrive in the bytes the script variable holds, here Shift-JIS, whereas a motion's text
    // is converted to UTF-8. time=1000 becomes 60 frames and an absent time 0. Without a values
    // variable nothing is sent.
    struct Case {
        const char* script;
        const char* calls;
    } cases[] = {
        {"$names[0] = \"eye\"\n  $names[1] = \"目\"\n  $names[2] = \"mouth\"\n  $names[3] = \"x\"\n"
         "  $values[0] = 0.5\n  $values[1] = -2\n  $values[2] = 3\n"
         "  @emote name=\"c\" names=&$names values=&$values count=10 time=1000",
         "233 #1 eye 0.5 60 0\n233 #1 \x96\xda -2 60 0\n233 #1 mouth 3 60 0\n"},
        {"$names[0] = \"eye\"\n  $names[1] = \"mouth\"\n  $values[0] = 1\n"
         "  @emote name=\"c\" names=&$names values=&$values count=1",
         "233 #1 eye 1 0 0\n"},
        {"@emote name=\"c\" names=&$names values=&$values count=0", ""},
        {"@emote name=\"c\" names=&$names count=3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetScene();
        LoadCharacter();
        Run(std::string("  ") + c.script + "\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(Joined(calls), c.calls);
    }
}

// No more than 255 pairs go in one command, however many are asked for.
TEST_F(EmotePlayers, AtMost255PairsGo) {
    // Both arrays hold 300 elements and the command asks for 1000, so neither the variables nor
    // the count can be what stops at 255.
    declarations_ = "global str $many[300]\nglobal float $manyv[300]\nglobal int $i\n";
    LoadCharacter();
    Run("  $i = 0\n  loop 300\n    $many[$i] = \"v\"\n    $i += 1\n  endloop\n"
        "  @emote name=\"c\" names=&$many values=&$manyv count=1000\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(calls.size(), 255u);
}

TEST_F(EmotePlayers, VariablesOfTheWrongTypeAreAFatalError) {
    declarations_ = "global str $names[2]\nglobal float $values[2]\nglobal int $ints[2]\n";
    // The third script swaps two variables that would be right in each other's place, so the types
    // are checked per parameter.
    for (const char* script : {"@emote name=\"c\" names=&$ints values=&$values count=1",
                               "@emote name=\"c\" names=&$names values=&$ints count=1",
                               "@emote name=\"c\" names=&$values values=&$names count=1"}) {
        SCOPED_TRACE(script);
        ResetScene();
        LoadCharacter();
        Run(std::string("  ") + script + "\n");
        EXPECT_EQ(ReportedCode(), 101140u) << ReportedText();
        // The types are checked before the first pair goes out, so the library sees nothing of a
        // faulty command.
        EXPECT_TRUE(calls.empty());
    }
}

}  // namespace
