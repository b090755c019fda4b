// Writing the pending blocks into a save file. The new file is composed in
// memory exactly as the three ways of writing give it (a new file; the old
// file with the new entries appended; the old entries compacted in their
// order with pending ones replaced in place and the rest appended), then
// replaces the old file in one step. The cache is emptied only when the new
// file is in place; any failure leaves the old file and the cache as they
// were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/save_data/save_format.h"

// A new file of every pending block in data-number order.
void ComposeNewSaveFile(std::vector<uint8_t>* out);
// The existing image (its chain already read into layout) with every
// pending block written in: appended when none of them is in the file yet,
// else rewritten.
void ComposeUpdatedSaveFile(const uint8_t* old, size_t size, const SaveFileLayout& layout,
                            std::vector<uint8_t>* out);

// The whole write for the save command: path is where the file lives, name
// the completed file name its reports show. 0, or -1 after a report (102140,
// 108030, 108040, the bad-data-number box, 100010).
int32_t WritePendingBlocksToFile(const char* path, const char* name);

// The folder the save files go into, with every folder along it: SavePath
// when it is absolute, else WorkFolder followed by SavePath.
void CreateSaveFolder();
