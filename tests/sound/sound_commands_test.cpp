// Commands 89, 90 and 91 in scripts assembled from source, with the sound
// thread's passes run whenever a command waits (the fake clock's sleep):
// what the commands create, open, start, fade, pause and delete, what
// command 91 answers, the errors, the waits that end when nothing will
// serve them, and the sources a sound file is read from.
#include <mutex>
#include <string>
#include <thread>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/files/resource_locator.h"
#include "sound/audio_request_queue.h"
#include "sound/commands/sound_commands.h"
#include "sound/levels/sound_levels.h"
#include "sound/sound_request_handlers.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"
#include "sound/sound_thread.h"
#include "tests/core/pack_fixture.h"
#include "tests/sound/compiler_output_files.h"
#include "tests/fakes/fake_direct_sound.h"
#include "tests/script/assembled_scripts.h"
#include "tools/vtsoundgen/sound_fixture_writer.h"

namespace {

using soundgen::ToneSpec;
using soundgen::WavFormat;

std::vector<uint8_t> Tone(uint32_t ms, uint16_t channels = 2) {
    ToneSpec tone;
    tone.channels = channels;
    tone.rate = 8000;
    tone.ms = ms;
    return soundgen::ToneWav(tone);
}

// A constant sample in every frame: what the meters read wherever the
// cursor stands.
std::vector<uint8_t> Constant(uint16_t channels, uint16_t bits, const std::vector<uint8_t>& frame) {
    WavFormat f;
    f.channels = channels;
    f.rate = 8000;
    f.bits = bits;
    // blockAlign is the size of one frame, 2 x 16 / 8 = 4 bytes for 16-bit stereo; the frame
    // passed in must have just this size, or the channels shift against each other.
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * f.rate;
    std::vector<uint8_t> data;
    for (int i = 0; i < 8000; ++i) data.insert(data.end(), frame.begin(), frame.end());
    return soundgen::WavImage(f, data);
}

// One set of files for both fixtures below; it is global, so each of them clears it between tests.
CompilerOutputFiles files;
void AddFile(const std::string& name, std::vector<uint8_t> bytes) { files.Add(name, std::move(bytes)); }

std::vector<std::string> unloaded;
// Stands in for the unload handler: it notes the name of the request's node, then passes the slot
// on to the real one. The name is copied first, so the list does not depend on what the real
// handler leaves of the node. The list is global because a plain function has no object to keep it
// in.
int32_t RecordingUnload(int32_t slot) {
    ObjectNode* node = AudioRequestQueue.node[slot];
    unloaded.push_back(node->Name != nullptr ? node->Name : "");
    return SoundReqUnload(slot);
}

// Runs script commands and the sound thread's work on one thread. A command posts requests to the
// ring; when it waits, the fake sleep calls whileSleeping, which makes one sound pass and so
// serves them. Requests that a command does not wait for stay in the ring until a later pass, such
// as one made by @probe or Passes(). Time is the fake clock, and the tests play the buffers on by
// hand, so fades and ends come at exact moments.
class SoundCommands : public AssembledScripts {
protected:
    void SetUp() override {
        ResetFakeSound();
        ASSERT_EQ(CreateSystemObjects(), 0);
        AssembledScripts::SetUp();
        EngineLock = platform::CreateEngineLockObject();
        SoundMode = 1;
        SoundThreadState = 0;
        SoundFocusPaused = 0;
        RunWhileInactiveOption = 1;
        MainWindowActive = 1;
        SoundExtensionOrder[0] = 1;  // .ogg, then .wav
        SoundExtensionOrder[1] = 2;
        ASSERT_EQ(InitDirectSound(), 1);
        ASSERT_EQ(InitAudioRequestQueue(), 0);
        files.Clear();
        unloaded.clear();
        AddFile("a.wav", Tone(3000));
        AddFile("c.ogg", soundgen::ToneOgg(ToneSpec{}));
        ToneSpec mulaw;
        AddFile("m.wav", soundgen::G711Wav(mulaw, 7));
        AddFile("bad.ogg", std::vector<uint8_t>(300, 'x'));
        AddFile("x.png", std::vector<uint8_t>(8, 0));
        // The samples are little-endian: 0xE8 0x03 is 0x03E8 = 1000, and 0x30 0xF8 is 0xF830,
        // 63536 - 65536 = -2000.
        AddFile("dc16.wav", Constant(2, 16, {0xE8, 0x03, 0x30, 0xF8}));  // +1000, -2000
        AddFile("dc8.wav", Constant(1, 8, {0x40}));
        Fake().clockMs = 5000;
        // A command waiting for the sound thread sleeps: the thread's pass
        // runs meanwhile, unless it has ended.
        Fake().whileSleeping = [](uint32_t) {
            // A pass after the thread's end or a halt would serve requests that must stay
            // unserved, and the waits that have to give up would never be tested.
            if (SoundThreadState == 0 && HaltFlag == 0) RunSoundPassForTest();
        };
        // The tests' remarks about ids refer to these numbers: in command 89 id 3 is play and id
        // 10 level; in command 91 id 5 is level, 9 kind and 16 length. The lists have to be in
        // place before Prepare() boots the project.
        sources["proj/cmds.txt"] +=
            "89 sound 0:name:t 1:audible:n 2:file:t 3:play:n 4:pause:n 5:fade:n 6:start:n 7:loopstart:n "
            "8:loopend:n 9:count:n 10:level:n 11:pan:n 12:pitch:n 13:request13:n\n"
            "90 sounddelete 0:name:t\n"
            "91 soundinfo 0:name:t 1:loaded:n 2:audible:n 3:playing:n 4:paused:n 5:level:n 6:pan:n 7:pitch:n "
            "8:file:n 9:kind:n 10:start:n 11:loopstart:n 12:loopend:n 13:count:n 14:passes:n 15:position:n "
            "16:length:n 17:channels:n 18:bits:n 19:rate:n 20:levelleft:n 21:levelright:n 22:pcm:n 23:result:n\n";
    }
    void TearDown() override {
        Fake().whileSleeping = nullptr;
        AssembledScripts::TearDown();
        // The walk starts at SoundRoot, so it has to come before the system objects are released.
        DiscardStreams(SoundRoot);
        ReleaseSystemObjects();
        DirectSoundDevice = 0;
        platform::DeleteEngineLockObject(EngineLock);
        files.Clear();
        HaltFlag = 0;
        SoundThreadState = 0xFF;
    }
    // Siblings go by the loop and children by recursion, so a null FirstChild simply ends a
    // branch. Streams of sounds still in the tree are discarded; SoundRoot's own payload is left
    // alone.
    static void DiscardStreams(ObjectNode* node) {
        for (; node != nullptr; node = node->NextSibling) {
            if (node->Payload != nullptr && node != SoundRoot) DiscardSoundStream(SoundStreamOf(node));
            DiscardStreams(node->FirstChild);
        }
    }

