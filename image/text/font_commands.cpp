/*
 * Changes the text settings for one script command and reads them back into a script variable for
 * another. Both fetch their arguments first and then make sure the TextState exists, since later
 * steps read it without a null check. The setting command writes to the chosen font slot and, when
 * that is slot 0, to the TextState too, so that both get the same values. The query takes its
 * settings from the TextState, and font names and flags from the font list.
 */
#include "image/text/font_commands.h"

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "image/text/font_slots.h"
#include "image/text/glyph_drawing.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/script_errors.h"
#include "script/text/message_text.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kFontCommand = 26;
constexpr uint8_t kFontQueryCommand = 27;
constexpr ErrorCode kErrorFontNumberTooHigh = 101240;

// Ids of both commands.
constexpr int kSlotParam = 0;
constexpr int kFontNumberParam = 1;
constexpr int kFaceParam = 2;
constexpr int kSmoothParam = 3;
// The query numbers its parameters separately: a setting's id there is one below its id in the
// font command, so Smooth is 3 there and 2 here, Bold 11 and 10.
constexpr int kQueryFontParam = 0;
constexpr int kQueryTextParam = 17;
constexpr int kQueryResultParam = 18;

// Font numbers count from 1. Entry n - 1, or -1 after the report.
int32_t CheckFontNumber(uint8_t command, int paramId, int64_t n) {
    const char* commandName = CommandNameOf(command);
    const char* paramName = ParamNameOf(command, static_cast<uint32_t>(paramId));
    if (n < 1) {
        ReportScriptError(kErrorRangeMinimum, 1, commandName, paramName, n, int64_t{1});
        return -1;
    }
    const int64_t count = GetFontCount();
    // With five fonts, 5 gives entry 4 and 6 is reported. An empty list has a count of 0, so even
    // font 1 is reported here.
    if (n > count) {
        ReportScriptError(kErrorFontNumberTooHigh, 1, commandName, paramName, n, count);
        return -1;
    }
    return static_cast<int32_t>(n - 1);
}

// One operator-driven setting: its maximum, its value in the TextState and
// where the result goes.
struct FontSetting {
    // Parameter id in the font command, also the index into ArgumentSlotById.
    int id;
    int64_t maximum;
    int64_t (*mirrored)(const TextStateRecord&);
    // Writes the slot, and the TextState only when the pointer is not null.
    void (*store)(FontSlot&, TextStateRecord*, int64_t);
};

// Makes the narrowing to each field's type explicit. It drops high bits without a check, so the
// value has to be within the setting's maximum beforehand.
template <typename T>
T Cut(int64_t v) {
    return static_cast<T>(v);
}

// A new operator-driven setting needs just a row here, as the font command walks the whole table.
// The maxima of 8 and 1 fit the byte fields; 256 for the two sizes needs the wider ones.
const FontSetting kSettings[] = {
    {4, 0xFFFFFF, [](const TextStateRecord& t) -> int64_t { return t.TextColor; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.TextColor = Cut<uint32_t>(v);
         if (t != nullptr) t->TextColor = Cut<uint32_t>(v);
     }},
    {5, 0xFFFFFF, [](const TextStateRecord& t) -> int64_t { return t.GradientColor; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.GradientColor = Cut<uint32_t>(v);
         if (t != nullptr) t->GradientColor = Cut<int32_t>(v);
     }},
    {6, 8, [](const TextStateRecord& t) -> int64_t { return t.GradientDirection; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.GradientDirection = Cut<uint8_t>(v);
         if (t != nullptr) t->GradientDirection = Cut<uint8_t>(v);
     }},
    {7, 8, [](const TextStateRecord& t) -> int64_t { return t.GlyphOrientation; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.GlyphOrientation = Cut<uint8_t>(v);
         if (t != nullptr) t->GlyphOrientation = Cut<uint8_t>(v);
     }},
    {8, 1, [](const TextStateRecord& t) -> int64_t { return t.BlendOnto; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.BlendOnto = Cut<uint8_t>(v);
         if (t != nullptr) t->BlendOnto = Cut<uint8_t>(v);
     }},
    {9, 256, [](const TextStateRecord& t) -> int64_t { return t.CharSize; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.CharSize = Cut<uint32_t>(v);
         if (t != nullptr) t->CharSize = Cut<uint32_t>(v);
     }},
    {10, 256, [](const TextStateRecord& t) -> int64_t { return t.CharHeight; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.CharHeight = Cut<uint32_t>(v);
         if (t != nullptr) t->CharHeight = Cut<uint32_t>(v);
     }},
    {11, 1, [](const TextStateRecord& t) -> int64_t { return t.Bold; },
     [](FontSlot& s, TextStateRecord* t, int64_t v) {
         s.Bold = Cut<uint32_t>(v);
         if (t != nullptr) t->Bold = Cut<uint8_t>(v);
     }},
};

// The record must exist before either command reads it.
bool HaveTextState() {
    // The record is created only when there is none yet; a result other than 0 counts as out of
    // memory.
    if (TextState != nullptr || CreateTextState() == 0) return true;
    ReportErrorPlain(kErrorOutOfMemory, 1);
    return false;
}

// Measures the first character of id 17's text with the TextState's
// settings; false when there is no text to measure.
bool MeasureQueryText(uint32_t* width, uint32_t* height) {
    const char* text = ArgText(kQueryTextParam);
    // Leaves width and height untouched, so the caller has to set them beforehand.
    if (text == nullptr || text[0] == '\0') return false;
    const TextStateRecord& t = *TextState;
    MeasureGlyphExtent(text, t.CharSize, t.CharHeight, t.Bold, t.Smooth, width, height);
    return true;
}

}  // namespace

