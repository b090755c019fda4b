/*
 * Moves text between the clipboard and script variables. Copy passes the text of parameter 1 to
 * the platform; paste reads a limited number of bytes, filters them and stores the rest in the
 * element parameter 1 names. Both do nothing, successfully, without parameter 0.
 */
#include <cstring>
#include <string>

#include "core/errors/error_report.h"
#include "core/sjis.h"
#include "platform/user_dialog_api.h"
#include "script/arguments.h"
#include "script/dialogs/dialog_commands.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCommandClipboardCopy = 5;
constexpr uint8_t kCommandClipboardPaste = 6;

}  // namespace

std::string FilterPastedText(const std::string& text) {
    std::string kept;
    kept.reserve(kPasteBytes + 1);
    const size_t n = text.size();
    for (size_t i = 0; i < n && i < kPasteBytes;) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(c)) {
            // The text ends at its zero: a lead byte without a trail byte
            // ends the paste.
            if (i + 1 >= n) break;
            kept.append(text, i, 2);
            i += 2;
        } else {
            // A dropped control byte still counts towards the limit, because i counts bytes read,
            // not bytes kept.
            if (c >= 0x20) kept.push_back(static_cast<char>(c));
            ++i;
        }
    }
    return kept;
}

int32_t RunClipboardCopyCommand() {
    if (FetchCommandArguments(kCommandClipboardCopy) != 0) return -1;
    if (!ArgGiven(0) || !ArgGiven(1)) return 0;
    const char* text = ArgText(1);
    // Only a lack of memory is an error here; after any other result the script goes on.
    if (platform::CopyTextToClipboard(text, std::strlen(text)) == platform::ClipboardResult::kNoMemory) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }
    return 0;
}

int32_t RunClipboardPasteCommand() {
    if (FetchCommandArguments(kCommandClipboardPaste) != 0) return -1;
    if (!ArgGiven(0)) return 0;
    std::string text;
    // One byte more than is kept: a two-byte character may start at the last.
    if (!platform::ReadClipboardText(&text, kPasteBytes + 1)) return -1;
    const std::string kept = FilterPastedText(text);
    const uint8_t slot = ArgumentSlotById[1];
    // Slot 0 means that parameter 1 is absent, and the pasted text is then dropped.
    if (slot != 0) StoreStringElement(ArgumentSlots.Variable[slot], ArgumentSlots.Element[slot], kept.c_str());
    return 0;
}
