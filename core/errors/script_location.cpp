/*
 * Keeps one atomic callback and asks it, on each request, where the running script instruction
 * comes from.
 */
#include "core/errors/script_location.h"

#include <atomic>

namespace {
std::atomic<ScriptLocationSource> Source{nullptr};
}  // namespace

void SetScriptLocationSource(ScriptLocationSource source) { Source.store(source); }

bool CurrentScriptLocation(ScriptLocation* out) {
    ScriptLocationSource source = Source.load();
    if (source == nullptr) return false;
    // Filled locally first, so a failed lookup leaves the caller's struct untouched.
    ScriptLocation location;
    if (!source(&location) || location.file == nullptr) return false;
    *out = location;
    return true;
}
