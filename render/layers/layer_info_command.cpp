/*
 * Answers one question about a layer for each run of the command. RunLayerInfoCommand fetches the
 * arguments, resolves the layer and records the destination in an Answer, then tries the question
 * parameters in a fixed order; the first one that applies is answered and ends the command. Plain
 * attributes come from two tables of small readers, while child searches, pixel reads and the
 * visible box have helpers of their own. The helpers read their extra parameters directly from the
 * fetched arguments, so they work only after FetchCommandArguments has succeeded.
 */
#include "render/layers/layer_info_command.h"

#include <algorithm>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kLayerInfoCommand = 4;
constexpr ErrorCode kErrorPointNeedsBothCoordinates = 101295;

// Several parameters change meaning with the question. 26 and 27 are questions alone but filters
// beside 28; 32 is the start of a search or the position of one child; 34 and 35 are x and y for
// the pixel questions, but edge selector and alpha threshold for the box.
constexpr int kColourAtParam = 24;
constexpr int kBoxParam = 25;
constexpr int kStoredAParam = 26;
constexpr int kStoredBParam = 27;
constexpr int kSearchParam = 28;
constexpr int kChildCountParam = 29;
constexpr int kChildNameParam = 30;
constexpr int kChildGroupParam = 31;
constexpr int kPositionParam = 32;
constexpr int kResultParam = 33;
constexpr int kFirstNumberParam = 34;
constexpr int kSecondNumberParam = 35;

// Where the answer goes: the element parameter 33 named (none when absent).
struct Answer {
    uint32_t variable = UINT32_MAX;
    int64_t element = -1;
    bool given = false;

    // Returns 0 even when there is no destination, so the command can return the result of the
    // call directly and a question without parameter 33 still succeeds.
    int32_t Number(int64_t value) const {
        if (given) StoreNumberElement(variable, element, value);
        return 0;
    }
    int32_t Text(const char* text) const {
        if (given) StoreStringElement(variable, element, text);
        return 0;
    }
    // A missing layer: the empty answer of the variable's own type.
    int32_t Empty() const {
        if (!given) return 0;
        const VariableRecord* v = FindVariable(variable);
        if (v == nullptr) return 0;
        // The three types exclude each other, so at most one store runs; a variable of another
        // type keeps its value.
        if (v->Type == kVarInt) StoreNumberElement(variable, element, 0);
        if (v->Type == kVarFloat) StoreNumberElementFromFloat(variable, element, 0.0);
        if (v->Type == kVarString) StoreStringElement(variable, element, "");
        return 0;
    }
};

// Does no range check: callers must have tested the column, the row and CurrentPixels. Rows follow
// each other without padding, four bytes a pixel, so in an image 10 wide column 3 of row 2 lies at
// (2 * 10 + 3) * 4 = 92. The copy avoids any demand on the alignment of the buffer.
uint32_t PixelAt(const LayerImage* image, int64_t column, int64_t row) {
    uint32_t pixel;
    const size_t offset = (static_cast<size_t>(row) * static_cast<size_t>(image->Width) + static_cast<size_t>(column)) * 4;
    std::memcpy(&pixel, image->CurrentPixels + offset, 4);
    return pixel;
}

// The p-th child from the top (1 = the highest priority).
const ObjectNode* ChildFromTop(const ObjectNode* group, int64_t p) {
    const int64_t count = group->ChildCount;
    // GetNthChild counts from 1 at the lowest priority, so the position is mirrored: with 5
    // children, p 1 asks for child 5 and p 5 for child 1.
    return GetNthChild(group, static_cast<int32_t>(count - p + 1));
}

// Gives the position of the first child from the top that matches every filter given, 0 when there
// is no filter and -1 when nothing matches. Positions are those of parameter 32, so a script can
// go on after a hit at 3 by searching again from 4.
int64_t SearchChildren(const ObjectNode* group) {
    const bool byA = ArgGiven(kStoredAParam);
    const bool byB = ArgGiven(kStoredBParam);
    if (!byA && !byB) return 0;
    const int64_t a = ArgValue(kStoredAParam, 0);
    const int64_t b = ArgValue(kStoredBParam, 0);
    // A start below 1 is raised to 1, since p 0 would ask for child count + 1. A start beyond the
    // last child skips the loop and gives -1.
    const int64_t start = std::max<int64_t>(ArgValue(kPositionParam, 1), 1);
    const int64_t count = group->ChildCount;
    for (int64_t p = start; p <= count; ++p) {
        const ObjectNode* child = ChildFromTop(group, p);
        const auto* image = child != nullptr ? static_cast<const LayerImage*>(child->Payload) : nullptr;
        // A child without an image can't match, but it still takes up a position.
        if (image == nullptr) continue;
        if (byA && image->StoredA != a) continue;
        if (byB && image->StoredB != b) continue;
        return p;
    }
    return -1;
}

