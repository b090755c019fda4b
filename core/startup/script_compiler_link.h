// The link to the script compiler in development mode, and the probe of the
// work folder for temporary files.
#pragma once

#include <cstdint>

// 1 when no temporary file can be created in WorkFolder.
extern uint8_t ReadOnlyMedia;

// 0 when the compiled files have been received (WorkFolder is then the
// compiler's work folder and the current folder); 1 or -1 stops start-up.
int32_t RunScriptCompiler();
// Sets ReadOnlyMedia; 0.
int32_t ProbeTempFileCreation();
