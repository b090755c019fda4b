#include "script/game_timers.h"

GameTimer GameTimers[kGameTimerCount];

void ResetGameTimers() {
    for (GameTimer& t : GameTimers) t = GameTimer{};
}
