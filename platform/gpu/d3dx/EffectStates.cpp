// Look-ups of effect state and value names.
#include "platform/gpu/d3dx/EffectStates.h"

#include <cctype>

#include "platform/gpu/D3D9States.h"

namespace gpu::detail {

// Turns the names written in effect texts into Direct3D 9 numbers by walking tables that end at a
// null name. FindEffectState comes first and yields a kind and a state number;
// FindEffectStateValue and IsFloatState then take that pair. The kind has to travel with the
// number, since sampler and render states share numbers. Nothing is cached or changed between
// calls, and the results are the return value and the out parameters.
extern const EffectName kRenderStateNames[];
extern const EffectName kSamplerStateNames[];
extern const EffectName kBlendNames[];
extern const EffectName kBlendOpNames[];
extern const EffectName kCompareNames[];
extern const EffectName kCullNames[];
extern const EffectName kFillNames[];
extern const EffectName kShadeNames[];
extern const EffectName kStencilOpNames[];
extern const EffectName kFogNames[];
extern const EffectName kDepthBufferNames[];
extern const EffectName kFilterNames[];
extern const EffectName kAddressNames[];
extern const EffectName kMaterialSourceNames[];
extern const EffectName kVertexBlendNames[];

namespace {

// Equal ignoring case and underscores.
bool SameName(const char* table, const std::string& text) {
    size_t at = 0;
    // Underscores are skipped on both sides before each comparison, so "Src_Blend" matches a
    // table's "SRCBLEND" whichever side has them.
    for (const char* c = table;; ++c) {
        while (*c == '_') ++c;
        while (at < text.size() && text[at] == '_') ++at;
        // Both names must end together, or a mere prefix would match. Trailing underscores are
        // already skipped here, so "ZFUNC_" still equals "ZFUNC".
        if (*c == '\0' || at == text.size()) return *c == '\0' && at == text.size();
        // toupper is undefined for negative values other than EOF, hence the casts for bytes above
        // 127.
        if (std::toupper(static_cast<unsigned char>(*c)) != std::toupper(static_cast<unsigned char>(text[at])))
            return false;
        ++at;
    }
}

// The first match wins. On a miss `*value` keeps what it had.
bool Find(const EffectName* table, const std::string& name, uint32_t* value) {
    for (; table->name != nullptr; ++table) {
        if (SameName(table->name, name)) {
            *value = table->value;
            return true;
        }
    }
    return false;
}

// Null means that the state has no named values of its own. The kind is tested before the number:
// 7 is D3DSAMP_MIPFILTER for a sampler but D3DRS_ZENABLE for a pass.
const EffectName* ValuesOf(EffectStateKind kind, uint32_t state) {
    if (kind == EffectStateKind::kSampler) {
        switch (state) {
            case D3DSAMP_ADDRESSU:
            case D3DSAMP_ADDRESSV:
            case D3DSAMP_ADDRESSW: return kAddressNames;
            case D3DSAMP_MAGFILTER:
            case D3DSAMP_MINFILTER:
            case D3DSAMP_MIPFILTER: return kFilterNames;
            default: return nullptr;
        }
    }
    if (kind != EffectStateKind::kRender) return nullptr;
    switch (state) {
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
        case D3DRS_SRCBLENDALPHA:
        case D3DRS_DESTBLENDALPHA: return kBlendNames;
        case D3DRS_BLENDOP:
        case D3DRS_BLENDOPALPHA: return kBlendOpNames;
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC:
        case D3DRS_STENCILFUNC:
        case D3DRS_CCW_STENCILFUNC: return kCompareNames;
        case D3DRS_CULLMODE: return kCullNames;
        case D3DRS_FILLMODE: return kFillNames;
        case D3DRS_SHADEMODE: return kShadeNames;
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
        case D3DRS_CCW_STENCILFAIL:
        case D3DRS_CCW_STENCILZFAIL:
        case D3DRS_CCW_STENCILPASS: return kStencilOpNames;
        case D3DRS_FOGTABLEMODE:
        case D3DRS_FOGVERTEXMODE: return kFogNames;
        case D3DRS_ZENABLE: return kDepthBufferNames;
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE:
        case D3DRS_EMISSIVEMATERIALSOURCE: return kMaterialSourceNames;
        case D3DRS_VERTEXBLEND: return kVertexBlendNames;
        default: return nullptr;
    }
}

}  // namespace

bool FindEffectState(const std::string& name, bool sampler, EffectStateKind* kind, uint32_t* state) {
    if (sampler) {
        // Texture is not a numbered sampler state, so it is matched ahead of the table and gets a
        // kind of its own with state 0.
        if (SameName("TEXTURE", name)) {
            *kind = EffectStateKind::kTexture;
            *state = 0;
            return true;
        }
        *kind = EffectStateKind::kSampler;
        return Find(kSamplerStateNames, name, state);
    }
    if (SameName("VERTEXSHADER", name) || SameName("PIXELSHADER", name)) {
        *kind = SameName("VERTEXSHADER", name) ? EffectStateKind::kVertexShader : EffectStateKind::kPixelShader;
        *state = 0;
        return true;
    }
    *kind = EffectStateKind::kRender;
    // The kind is already set to kRender when this look-up fails, so only the return value tells
    // whether the name was found.
    return Find(kRenderStateNames, name, state);
}

bool FindEffectStateValue(EffectStateKind kind, uint32_t state, const std::string& name, uint32_t* value) {
    // Tested before any table, so TRUE and FALSE give 1 and 0 even for kinds and states without
    // one.
    if (SameName("TRUE", name) || SameName("FALSE", name)) {
        *value = SameName("TRUE", name) ? 1 : 0;
        return true;
    }
    const EffectName* table = ValuesOf(kind, state);
    // The null test must stay first, because Find reads the table's first entry at once.
    return table != nullptr && Find(table, name, value);
}

bool IsFloatState(EffectStateKind kind, uint32_t state) {
    // The kind decides here too: 8 is the mip bias of a sampler but D3DRS_FILLMODE of a pass,
    // which is no float.
    if (kind == EffectStateKind::kSampler) return state == D3DSAMP_MIPMAPLODBIAS;
    if (kind != EffectStateKind::kRender) return false;
    switch (state) {
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
        case D3DRS_POINTSIZE:
        case D3DRS_POINTSIZE_MIN:
        case D3DRS_POINTSIZE_MAX:
        case D3DRS_POINTSCALE_A:
        case D3DRS_POINTSCALE_B:
        case D3DRS_POINTSCALE_C:
        case D3DRS_SLOPESCALEDEPTHBIAS:
        case D3DRS_DEPTHBIAS:
        case D3DRS_TWEENFACTOR: return true;
        default: return false;
    }
}

}  // namespace gpu::detail
