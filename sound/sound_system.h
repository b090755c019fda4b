// The sound system's start-up and release: DirectSound, then the sound
// thread with its request queue.
#pragma once

#include <cstdint>

// 0 when DirectSound is ready; otherwise the game runs without sound, or
// does not start when the project requires sound.
int32_t InitDirectSound();
// Starts the sound thread; non-zero stops start-up.
int32_t StartSoundSystem();
void ReleaseDirectSound();
