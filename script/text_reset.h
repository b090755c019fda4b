// The message text's reset before a task's next turn after its text-end
// command. The message text installs its reset here.
#pragma once

using TextResetHandler = void (*)();
void SetTextResetHandler(TextResetHandler handler);
// Calls the installed reset, if any.
void ResetTextStateForTask();
