// Differential fuzzer of the pixel and blend kernels: the input chooses a
// kernel, a kernel set, the destination phase, the length, the opacities and
// the mask settings; the mask weight table and the pixels come from a
// generator seeded by the whole input, in a style the input picks per
// buffer (any bytes, the edge values, or runs of one value), so no kernel is
// ever compared on rows of zeros. The kernel must write exactly what the
// reference writes, and nothing outside its row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/blend_kernels.h"
#include "image/pixel_kernels.h"
#include "image/processor_level.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/image/kernel_reference.h"

namespace {

// Hands out the input from front to back without owning it. The order of the reads fixes what each
// byte means, so a new read in the middle changes what saved inputs test.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Past the end every read gives 0, so short inputs work too: an empty one means kernel 0, the
    // plain set, phase 0 and n = -8.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Int16() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr int32_t kMaxBytes = 512;
constexpr int32_t kGuard = 32;

// Kernel and Expected hold the same bytes before the call and are compared whole after it. With
// phase at most 7 and n at most 504, a row ends by offset 32 + 7 + 504 = 543 of 640, which leaves
// guard bytes on both sides.
struct Buffers {
    alignas(64) uint8_t Kernel[kMaxBytes + 2 * kGuard + 64];
    alignas(64) uint8_t Expected[kMaxBytes + 2 * kGuard + 64];
    alignas(64) uint8_t Src[2 * kMaxBytes + 64];
    alignas(64) uint8_t Other[kMaxBytes + 64];
    alignas(64) uint8_t Mask[kMaxBytes + 64];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        DetectCpuFeatures();
        BuildBlendTables();
        return true;
    }();
    (void)ready;
    Input in(data, size);
    uint8_t which = in.Byte();
    uint8_t setChoice = in.Byte() % 3;
    int32_t phase = in.Byte() % 8;
    int32_t n = static_cast<int32_t>(in.Byte() | (in.Byte() << 8)) % (kMaxBytes + 1) - 8;  // a few below 0
    // The remainder keeps its sign, so op and op2 run from -299 to 299 and also reach values
    // outside 0 to 256: -301 gives -1.
    int32_t op = in.Int16() % 300;
    int32_t op2 = in.Int16() % 300;
    int32_t threshold = in.Int16();
    int32_t vagueness = in.Byte() & 1 ? 256 : in.Int16();
    // Read as base-3 digits, lowest first, for Src, Other, Mask and the destination, while the top
    // two bits also choose the weight table: 100 gives edge values, any bytes, runs and any bytes,
    // with random weights.
    const uint8_t styles = in.Byte();
    fuzz::Generator pixels(fuzz::SeedOf(data, size));
    // Style 0: any byte; 1: the values where blending formulas turn (0, 1,
    // 127, 128, 254, 255); 2: runs of one value, as flat pictures have.
    uint8_t run = 0;
    // For style 2 a new value is drawn when r is below 16, about once in 16 bytes. run is kept
    // between buffers, so one may start with the last value of another.
    auto draw = [&](int style) -> uint8_t {
        static const uint8_t kEdges[] = {0, 1, 127, 128, 254, 255};
        const uint8_t r = pixels.Byte();
        if (style == 1) return kEdges[r % 6];
        if (style == 2) {
            if (r < 16) run = pixels.Byte();
            return run;
        }
        return r;
    };
    // With the top bits clear each weight is its own index; otherwise weights reach up to 299, and
    // with both bits set they are lowered by 20, so some fall below 0.
    for (int32_t i = 0; i < 256; ++i)
        MaskAlphaTable[i] = (styles & 0xC0) == 0 ? i : static_cast<int32_t>(pixels.Next() % 300) - ((styles & 0xC0) == 0xC0 ? 20 : 0);

    // level must follow set, as it tells the reference which results to expect. Both SSE sets
    // share kSse, and choice 2 on a processor without SSE2 stays with the plain pair.
    const PixelKernelSet* set = &PlainPixelKernels();
    ref::Level level = ref::kPlain;
    if (setChoice == 1) {
        set = &SseScalarPixelKernels();
        level = ref::kSse;
    } else if (setChoice == 2 && CpuFeatureFlags.Sse2) {
        set = &SseVectorPixelKernels();
        level = ref::kSse;
    }

    static Buffers b;
    int32_t len = n > 0 ? n : 0;
    for (int32_t i = 0; i < 2 * kMaxBytes; ++i) b.Src[i] = draw(styles % 3);
    for (int32_t i = 0; i < kMaxBytes; ++i) b.Other[i] = draw(styles / 3 % 3);
    for (int32_t i = 0; i < kMaxBytes; ++i) b.Mask[i] = draw(styles / 9 % 3);
    std::memset(b.Kernel, 0xA5, sizeof b.Kernel);
    uint8_t* kd = b.Kernel + kGuard + phase;
    for (int32_t i = 0; i < len; ++i) kd[i] = draw(styles / 27 % 3);
    std::memcpy(b.Expected, b.Kernel, sizeof b.Kernel);
    uint8_t* ed = b.Expected + kGuard + phase;
    const uint8_t* s = b.Src;
    const uint8_t* o = b.Other;
    const uint8_t* m = b.Mask;

