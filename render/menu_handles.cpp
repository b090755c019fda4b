/*
 * Defines the shared menu handle tables, whose entries start as zero.
 */
#include "render/menu_handles.h"

platform::MenuHandle MenuHandleTables[kMenuTableCount][kMenuHandlesPerTable];
