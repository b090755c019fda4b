// Argument helpers shared by the movie commands (window movies, Theora
// movies, the Flash host).
#pragma once

#include <cstdint>

#include "script/arguments.h"

// The parameter's operator applied to the current value, as a rectangle
// field takes it.
inline int32_t OperatedMovieArg(int id, int32_t current) {
    return static_cast<int32_t>(ApplyArgOperator(ArgumentSlots.Operator[ArgumentSlotById[id]], current, ArgValue(id, 0)));
}

// The variable element a query command stores its answer into.
struct MovieResultElement {
    uint32_t variable = UINT32_MAX;
    int64_t element = -1;
};
inline MovieResultElement MovieResultOf(int id) {
    const uint8_t slot = ArgumentSlotById[id];
    if (slot == 0) return {};
    return {ArgumentSlots.Variable[slot], ArgumentSlots.Element[slot]};
}
