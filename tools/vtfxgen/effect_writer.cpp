/*
 * Builds a complete Direct3D 9 effect in memory: one technique with two ps_2_0 passes, plus the
 * textures, floats and samplers they use. PassCode emits instructions through Ins, Dst and Src,
 * and PassShaderBytes frames them with a version token, an optional constant table and an end
 * token. BuildShaderEffect stores names, types and values in an Effect, puts the returned offsets
 * into parameter, pass and resource records, and joins both areas last, when the first one's size
 * is final. Registers and parameter names tie these parts together and must agree across them.
 */
#include "tools/vtfxgen/effect_writer.h"

#include <cstring>
#include <string>

namespace vtfx {
namespace {

// Effect parameter types and classes.
constexpr uint32_t kTypeInt = 2, kTypeFloat = 3, kTypeTexture = 5, kTypeSampler2d = 12, kTypePixelShader = 15;
constexpr uint32_t kClassScalar = 0, kClassObject = 4;
// Constant-table register sets.
constexpr uint16_t kRegisterSetFloat4 = 2, kRegisterSetSampler = 3;
// A state's operation is its index in the effect system's state table.
constexpr uint32_t kStatePixelShader = 0x93, kStateTexture = 0xA4;
constexpr uint32_t kStateAddressU = 0xA5, kStateAddressV = 0xA6;
constexpr uint32_t kStateMagFilter = 0xA9, kStateMinFilter = 0xAA, kStateMipFilter = 0xAB;
constexpr uint32_t kFilterNone = 0, kFilterLinear = 2, kAddressClamp = 3;

constexpr uint32_t kEffectMagic = 0xFEFF0901;
// The high half 0xFFFF marks a pixel shader; the low half is version 2.0.
constexpr uint32_t kPixelShader20 = 0xFFFF0200;
constexpr uint32_t kEndToken = 0x0000FFFF;

// ---- ps_2_0 token encoding

// Register types; the low three bits go to bits 28..30, the high two to 11..12.
constexpr uint32_t kTemp = 0, kConst = 2, kTexcoord = 3, kColorOut = 8, kSampler = 10;

// The register type is split over two bit fields. Sampler 1 has type 10, binary 01010: the low
// bits 010 give 0x20000000, the high bits 01 give 0x800, and with the number the result is
// 0x20000801.
uint32_t RegisterBits(uint32_t type, uint32_t number) {
    return ((type & 7) << 28) | (((type >> 3) & 3) << 11) | number;
}

// Builds a destination parameter. Mask letters set bits 16 to 19 and must come from "xyzw", since
// their position in that string is the shift: r2.w becomes 0x80080002. `saturate` sets bit 20,
// which clamps the result to 0..1.
uint32_t Dst(uint32_t type, uint32_t number, const char* mask = "xyzw", bool saturate = false) {
    uint32_t m = 0;
    for (const char* c = mask; *c != 0; ++c) m |= 1u << (16 + std::string("xyzw").find(*c));
    return 0x80000000u | RegisterBits(type, number) | m | (saturate ? 0x100000u : 0);
}

// Builds a source parameter with two swizzle bits per channel, the first channel lowest. "xyzw"
// packs to 0xE4, and a single letter is repeated, so "w" packs to 0xFF. Other swizzles need four
// letters, because the loop reads exactly four. `negate` sets the source modifier in bit 24.
uint32_t Src(uint32_t type, uint32_t number, const char* swizzle = "xyzw", bool negate = false) {
    std::string s = swizzle;
    if (s.size() == 1) s = std::string(4, s[0]);
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(std::string("xyzw").find(s[i])) << (2 * i);
    return 0x80000000u | RegisterBits(type, number) | (bits << 16) | (negate ? 1u << 24 : 0);
}

constexpr uint32_t kOpMov = 0x01, kOpMad = 0x04, kOpMul = 0x05, kOpLrp = 0x12, kOpDcl = 0x1F, kOpTexld = 0x42,
                   kOpDef = 0x51;

// ps_2_0 stores an instruction's length in bits 24 to 27, counting the parameter tokens but not
// the opcode token. A texld with three parameters starts with 0x03000042.
void Ins(std::vector<uint32_t>& out, uint32_t op, std::initializer_list<uint32_t> params) {
    out.push_back(op | (static_cast<uint32_t>(params.size()) << 24));
    out.insert(out.end(), params);
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// dcl t0.xy / dcl_2d s0 / dcl_2d s1
void Declarations(std::vector<uint32_t>& t) {
    // The first token of a dcl describes what is declared: texture coordinate set 0 here, and a 2D
    // sampler (0x90000000) in the next two.
    Ins(t, kOpDcl, {0x80000000u, Dst(kTexcoord, 0, "xy")});
    Ins(t, kOpDcl, {0x90000000u, Dst(kSampler, 0)});
    Ins(t, kOpDcl, {0x90000000u, Dst(kSampler, 1)});
}

// texld r0, t0, s0 (the layer) / texld r1, t0, s1 (mask or cross-fade picture)
void Samples(std::vector<uint32_t>& t) {
    Ins(t, kOpTexld, {Dst(kTemp, 0), Src(kTexcoord, 0), Src(kSampler, 0)});
    Ins(t, kOpTexld, {Dst(kTemp, 1), Src(kTexcoord, 0), Src(kSampler, 1)});
}

// c0.x = VT_AlphaVal, c1.x = VT_FadeVal, c2.x = VT_FadeVal2.
std::vector<uint32_t> PassCode(int pass) {
    // `pass` must be 0 or 1: pass 0 is the cross-fade, pass 1 the fade through a mask. The
    // constant registers read here have to match the register indexes in kPass0Constants and
    // kPass1Extra.
    std::vector<uint32_t> t;
    Declarations(t);
    if (pass == 0) {
        Samples(t);
        // lrp r2, c1.x, r1, r0: c*(1-f) + t*f in all four channels, so no
        // preshader is needed for 1 - f.
        Ins(t, kOpLrp, {Dst(kTemp, 2), Src(kConst, 1, "x"), Src(kTemp, 1), Src(kTemp, 0)});
        // Scales alpha alone; the blended colour channels pass through unchanged.
        Ins(t, kOpMul, {Dst(kTemp, 2, "w"), Src(kTemp, 2, "w"), Src(kConst, 0, "x")});
        Ins(t, kOpMov, {Dst(kColorOut, 0), Src(kTemp, 2)});
    } else {
        // def c3, 0.5, 0, 0, 0 after the declarations, as the assembler orders them.
        Ins(t, kOpDef, {Dst(kConst, 3), FloatBits(0.5f), 0, 0, 0});
        Samples(t);
        // k = saturate((VT_FadeVal - 0.5 * t.r) * VT_FadeVal2) * VT_AlphaVal
        Ins(t, kOpMad, {Dst(kTemp, 2, "x"), Src(kTemp, 1, "x", true), Src(kConst, 3, "x"), Src(kConst, 1, "x")});
        // Clamps before VT_AlphaVal is applied, so the layer's alpha scales a factor between 0 and
        // 1. With t.r = 1, VT_FadeVal = 0.6 and VT_FadeVal2 = 4, the factor is (0.6 - 0.5) * 4 =
        // 0.4; with VT_FadeVal = 1 it would be 2 and is cut to 1.
        Ins(t, kOpMul, {Dst(kTemp, 2, "x", true), Src(kTemp, 2, "x"), Src(kConst, 2, "x")});
        Ins(t, kOpMul, {Dst(kTemp, 2, "x"), Src(kTemp, 2, "x"), Src(kConst, 0, "x")});
        // The mask changes the layer's alpha and leaves its colour as sampled.
        Ins(t, kOpMul, {Dst(kTemp, 0, "w"), Src(kTemp, 0, "w"), Src(kTemp, 2, "x")});
        Ins(t, kOpMov, {Dst(kColorOut, 0), Src(kTemp, 0)});
    }
    return t;
}

// ---- little-endian byte building

struct Bytes {
    std::vector<uint8_t> b;
    size_t size() const { return b.size(); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void Append(const Bytes& o) { b.insert(b.end(), o.b.begin(), o.b.end()); }
    void Pad4() {
        while (b.size() % 4 != 0) b.push_back(0);
    }
};

// ---- constant table

struct Constant {
    const char* Name;
    uint16_t RegisterSet;
    uint16_t RegisterIndex;
    uint16_t Class;
    uint16_t Type;
};

// Kept in name order; kPass1Extra sorts behind the last entry, so appending it keeps that order.
// VT_FadeVal2 is left out here because pass 0 never reads c2.
constexpr Constant kPass0Constants[] = {
    {"Samp1", kRegisterSetSampler, 0, kClassObject, kTypeSampler2d},
    {"Samp2", kRegisterSetSampler, 1, kClassObject, kTypeSampler2d},
    {"VT_AlphaVal", kRegisterSetFloat4, 0, kClassScalar, kTypeFloat},
    {"VT_FadeVal", kRegisterSetFloat4, 1, kClassScalar, kTypeFloat},
};
constexpr Constant kPass1Extra = {"VT_FadeVal2", kRegisterSetFloat4, 2, kClassScalar, kTypeFloat};

// The comment block: a comment token, the FOURCC "CTAB", then the table,
// whose offsets count from just after the FOURCC.
std::vector<uint32_t> ConstantTable(const std::vector<Constant>& constants) {
    const uint32_t n = static_cast<uint32_t>(constants.size());
    constexpr uint32_t kHeaderSize = 28, kInfoSize = 20, kTypeSize = 16;
    // Offsets are worked out before the sections exist, so the order header, infos, types, strings
    // is fixed. With four constants the types start at 28 + 4 * 20 = 108 and the strings at 108 +
    // 4 * 16 = 172.
    const uint32_t typeOffset = kHeaderSize + n * kInfoSize;
    const uint32_t stringOffset = typeOffset + n * kTypeSize;
    Bytes strings;
    auto addString = [&](const char* s) {
        const uint32_t off = stringOffset + static_cast<uint32_t>(strings.size());
        strings.Raw(s, std::strlen(s) + 1);
        // Padding keeps the next string aligned and the whole table a multiple of four bytes,
        // which the division into words below depends on.
        strings.Pad4();
        return off;
    };
    const uint32_t creator = addString("vantor effect builder");
    const uint32_t target = addString("ps_2_0");
    Bytes infos, types;
    for (uint32_t i = 0; i < n; ++i) {
        const Constant& c = constants[i];
        infos.U32(addString(c.Name));
        infos.U16(c.RegisterSet);
        infos.U16(c.RegisterIndex);
        // One register is used, followed by a reserved field.
        infos.U16(1);
        infos.U16(0);
        infos.U32(typeOffset + i * kTypeSize);
        infos.U32(0);
        // Class, type, rows, columns, elements and struct members; the dword after them would
        // locate the members and stays 0.
        for (uint16_t v : {c.Class, c.Type, uint16_t{1}, uint16_t{1}, uint16_t{1}, uint16_t{0}}) types.U16(v);
        types.U32(0);
    }
    Bytes body;
    body.Raw("CTAB", 4);
    // Seven dwords make up the 28-byte header. The second kHeaderSize is the offset of the infos,
    // which follow the header directly.
    for (uint32_t v : {kHeaderSize, creator, kPixelShader20, n, kHeaderSize, 0u, target}) body.U32(v);
    body.Append(infos);
    body.Append(types);
    body.Append(strings);
    const uint32_t words = static_cast<uint32_t>(body.size() / 4);
    // The comment token carries its length in words, without itself, in the high half. For pass 0
    // the body is 248 bytes, or 62 words, which gives 0x003EFFFE.
    std::vector<uint32_t> out{0xFFFEu | (words << 16)};
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, body.b.data() + 4 * i, 4);
        out.push_back(w);
    }
    return out;
}

std::vector<Constant> PassConstants(int pass) {
    std::vector<Constant> c(std::begin(kPass0Constants), std::end(kPass0Constants));
    if (pass == 1) c.push_back(kPass1Extra);
    return c;
}

// ---- effect container
//
// The unstructured area (names, type records, values) comes first, then the
// structured description the header points at. Offsets count from byte 8.
class Effect {
public:
    Effect() { raw_.U32(0); }  // offset 0: "no name" and "no semantic"

