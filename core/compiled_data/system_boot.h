// The boot of the system script: the compiled data files in their fixed
// order, the declared variables, and the task "SYSTEM" pointed at the label
// "SYSTEM_START".
#pragma once

#include <cstdint>

inline constexpr char kSystemStartLabel[] = "SYSTEM_START";
inline constexpr char kSystemTaskName[] = "SYSTEM";

// 0, or non-zero once a step failed (reported; start-up then quits).
int32_t BootSystemScript();

// Forgets everything the boot loaded (tests run several boots in one process).
void ReleaseBootData();
