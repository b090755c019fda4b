/*
 * Decodes the arguments of script command 28 and passes those that were given on to the frame
 * pacer.
 */
#include "core/frame_rate_command.h"

#include "core/frame_pacer.h"
#include "script/arguments.h"

namespace {
constexpr uint8_t kFrameRateCommand = 28;
constexpr int kRateParam = 0;
constexpr int kSkipParam = 1;
}  // namespace

int32_t RunFrameRateCommand() {
    if (FetchCommandArguments(kFrameRateCommand) != 0) return -1;
    ApplyFrameRateArguments();
    return 0;
}

void ApplyFrameRateArguments() {
    if (ArgGiven(kRateParam)) SetFrameRate(static_cast<int32_t>(ArgValue(kRateParam, FrameRate)));
    // Stored whole, though the pacer tests only bit 0: 2 turns skipping off, 3 on.
    if (ArgGiven(kSkipParam)) FrameSkipEnabled = static_cast<int32_t>(ArgValue(kSkipParam, FrameSkipEnabled));
}
