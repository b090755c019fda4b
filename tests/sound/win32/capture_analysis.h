// Reading what ALSA's file plugin recorded of Wine's mix (raw S16_LE,
// 48000 Hz, stereo) and measuring it: onsets, levels and frequencies. The
// capture is exact in sample time but not paced in wall time, so tests
// compare only these, never durations.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace capture {

inline constexpr int kCaptureRate = 48000;

inline std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.insert(out.end(), chunk, chunk + n);
    std::fclose(file);
    return out;
}

struct Capture {
    std::vector<int16_t> left, right;
};

inline Capture ReadCapture(const std::string& path) {
    const std::vector<uint8_t> raw = ReadWhole(path);
    Capture c;
    for (size_t i = 0; i + 3 < raw.size(); i += 4) {
        c.left.push_back(static_cast<int16_t>(raw[i] | raw[i + 1] << 8));
        c.right.push_back(static_cast<int16_t>(raw[i + 2] | raw[i + 3] << 8));
    }
    return c;
}

inline size_t Onset(const Capture& c, size_t from = 0) {
    for (size_t i = from; i < c.left.size(); ++i)
        if (c.left[i] != 0 || c.right[i] != 0) return i;
    return c.left.size();
}

inline double Rms(const std::vector<int16_t>& v, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// The level of a steady tone: the median of the RMS of its 10 ms blocks
// (whole periods of the tones used), so that a refill the sound thread makes
// late on a busy machine, a short gap in the unpaced mix, cannot move it.
inline double SteadyRms(const std::vector<int16_t>& v, size_t from, size_t count) {
    constexpr size_t kBlock = kCaptureRate / 100;
    std::vector<double> blocks;
    for (size_t b = from; b + kBlock <= from + count; b += kBlock) blocks.push_back(Rms(v, b, kBlock));
    if (blocks.empty()) return 0;
    std::nth_element(blocks.begin(), blocks.begin() + blocks.size() / 2, blocks.end());
    return blocks[blocks.size() / 2];
}

// Rising zero crossings per second of capture.
inline double Frequency(const std::vector<int16_t>& v, size_t from, size_t count) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < from + count; ++i) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(kCaptureRate) / static_cast<double>(last - first);
}

// The amplitude of the `frequency` component of count samples (a Hann
// window over a Goertzel filter): a tone of amplitude A alone gives about A,
// while tones a few hundred hertz away give next to nothing, so one sound
// can be followed under another.
inline double ToneAmplitude(const std::vector<int16_t>& v, size_t from, size_t count, double frequency) {
    constexpr double kPi = 3.14159265358979323846;
    const double w = 2 * kPi * frequency / kCaptureRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(count));
        const double s0 = hann * v[from + i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // The window's gain is one half: a full tone gives count / 4 per unit.
    return std::sqrt(std::max(power, 0.0)) * 4 / static_cast<double>(count);
}

}  // namespace capture