    // Appends a block and returns where it starts. The area is padded after each block, so
    // returned offsets are multiples of four and never 0, which is reserved for "no name".
    uint32_t Put(const Bytes& b) {
        const uint32_t off = static_cast<uint32_t>(raw_.size());
        raw_.Append(b);
        raw_.Pad4();
        return off;
    }
    uint32_t PutU32(uint32_t v) {
        Bytes b;
        b.U32(v);
        return Put(b);
    }
    // A name is stored as its length, terminator included, and then its bytes. "Samp1" takes 4 + 6
    // bytes, padded to 12.
    uint32_t Name(const char* s) {
        if (s == nullptr || *s == 0) return 0;
        Bytes b;
        b.U32(static_cast<uint32_t>(std::strlen(s) + 1));
        b.Raw(s, std::strlen(s) + 1);
        return Put(b);
    }
    // The name goes in first because the record needs its offset. Scalars carry two more dwords
    // than objects, so the class decides the record's length.
    uint32_t TypeRecord(uint32_t type, uint32_t cls, const char* name = nullptr) {
        const uint32_t nameOffset = Name(name);
        Bytes b;
        for (uint32_t v : {type, cls, nameOffset, 0u, 0u}) b.U32(v);  // type, class, name, semantic, elements
        if (cls == kClassScalar) {
            b.U32(1);  // rows
            b.U32(1);  // columns
        }
        return Put(b);
    }
    // Hands out object ids in call order. BuildShaderEffect uses 1 and 2 for the texture
    // parameters, 3 and 4 for the samplers' Texture states, and 5 and 6 for the shaders.
    uint32_t NextObject() { return nextObject_++; }
    // The next free id, which equals the number of ids counting the unused 0. It is final only
    // after the last object has been made.
    uint32_t ObjectCount() const { return nextObject_; }

