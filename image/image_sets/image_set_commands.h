// Script commands 109 to 111: a multi-frame JPEG image set loaded onto a
// layer and its frames shown there, the set released, facts about it read.
#pragma once

#include <cstdint>

struct ObjectNode;

inline constexpr uint8_t kImageSetLoadCommand = 109;
inline constexpr uint8_t kImageSetFreeCommand = 110;
inline constexpr uint8_t kImageSetInfoCommand = 111;

// Command 109: parameter 0 the layer, 1 a suffix, 2 the set file, 3 the
// frame to show. A missing layer is 101250 and -1; a set that cannot be
// loaded is reported and the command still gives 0.
int32_t RunImageSetLoadCommand();
// Command 110: releases the layer's set. 0, or -1 for a missing layer.
int32_t RunImageSetFreeCommand();
// Command 111: parameter 2 receives the frame count (3) or one of the three
// stored values (4, 5, 6); 0 for a layer without a set.
int32_t RunImageSetInfoCommand();

// Finds the file (loose, compiler output, pack; the name as given, no
// extension search), reads it whole, checks every table and stream against
// its size and unscrambles it, then hangs it on the layer's image in place
// of the previous set. 0, or -1 after the report with the previous set kept.
int32_t LoadImageSet(ObjectNode* node, const char* fileName);

// Decodes frame k (clamped to the set's frames) into the layer's own pixels
// with its alpha stream and marks the layer dirty; a layer without a set or
// a set without frames shows nothing.
void ShowImageSetFrame(ObjectNode* node, int64_t k);
