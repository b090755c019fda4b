// The version the native tools print for --version. It changes when a
// tool's output for the same input changes.
#pragma once

namespace vttools {

inline constexpr const char kToolsVersion[] = "0.2.0";

}  // namespace vttools