    // Assembles and boots anew at each call, but sounds made by an earlier Run stay in the tree;
    // several tests rely on this to play or change them again.
    void Run(const std::string& main) {
        Prepare("label SYSTEM_START\n" + main + "  stop\n");
        RunAt("SYSTEM_START");
    }
    void Prepare(const std::string& labels) {
        // $r, $s and $f are variables 1000, 1001 and 1002, in the order of these declarations;
        // R(), Str() and the float checks read them by those numbers.
        sources["proj/main.vts"] =
            "global int $r[32]\nglobal str $s[4]\nglobal float $f[2]\nglobal int $i = 0\n" + labels;
        sources["proj/sub.vts"] = "label SUB_UNUSED\n  stop\n";
        sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
        Boot();
        CommandHandlerTable[kCommandSound] = RunSoundCommand;
        CommandHandlerTable[kCommandSoundDelete] = RunSoundDeleteCommand;
        CommandHandlerTable[kCommandSoundInfo] = RunSoundInfoCommand;
        // "@probe v=ms": the sound thread's pass after ms milliseconds, for
        // the requests a command does not wait for.
        CommandHandlerTable[16] = [] {
            if (FetchCommandArguments(16) != 0) return -1;
            Fake().clockMs += static_cast<uint32_t>(ArgValue(0, 1));
            RunSoundPassForTest();
            return 0;
        };
    }
    // Runs from the label to its stop; the stop's HaltFlag is cleared, so
    // that the sound passes after it do not take it for the engine's end.
    void RunAt(const char* label) {
        ASSERT_NE(StartAt(label), nullptr);
        RunUntilHalt();
        Free(root_->FirstChild);
        HaltFlag = 0;
    }
    // Sound passes with the clock moving, as the thread makes them between frames.
    static void Passes(int count, uint32_t msEach = 1) {
        for (int i = 0; i < count; ++i) {
            // The clock moves before the pass, so Passes(2, 300) makes one at 300 ms and one at
            // 600 ms.
            Fake().clockMs += msEach;
            RunSoundPassForTest();
        }
    }
    // Lets the buffer play a quarter of a half at a time, with a pass after
    // each step, for ms of sound or until the sound has ended; what was heard.
    static std::vector<uint8_t> PlayFor(SoundStream* s, uint32_t ms) {
        std::vector<uint8_t> heard;
        // 16-bit mono at 8000 Hz has 16000 bytes a second, so 400 ms ask for 6400. The loop goes
        // in whole steps and may return a little more, or less when the sound ends or loses its
        // buffer.
        const uint64_t bytes = s->bytesPerSecond * ms / 1000;
        while (s->state != kSoundIdle && s->buffer != 0 && heard.size() < bytes) {
            AdvanceFakeBuffer(s->buffer, SoundHalfBytes(s) / 4, &heard);
            Passes(1);
        }
        return heard;
    }
    static int64_t R(int64_t k) { return GetIntElement(1000, k); }
    static std::string Str(int64_t k) {
        const char* t = GetStringElement(1001, k);
        return t != nullptr ? t : "";
    }
    static ObjectNode* Sound(const char* path, int32_t kind = kLookupLeaf) {
        return FindObjectByPath(SoundRoot, path, kind);
    }
    static SoundStream* StreamAt(const char* path) { return SoundStreamOf(Sound(path)); }
};

// The command waits until a sound pass has done its requests: the queries follow at once, with no
// @probe, and already see the sound loaded and playing.
TEST_F(SoundCommands, PlayCreatesLoadsAndStartsTheSoundBeforeTheScriptGoesOn) {
    Run("  @sound name=\"bgm\" file=\"a\" play=1\n"
        "  @soundinfo name=\"bgm\" playing result=$r[0]\n"
        "  @soundinfo name=\"bgm\" loaded result=$r[1]\n"
        "  @soundinfo name=\"bgm\" file result=$s[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(R(1), 1);
    EXPECT_EQ(Str(0), "a.wav") << "the name the extension search found";
    SoundStream* s = StreamAt("S0/bgm");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Sound("S0/bgm")->Priority, 1);
    ASSERT_NE(s->buffer, 0u);
    EXPECT_TRUE(FakeBuffer(s->buffer).playing);
}

TEST_F(SoundCommands, InfoReportsTheFormatOfEachKindOfFile) {
    struct Case {
        const char* file;
        int64_t kind, length, channels, bits, rate, pcm;
    };
    // The G.711 file answers 16 bits although its codes take 8: the format told is that of the
    // decoded samples.
    const Case cases[] = {
        {"a.wav", 2, 3000, 2, 16, 8000, 0},
        {"c.ogg", 1, 1000, 1, 16, 8000, 1},
        {"m.wav", 2, 1000, 1, 16, 8000, 2},
    };
    // Six answers for each file go to consecutive elements, $r[0] to $r[17]. All three files are
    // loaded under the name "t", so the second and third replace a loaded sound.
    std::string script;
    int k = 0;
    for (const Case& c : cases) {
        script += std::string("  @sound name=\"t\" file=\"") + c.file + "\"\n";
        for (const char* id : {"kind", "length", "channels", "bits", "rate", "pcm"})
            script += std::string("  @soundinfo name=\"t\" ") + id + " result=$r[" + std::to_string(k++) + "]\n";
    }
    Run(script);
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (int64_t expected : {c.kind, c.length, c.channels, c.bits, c.rate, c.pcm}) EXPECT_EQ(R(k++), expected);
    }
    EXPECT_EQ(unloaded.size(), 0u);
    EXPECT_EQ(FakeSound().buffers.size(), 3u);
    for (auto& [handle, b] : FakeSound().buffers)
        if (handle != StreamAt("S0/t")->buffer) EXPECT_TRUE(b.released) << "a new file unloads the old one";
}

