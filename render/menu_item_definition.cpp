// The item record as the menu tree needs it at start-up; the menu commands
// and the menu builders come with the popup menus.
#include "render/menu_item_definition.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "core/sjis.h"

MenuItemDefinition* AttachStringPayload(ObjectNode* node, const char* text) {
    if (node == nullptr) return nullptr;
    auto* item = static_cast<MenuItemDefinition*>(std::calloc(1, sizeof(MenuItemDefinition)));
    char* buffer = static_cast<char*>(std::calloc(kMenuTextBytes, 1));
    if (item == nullptr || buffer == nullptr) {
        std::free(item);
        std::free(buffer);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return nullptr;
    }
    if (text != nullptr) CopySjisBounded(buffer, kMenuTextBytes, text, std::strlen(text));
    item->Text = buffer;
    item->Visible = 1;
    item->Enable = 256;
    node->Payload = item;
    return item;
}
