// Script command 61: where a layer lands and how large it is drawn under a
// zooming, scrolling view, from an integer and a float array of inputs.
#pragma once

#include <cstdint>

// The four results of the last computation.
struct LayerGeometry {
    double X;
    double Y;
    double ScaleX;
    double ScaleY;
};
extern LayerGeometry LayerGeometryResult;

// Parameter 0 names the integer array I, parameter 1 the float array F;
// without either nothing happens. F31..F34 receive x, y and the two scales,
// each only when F has more elements than its index. 0, or -1 when the
// arguments are refused.
int32_t RunLayerGeometryCommand();

// Computes LayerGeometryResult from the arrays (variable numbers); missing
// elements read as 0, zooms are 2^(v / 100), percentages use 100.
void ComputeLayerGeometry(uint32_t intArray, uint32_t floatArray);
