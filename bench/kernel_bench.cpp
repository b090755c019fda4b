// Speed of the pixel kernels and blend kernels, per level, in cache (256 x 256
// pixels) and out of cache (4096 x 4096), beside memcpy and beside pixman for
// the comparable operations (pixman works on premultiplied pixels, so it is a
// speed reference only). Rates are in pixels per second ("items").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/blend_kernels.h"
#include "image/blend_modes.h"
#include "image/pixel_kernels.h"
#include "image/processor_level.h"

#ifdef VT_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Two pictures of side x side pixels plus a mask, filled with noise whose
// alpha covers the whole range.
struct Pictures {
    explicit Pictures(int32_t side) : Side(side), Dst(Bytes()), Src(Bytes()), Mask(Bytes()) {
        std::mt19937 random(1);
        for (auto* v : {&Dst, &Src, &Mask})
            for (uint8_t& b : *v) b = static_cast<uint8_t>(random());
    }
    size_t Bytes() const { return static_cast<size_t>(Side) * Side * 4 + 64; }
    int32_t Side;
    std::vector<uint8_t> Dst, Src, Mask;
};

Pictures& PicturesOf(int32_t side) {
    static Pictures small(256), large(4096);
    return side == 256 ? small : large;
}

// Each case draws into its own copy of the destination, so that no case
// starts from pixels an earlier one has already pushed to a fixed point.
// The row call is a template argument: nothing but the kernel stands
// between the loop and the row.
// Repeated passes still push the copy toward a fixed point of the kernel
// (a blend mode applied over its own result); kernels whose speed depends on
// the pixels are also measured with fresh set to true, which restores the
// noise before every pass, outside the timing.
template <class Call>
void RunRows(benchmark::State& state, int32_t side, Call call, bool fresh = false) {
    Pictures& p = PicturesOf(side);
    std::vector<uint8_t> dst = p.Dst;
    int32_t rowBytes = side * 4;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            std::memcpy(dst.data(), p.Dst.data(), dst.size());
            state.ResumeTiming();
        }
        for (int32_t y = 0; y < side; ++y) {
            size_t at = static_cast<size_t>(y) * rowBytes;
            call(dst.data() + at, p.Src.data() + at, p.Mask.data() + at, rowBytes);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}

struct SlotCall {
    const char* Name;
    void (*Call)(const PixelKernelSet&, uint8_t*, const uint8_t*, const uint8_t*, int32_t);
};

const std::vector<SlotCall>& Slots() {
    static const std::vector<SlotCall> slots = {
        {"00_ZeroBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t*, const uint8_t*, int32_t n) { k.ZeroBytes(d, n); }},
        {"01_FillBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t*, const uint8_t*, int32_t n) { k.FillBytes(d, n, 7); }},
        {"02_FillPixels", [](const PixelKernelSet& k, uint8_t* d, const uint8_t*, const uint8_t*, int32_t n) { k.FillPixels(d, n, 0x80808080u); }},
        {"03_CopyBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.CopyBytes(d, s, n); }},
        {"04_LerpBytes_t100", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.LerpBytes(d, s, 100, n); }},
        {"05_BlendBySourceAlpha", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.BlendBySourceAlpha(d, s, n); }},
        {"06_BlendBySourceAlphaScaled", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.BlendBySourceAlphaScaled(d, s, 128, n); }},
        {"07_BlendByMask_hard", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) { k.BlendByMask(d, s, m, 100, 256, n); }},
        {"07_BlendByMask_soft", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) { k.BlendByMask(d, s, m, 100, 64, n); }},
        {"08_LerpTwoSources_t100", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) { k.LerpTwoSources(d, s, m, 100, n); }},
        {"09_AddBytesSaturate", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.AddBytesSaturate(d, s, n); }},
        {"10_AddBytesScaled", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.AddBytesScaled(d, s, 128, n); }},
        {"11_AddBySourceAlpha", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.AddBySourceAlpha(d, s, 256, n); }},
        {"12_AddBySourceAlphaScaled", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.AddBySourceAlphaScaled(d, s, 128, n); }},
        {"13_SubtractBytesSaturate", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.SubtractBytesSaturate(d, s, n); }},
        {"14_MultiplyBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.MultiplyBytes(d, s, n); }},
        {"15_ScreenBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.ScreenBytes(d, s, n); }},
        {"16_ScreenBytesScaled", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.ScreenBytesScaled(d, s, 128, n); }},
        {"17_MaxBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.MaxBytes(d, s, n); }},
        {"18_MinBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.MinBytes(d, s, n); }},
        {"19_LinearBurnBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.LinearBurnBytes(d, s, n); }},
        {"20_LinearLightBytes", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.LinearLightBytes(d, s, n); }},
        // Half as many output pixels per row: the rate counts source pixels.
        {"21_HalveRows", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.HalveRows(d, s, 0, n / 8); }},
        {"22_CompositeOver", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.CompositeOver(d, s, n); }},
        {"23_CompositeOverScaled", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.CompositeOverScaled(d, s, 128, n); }},
        {"24_CompositeOverTargetScaled", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.CompositeOverTargetScaled(d, s, 200, n); }},
        {"25_CompositeOverBothScaled", [](const PixelKernelSet& k, uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k.CompositeOverBothScaled(d, s, 200, 128, n); }},
    };
    return slots;
}