TEST_F(SoundCommands, APlayWithAFadeRisesToTheLevelGivenWithIt) {
    Run("  @sound name=\"bgm\" file=\"a.wav\" level=100 play=1 fade=1000\n"
        "  @soundinfo name=\"bgm\" level result=$r[0]\n");
    EXPECT_EQ(R(0), 0) << "the level starts at 0";
    SoundStream* s = StreamAt("S0/bgm");
    EXPECT_EQ(s->fadeTarget, 100) << "id 10 with id 3 is the fade target";
    // The fade covers 100 levels in 1000 ms at a rate of trunc(100 x 1024 / 1000) = 102 per 1024
    // ms. After 500 ms that is trunc(49.8) = 49, after 1001 ms 99, and 1004 x 102 / 1024 = 100.007
    // reaches the target, 4 ms late.
    Passes(1, 500);
    EXPECT_EQ(s->level, 49);
    Passes(1, 501);
    EXPECT_EQ(s->level, 99) << "trunc(1001 x 102 / 1024): the rate is kept in whole steps";
    Passes(1, 3);
    EXPECT_EQ(s->level, 100);
    EXPECT_EQ(s->state, kSoundPlaying);
}

TEST_F(SoundCommands, AStopWithAFadeReturnsAtOnceAndTheSoundEndsLater) {
    Run("  @sound name=\"bgm\" file=\"a.wav\" play=1\n"
        "  @sound name=\"bgm\" play=0 fade=500\n"
        "  @soundinfo name=\"bgm\" playing result=$r[0]\n");
    EXPECT_EQ(R(0), 1) << "the fade-out was not waited for";
    // Three passes carry the clock 900 ms on, well past the 500 ms fade; the buffer is given up by
    // then, without another command.
    Passes(2, 300);
    Passes(1, 300);
    SoundStream* s = StreamAt("S0/bgm");
    EXPECT_EQ(s->state, kSoundIdle);
    EXPECT_EQ(s->buffer, 0u);
}

