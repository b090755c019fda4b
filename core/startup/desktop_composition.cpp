/*
 * Finds two dwmapi.dll entries at run time and calls them only when both exist, so a system
 * without them goes on unchanged.
 */
#include "core/startup/desktop_composition.h"

#include <cstdint>

#include "platform/desktop_composition_api.h"
#include "platform/library_api.h"

void DisableDesktopComposition() {
    uint32_t error = 0;
    const platform::LibraryHandle dwm = platform::LoadLibraryByName("dwmapi.dll", &error);
    if (dwm == 0) return;
    const auto isEnabled = reinterpret_cast<platform::DwmIsCompositionEnabledEntry>(
        platform::GetLibraryEntryByName(dwm, "DwmIsCompositionEnabled"));
    const auto enable = reinterpret_cast<platform::DwmEnableCompositionEntry>(
        platform::GetLibraryEntryByName(dwm, "DwmEnableComposition"));
    if (isEnabled == nullptr || enable == nullptr) return;
    int32_t enabled = 0;
    // A negative result is a failed HRESULT; enabled then says nothing and composition is left
    // alone.
    if (isEnabled(&enabled) >= 0 && enabled != 0) enable(platform::kDwmCompositionOff);
}
