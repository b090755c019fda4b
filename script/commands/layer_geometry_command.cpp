/*
 * Works out where a layer is drawn and at what scale from two script arrays, then writes four
 * results back into the float array. The handler turns both parameters into variable numbers, the
 * computation leaves its answer in a shared global, and the handler copies that out from element
 * 31 on. Inputs and outputs share the float array, so everything is read before anything is
 * stored.
 */
#include "script/commands/layer_geometry_command.h"

#include <cmath>

#include "script/arguments.h"
#include "script/variables.h"

LayerGeometry LayerGeometryResult;

namespace {

constexpr uint8_t kLayerGeometryCommand = 61;
constexpr int kIntArrayParam = 0;
constexpr int kFloatArrayParam = 1;
constexpr int64_t kFirstOutput = 31;

// 0 leaves the size alone, 100 doubles it and -100 halves it.
double Zoom(double v) { return std::pow(2.0, v / 100.0); }

}  // namespace

void ComputeLayerGeometry(uint32_t intArray, uint32_t floatArray) {
    const auto I = [intArray](int64_t k) { return GetIntElement(intArray, k); };
    const auto F = [floatArray](int64_t k) { return GetFloatElement(floatArray, k); };
    LayerGeometry& r = LayerGeometryResult;
    if (I(7) != 0) {
        // No view transform: the layer's own position and scale.
        r.X = F(13) - F(18) * F(16) / 100;
        r.Y = F(14) - F(19) * F(17) / 100;
        r.ScaleX = F(16);
        r.ScaleY = F(17);
        return;
    }
    const double f20 = F(20) / 100;
    const double f21 = F(21) / 100;
    const double f3 = F(3) + F(28);
    const double f4 = F(4) + F(29);
    const double d = F(5) + F(30);
    const double p1 = Zoom(F(27) - F(8) + d);
    double p = Zoom(F(27) - F(15) + d);
    double x = static_cast<double>(I(5)) / 2 + F(11) * f20 + (F(6) - F(9) - f20 * f3) * p1;
    double y = static_cast<double>(I(6)) / 2 + F(12) * f21 + (F(7) - F(10) - f21 * f4) * p1;
    if (I(1) != I(2)) {
        // Takes back the F(9) and F(10) subtracted above, since the layer terms below apply their
        // own zoom p.
        x += F(9) * p1;
        y += F(10) * p1;
        if (I(4) == 0) {
            x += (F(13) * f20 - F(18)) * p;
            y += (F(14) * f21 - F(19)) * p;
        } else {
            // Replacing p here also changes the offset correction and both scales at the end.
            p = Zoom(F(27) - F(24) + d);
            x += ((F(13) + F(22)) * f20 - F(18) - F(25)) * p;
            y += ((F(14) + F(23)) * f21 - F(19) - F(26)) * p;
        }
    }
    // Holds the point F(18) in place while the layer scales: with F(18) = 40, F(16) = 50 and p =
    // 1, x moves by 20.
    x += F(18) * (100 - F(16)) * p / 100;
    y += F(19) * (100 - F(17)) * p / 100;
    r.X = x;
    r.Y = y;
    r.ScaleX = F(16) * p;
    r.ScaleY = F(17) * p;
}

int32_t RunLayerGeometryCommand() {
    if (FetchCommandArguments(kLayerGeometryCommand) != 0) return -1;
    if (!ArgGiven(kIntArrayParam) || !ArgGiven(kFloatArrayParam)) return 0;
    const uint32_t ints = ArgumentSlots.Variable[ArgumentSlotById[kIntArrayParam]];
    const uint32_t floats = ArgumentSlots.Variable[ArgumentSlotById[kFloatArrayParam]];
    ComputeLayerGeometry(ints, floats);
    const double results[] = {LayerGeometryResult.X, LayerGeometryResult.Y, LayerGeometryResult.ScaleX,
                              LayerGeometryResult.ScaleY};
    // An unknown variable counts as an empty array, so nothing is stored.
    const VariableRecord* output = FindVariable(floats);
    const int64_t count = output != nullptr ? output->ElementCount : 0;
    for (int64_t k = 0; k < 4; ++k) {
        // Each element is written only when the array reaches it; a text
        // array is refused (fatal) for each.
        if (count > kFirstOutput + k) StoreNumberElementFromFloat(floats, kFirstOutput + k, results[k]);
    }
    return 0;
}