TEST_F(SoundCommands, InfoTakesTheFirstOfIdsOneToSevenElseTheLastOfTheRest) {
    // Ids decide, not the order in the script: level (5) beats kind (9), since 1 to 7 come first;
    // kind and length (16) both belong to the rest, where the higher id wins either way round. The
    // string and the float are filled beforehand, so the checks see them overwritten by the empty
    // answer and by 0.
    Run("  @sound name=\"bgm\" file=\"a.wav\" level=77\n"
        "  @probe v=1\n"
        "  @soundinfo name=\"bgm\" level kind result=$r[0]\n"
        "  @soundinfo name=\"bgm\" kind length result=$r[1]\n"
        "  @soundinfo name=\"bgm\" length kind result=$r[2]\n"
        "  @soundinfo name=\"bgm\" pitch level result=$r[3]\n"
        "  @soundinfo name=\"none\" level result=$r[4]\n"
        "  $s[1] = \"9\"\n"
        "  @soundinfo name=\"none\" file result=$s[1]\n"
        "  $f[0] = 2.5\n"
        "  @soundinfo name=\"none\" level result=$f[0]\n"
        "  @soundinfo name=\"bgm\" level result=$f[1]\n"
        "  @soundinfo name=\"bgm\" position result=$r[5]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 77);
    EXPECT_EQ(R(1), 3000);
    EXPECT_EQ(R(2), 3000) << "16 is stored after 9";
    EXPECT_EQ(R(3), 77) << "level (5) comes before pitch (7)";
    EXPECT_EQ(R(4), 0);
    EXPECT_EQ(Str(1), "");
    EXPECT_EQ(GetFloatElement(1002, 0), 0.0);
    EXPECT_EQ(GetFloatElement(1002, 1), 77.0);
    EXPECT_EQ(R(5), 0);
}

TEST_F(SoundCommands, AWrongResultTypeIsReportedNotStoredElsewhere) {
    // The file query answers text, and $r[0] is an integer. The error must stop the script with
    // $r[0], $r[1] and $s[0] unchanged; a number into a float, as in the test above, is allowed.
    Run("  @sound name=\"bgm\" file=\"a.wav\"\n"
        "  @soundinfo name=\"bgm\" file result=$r[0]\n"
        "  $r[1] = 5\n");
    EXPECT_EQ(ReportedCode(), 101140u);
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(R(1), 0) << "the error stopped the script";
    EXPECT_EQ(Str(0), "");
}

TEST_F(SoundCommands, ANameAloneCreatesNothingAndAGroupPathCreatesAGroup) {
    // A leaf is made neither by its name alone nor by a level; the slash at the end makes "music/"
    // a group, which is looked up with kLookupGroup.
    Run("  @sound name=\"ghost\"\n"
        "  @sound name=\"ghost\" level=3\n"
        "  @sound name=\"music/\" level=128\n"
        "  @probe v=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(Sound("S0/ghost"), nullptr);
    ObjectNode* group = Sound("S0/music", kLookupGroup);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Group, 1);
    Passes(1);
    EXPECT_EQ(SoundStreamOf(group)->level, 128);
}

TEST_F(SoundCommands, FileErrorsNameTheCommandAndAMissingFileSkipsTheRest) {
    struct Case {
        const char* label;
        const char* line;
        uint32_t code;
        const char* args;
    };
    // A file on a group path, a pack entry typed as a picture despite its .ogg name, and a file
    // found under no extension. Only the last passes without a report.
    const Case cases[] = {
        {"GROUP", "@sound name=\"music/\" file=\"a.wav\"", 101292, "#101292|sound|"},
        {"TYPED", "@sound name=\"p\" file=\"typed.ogg\"", 100030, "#100030|sound|typed.ogg|"},
        {"MISSING", "@sound name=\"p\" file=\"none\" play=1 level=5", 0, ""},
    };
    // A pack entry keeps the type its pack gave it, whatever its name says.
    const std::string disk = ::testing::TempDir() + "vt-sound-commands-" + std::to_string(::getpid());
    ResetFakeDisk(disk);
    Fake().currentFolder = "c:\\game\\";
    MakeFakeDiskFolder("c:\\game\\");
    ResetPackArchiveState();
    vtpack::EntryInput typed;
    typed.name = "typed.ogg";
    typed.data = "not looked at";
    typed.method = 0;
    typed.type = kFileTypePng;
    WriteFakeDiskFile("c:\\game\\a.vpf", vtpack::BuildPack({typed}, {}, nullptr, true));
    ASSERT_EQ(BuildPackDirectory(), 0);
    std::string labels;
    // $r[0] goes to 1 only if the script gets past the line, so R(0) tells an error that stops the
    // script from a command that just skips.
    for (const Case& c : cases)
        labels += std::string("label ") + c.label + "\n  $r[0] = 0\n  " + c.line + "\n  $r[0] = 1\n  stop\n";
    Prepare(labels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClearReport();
        RunAt(c.label);
        EXPECT_EQ(ReportedCode(), c.code);
        if (c.code != 0) EXPECT_NE(ReportedText().find(c.args), std::string::npos) << ReportedText();
        EXPECT_EQ(R(0), c.code == 0 ? 1 : 0);
    }
    SoundStream* p = StreamAt("S0/p");
    ASSERT_NE(p, nullptr) << "made before its file was looked for";
    EXPECT_EQ(p->state, kSoundIdle);
    EXPECT_EQ(p->level, 256) << "the rest of the command was skipped";
    ResetPackArchiveState();
    std::filesystem::remove_all(disk);
}

TEST_F(SoundCommands, LevelsPanPitchPositionsAndCountReachTheStream) {
    // The values keep the order loop start 500, start 1000, loop end 2500 within the 3000 ms of
    // a.wav. Pitch 512 plays the 8000 Hz file at 12000 Hz, one and a half times its rate.
    Run("  @sound name=\"bgm\" file=\"a.wav\" start=1000 loopstart=500 loopend=2500 count=3 pan=128 pitch=512 "
        "level=64 request13=9\n"
        "  @probe v=1\n"
        "  @sound name=\"bgm\" audible=0\n"
        "  @soundinfo name=\"bgm\" audible result=$r[0]\n"
        "  @soundinfo name=\"bgm\" count result=$r[1]\n");
    Passes(1);
    SoundStream* s = StreamAt("S0/bgm");
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(R(1), 3);
    EXPECT_EQ(s->startPosition, 1000);
    EXPECT_EQ(s->loopStart, 500);
    EXPECT_EQ(s->loopEnd, 2500);
    EXPECT_EQ(s->loopsLeft, 3);
    EXPECT_EQ(s->pan, 128);
    EXPECT_EQ(s->pitch, 512);
    EXPECT_EQ(s->level, 64);
    FakeSoundBuffer& b = FakeBuffer(s->buffer);
    EXPECT_EQ(b.frequencies.back(), 12000u);
    EXPECT_EQ(b.volumes.back(), LevelToVolume(64)) << "a leaf's own audible byte does not silence it";
}

TEST_F(SoundCommands, PauseHoldsTheSoundAndResumeContinuesIt) {
    // Two labels in one script, so that the buffer can be looked at between pause and resume. The
    // stream record stays the same; the buffer is released and made anew.
    Prepare("label PAUSE\n"
            "  @sound name=\"bgm\" file=\"a.wav\" play=1\n"
            "  @sound name=\"bgm\" pause=1\n"
            "  @soundinfo name=\"bgm\" paused result=$r[0]\n"
            "  stop\n"
            "label RESUME\n"
            "  @sound name=\"bgm\" pause=0\n"
            "  @soundinfo name=\"bgm\" paused result=$r[1]\n"
            "  stop\n");
    RunAt("PAUSE");
    SoundStream* s = StreamAt("S0/bgm");
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(s->buffer, 0u) << "a paused sound holds no buffer";
    RunAt("RESUME");
    EXPECT_EQ(R(1), 0);
    ASSERT_NE(s->buffer, 0u);
    EXPECT_TRUE(FakeBuffer(s->buffer).playing);
}

TEST_F(SoundCommands, AReplayWithoutTheFilePlaysItsCountAgainAndEnds) {
    // 300 ms of 16-bit mono samples that are never silent.
    WavFormat f;
    f.channels = 1;
    f.rate = 8000;
    f.bits = 16;
    f.blockAlign = 2;
    f.avgBytesPerSec = 16000;
    std::vector<uint8_t> pcm(4800);
    // The bytes run from 1 to 250, never 0, so the zeros after the sound's end can be told from
    // it. Adding i / 251 keeps the pattern from repeating every 250 bytes, so a passage played at
    // the wrong place is noticed.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(1 + (i * 7 + i / 251) % 250);
    AddFile("short.wav", soundgen::WavImage(f, pcm));
    struct Case {
        const char* first;  // plays the sound, then how its first run ends
        bool fadeOut;       // a fade-out during its second pass, else it plays out
        int count;
    };
    const Case cases[] = {
        {"  @sound name=\"se\" file=\"short\" count=1 play=1\n", false, 1},
        {"  @sound name=\"se\" file=\"short\" count=2 play=1\n", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Run(c.first);
        SoundStream* s = StreamAt("S0/se");
        ASSERT_NE(s, nullptr);
        if (c.fadeOut) {
            // 400 ms is 100 ms into the second pass of a 300 ms sound. The stop then comes with
            // part of the count used, and the replay must still make both passes.
            ASSERT_FALSE(PlayFor(s, 400).empty());
            Run("  @sound name=\"se\" play=0\n  @probe v=1\n  @probe v=1\n");
        } else {
            PlayFor(s, 5000);
        }
        ASSERT_EQ(s->state, kSoundIdle) << "the first run ended";
        Run("  @sound name=\"se\" play=1\n"
            "  @soundinfo name=\"se\" playing result=$r[0]\n");
        EXPECT_EQ(R(0), 1);
        const std::vector<uint8_t> heard = PlayFor(s, 5000);
        EXPECT_EQ(s->state, kSoundIdle) << "the replay ends, so a script waiting for it goes on";
        std::vector<uint8_t> expected;
        for (int pass = 0; pass < c.count; ++pass) expected.insert(expected.end(), pcm.begin(), pcm.end());
        // The buffer is played in steps and can run on past the last sample, so more may be heard
        // than expected; the surplus has to be zeros.
        ASSERT_GE(heard.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin())) << "the sound, each of its passes";
        EXPECT_TRUE(std::all_of(heard.begin() + static_cast<long>(expected.size()), heard.end(),
                                [](uint8_t b) { return b == 0; }))
            << "then nothing more";
        Run("  @soundinfo name=\"se\" count result=$r[0]\n  @soundinfo name=\"se\" passes result=$r[1]\n");
        EXPECT_EQ(R(0), 0) << "the count is spent at the end of the last pass";
        EXPECT_EQ(R(1), 0);
        Run("  @sounddelete name=\"se\"\n");
    }
}

TEST_F(SoundCommands, AFullRingIsReportedWithoutHoldingTheLockWhenTheAudibleFlagChanges) {
    Run("  @sound name=\"bgm\" file=\"a.wav\"\n");
    ObjectNode* node = Sound("S0/bgm");
    ASSERT_NE(node, nullptr);
    // 1023 requests are accepted, and the next one, from audible=0, finds the ring full.
    for (int i = 0; i < 1023; ++i) ASSERT_GE(PostAudioRequest(node, kRequestNoOp, 0), 0);
    // While the box is open another thread (the sound thread) must be able
    // to take the lock; the fake lock is a recursive mutex.
    static bool heldDuringBox;
    heldDuringBox = false;
    ClearReport();
    ErrorFake().dialogs.clear();
    ErrorFake().whileDialogOpen = [] {
        // The check needs a thread of its own: a recursive mutex lets its owner lock again, so
        // try_lock here would succeed even with the lock held. The join makes the result ready
        // before the box closes.
        std::thread other([] {
            auto* lock = static_cast<std::recursive_mutex*>(EngineLock.impl);
            if (lock->try_lock())
                lock->unlock();
            else
                heldDuringBox = true;
        });
        other.join();
    };
    Run("  @sound name=\"bgm\" audible=0\n"
        "  @soundinfo name=\"bgm\" audible result=$r[0]\n");
    ErrorFake().whileDialogOpen = nullptr;
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u) << "the full ring's report";
    EXPECT_FALSE(heldDuringBox);
    EXPECT_EQ(R(0), 0) << "the flag is set even though its request was dropped";
    EXPECT_EQ(HaltFlag, 0) << "a full ring is not fatal";
}

