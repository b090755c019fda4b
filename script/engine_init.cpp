/*
 * Prepares the state the engine relies on: lookup tables, random seeds, evaluator tables, the
 * cursor handler, text state and fonts. InitEngine does this once and returns at once on later
 * calls, until ResetEngineInit clears the flag.
 */
#include "script/engine_init.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/errors/error_report.h"
#include "core/startup/platform_probes.h"
#include "image/blend_kernels.h"
#include "image/text/font_slots.h"
#include "platform/time_api.h"
#include "render/input.h"
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/mersenne_twister.h"
#include "script/text/message_text.h"

// The second index is a signed value plus 255, so 0 to 511 stand for -255 to 256. Entry [128][0]
// is 128 * -255 / 256, cut to -127.
int16_t SignedScale256Table[257][512];
int16_t SignedScale255Table[257][512];
// Holds c * j / 255 rounded down: [128][128] is 16384 / 255, stored as 64.
uint8_t ProductDiv255Table[256][256];
char ScratchMessageBuffer[kScratchMessageBytes];

namespace {

uint8_t engineInitDone = 0;

void BuildArithmeticTables() {
    for (int c = 0; c <= 256; ++c) {
        for (int j = 0; j < 512; ++j) {
            // C++ integer division truncates toward zero, as the kernels expect.
            SignedScale256Table[c][j] = static_cast<int16_t>(c * (j - 255) / 256);
            SignedScale255Table[c][j] = static_cast<int16_t>(c * (j - 255) / 255);
        }
    }
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j < 256; ++j) ProductDiv255Table[c][j] = static_cast<uint8_t>(c * j / 255);
}

}  // namespace

void InitEngine() {
    if (engineInitDone != 0) return;
    engineInitDone = 1;

    std::strcpy(ScratchMessageBuffer, "revrotnav");
    SeedMersenneTwister(platform::QueryTimeMs());
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    BuildArithmeticTables();
    BuildBlendTables();
    InitEvaluatorTables();
    InitKeyTransitionTable();
    // The error dialog asks for a cursor the input step may have hidden.
    SetCursorRequestHandler(RequestCursorVisible);
    InitCompoundAssignTable();
    InitExpressionOpcodeTable(1);
    for (uint8_t& option : CommandOptionBytes) option = 1;
    // Without the text state start-up cannot go on: the report halts it.
    if (CreateTextState() != 0) ReportErrorPlain(kErrorOutOfMemory, 1);
    InitFontList();

    // Stays 0 when detection fails; otherwise only the major number is kept.
    DirectXVersion = 0;
    uint32_t major = 0, minor = 0;
    char letter = ' ';
    if (DetectDirectXVersion(&major, &minor, &letter) == 0) DirectXVersion = static_cast<int32_t>(major);
}

// Clears only the flag; tables and state stay until the next InitEngine rebuilds them.
void ResetEngineInit() { engineInitDone = 0; }
