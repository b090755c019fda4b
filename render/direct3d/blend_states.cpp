/*
 * Translates a layer's blend mode into Direct3D texture-stage and frame-buffer blend states. Each
 * mode is a constant row, and one function writes the chosen row to the device: texture factor and
 * helper texture first, then the stages, then the blend factors. Opacity reaches most modes
 * through the vertex colour, which their stages multiply in, so the quad's vertices must be
 * coloured for the same mode and opacity. The plain mode takes it from the alpha of the texture
 * factor instead.
 */
#include "render/direct3d/blend_states.h"

#include "core/errors/error_report.h"
#include "render/direct3d/direct3d_device.h"

namespace {

// Texture operations and arguments.
constexpr uint32_t kDisable = 1, kSelectArg1 = 2, kModulate = 4, kBlendCurrentAlpha = 16;
constexpr uint32_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kTFactor = 3;
// Blend factors and operations.
constexpr uint32_t kZero = 1, kOne = 2, kSrcColor = 3, kInvSrcColor = 4, kSrcAlpha = 5, kInvSrcAlpha = 6,
                   kInvDestColor = 10;
constexpr uint32_t kAdd = 1, kRevSubtract = 3, kMin = 4, kMax = 5;

// Arg2 counts only for operations with two inputs; rows that select one argument or disable the
// stage hold 0 there, and SetStage does not send it.
struct StageOp {
    uint32_t Op, Arg1, Arg2;
};

// The stages produce a source colour and alpha; BlendOp then combines source times Src with
// destination times Dest.
struct ModeState {
    StageOp Colour0, Alpha0;
    StageOp Colour1, Alpha1;
    uint32_t Src, Dest, BlendOp;
};

constexpr StageOp kOff{kDisable, 0, 0};
constexpr StageOp kTexDiffuse{kModulate, kTexture, kDiffuse};
constexpr StageOp kDiffuseTex{kModulate, kDiffuse, kTexture};
constexpr StageOp kKeepCurrent{kSelectArg1, kCurrent, 0};

// Ordinary transparency: the texture's alpha times the opacity weighs the source, and the
// remainder weighs the destination.
constexpr ModeState kNormal{{kSelectArg1, kTexture, 0}, {kModulate, kTexture, kTFactor}, {kSelectArg1, kTexture, 0},
                            kOff, kSrcAlpha, kInvSrcAlpha, kAdd};

const ModeState* StateOf(int32_t mode) {
    static constexpr ModeState kAddMode{{kSelectArg1, kTexture, 0}, {kModulate, kTexture, kDiffuse}, kOff, kOff,
                                        kSrcAlpha, kOne, kAdd};
    // Reverse subtraction takes the weighted source away from the destination, not the other way
    // round.
    static constexpr ModeState kSubtract{kDiffuseTex, kDiffuseTex, kOff, kOff, kSrcAlpha, kOne, kRevSubtract};
    // Stage 1 fades the source toward a white texture as its alpha falls. White times the
    // destination is the destination, so transparent pixels leave the picture unchanged.
    static constexpr ModeState kMultiply{kDiffuseTex, kDiffuseTex, {kBlendCurrentAlpha, kCurrent, kTexture},
                                         kKeepCurrent, kZero, kSrcColor, kAdd};
    // The result is source * (1 - destination) + destination. Stage 1 fades toward black here,
    // since black is the source that changes nothing in this formula.
    static constexpr ModeState kScreen{kTexDiffuse, kTexDiffuse, {kBlendCurrentAlpha, kCurrent, kTexture},
                                       kKeepCurrent, kInvDestColor, kOne, kAdd};
    // Direct3D ignores the blend factors for the minimum and maximum operations, so the ones of
    // these two modes have no effect.
    static constexpr ModeState kLighten{kTexDiffuse, kTexDiffuse, kOff, kOff, kOne, kOne, kMax};
    // Fades toward the white texture factor, because the minimum with white keeps the destination.
    static constexpr ModeState kDarken{kTexDiffuse, kTexDiffuse, {kBlendCurrentAlpha, kCurrent, kTFactor},
                                       kKeepCurrent, kOne, kOne, kMin};
    // Source and destination each count by the inverse of the other: white over white gives 0, and
    // black leaves the destination as it is.
    static constexpr ModeState kExclusion{kTexDiffuse, kTexDiffuse, kOff, kOff, kInvDestColor, kInvSrcColor, kAdd};
    switch (mode) {
        case 1: return &kAddMode;
        case 2: return &kSubtract;
        case 3: return &kMultiply;
        case 5: return &kScreen;
        case 6: return &kLighten;
        case 7: return &kDarken;
        case 9: return &kExclusion;
        default: return &kNormal;
    }
}

void SetStage(platform::D3dHandle device, uint32_t stage, const StageOp& colour, const StageOp& alpha) {
    // A refused stage state is traced and drawing goes on; ApplyBlendState does not learn of it.
    bool ok = platform::D3dSetTextureStageState(device, stage, d3d::kTssColorOp, colour.Op);
    if (colour.Op != kDisable) {
        ok &= platform::D3dSetTextureStageState(device, stage, d3d::kTssColorArg1, colour.Arg1);
        if (colour.Op != kSelectArg1) ok &= platform::D3dSetTextureStageState(device, stage, d3d::kTssColorArg2, colour.Arg2);
    }
    ok &= platform::D3dSetTextureStageState(device, stage, d3d::kTssAlphaOp, alpha.Op);
    if (alpha.Op != kDisable) {
        ok &= platform::D3dSetTextureStageState(device, stage, d3d::kTssAlphaArg1, alpha.Arg1);
        if (alpha.Op != kSelectArg1) ok &= platform::D3dSetTextureStageState(device, stage, d3d::kTssAlphaArg2, alpha.Arg2);
    }
    if (!ok) Trace("d3d", "SetTextureStageState Error.");
}

}  // namespace

