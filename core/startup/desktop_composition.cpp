#include "core/startup/desktop_composition.h"

#include <cstdint>

#include "platform/library_api.h"

// The system's own entries are stdcall on 32-bit x86.
#if defined(__i386__)
#define VT_STDCALL __attribute__((stdcall))
#else
#define VT_STDCALL
#endif

namespace {

using DwmIsCompositionEnabledEntry = int32_t(VT_STDCALL*)(int32_t* enabled);
using DwmEnableCompositionEntry = int32_t(VT_STDCALL*)(uint32_t action);

constexpr uint32_t kCompositionOff = 0;  // DWM_EC_DISABLECOMPOSITION

}  // namespace

void DisableDesktopComposition() {
    uint32_t error = 0;
    const platform::LibraryHandle dwm = platform::LoadLibraryByName("dwmapi.dll", &error);
    if (dwm == 0) return;
    const auto isEnabled = reinterpret_cast<DwmIsCompositionEnabledEntry>(
        platform::GetLibraryEntryByName(dwm, "DwmIsCompositionEnabled"));
    const auto enable =
        reinterpret_cast<DwmEnableCompositionEntry>(platform::GetLibraryEntryByName(dwm, "DwmEnableComposition"));
    if (isEnabled == nullptr || enable == nullptr) return;
    int32_t enabled = 0;
    if (isEnabled(&enabled) >= 0 && enabled != 0) enable(kCompositionOff);
}
