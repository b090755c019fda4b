// The sound thread: every pass serves the request ring, applies the focus
// rule, steps the fades, tracks play positions and refills the buffers, all
// under EngineLock.
#pragma once

#include <cstdint>

struct ObjectNode;

uint32_t SoundThreadMain(void* argument);
// One pass after its sleep: false when the thread must end (HaltFlag, or a
// sound error whose box has been shown).
bool SoundThreadLoop();
// The body of one pass, without the sleep and without the thread, for tests.
bool RunSoundPassForTest();

// The focus rule: pause the tree while the main window is inactive (when the
// game asked for it) and resume it when it is active again.
void ApplySoundFocusRule();
int32_t TrackSoundPositions(ObjectNode* first);
int32_t RefillSoundStreams(ObjectNode* first);
// Discards every stream of the tree (the thread's last act).
void ReleaseAllSoundStreams();
// Shows the "DEBUG Message" box for a sound error code and stops the engine.
void ReportSoundError(int32_t code);
