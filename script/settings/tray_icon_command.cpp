/*
 * Shows, changes or removes the notification-area icon and builds its menu. The command looks up
 * the layer first, then stores the tooltip, then shows or removes the icon, then builds the menu
 * from a named definition. TrayIcon carries the tooltip, the created icon handle and the present
 * flag from one command to the next, so a tooltip set once serves later shows too.
 */
#include <cstring>

#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "core/tray_icon.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "platform/system_settings_api.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/settings/settings_commands.h"
#include "script/settings/tray_menu.h"

namespace {

constexpr uint8_t kCommandTrayIcon = 100;
constexpr int32_t kTrayIconSide = 16;

enum Param : int { kShow = 0, kTooltip = 1, kLayer = 2, kMenu = 3 };

// "ICON ERR.\r\nレイヤサイズが %dx%d ではありません。"
constexpr char kWrongSizeFormat[] =
    "ICON ERR.\r\n\x83\x8C\x83\x43\x83\x84\x83\x54\x83\x43\x83\x59\x82\xAA %dx%d \x82\xC5\x82\xCD\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// "ICON CreateDIBSection エラー", "ICON CreateIconIndirect エラー"
constexpr char kDibFailure[] = "ICON CreateDIBSection \x83\x47\x83\x89\x81\x5B";
constexpr char kIndirectFailure[] = "ICON CreateIconIndirect \x83\x47\x83\x89\x81\x5B";

// The node a name gives under a root, resolved against its current folder:
// -1 when the name is refused, 0 with *node none when nothing is there.
int32_t FindNamed(const char* name, const char* folder, const ObjectNode* root, ObjectNode** node) {
    char path[kLayerNameBytes] = {};
    *node = nullptr;
    if (ResolveObjectPath(path, sizeof path, name, folder, 0) < 0) return -1;
    *node = FindObjectByPath(root, path, kLookupEither);
    return 0;
}

// The icon made from the layer, or 0 (the executable's icon is shown) after
// the box that says why. A layer without pixels counts as the wrong size.
uintptr_t IconFromLayer(const LayerImage* image) {
    if (image == nullptr || image->Width != kTrayIconSide || image->Height != kTrayIconSide ||
        image->CurrentPixels == nullptr) {
        // The two numbers are the size wanted, 16 by 16, not the size of the layer.
        ShowMessageBox(nullptr, kWrongSizeFormat, kTrayIconSide, kTrayIconSide);
        return 0;
    }
    platform::IconFailure failure = platform::IconFailure::kNone;
    const uintptr_t icon = platform::CreateIconFromPixels(image->CurrentPixels, &failure);
    if (failure == platform::IconFailure::kDibSection) ShowMessageBox(nullptr, "%s", kDibFailure);
    if (failure == platform::IconFailure::kIndirect) ShowMessageBox(nullptr, "%s", kIndirectFailure);
    return icon;
}

void ShowTrayIcon(const ObjectNode* layer) {
    // The icon from an earlier call is given up first; a call without a layer therefore goes back
    // to the executable's icon.
    platform::DestroyIconHandle(TrayIcon.CreatedIcon);
    TrayIcon.CreatedIcon = 0;
    if (layer != nullptr) TrayIcon.CreatedIcon = IconFromLayer(static_cast<const LayerImage*>(layer->Payload));
    platform::TrayIconRequest request;
    request.owner = WindowRecords[0].Window;
    // The executable's icon is not kept in CreatedIcon, so the next call does not destroy it.
    request.icon = TrayIcon.CreatedIcon != 0 ? TrayIcon.CreatedIcon : platform::LoadExecutableIcon();
    request.tip = TrayIcon.Tooltip;
    // Present decides: the first show adds the icon, later ones modify it while the flag is set.
    platform::NotifyTrayIcon(TrayIcon.Present != 0 ? platform::TrayAction::kModify : platform::TrayAction::kAdd,
                             request);
    TrayIcon.Present = 1;
}

}  // namespace

int32_t RunTrayIconCommand() {
    if (FetchCommandArguments(kCommandTrayIcon) != 0) return -1;
    ObjectNode* layer = nullptr;
    if (ArgGiven(kLayer)) {
        // A refused layer name fails the command; a name with nothing behind it ends it quietly.
        // Either way the tooltip, the icon and the menu are left untouched.
        if (FindNamed(ArgText(kLayer), GraphicsFolder, GraphicsRoot, &layer) != 0) return -1;
        if (layer == nullptr) return 0;
    }
    // Set before the icon is shown, so that a show in the same command uses the new text.
    if (ArgGiven(kTooltip)) CopySjisBounded(TrayIcon.Tooltip, sizeof TrayIcon.Tooltip, ArgText(kTooltip),
                                            std::strlen(ArgText(kTooltip)));
    if (ArgGiven(kShow)) {
        // Any value other than 1 removes the icon.
        if (ArgValue(kShow, 0) == 1)
            ShowTrayIcon(layer);
        else
            RemoveTrayIcon();
    }
    if (ArgGiven(kMenu)) {
        ObjectNode* menu = nullptr;
        if (FindNamed(ArgText(kMenu), MenuFolder, MenuRoot, &menu) != 0) return -1;
        if (menu == nullptr) return 0;
        BuildTrayMenu(menu);
    }
    return 0;
}
