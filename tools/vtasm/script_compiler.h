// The script source form: declarations, labels, structured flow control,
// assignments, the named statements and the generic `@command` line, and
// the raw directives that write any record on purpose.
#pragma once

#include "tools/vtasm/project_model.h"

namespace vtasm {

// First pass over one script: file-level declarations (global, kept,
// local) and the names of variables declared at run time.
void CollectDeclarations(ProjectModel& model, ScriptEntry& script);

// Gives every declared variable without a fixed number the next free one
// and compiles the initial values; after every script's first pass.
void NumberDeclarations(ProjectModel& model);

// Second pass: instructions, argument records, expressions and labels.
void CompileScript(ProjectModel& model, ScriptEntry& script);

}  // namespace vtasm