void SetUpMaskTable() {
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = i < 100 ? 0 : 200;
}

#ifdef VT_HAVE_PIXMAN
// pixman over the same pictures; a8r8g8b8 is the same byte order as the
// engine's BGRA on a little-endian machine.
void RunPixman(benchmark::State& state, int32_t side, pixman_op_t op, bool constantMask) {
    Pictures& p = PicturesOf(side);
    std::vector<uint8_t> own = p.Dst;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side,
                                                   reinterpret_cast<uint32_t*>(own.data()), side * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side,
                                                   reinterpret_cast<uint32_t*>(p.Src.data()), side * 4);
    pixman_color_t half = {0, 0, 0, 0x8000};
    pixman_image_t* mask = constantMask ? pixman_image_create_solid_fill(&half) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
#endif

// Registers every benchmark before main runs.
struct Registrar {
    Registrar() {
        DetectCpuFeatures();
        BuildBlendTables();
        SetUpMaskTable();
        struct Level {
            const char* Name;
            const PixelKernelSet* Set;
        };
        std::vector<Level> levels = {{"plain", &PlainPixelKernels()}};
        if (CpuFeatureFlags.Sse2) levels.push_back({"sse", &SseVectorPixelKernels()});
        if (CpuFeatureFlags.Sse2 && HasAvx2PixelKernels() && ProcessorHasAvx2())
            levels.push_back({"avx2", &Avx2PixelKernels()});
        for (int32_t side : {256, 4096}) {
            std::string size = side == 256 ? "/256x256" : "/4096x4096";
            benchmark::RegisterBenchmark(("Reference/memcpy" + size).c_str(), [side](benchmark::State& st) {
                RunRows(st, side, [](uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { std::memcpy(d, s, n); });
            });
#ifdef VT_HAVE_PIXMAN
            struct PixmanCase {
                const char* Name;
                pixman_op_t Op;
                bool Mask;
            };
            const PixmanCase pixmanCases[] = {{"pixman/SRC_copy", PIXMAN_OP_SRC, false},
                                              {"pixman/OVER", PIXMAN_OP_OVER, false},
                                              {"pixman/OVER_constant_mask", PIXMAN_OP_OVER, true},
                                              {"pixman/ADD", PIXMAN_OP_ADD, false}};
            for (const PixmanCase& c : pixmanCases) {
                benchmark::RegisterBenchmark((std::string("Reference/") + c.Name + size).c_str(),
                                             [side, c](benchmark::State& st) { RunPixman(st, side, c.Op, c.Mask); });
            }
#endif
            for (const Level& level : levels) {
                for (const SlotCall& slot : Slots()) {
                    const PixelKernelSet* set = level.Set;
                    const SlotCall* s = &slot;
                    benchmark::RegisterBenchmark(
                        (std::string("Slot/") + slot.Name + "/" + level.Name + size).c_str(),
                        [side, set, s](benchmark::State& st) {
                            RunRows(st, side, [&](uint8_t* d, const uint8_t* src, const uint8_t* m, int32_t n) {
                                s->Call(*set, d, src, m, n);
                            });
                        });
                }
            }
        }
        // Blend modes through the kernel table: the layer path with alpha at
        // partial opacity (R1), partial and full opacity without alpha (R0;
        // full Normal is a copy, so the partial row is the one to hold the
        // other modes against) and a hard mask (R2), in and out of cache. The mode kernels themselves are the
        // same at every level, and each level runs the mode code of its
        // instructions (plain the scalar code); "scalar" runs the scalar mode
        // entries at the SSE level, the reference the vector entries replace.
        struct Entries {
            std::string Name;
            const PixelKernelSet* Set;
            BlendKernelCode Code;
        };
        std::vector<Entries> entries;
        for (const Level& level : levels) {
            const std::string name = level.Name;
            entries.push_back({name, level.Set,
                               name == "plain" ? BlendKernelCode::kScalar
                                               : (name == "avx2" ? BlendKernelCode::kAvx2 : BlendKernelCode::kSse2)});
        }
        if (CpuFeatureFlags.Sse2) entries.push_back({"scalar", &SseVectorPixelKernels(), BlendKernelCode::kScalar});
        struct BlendRow {
            const char* Name;
            int32_t Row, Op;
            bool Fresh;
        };
        // The fresh rows start every pass from the same noise, where the
        // others blend over their own earlier result, which drifts toward a
        // fixed point (the mode kernels have no branch on pixel values, but
        // a kernel that tested for special pixels would run differently).
        const BlendRow rows[] = {{"R1_partial", 1, 200, false},
                                 {"R0_partial", 0, 200, false},
                                 {"R0_full", 0, 256, false},
                                 {"R2_hard_mask", 2, 256, false},
                                 {"R1_partial_fresh", 1, 200, true},
                                 {"R0_full_fresh", 0, 256, true}};
        for (int32_t side : {256, 4096}) {
            std::string size = side == 256 ? "/256x256" : "/4096x4096";
            for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
                for (const Entries& e : entries) {
                    for (const BlendRow& row : rows) {
                        if (row.Fresh && side != 256) continue;
                        benchmark::RegisterBenchmark(
                            (std::string("Blend/") + row.Name + "/mode" + std::to_string(mode) + "/" + e.Name + size).c_str(),
                            [mode, e, row, side](benchmark::State& st) {
                                PixelKernelTable = *e.Set;
                                InstallBlendKernelEntries(e.Code);
                                const int32_t entry = BlendKernelEntry(static_cast<uint8_t>(mode), row.Op);
                                if (row.Row == 2) {
                                    MaskKernel k = BlendKernelTable.R2[entry];
                                    RunRows(
                                        st, side,
                                        [k](uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
                                            k(d, s, m, 100, 256, n);
                                        },
                                        row.Fresh);
                                } else {
                                    CopyOpKernel k = (row.Row == 0 ? BlendKernelTable.R0 : BlendKernelTable.R1)[entry];
                                    const int32_t op = row.Op;
                                    RunRows(
                                        st, side,
                                        [k, op](uint8_t* d, const uint8_t* s, const uint8_t*, int32_t n) { k(d, s, op, n); },
                                        row.Fresh);
                                }
                                InstallBlendKernelEntries(BestBlendKernelCode());
                            });
                    }
                }
            }
        }
    }
};

Registrar registrar;

}  // namespace
