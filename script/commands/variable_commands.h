// The variable operation command (102: conversions, cut and delete of
// characters, case and width, array resize, insert and delete, class
// re-initialisation) and the variable information command (103).
#pragma once

#include <cstdint>

inline constexpr uint8_t kCommandVarOperation = 102;
inline constexpr uint8_t kCommandVarInfo = 103;

// 0, or -1 after an error or a refused operation (a message box that ends
// the task's turn).
int32_t RunVarOperationCommand();
int32_t RunVarInfoCommand();
