// The entries of "dwmapi.dll" the engine calls to turn desktop composition
// off; the library is loaded by name when the player asks for it.
#pragma once

#include <cstdint>

namespace platform {

// The system's own entries are stdcall on 32-bit x86.
#if defined(__i386__)
#define VT_DWM_STDCALL __attribute__((stdcall))
#else
#define VT_DWM_STDCALL
#endif

using DwmIsCompositionEnabledEntry = int32_t(VT_DWM_STDCALL*)(int32_t* enabled);
using DwmEnableCompositionEntry = int32_t(VT_DWM_STDCALL*)(uint32_t action);

inline constexpr uint32_t kDwmCompositionOff = 0;  // DWM_EC_DISABLECOMPOSITION

}  // namespace platform