// The pixel under a window point: w 1, 2, 3 select windows 0, 1, 2 (larger
// values window 2); a value of 0 or below selects none and answers -1.
int64_t PixelUnderWindowPoint(const ObjectNode* node, int id, int32_t mode) {
    const int64_t w = ArgValue(id, 0);
    if (w <= 0) return -1;
    const WindowRecord& window = WindowRecords[std::min<int64_t>(w, 3) - 1];
    // Each coordinate falls back to the mouse on its own, so a script may fix x and let y follow
    // the pointer.
    const int64_t x = ArgGiven(kFirstNumberParam) ? ArgValue(kFirstNumberParam, 0) : window.MouseX;
    const int64_t y = ArgGiven(kSecondNumberParam) ? ArgValue(kSecondNumberParam, 0) : window.MouseY;
    if (x < 0 || y < 0 || x >= window.LogicalWidth || y >= window.LogicalHeight) return -1;
    return ReadLayerPixelAt(node, static_cast<int32_t>(x), static_cast<int32_t>(y), mode);
}

// The point is in the image's own pixels, so the positions of the layer and its groups play no
// part, unlike in ReadLayerPixelAt. The alpha byte is masked off: 0x80102030 gives 0x102030, and
// no colour can be mistaken for -1.
int64_t ColourAtImagePoint(const LayerImage* image) {
    const auto x = static_cast<int32_t>(ArgValue(kFirstNumberParam, 0));
    const auto y = static_cast<int32_t>(ArgValue(kSecondNumberParam, 0));
    if (x < 0 || y < 0 || x >= image->Width || y >= image->Height || image->CurrentPixels == nullptr) return -1;
    return PixelAt(image, x, y) & 0xFFFFFF;
}

// The smallest box around the pixels whose alpha is above the threshold.
int64_t VisibleBox(const LayerImage* image) {
    const auto threshold = static_cast<int32_t>(ArgValue(kSecondNumberParam, 0));
    const int64_t selector = ArgValue(kFirstNumberParam, 0);
    int64_t top = -1, bottom = -1, left = -1, right = -1;
    if (image->CurrentPixels != nullptr) {
        for (int64_t row = 0; row < image->Height; ++row) {
            for (int64_t column = 0; column < image->Width; ++column) {
                if (static_cast<int32_t>(PixelAt(image, column, row) >> 24) <= threshold) continue;
                // Rows are visited in ascending order, so the first hit fixes the top and the
                // latest one is the bottom. Columns start again with each row and need real
                // comparisons.
                if (top < 0) top = row;
                bottom = row;
                if (left < 0 || column < left) left = column;
                if (column > right) right = column;
            }
        }
    }
    switch (selector) {
        case 1: return top;
        case 2: return bottom;
        case 3: return left;
        case 4: return right;
        default: return 0;
    }
}

}  // namespace

int32_t ReadLayerPixelAt(const ObjectNode* node, int32_t x, int32_t y, int32_t mode) {
    if (node == nullptr) return -1;
    const auto* image = static_cast<const LayerImage*>(node->Payload);
    if (image == nullptr) return -1;
    int64_t left = 0;
    int64_t top = 0;
    // Adds up the offsets from the layer through its groups and stops at the first node without a
    // name. With a layer at X 30 in a group at X 100, window x 150 falls on column 150 - 130 = 20.
    // Scale, visibility and opacity aren't considered.
    for (const ObjectNode* n = node; n != nullptr && n->Name != nullptr; n = n->Parent) {
        const auto* own = static_cast<const LayerImage*>(n->Payload);
        if (own == nullptr) continue;
        left += static_cast<int32_t>(own->X);
        top += static_cast<int32_t>(own->Y);
    }
    const int64_t column = x - left;
    const int64_t row = y - top;
    if (column < 0 || row < 0 || column >= image->Width || row >= image->Height) return -1;
    if (image->CurrentPixels == nullptr) return -1;
    const uint32_t pixel = PixelAt(image, column, row);
    if (mode == 1) return static_cast<int32_t>(pixel & 0xFFFFFF);
    if (mode == 2) return static_cast<int32_t>(pixel >> 24);
    return static_cast<int32_t>(pixel);
}

