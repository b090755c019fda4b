// Rows for comparing a kernel with the reference: two copies of the same
// destination at the same address phase (mod 64), shared read-only sources,
// and guard bytes around the destination that nothing may touch.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/pixel_kernels.h"
#include "image/processor_level.h"
#include "tests/image/kernel_reference.h"

namespace kerneltest {

inline constexpr int32_t kGuard = 64;

// A 64-aligned buffer of n bytes plus guards on both sides.
class AlignedRow {
public:
    explicit AlignedRow(size_t bytes) : storage_(bytes + 3 * kGuard) {
        uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data());
        start_ = storage_.data() + ((64 - base % 64) % 64) + kGuard;
        capacity_ = bytes;
    }
    uint8_t* At(int32_t phase) { return start_ + phase; }
    uint8_t* Begin() { return start_ - kGuard; }
    size_t Span() const { return capacity_ + 2 * kGuard - 1; }

private:
    std::vector<uint8_t> storage_;
    uint8_t* start_;
    size_t capacity_;
};

struct KernelSetCase {
    const char* Name;
    const PixelKernelSet* Set;
    ref::Level Level;
};

// Every set the engine can install: plain, the SSE set's scalar version, and
// its vector version where the processor has SSE2.
inline std::vector<KernelSetCase> AllKernelSets() {
    DetectCpuFeatures();
    std::vector<KernelSetCase> sets = {
        {"Plain", &PlainPixelKernels(), ref::kPlain},
        {"SseScalar", &SseScalarPixelKernels(), ref::kSse},
    };
    if (CpuFeatureFlags.Sse2) sets.push_back({"SseVector", &SseVectorPixelKernels(), ref::kSse});
    if (CpuFeatureFlags.Sse2 && HasAvx2PixelKernels() && ProcessorHasAvx2())
        sets.push_back({"Avx2", &Avx2PixelKernels(), ref::kSse});
    return sets;
}

inline void PrintTo(const KernelSetCase& c, std::ostream* os) { *os << c.Name; }

inline std::string SetName(const testing::TestParamInfo<KernelSetCase>& info) { return info.param.Name; }

// Destination rows in two copies; run fills both, calls the kernel on one and
// the reference on the other, and compares every byte including the guards.
class RowPair {
public:
    explicit RowPair(size_t bytes) : kernel_(bytes + 64), expected_(bytes + 64) {}

    // Fills the destination (both copies) from a generator of byte positions.
    template <class Gen>
    void Fill(int32_t phase, int32_t n, Gen gen) {
        std::memset(kernel_.Begin(), 0xA5, kernel_.Span());
        for (int32_t i = 0; i < n; ++i) kernel_.At(phase)[i] = gen(i);
        std::memcpy(expected_.Begin(), kernel_.Begin(), kernel_.Span());
    }
    uint8_t* Kernel(int32_t phase) { return kernel_.At(phase); }
    uint8_t* Expected(int32_t phase) { return expected_.At(phase); }

    // The first differing byte, as a readable message; empty when equal.
    std::string Compare(int32_t phase) {
        const uint8_t* k = kernel_.Begin();
        const uint8_t* e = expected_.Begin();
        for (size_t i = 0; i < kernel_.Span(); ++i) {
            if (k[i] != e[i]) {
                long pos = static_cast<long>(i) - kGuard - phase;
                return "byte " + std::to_string(pos) + " (pixel " + std::to_string(pos / 4) + ", channel " +
                       std::to_string(((pos % 4) + 4) % 4) + "): kernel " + std::to_string(k[i]) + ", expected " +
                       std::to_string(e[i]);
            }
        }
        return {};
    }

private:
    AlignedRow kernel_;
    AlignedRow expected_;
};

// A read-only source row with its own phase.
class SourceRow {
public:
    explicit SourceRow(size_t bytes) : row_(bytes + 64) {}
    template <class Gen>
    uint8_t* Fill(int32_t phase, int32_t n, Gen gen) {
        std::memset(row_.Begin(), 0x5A, row_.Span());
        for (int32_t i = 0; i < n; ++i) row_.At(phase)[i] = gen(i);
        return row_.At(phase);
    }

private:
    AlignedRow row_;
};

}  // namespace kerneltest
