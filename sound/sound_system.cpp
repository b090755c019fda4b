#include "sound/sound_system.h"

// No sound output is built yet: start-up goes on as if DirectSound were
// ready, and no sound thread is started (its state stays "never started").
int32_t InitDirectSound() { return 0; }

int32_t StartSoundSystem() { return 0; }

void ReleaseDirectSound() {}
