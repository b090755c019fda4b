// The sound system in the released engine under Wine: with audio, a game
// with sound on starts its sound thread and shuts it down cleanly; without
// audio (VANTOR_SOUND_OFF: ALSA's default names a card that does not exist)
// DirectSound fails with E_INVALIDARG, whose box a game that requires sound
// does not survive, while a game with sound on runs silent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr wchar_t kSoundOnPack[] = L"boot_sound_on.vpf";
constexpr wchar_t kSoundRequiredPack[] = L"boot_sound_required.vpf";
// "サウンド初期化エラー" and "無効なパラメータです。" as the driver reads them (UTF-8).
constexpr char kInitCaption[] = "\xE3\x82\xB5\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\x89\xE5\x88\x9D\xE6\x9C\x9F\xE5\x8C\x96"
                                "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC";
constexpr char kInvalidArgText[] = "\xE7\x84\xA1\xE5\x8A\xB9\xE3\x81\xAA\xE3\x83\x91\xE3\x83\xA9\xE3\x83\xA1\xE3\x83"
                                   "\xBC\xE3\x82\xBF\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";

bool AudioOff() {
    const char* off = std::getenv("VANTOR_SOUND_OFF");
    return off != nullptr && off[0] != '\0';
}

void ReportOpenDialogs(const vtdriver::Process& engine) {
    for (const vtdriver::DialogInfo& dialog : vtdriver::ListDialogs(engine))
        ADD_FAILURE() << "left open: " << dialog.caption() << ": " << dialog.message;
}

struct GameRun {
    GameFolder game;
    std::optional<vtdriver::Process> engine;
    explicit GameRun(const wchar_t* pack) {
        const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + pack, game.path() + L"game.vpf");
        engine = vtdriver::Launch(exe, game.path(), L"");
    }
    void ExpectEndsCleanly() {
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
        if (!exit.exited()) ReportOpenDialogs(*engine);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
    }
    void AnswerInitBox() {
        std::optional<vtdriver::DialogInfo> box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->caption(), kInitCaption);
        EXPECT_EQ(box->message, kInvalidArgText);
        vtdriver::PressButton(box->hwnd(), IDOK);
    }
};

TEST(SoundEngine, SoundOnStartsTheSoundThreadAndStopsItAtShutDown) {
    if (AudioOff()) GTEST_SKIP() << "needs audio";
    GameRun run(kSoundOnPack);
    ASSERT_TRUE(run.engine);
    run.ExpectEndsCleanly();
}

TEST(SoundEngine, WithoutAudioARequiredSoundStopsTheStart) {
    if (!AudioOff()) GTEST_SKIP() << "needs VANTOR_SOUND_OFF";
    GameRun run(kSoundRequiredPack);
    ASSERT_TRUE(run.engine);
    run.AnswerInitBox();
    vtdriver::ExitResult exit = vtdriver::WaitExit(*run.engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_TRUE(vtdriver::ListDialogs(*run.engine).empty());
}

TEST(SoundEngine, WithoutAudioAGameWithSoundOnRunsSilent) {
    if (!AudioOff()) GTEST_SKIP() << "needs VANTOR_SOUND_OFF";
    GameRun run(kSoundOnPack);
    ASSERT_TRUE(run.engine);
    run.AnswerInitBox();
    run.ExpectEndsCleanly();
}

}  // namespace
}  // namespace engine_test