    // A state with a constant DWORD value (the sampler states).
    Bytes State(uint32_t op, uint32_t value) {
        // The type and the value go into the unstructured area; the caller gets the 16-byte record
        // that points at them and decides where to place it.
        const uint32_t type = TypeRecord(kTypeInt, kClassScalar);
        const uint32_t val = PutU32(value);
        Bytes b;
        for (uint32_t v : {op, 0u, type, val}) b.U32(v);
        return b;
    }
    // A state whose value is an object (texture or shader).
    Bytes ObjectState(uint32_t op, uint32_t type) {
        const uint32_t id = NextObject();
        const uint32_t typeOffset = TypeRecord(type, kClassObject);
        const uint32_t val = PutU32(id);
        Bytes b;
        for (uint32_t v : {op, 0u, typeOffset, val}) b.U32(v);
        return b;
    }
    const Bytes& Raw() const { return raw_; }

private:
    Bytes raw_;
    uint32_t nextObject_ = 1;  // object id 0 stays unused
};

}  // namespace

// The bare token stream, without a constant table: the same words that PassShaderBytes(pass,
// false) writes as bytes.
std::vector<uint32_t> PassInstructionTokens(int pass) {
    std::vector<uint32_t> t{kPixelShader20};
    const std::vector<uint32_t> code = PassCode(pass);
    t.insert(t.end(), code.begin(), code.end());
    t.push_back(kEndToken);
    return t;
}

std::vector<uint8_t> PassShaderBytes(int pass, bool withConstantTable) {
    std::vector<uint32_t> t{kPixelShader20};
    // The constant table sits directly behind the version token, ahead of the instructions. As a
    // comment block it is skipped when the shader runs.
    if (withConstantTable) {
        const std::vector<uint32_t> table = ConstantTable(PassConstants(pass));
        t.insert(t.end(), table.begin(), table.end());
    }
    const std::vector<uint32_t> code = PassCode(pass);
    t.insert(t.end(), code.begin(), code.end());
    t.push_back(kEndToken);
    Bytes b;
    for (uint32_t v : t) b.U32(v);
    return b.b;
}

std::vector<uint8_t> BuildShaderEffect(const EffectOptions& options) {
    Effect e;
    std::vector<Bytes> params;
    std::vector<Bytes> resources;
    // Parameters are numbered by the order of these calls: textures 0 and 1, floats 2 to 4,
    // samplers 5 and 6. The resource records below refer to those numbers.
    auto param = [&](uint32_t typeOffset, uint32_t valueOffset) {
        Bytes p;
        for (uint32_t v : {typeOffset, valueOffset, 0u, 0u}) p.U32(v);  // flags, annotations
        params.push_back(p);
    };
    for (const char* name : {"VT_Texture1", "VT_Texture2"}) {
        const uint32_t type = e.TypeRecord(kTypeTexture, kClassObject, name);
        param(type, e.PutU32(e.NextObject()));
    }
    for (const char* name : {"VT_AlphaVal", "VT_FadeVal", "VT_FadeVal2"}) {
        const uint32_t type = e.TypeRecord(kTypeFloat, kClassScalar, name);
        param(type, e.PutU32(FloatBits(0.0f)));
    }
    const char* const samplers[2][2] = {{"Samp1", "VT_Texture1"}, {"Samp2", "VT_Texture2"}};
    for (const auto& s : samplers) {
        std::vector<Bytes> states;
        // The Texture state must stay first, because the resource record below names it as state
        // 0.
        states.push_back(e.ObjectState(kStateTexture, kTypeTexture));
        states.push_back(e.State(kStateMinFilter, kFilterLinear));
        states.push_back(e.State(kStateMagFilter, kFilterLinear));
        states.push_back(e.State(kStateMipFilter, kFilterNone));
        states.push_back(e.State(kStateAddressU, kAddressClamp));
        states.push_back(e.State(kStateAddressV, kAddressClamp));
        // A sampler's value is its state count followed by the packed records: 4 + 6 * 16 = 100
        // bytes. It is stored in the unstructured area, while pass states are written inline.
        Bytes value;
        value.U32(static_cast<uint32_t>(states.size()));
        for (const Bytes& st : states) value.Append(st);
        const uint32_t valueOffset = e.Put(value);
        // Read before param() appends the sampler, so it is the sampler's own index: 5 for Samp1,
        // 6 for Samp2.
        const uint32_t index = static_cast<uint32_t>(params.size());
        param(e.TypeRecord(kTypeSampler2d, kClassObject, s[0]), valueOffset);
        // Usage 1: the sampler's Texture state refers to the texture
        // parameter by name (technique -1 = a parameter's state).
        if (options.TextureBindings) {
            Bytes r;
            // Technique, parameter index, array element (-1 for none), state and usage.
            for (uint32_t v : {0xFFFFFFFFu, index, 0xFFFFFFFFu, 0u, 1u}) r.U32(v);
            r.U32(static_cast<uint32_t>(std::strlen(s[1]) + 1));
            r.Raw(s[1], std::strlen(s[1]) + 1);
            r.Pad4();
            resources.push_back(r);
        }
    }
    Bytes passes;
    const char* const passNames[2] = {"Pass0", "Pass1"};
    for (uint32_t i = 0; i < 2; ++i) {
        const Bytes state = e.ObjectState(kStatePixelShader, kTypePixelShader);
        passes.U32(e.Name(passNames[i]));
        passes.U32(0);  // annotations
        passes.U32(1);  // states
        passes.Append(state);
        // Usage 0: the shader's bytes; the effect system creates the shader
        // and binds its constant table to the parameters.
        const std::vector<uint8_t> code = PassShaderBytes(static_cast<int>(i), options.ConstantTables);
        Bytes r;
        // Technique 0, pass i, element 0, state 0, usage 0. State 0 is the pass's single
        // PixelShader state.
        for (uint32_t v : {0u, i, 0u, 0u, 0u}) r.U32(v);
        r.U32(static_cast<uint32_t>(code.size()));
        r.Raw(code.data(), code.size());
        r.Pad4();
        resources.push_back(r);
    }
    Bytes technique;
    technique.U32(e.Name("VT_ShaderTest1"));
    technique.U32(0);
    // The pass count has to match the number of records appended next.
    technique.U32(2);
    technique.Append(passes);

    Bytes description;
    // Parameter count, technique count, an unused dword and object count. This must follow the
    // last ObjectState call; the object count is 7 here.
    for (uint32_t v : {static_cast<uint32_t>(params.size()), 1u, 0u, e.ObjectCount()}) description.U32(v);
    for (const Bytes& p : params) description.Append(p);
    description.Append(technique);
    description.U32(0);  // strings
    // Four resources with texture bindings, two without.
    description.U32(static_cast<uint32_t>(resources.size()));
    for (const Bytes& r : resources) description.Append(r);

    Bytes file;
    file.U32(kEffectMagic);
    // The header gives the description's offset counted from byte 8. The raw area starts there, so
    // its size is that offset; nothing may be added to `e` after this point.
    file.U32(static_cast<uint32_t>(e.Raw().size()));
    file.Append(e.Raw());
    file.Append(description);
    return file.b;
}

}  // namespace vtfx
