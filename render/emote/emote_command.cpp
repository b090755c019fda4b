/*
 * Runs script command 12: decodes the arguments, finds the layer they name and turns them into
 * calls on its E-mote player. The calls go out in a fixed order, whatever order the script used:
 * text, ordinal 253, the three scaled values, ordinal 235 or 236, and variables last. A wrong
 * variable type is therefore reported after the earlier calls have already been made.
 */
#include "render/emote/emote_command.h"

#include <algorithm>

#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "render/direct3d/emote_players.h"
#include "script/arguments.h"
#include "script/script_errors.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kEmoteCommand = 12;

enum Param : int {
    kName = 0,
    kSuffix = 1,
    kValue214 = 2,
    kValue218 = 3,
    kValue216 = 4,
    kPlay = 5,
    kFirstOf235 = 6,  // 6 to 10
    kCall253 = 11,
    kText = 12,
    kTextMode = 13,
    kTime = 14,
    kNames = 15,
    kValues = 16,
    kCount = 17,
};

// At most this many variables go to the library in one command.
constexpr int64_t kMaxVariablePairs = 255;
// 60 frames per 1000 ms: a time of 500 becomes 30 frames.
constexpr double kFramesPerMs = 0.06;

// Scripts pass whole numbers in ten-thousandths: 2500 becomes 0.25.
float ValueOver10000(int id) { return static_cast<float>(static_cast<double>(ArgValue(id, 0)) / 10000.0); }

uint32_t VariableOf(int id) { return ArgumentSlots.Variable[ArgumentSlotById[id]]; }

// Ids 15 and 16: each text element of N with the float element of V at the
// same index, as many as id 17 asks and both variables hold, up to the first
// element without a text.
int32_t SendVariables(LayerImage* image) {
    const uint32_t names = VariableOf(kNames);
    const uint32_t values = VariableOf(kValues);
    const VariableRecord* n = FindVariable(names);
    const VariableRecord* v = FindVariable(values);
    // Checked before the loop, so a wrong type sends no pair at all.
    if (n == nullptr || v == nullptr || n->Type != kVarString || v->Type != kVarFloat) {
        ReportScriptErrorPlain(kErrorWrongVariableType, 1);
        return -1;
    }
    // The smallest limit wins: id 17 at 10 with 8 names and 5 values sends 5 pairs. A count of 0
    // or less sends none.
    const int64_t count =
        std::min({ArgValue(kCount, 0), n->ElementCount, v->ElementCount, kMaxVariablePairs});
    // One time serves all pairs of the command.
    const auto frames = static_cast<float>(static_cast<double>(ArgValue(kTime, 0)) * kFramesPerMs);
    for (int64_t i = 0; i < count; ++i) {
        const char* name = GetStringElement(names, i);
        if (name == nullptr) break;
        EmoteSetVariable(image, name, static_cast<float>(GetFloatElement(values, i)), frames);
    }
    return 0;
}

}  // namespace

int32_t RunEmotePlayerCommand() {
    if (FetchCommandArguments(kEmoteCommand) != 0) return -1;
    char name[kLayerNameBytes] = {};
    char path[kLayerNameBytes] = {};
    BuildLayerName(name, sizeof name, ArgText(kName), ArgGiven(kSuffix), ArgValue(kSuffix, 0));
    if (ResolveObjectPath(path, sizeof path, name, GraphicsFolder, 0) < 0) return -1;
    ObjectNode* node = FindObjectByPath(GraphicsRoot, path, 0);
    // A well-formed name that finds no object, or one without an image, is not an error.
    if (node == nullptr || node->Payload == nullptr) return 0;
    auto* image = static_cast<LayerImage*>(node->Payload);

    if (ArgGiven(kText) && ArgGiven(kTextMode)) {
        // Mode 1 plays a motion; any other mode sends the text through ordinal 247. Without both
        // ids 12 and 13 neither happens.
        if (ArgValue(kTextMode, 0) == 1) {
            EmotePlayMotion(image, ArgText(kText));
        } else {
            EmoteSendTextOrdinal247(image, ArgText(kText));
        }
    }
    if (ArgValue(kCall253, 0) == 1) EmoteCallOrdinal253(image);
    if (ArgGiven(kValue214)) EmoteSetFloatOrdinal214(image, ValueOver10000(kValue214));
    if (ArgGiven(kValue218)) EmoteSetFloatOrdinal218(image, ValueOver10000(kValue218));
    if (ArgGiven(kValue216)) EmoteSetFloatOrdinal216(image, ValueOver10000(kValue216));
    if (ArgGiven(kPlay)) {
        if (ArgValue(kPlay, 0) == 0) {
            EmoteCallOrdinal236(image);
        } else {
            float f[5];
            for (int i = 0; i < 5; ++i) {
                const int id = kFirstOf235 + i;
                // Ids left out default to 0 for the first and 1 for the rest, so id 5 = 1 alone
                // passes 0, 1, 1, 1, 1.
                f[i] = ArgGiven(id) ? static_cast<float>(ArgValue(id, 0)) : (i == 0 ? 0.0f : 1.0f);
            }
            EmoteCallOrdinal235(image, f[0], f[1], f[2], f[3], f[4]);
        }
    }
    if (ArgGiven(kNames) && ArgGiven(kValues) && SendVariables(image) != 0) return -1;
    return 0;
}