    if (which < 26 * 4) {
        // The blend entries in the other branch take no set argument, so this global table is the
        // one way the chosen set can reach them.
        PixelKernelTable = *set;
        switch (which % 26) {
        case 0: set->ZeroBytes(kd, n); ref::ZeroBytes(level, ed, n); break;
        case 1: set->FillBytes(kd, n, static_cast<uint8_t>(op)); ref::FillBytes(level, ed, n, static_cast<uint8_t>(op)); break;
        case 2: set->FillPixels(kd, n, 0x12345678u * static_cast<uint32_t>(op2)); ref::FillPixels(level, ed, n, 0x12345678u * static_cast<uint32_t>(op2)); break;
        case 3: set->CopyBytes(kd, s, n); ref::CopyBytes(level, ed, s, n); break;
        case 4: set->LerpBytes(kd, s, op, n); ref::LerpBytes(level, ed, s, op, n); break;
        case 5: set->BlendBySourceAlpha(kd, s, n); ref::BlendBySourceAlpha(level, ed, s, n); break;
        case 6: set->BlendBySourceAlphaScaled(kd, s, op, n); ref::BlendBySourceAlphaScaled(level, ed, s, op, n); break;
        case 7: set->BlendByMask(kd, s, m, threshold, vagueness, n); ref::BlendByMask(level, ed, s, m, threshold, vagueness, n); break;
        case 8: set->LerpTwoSources(kd, s, o, op, n); ref::LerpTwoSources(level, ed, s, o, op, n); break;
        case 9: set->AddBytesSaturate(kd, s, n); ref::AddBytesSaturate(level, ed, s, n); break;
        case 10: set->AddBytesScaled(kd, s, op, n); ref::AddBytesScaled(level, ed, s, op, n); break;
        case 11: set->AddBySourceAlpha(kd, s, op, n); ref::AddBySourceAlpha(level, ed, s, op, n); break;
        case 12: set->AddBySourceAlphaScaled(kd, s, op, n); ref::AddBySourceAlphaScaled(level, ed, s, op, n); break;
        case 13: set->SubtractBytesSaturate(kd, s, n); ref::SubtractBytesSaturate(level, ed, s, n); break;
        case 14: set->MultiplyBytes(kd, s, n); ref::MultiplyBytes(level, ed, s, n); break;
        case 15: set->ScreenBytes(kd, s, n); ref::ScreenBytes(level, ed, s, n); break;
        case 16: set->ScreenBytesScaled(kd, s, op, n); ref::ScreenBytesScaled(level, ed, s, op, n); break;
        case 17: set->MaxBytes(kd, s, n); ref::MaxBytes(level, ed, s, n); break;
        case 18: set->MinBytes(kd, s, n); ref::MinBytes(level, ed, s, n); break;
        case 19: set->LinearBurnBytes(kd, s, n); ref::LinearBurnBytes(level, ed, s, n); break;
        case 20: set->LinearLightBytes(kd, s, n); ref::LinearLightBytes(level, ed, s, n); break;
        case 21: {
            // Two source rows of up to kMaxBytes / 4 pixels each.
            int32_t out = len / 8;
            int32_t width = 2 * out + (op2 & 3);
            // Two rows of width 4-byte pixels must fit the 1024 filled bytes of Src: with len 504,
            // out is 63 and width up to 129, which needs 1032, so it drops back to 126.
            if (width * 8 > 2 * kMaxBytes) width = 2 * out;
            set->HalveRows(kd, s, width, out);
            ref::HalveRows(level, ed, s, width, out);
            break;
        }
        case 22: set->CompositeOver(kd, s, n); ref::CompositeOver(level, ed, s, n); break;
        case 23: set->CompositeOverScaled(kd, s, op, n); ref::CompositeOverScaled(level, ed, s, op, n); break;
        case 24: set->CompositeOverTargetScaled(kd, s, op, n); ref::CompositeOverTargetScaled(level, ed, s, op, n); break;
        case 25: set->CompositeOverBothScaled(kd, s, op, op2, n); ref::CompositeOverBothScaled(level, ed, s, op, op2, n); break;
        }
    } else {
        // A blend kernel entry: row, mode and opacity class from the input.
        PixelKernelTable = *set;
        // The 152 remaining values of which meet each of the 76 row and mode pairs twice; 110
        // gives row 2 and mode 27 % 19 = 8.
        int32_t row = which % 4;
        int32_t mode = (which / 4) % 19;
        // Row 3 is never asked for at full opacity. Elsewhere an odd op2 picks the odd table entry
        // and opacity 256; the even entry gets 0 to 255, so op -260 becomes 4.
        bool full = row != 3 && (op2 & 1);
        int32_t entryOp = full ? 256 : (op < 0 ? -op : op) % 256;
        if (row < 2) {
            CopyOpKernel k = (row == 0 ? BlendKernelTable.R0 : BlendKernelTable.R1)[2 * mode + full];
            k(kd, s, entryOp, n);
        } else {
            MaskKernel k = (row == 2 ? BlendKernelTable.R2 : BlendKernelTable.R3)[2 * mode + full];
            k(kd, s, m, threshold, vagueness, n);
        }
        ref::BlendRow(level, row, mode, full, ed, s, m, entryOp, threshold, vagueness, n);
    }
    PixelKernelTable = PlainPixelKernels();
    // Comparing the whole buffers also catches writes into the guard bytes.
    if (std::memcmp(b.Kernel, b.Expected, sizeof b.Kernel) != 0) std::abort();
    return 0;
}