int32_t RunLayerInfoCommand() {
    if (FetchCommandArguments(kLayerInfoCommand) != 0) return -1;
    ObjectNode* node = nullptr;
    const int32_t group = FindLayerFromArguments(&node);
    // A refused name ends the command before the destination is set up, so the variable keeps its
    // value.
    if (group < 0) return -1;
    Answer answer;
    if (ArgGiven(kResultParam)) {
        const uint8_t slot = ArgumentSlotById[kResultParam];
        answer = Answer{ArgumentSlots.Variable[slot], ArgumentSlots.Element[slot], true};
    }
    const auto* image = node != nullptr ? static_cast<const LayerImage*>(node->Payload) : nullptr;
    // A missing layer, or a node without an image, counts as success. For the existence question,
    // parameter 2, a numeric variable thus gets 0 here and 1 from the table below.
    if (image == nullptr) return answer.Empty();

    // Attribute questions, in the order in which they are tried.
    struct Attribute {
        int id;
        int64_t (*read)(const ObjectNode*, const LayerImage*);
    };
    // Order is priority: when several questions are given, the earliest entry wins. The list is
    // split in two because parameter 10 answers with text and ranks between 9 and 11.
    static constexpr Attribute kFirstAttributes[] = {
        {2, [](const ObjectNode*, const LayerImage*) -> int64_t { return 1; }},
        {3, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->Visible; }},
        {4, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->Opacity; }},
        {9, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->MaskThreshold; }},
    };
    static constexpr Attribute kLaterAttributes[] = {
        {11, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->MaskVagueness; }},
        {5, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->X; }},
        {6, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->Y; }},
        {7, [](const ObjectNode* n, const LayerImage*) -> int64_t { return n->Priority; }},
        {12, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->BlendMode; }},
        {13, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->Width; }},
        {14, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->Height; }},
        {15, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->ScaleX; }},
        {16, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->ScaleY; }},
        {17, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->TextureParameters[2]; }},
        {18, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->TextureParameters[3]; }},
        {19, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->TextureParameters[4]; }},
        {20, [](const ObjectNode*, const LayerImage* i) -> int64_t { return i->TextureKind; }},
    };
    for (const Attribute& a : kFirstAttributes)
        if (ArgGiven(a.id)) return answer.Number(a.read(node, image));
    if (ArgGiven(10)) return answer.Text(image->MaskPath != nullptr ? image->MaskPath : "");
    for (const Attribute& a : kLaterAttributes)
        if (ArgGiven(a.id)) return answer.Number(a.read(node, image));

    const bool isGroup = group == 1;
    // Must come before the 26 and 27 questions, which would otherwise take the search filters for
    // questions. On a leaf layer 28 is passed over, and 26 or 27 is answered as a plain value.
    if (ArgGiven(kSearchParam) && isGroup) return answer.Number(SearchChildren(node));
    if (ArgGiven(kStoredAParam)) return answer.Number(image->StoredA);
    if (ArgGiven(kStoredBParam)) return answer.Number(image->StoredB);
    if (ArgGiven(kChildCountParam) && isGroup) return answer.Number(node->ChildCount);
    const int64_t position = ArgValue(kPositionParam, 0);
    // Positions run from 1 to ChildCount; the default 0 is outside. An outside position, or a leaf
    // layer, passes over both child questions, and unless a later question is given the answer is
    // the number 0.
    const bool positionInside = isGroup && position >= 1 && position <= static_cast<int64_t>(node->ChildCount);
    if (ArgGiven(kChildNameParam) && positionInside) {
        const ObjectNode* child = ChildFromTop(node, position);
        return answer.Text(child != nullptr && child->Name != nullptr ? child->Name : "");
    }
    if (ArgGiven(kChildGroupParam) && positionInside) {
        const ObjectNode* child = ChildFromTop(node, position);
        return answer.Number(child != nullptr ? child->Group : 0);
    }
    if (ArgGiven(21)) return answer.Number(PixelUnderWindowPoint(node, 21, 1));
    if (ArgGiven(22)) return answer.Number(PixelUnderWindowPoint(node, 22, 2));
    if (ArgGiven(23)) return answer.Number(PixelUnderWindowPoint(node, 23, 3));
    if (ArgGiven(kColourAtParam)) {
        // Here a missing coordinate is an error and the variable stays unwritten; the window
        // questions 21 to 23 use the mouse instead.
        if (!ArgGiven(kFirstNumberParam) || !ArgGiven(kSecondNumberParam)) {
            ReportScriptError(kErrorPointNeedsBothCoordinates, 1, CommandNameOf(kLayerInfoCommand),
                              ParamNameOf(kLayerInfoCommand, kColourAtParam));
            return -1;
        }
        return answer.Number(ColourAtImagePoint(image));
    }
    if (ArgGiven(kBoxParam)) return answer.Number(VisibleBox(image));
    return answer.Number(0);
}
