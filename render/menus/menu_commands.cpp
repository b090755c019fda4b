/*
 * Keeps the menu definition tree and runs the script commands that edit, show, delete and read it.
 * Each of these fetches its arguments and resolves the item's name through FindMenuNode before
 * acting on the node and its MenuItemDefinition. Edits touch only the definitions: a menu that is
 * already built keeps its items until it is built again. Showing a popup fills table 1 through
 * FillMenuFromDefinition and leaves a request with a position instead of opening the menu here.
 */
#include "render/menus/menu_commands.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "platform/cursor_pos_api.h"
#include "render/layer_order.h"
#include "render/menu_handles.h"
#include "render/menu_item_definition.h"
#include "render/menus/menu_bar.h"
#include "render/presentation/screen_scale.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kMenuItemCommand = 62;
constexpr uint8_t kMenuShowCommand = 63;
constexpr uint8_t kMenuDeleteCommand = 64;
constexpr uint8_t kMenuQueryCommand = 65;
constexpr int kPopupTable = 1;

MenuItemDefinition* DefinitionOf(const ObjectNode* node) {
    return node != nullptr ? static_cast<MenuItemDefinition*>(node->Payload) : nullptr;
}

// The node a text parameter names in the menu tree, its resolved path into
// path (kObjectFolderBytes) and whether it names a group; -1 when the name is
// refused, else 0 with the node (none when missing).
int32_t FindMenuNode(int param, char* path, ObjectNode** node, int32_t* group) {
    const char* name = ArgText(param);
    *group = ResolveObjectPath(path, kObjectFolderBytes, name != nullptr ? name : "", MenuFolder, 0);
    *node = nullptr;
    if (*group < 0) return -1;
    // The name decides the kind of node sought, so a group and a leaf aren't taken for each other.
    if (MenuRoot != nullptr) *node = FindObjectByPath(MenuRoot, path, *group == 1 ? kLookupGroup : kLookupLeaf);
    // A path that leads to the root counts as missing, which keeps the commands from changing,
    // showing or freeing the root itself.
    if (*node == MenuRoot) *node = nullptr;
    return 0;
}

// Texts longer than the item's buffer are cut on a whole character.
void CopyItemText(MenuItemDefinition* item, const char* text) {
    if (item->Text == nullptr || text == nullptr) return;
    CopySjisBounded(item->Text, kMenuTextBytes, text, std::strlen(text));
}

// Entry 0 becomes a holder with a single item whose submenu, entry 1, is the real popup.
// MenuBuildCount is therefore set to 1, so that the filler puts the definition's items into entry
// 1 and nested submenus from entry 2 on.
void ShowPopupOf(const ObjectNode* definition) {
    DestroyMenuTable(kPopupTable);
    platform::MenuHandle* table = MenuHandleTables[kPopupTable];
    table[0] = platform::CreateEmptyMenu();
    MenuBuildCount = 1;
    table[1] = platform::CreateEmptyMenu();
    // Without both menus no request is made, so no popup is asked for.
    if (table[0] == 0 || table[1] == 0) return;
    platform::MenuItemSpec holder{};
    holder.Text = "MENUSET";
    holder.Submenu = table[1];
    platform::AppendMenuItem(table[0], holder);
    FillMenuFromDefinition(kPopupTable, definition);
    int32_t x = 0;
    int32_t y = 0;
    platform::QueryCursorPosition(&x, &y);
    PopupMenuRequest = kPopupTable;
    // The cursor position is made relative to the presentation offset: a cursor at x 500 with an
    // offset of 100 gives 400.
    PopupMenuPosition[0] = x - PresentationOffset[0];
    PopupMenuPosition[1] = y - PresentationOffset[1];
}

}  // namespace

void FreeMenuNode(ObjectNode* node) {
    if (node == nullptr) return;
    // Detached first, so that the tree no longer links to the node when its memory goes. The
    // node's children aren't handled here; a group has to go through DeleteMenuSubtree.
    DetachNode(node);
    if (MenuItemDefinition* item = DefinitionOf(node)) {
        std::free(item->Text);
        item->Text = nullptr;
        std::free(item);
        node->Payload = nullptr;
    }
    FreeObjectNode(node);
}

void DeleteMenuChildren(ObjectNode* node) {
    if (node == nullptr) return;
    for (ObjectNode* child = node->FirstChild; child != nullptr;) {
        // The sibling is read before the child is freed, because afterwards the link is gone.
        ObjectNode* next = child->NextSibling;
        if (child->Group != 0) DeleteMenuChildren(child);
        FreeMenuNode(child);
        child = next;
    }
}

void DeleteMenuSubtree(ObjectNode* node) {
    DeleteMenuChildren(node);
    FreeMenuNode(node);
}

