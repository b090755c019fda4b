// Where the running script instruction comes from: its script file name and
// source line. The script machine knows this; until it installs its source
// here, no script task is ever current and reports carry no location.
#pragma once

#include <cstdint>

struct ScriptLocation {
    const char* file = nullptr;  // script file name as the script list holds it
    int32_t line = 1;
};

// Fills *out and returns true when the script list exists and a script task
// is current; false otherwise.
using ScriptLocationSource = bool (*)(ScriptLocation* out);

// nullptr removes the source.
void SetScriptLocationSource(ScriptLocationSource source);
bool CurrentScriptLocation(ScriptLocation* out);
