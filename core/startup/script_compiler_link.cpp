#include "core/startup/script_compiler_link.h"

#include <cstring>

#include "core/files/paths.h"

uint8_t ReadOnlyMedia = 0;

// The compiler link is not built yet: development mode takes loose files
// from the executable's folder.
int32_t RunScriptCompiler() {
    std::memcpy(WorkFolder, ExeFolder, sizeof WorkFolder);
    return 0;
}

int32_t ProbeTempFileCreation() { return 0; }