// Creates the named item or changes an existing one. A new item needs both text and priority, and
// both are checked before the node is made, so a refused command adds nothing to the tree. For an
// existing item each parameter is optional and an absent one leaves its field alone.
int32_t RunMenuItemCommand() {
    if (FetchCommandArguments(kMenuItemCommand) != 0) return -1;
    char path[kObjectFolderBytes];
    ObjectNode* node = nullptr;
    int32_t group = 0;
    if (FindMenuNode(0, path, &node, &group) != 0) return -1;
    int64_t priority = node != nullptr ? node->Priority : 1;
    if (ArgGiven(2)) {
        const uint8_t slot = ArgumentSlotById[2];
        // The operator works on the current priority of an existing item, or on 1 for a new one,
        // so a script can give a relative change. An existing node is moved at once; a new one
        // gets the result when it is created.
        priority = ApplyArgOperatorMin(ArgumentSlots.Operator[slot], priority, ArgumentSlots.Value[slot], 1);
        if (node != nullptr) SetLayerPriority(node, priority);
    }
    MenuItemDefinition* item = DefinitionOf(node);
    if (node == nullptr) {
        if (!ArgGiven(1)) {
            ReportScriptError(kErrorMenuItemWithoutText, 1, ParamNameOf(kMenuItemCommand, 1));
            return -1;
        }
        if (!ArgGiven(2)) {
            ReportScriptError(kErrorMenuItemWithoutPriority, 1);
            return -1;
        }
        if (MenuRoot == nullptr) return -1;
        node = CreateNamedNode(MenuRoot, path, group == 1 ? 1 : 0, priority);
        item = node != nullptr ? AttachStringPayload(node, ArgText(1)) : nullptr;
        if (item == nullptr) return -1;
    } else if (ArgGiven(1)) {
        // A node without a record gets an empty one first, so that there is a buffer to copy the
        // text into.
        if (item == nullptr) item = AttachStringPayload(node, "");
        if (item == nullptr) return -1;
        CopyItemText(item, ArgText(1));
    }
    // An existing node without a record and without a new text ends here; a priority change has
    // already been applied.
    if (item == nullptr) return 0;
    // The menu builder leaves an item out when Visible is 0, grays it when Enable is 0 and ticks
    // it only when Check is exactly 1. A new item starts visible and enabled, with these
    // parameters applied on top.
    if (ArgGiven(3)) item->Visible = static_cast<uint8_t>(ArgValue(3, 0));
    if (ArgGiven(4)) item->Enable = static_cast<int16_t>(ArgValue(4, 0));
    if (ArgGiven(5)) item->Check = static_cast<uint8_t>(ArgValue(5, 0));
    if (ArgGiven(6)) item->ItemId = ArgValue(6, 0);
    return 0;
}

int32_t RunMenuShowCommand() {
    if (FetchCommandArguments(kMenuShowCommand) != 0) return -1;
    char path[kObjectFolderBytes];
    ObjectNode* node = nullptr;
    int32_t group = 0;
    if (FindMenuNode(0, path, &node, &group) != 0) return -1;
    // A missing definition, or a parameter 1 other than 1, does nothing and still succeeds.
    if (node != nullptr && ArgValue(1, 0) == 1) ShowPopupOf(node);
    return 0;
}

int32_t RunMenuDeleteCommand() {
    if (FetchCommandArguments(kMenuDeleteCommand) != 0) return -1;
    char path[kObjectFolderBytes];
    ObjectNode* node = nullptr;
    int32_t group = 0;
    if (FindMenuNode(0, path, &node, &group) != 0) return -1;
    if (node == nullptr) return 0;
    // A group goes with everything below it; a leaf is freed alone. Deleting a name that doesn't
    // exist succeeds without effect.
    if (group == 1)
        DeleteMenuSubtree(node);
    else
        FreeMenuNode(node);
    return 0;
}

int32_t RunMenuQueryCommand() {
    if (FetchCommandArguments(kMenuQueryCommand) != 0) return -1;
    char path[kObjectFolderBytes];
    ObjectNode* node = nullptr;
    int32_t group = 0;
    // The name is parameter 1 here, because parameter 0 names the variable that takes the answer.
    if (FindMenuNode(1, path, &node, &group) != 0) return -1;
    const uint8_t slot = ArgumentSlotById[0];
    // Slot 0 is taken as no destination, and there is then nothing to answer.
    if (slot == 0) return 0;
    const uint32_t variable = ArgumentSlots.Variable[slot];
    const int64_t element = ArgumentSlots.Element[slot];
    const VariableRecord* target = FindVariable(variable);
    const bool text = target != nullptr && target->Type == kVarString;
    const MenuItemDefinition* item = DefinitionOf(node);
    if (node == nullptr) {
        if (text)
            StoreStringElement(variable, element, "");
        else
            StoreNumberElement(variable, element, 0);
        return 0;
    }
    // The existence question is settled before the record is looked at, so a node without one
    // still answers 1. A missing node was answered above with 0 or an empty text.
    if (ArgGiven(3)) {
        StoreNumberElement(variable, element, 1);
        return 0;
    }
    if (item == nullptr) return 0;
    // The first parameter given in the order 5, 6, 4, 7, 8, 2 decides the answer. The item's text
    // goes only to a string variable; with another type, or with no question at all, the variable
    // keeps its value.
    if (ArgGiven(5)) StoreNumberElement(variable, element, item->Visible);
    else if (ArgGiven(6)) StoreNumberElement(variable, element, item->Enable);
    else if (ArgGiven(4)) StoreNumberElement(variable, element, node->Priority);
    else if (ArgGiven(7)) StoreNumberElement(variable, element, item->Check);
    else if (ArgGiven(8)) StoreNumberElement(variable, element, item->ItemId);
    else if (ArgGiven(2) && text) StoreStringElement(variable, element, item->Text != nullptr ? item->Text : "");
    return 0;
}

// The reserved commands still fetch their arguments, so refused arguments give -1 as elsewhere;
// beyond that they do nothing.
int32_t RunReservedCommand66() { return FetchCommandArguments(66) != 0 ? -1 : 0; }
int32_t RunReservedCommand67() { return FetchCommandArguments(67) != 0 ? -1 : 0; }
int32_t RunReservedCommand68() { return FetchCommandArguments(68) != 0 ? -1 : 0; }