// The slot is chosen first because every later step writes to the current slot. A bad font number
// ends the command before the face or any setting is applied.
int32_t RunFontCommand() {
    if (FetchCommandArguments(kFontCommand) != 0) return -1;
    if (!HaveTextState()) return -1;
    if (ArgGiven(kSlotParam)) {
        const int64_t slot = ArgValue(kSlotParam, 0);
        if (slot >= 0 && slot < kFontSlotCount) SetFontSlot(static_cast<int32_t>(slot));
    }
    if (ArgGiven(kFontNumberParam)) {
        const int32_t entry = CheckFontNumber(kFontCommand, kFontNumberParam, ArgValue(kFontNumberParam, 0));
        if (entry < 0) return -1;
        FontSlots[CurrentFontSlot].FontEntry = static_cast<uint32_t>(entry);
    }
    // Comes after the font number, so a face found in the list wins when both are given. An
    // unknown face is no error: the slot keeps its entry.
    if (ArgGiven(kFaceParam)) SelectFontByName(ArgText(kFaceParam));
    // Read after the slot choice above; null for slots 1 to 7, whose settings must not reach the
    // TextState.
    TextStateRecord* mirror = CurrentFontSlot == 0 ? TextState : nullptr;
    if (ArgGiven(kSmoothParam)) {
        // Assigned directly, with no operator or maximum, keeping the low byte.
        const uint8_t smooth = static_cast<uint8_t>(ArgValue(kSmoothParam, 0));
        FontSlots[CurrentFontSlot].Smooth = smooth;
        if (mirror != nullptr) mirror->Smooth = smooth;
    }
    for (const FontSetting& setting : kSettings) {
        if (!ArgGiven(setting.id)) continue;
        // Valid only for a given id, hence the check before it.
        const uint8_t slot = ArgumentSlotById[setting.id];
        // Slot 0's value is the left operand whichever slot is chosen.
        const int64_t result = ApplyArgOperatorClamped(ArgumentSlots.Operator[slot], setting.mirrored(*TextState),
                                                       ArgumentSlots.Value[slot], 0, setting.maximum);
        // If the TextState holds size 20 and the operator adds 5, slot 3 gets 25 whatever size it
        // had, and the TextState stays at 20.
        setting.store(FontSlots[CurrentFontSlot], mirror, result);
    }
    // The slot choice lasts for one completed command; the next one without a slot number works on
    // slot 0.
    SetFontSlot(0);
    return 0;
}

// Gives one answer per call: the ids are tested in a fixed order and the first match returns, so
// any others given are ignored.
int32_t RunFontQueryCommand() {
    if (FetchCommandArguments(kFontQueryCommand) != 0) return -1;
    if (!HaveTextState()) return -1;
    // With nowhere to store an answer the query does nothing and succeeds.
    if (!ArgGiven(kQueryResultParam)) return 0;
    const uint8_t result = ArgumentSlotById[kQueryResultParam];
    const uint32_t variable = ArgumentSlots.Variable[result];
    const int64_t element = ArgumentSlots.Element[result];
    const TextStateRecord& t = *TextState;
    const auto answer = [&](int64_t value) {
        StoreNumberElement(variable, element, value);
        // The flag is read after the store, so a halt raised by storing makes the command fail.
        return HaltFlag != 0 ? -1 : 0;
    };
    // Ids 1, 11 and 13 are switches that count only with the value 1; the other ids select their
    // answer by being given at all.
    const auto isOne = [](int id) { return ArgGiven(id) && ArgValue(id, 0) == 1; };
    if (ArgGiven(2)) return answer(t.Smooth);
    if (ArgGiven(3)) return answer(t.TextColor);
    if (ArgGiven(4)) return answer(t.GradientColor);
    if (ArgGiven(5)) return answer(t.GradientDirection);
    if (ArgGiven(6)) return answer(t.GlyphOrientation);
    if (ArgGiven(7)) return answer(t.BlendOnto);
    if (ArgGiven(8)) return answer(t.CharSize);
    if (ArgGiven(9)) return answer(t.CharHeight);
    if (ArgGiven(10)) return answer(t.Bold);
    if (isOne(11)) return answer(GetFontCount());
    if (ArgGiven(12)) return answer(0);
    if (ArgGiven(14) || ArgGiven(15)) {
        // Without a text to measure the answer is 0.
        uint32_t width = 0, height = 0;
        MeasureQueryText(&width, &height);
        // Width wins when both 14 and 15 are given.
        return answer(ArgGiven(14) ? width : height);
    }
    if (isOne(1) || isOne(13)) {
        // The current slot's entry counts from 0, so 1 is added to make it a font number like one
        // from the script. On an empty list this gives 1, which the check then reports.
        const int64_t n = ArgGiven(kQueryFontParam) ? ArgValue(kQueryFontParam, 0) : GetSlotFontIndex() + int64_t{1};
        const int32_t entry = CheckFontNumber(kFontQueryCommand, kQueryFontParam, n);
        if (entry < 0) return -1;
        // The name wins over the script flag when both switches are set.
        if (!isOne(1)) return answer(GetFontScriptFlag(entry));
        StoreStringElement(variable, element, GetFontName(entry));
        return HaltFlag != 0 ? -1 : 0;
    }
    return answer(0);
}