TEST_F(SoundCommands, DeleteOfAGroupUnloadsEverySoundBelowItDeepestFirst) {
    AudioRequestHandlers[kRequestUnload] = RecordingUnload;
    Run("  @sound name=\"g/\"\n"
        "  @sound name=\"g/a\" file=\"a.wav\" play=1\n"
        "  @sound name=\"g/h/\"\n"
        "  @sound name=\"g/h/b\" file=\"c.ogg\" play=1\n"
        "  @sound name=\"other\" file=\"a.wav\" play=1\n"
        "  @sounddelete name=\"g/\"\n"
        "  @soundinfo name=\"g/h/b\" loaded result=$r[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Children come before their group: a, then b inside h, then h itself and last g. Groups are
    // unloaded through the same request as sounds.
    EXPECT_EQ(unloaded, (std::vector<std::string>{"a", "b", "h", "g"}));
    EXPECT_EQ(Sound("S0/g", kLookupGroup), nullptr);
    EXPECT_EQ(R(0), 0);
    ASSERT_NE(StreamAt("S0/other"), nullptr);
    EXPECT_TRUE(FakeBuffer(StreamAt("S0/other")->buffer).playing) << "a sound outside the group plays on";
    for (auto& [handle, b] : FakeSound().buffers)
        if (handle != StreamAt("S0/other")->buffer) EXPECT_TRUE(b.released);
}

TEST_F(SoundCommands, AHundredSoundsOpenedAndDeletedLeaveNothingBehind) {
    // Setting $i back to 0 makes the second loop delete the same names, s0 to s99. The fake keeps
    // released buffers in its list, so all 100 can still be counted and checked.
    Run("  loop 100\n"
        "    @sound name=(\"s\" + str($i)) file=\"c.ogg\" play=1\n"
        "    $i += 1\n"
        "  endloop\n"
        "  $i = 0\n"
        "  loop 100\n"
        "    @sounddelete name=(\"s\" + str($i))\n"
        "    $i += 1\n"
        "  endloop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(FakeSound().buffers.size(), 100u);
    for (auto& [handle, b] : FakeSound().buffers) EXPECT_TRUE(b.released);
    ObjectNode* folder = Sound("S0", kLookupGroup);
    EXPECT_EQ(folder->ChildCount, 0u);
    EXPECT_EQ(folder->FirstChild, nullptr);
    // The records themselves: the leak checker of the sanitizer build
    // reports any that were kept.
}

TEST_F(SoundCommands, MetersReadTheSampleAtThePlayCursor) {
    Run("  @sound name=\"w\" file=\"dc16.wav\" play=1\n"
        "  @soundinfo name=\"w\" levelleft result=$r[0]\n"
        "  @soundinfo name=\"w\" levelright result=$r[1]\n"
        "  @sound name=\"m\" file=\"dc8.wav\" play=1\n"
        "  @soundinfo name=\"m\" levelleft result=$r[2]\n"
        "  @soundinfo name=\"m\" levelright result=$r[3]\n"
        "  @sound name=\"idle\" file=\"dc8.wav\" play=1\n"
        "  @sound name=\"idle\" pause=1\n"
        "  @soundinfo name=\"idle\" levelleft result=$r[4]\n");
    EXPECT_EQ(R(0), 1000);
    EXPECT_EQ(R(1), 2000);
    EXPECT_EQ(R(2), 64);
    EXPECT_EQ(R(3), 64) << "mono: the only channel";
    EXPECT_EQ(R(4), -1) << "no buffer";
    // A failing read, or a first region shorter than one frame.
    SoundStream* w = StreamAt("S0/w");
    FakeSoundBuffer& b = FakeBuffer(w->buffer);
    // Each failure is undone before the next is set, so that it alone causes the -1. A frame of
    // dc16.wav has 4 bytes: a cursor 2 bytes before the end leaves half a frame.
    b.lockFails = true;
    EXPECT_EQ(GetSoundLevelLeft(w), -1);
    b.lockFails = false;
    b.firstRegionCut = 2;
    EXPECT_EQ(GetSoundLevelRight(w), -1);
    b.firstRegionCut = 0;
    b.playCursor = b.bytes - 2;
    EXPECT_EQ(GetSoundLevelLeft(w), -1) << "the frame runs past the buffer's end";
}

TEST_F(SoundCommands, ADeadSoundThreadEndsTheWaitsInsteadOfHangingTheScript) {
    Prepare("label DAMAGED\n"
            "  @sound name=\"x\" file=\"bad.ogg\" play=1\n"
            "  $r[0] = 1\n"
            "  stop\n"
            "label AFTER\n"
            "  @sound name=\"y\" file=\"a.wav\" play=1\n"
            "  @sound name=\"y\" pause=1\n"
            "  @sounddelete name=\"y\"\n"
            "  $r[1] = 2\n"
            "  stop\n");
    RunAt("DAMAGED");
    ASSERT_EQ(RecordedBoxes().size(), 1u) << "the sound thread's box";
    EXPECT_EQ(RecordedBoxes()[0].caption, "DEBUG Message");
    EXPECT_EQ(R(0), 0) << "the engine stopped with the box";
    // The thread has ended: nothing serves the ring any more.
    SoundThreadState = 1;
    RunAt("AFTER");
    EXPECT_EQ(R(1), 2) << "each command gave up and the script went on";
    EXPECT_EQ(Sound("S0/y"), nullptr);
}

TEST_F(SoundCommands, WithSoundOffCommand89DoesNothingButCommand90StillDeletes) {
    Prepare("label ON\n  @sound name=\"bgm\" file=\"a.wav\"\n  stop\n"
            "label OFF\n  @sound name=\"other\" file=\"a.wav\"\n  @sounddelete name=\"bgm\"\n  stop\n");
    RunAt("ON");
    ASSERT_NE(Sound("S0/bgm"), nullptr);
    // Sound is switched off only after bgm exists, so the delete has something to remove while the
    // new sound must not be made.
    SoundMode = 0;
    RunAt("OFF");
    EXPECT_EQ(Sound("S0/other"), nullptr);
    EXPECT_EQ(Sound("S0/bgm"), nullptr);
}

// The same file read through each source gives the same sound.
class SoundSources : public PackFixture {
protected:
    void SetUp() override {
        PackFixture::SetUp();
        EngineLock = platform::CreateEngineLockObject();
        SoundMode = 1;
        DirectSoundDevice = 0;
    }
    void TearDown() override {
        platform::DeleteEngineLockObject(EngineLock);
        files.Clear();
        PackFixture::TearDown();
    }
};

TEST_F(SoundSources, LooseFilesPacksAndTheCompilerOutputGiveTheSameImage) {
    const std::vector<uint8_t> tone = Tone(1000);
    const std::string bytes(tone.begin(), tone.end());
    WriteFakeDiskFile(std::string(kGame) + "loose.wav", bytes);
    WritePack("a.vpf", {Entry("packed.wav", bytes)});
    ASSERT_EQ(BuildPackDirectory(), 0);
    files.Clear();
    AddFile("compiled.wav", tone);
    for (const char* name : {"loose.wav", "packed.wav", "compiled.wav"}) {
        SCOPED_TRACE(name);
        // The record starts zeroed; the name and the kind are what the load is given to work from.
        SoundStream s = {};
        std::strcpy(s.fileName, name);
        s.kind = kSoundKindWave;
        ASSERT_EQ(LoadSoundData(&s, 1), 0);
        // The sizes are asserted first, so memcmp never reads past the end of a shorter image.
        ASSERT_EQ(s.fileImageSize, tone.size());
        EXPECT_EQ(std::memcmp(s.fileImage, tone.data(), tone.size()), 0);
        EXPECT_EQ(s.length, 1000);
        DiscardSoundStream(&s);
    }
    SoundStream missing = {};
    std::strcpy(missing.fileName, "none.wav");
    EXPECT_EQ(LoadSoundData(&missing, 1), -1020);
}

}  // namespace