uint32_t BlendVertexColour(int32_t mode, uint32_t o) {
    switch (mode) {
        // The multiplication copies the opacity into all four bytes: 0x80 becomes 0x80808080.
        // Colour is scaled along with alpha, which modes such as 6 need, as their blend does not
        // look at alpha.
        case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9: return o * 0x01010101u;
        default: return 0xFF000000u;
    }
}

bool ApplyBlendState(platform::D3dHandle device, int32_t mode, uint32_t o, bool stage1Texture) {
    const ModeState& s = *StateOf(mode);
    // Compared by address, so each mode that falls back to the plain row also gets the plain row's
    // texture factor and stage handling.
    const bool normal = &s == &kNormal;
    // Opacity goes into the top byte, the factor's alpha: 128 becomes 0x80000000.
    if (normal && !platform::D3dSetRenderState(device, d3d::kRsTextureFactor, o << 24)) return false;
    if ((mode == 3 || mode == 7) && !platform::D3dSetRenderState(device, d3d::kRsTextureFactor, 0xFFFFFFFFu))
        return false;
    if (mode == 3 || mode == 5) {
        // The colour that stage 1 fades toward: white for mode 3, black for mode 5. Both textures
        // are made by the device start-up when GPU drawing is on.
        const platform::D3dHandle t = mode == 3 ? RendererState.WhiteTexture : RendererState.BlackTexture;
        if (!platform::D3dSetTexture(device, 1, t)) {
            Trace("d3d", "SetTexture Error.");
            return false;
        }
    }
    SetStage(device, 0, s.Colour0, s.Alpha0);
    if (normal) {
        // Stage 1 of a plain layer has no texture: its colour would be
        // whatever the driver makes of a missing texture, so it is switched
        // off and the tile's colour passes as it is.
        platform::D3dSetTextureStageState(device, 1, d3d::kTssAlphaOp, kModulate);
        SetStage(device, 1, stage1Texture ? s.Colour1 : kOff, s.Alpha1);
        // Ends the chain after stage 1, so that a stage 2 left on by earlier drawing adds nothing.
        platform::D3dSetTextureStageState(device, 2, d3d::kTssColorOp, kDisable);
    } else {
        SetStage(device, 1, s.Colour1, s.Alpha1);
    }
    return platform::D3dSetRenderState(device, d3d::kRsSrcBlend, s.Src) &&
           platform::D3dSetRenderState(device, d3d::kRsDestBlend, s.Dest) &&
           platform::D3dSetRenderState(device, d3d::kRsBlendOp, s.BlendOp);
}
