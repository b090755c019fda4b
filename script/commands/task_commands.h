// The task commands: 95 starts or changes a named task, 96 deletes one, 97
// reads one property of a task into a variable element.
#pragma once

#include <cstdint>

inline constexpr uint8_t kCommandTaskSetup = 95;
inline constexpr uint8_t kCommandTaskDelete = 96;
inline constexpr uint8_t kCommandTaskInfo = 97;

// 0 = go on, -1 = error or end of the running task's turn.
int32_t RunTaskSetupCommand();
int32_t RunTaskDeleteCommand();
int32_t RunTaskInfoCommand();
