// The engine's shader-constant mapping tables and their lookups.
#include "engine/main/shaders/KyShaderConstantMap.h"

#include <cctype>
#include <cstring>

#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "tov/System/TextHelpers.h"

namespace {

// Ties shader constant names to numeric codes in two fixed tables and derives from a code its
// value type, update group or layout. Lookups by name read the constant tables directly and need
// no setup. Lookups by code hand out interned names from parallel arrays, so InitTables has to run
// before them and ShutdownTables after the last one. The two tables number their codes
// independently, so a caller must know which table a code belongs to. GetDynamicEffect uses
// neither table: it walks the lists of an effect state by object type and index.
struct Mapping {
    const char* name;
    // Code 0 belongs to "Invalid" in both tables, so finding a name does not by itself mean that
    // there is a usable mapping.
    uint32_t code;
};

// Names in table order; where several share a code the first one names it.
const Mapping kPredefined[] = {
    {"Invalid", 0}, {"Proj", 1}, {"Projection", 1}, {"InvProj", 2}, {"InvProjection", 2}, {"View", 3},
    {"InvView", 4}, {"World", 5}, {"InvWorld", 6}, {"WorldView", 7}, {"InvWorldView", 8}, {"ViewProj", 9},
    {"ViewProjection", 9}, {"InvViewProj", 10}, {"InvViewProjection", 10}, {"WorldViewProj", 11},
    {"WorldViewProjection", 11}, {"InvWorldViewProj", 12}, {"InvWorldViewProjection", 12},
    {"ProjTranspose", 13}, {"ProjectionTranspose", 13}, {"InvProjTranspose", 14},
    {"InvProjectionTranspose", 14}, {"ViewTranspose", 15}, {"InvViewTranspose", 16}, {"WorldTranspose", 17},
    {"InvWorldTranspose", 18}, {"WorldViewTranspose", 19}, {"InvWorldViewTranspose", 20},
    {"ViewProjTranspose", 21}, {"ViewProjectionTranspose", 21}, {"InvViewProjTranspose", 22},
    {"InvViewProjectionTranspose", 22}, {"WorldViewProjTranspose", 23}, {"WorldViewProjectionTranspose", 23},
    {"InvWorldViewProjTranspose", 24}, {"InvWorldViewProjectionTranspose", 24}, {"SkinWorldView", 25},
    {"InvSkinWorldView", 26}, {"SkinWorldViewTranspose", 27}, {"InvSkinWorldViewTranspose", 28},
    {"SkinWorldViewProj", 29}, {"SkinWorldViewProjection", 29}, {"InvSkinWorldViewProj", 30},
    {"InvSkinWorldViewProjection", 30}, {"SkinWorldViewProjTranspose", 31},
    {"SkinWorldViewProjectionTranspose", 31}, {"InvSkinWorldViewProjTranspose", 32},
    {"InvSkinWorldViewProjectionTranspose", 32}, {"BoneMatrix3", 33}, {"BoneMatrix4", 34},
    {"SkinBoneMatrix3", 35}, {"SkinBoneMatrix4", 36}, {"TexTransformBase", 37}, {"InvTexTransformBase", 38},
    {"TexTransformBaseTranspose", 39}, {"InvTexTransformBaseTranspose", 40}, {"TexTransformDark", 41},
    {"InvTexTransformDark", 42}, {"TexTransformDarkTranspose", 43}, {"InvTexTransformDarkTranspose", 44},
    {"TexTransformDetail", 45}, {"InvTexTransformDetail", 46}, {"TexTransformDetailTranspose", 47},
    {"InvTexTransformDetailTranspose", 48}, {"TexTransformGloss", 49}, {"InvTexTransformGloss", 50},
    {"TexTransformGlossTranspose", 51}, {"InvTexTransformGlossTranspose", 52}, {"TexTransformGlow", 53},
    {"InvTexTransformGlow", 54}, {"TexTransformGlowTranspose", 55}, {"InvTexTransformGlowTranspose", 56},
    {"TexTransformBump", 57}, {"InvTexTransformBump", 58}, {"TexTransformBumpTranspose", 59},
    {"InvTexTransformBumpTranspose", 60}, {"TexTransformDecal", 61}, {"InvTexTransformDecal", 62},
    {"TexTransformDecalTranspose", 63}, {"InvTexTransformDecalTranspose", 64}, {"TexTransformShader", 65},
    {"InvTexTransformShader", 66}, {"TexTransformShaderTranspose", 67},
    {"InvTexTransformShaderTranspose", 68}, {"LightPosWS", 69}, {"LightDirWS", 70}, {"LightPosOS", 71},
    {"LightDirOS", 72}, {"MaterialDiffuse", 73}, {"Diffuse", 73}, {"MaterialAmbient", 74}, {"Ambient", 74},
    {"MaterialSpecular", 75}, {"Specular", 75}, {"MaterialEmissive", 76}, {"MaterialPower", 77},
    {"SpecularPower", 77}, {"EyePos", 78}, {"EyeDir", 79}, {"TaylorSin", 80}, {"TaylorCos", 81},
    {"time", 82}, {"sin_time", 83}, {"cos_time", 84}, {"tan_time", 85}, {"time_sin_cos_tan", 86},
    {"AmbientLight", 87}, {"TexTransformParallax", 92}, {"InvTexTransformParallax", 93},
    {"TexTransformParallaxTranspose", 94}, {"InvTexTransformParallaxTranspose", 95},
    {"TexTransformNormal", 88}, {"InvTexTransformNormal", 89}, {"TexTransformNormalTranspose", 90},
    {"InvTexTransformNormalTranspose", 91}, {"SkinWorld", 96}, {"InvSkinWorld", 97},
    {"SkinWorldTranspose", 98}, {"InvSkinWorldTranspose", 99}, {"FogDensity", 100}, {"FogNearFar", 101},
    {"FogColor", 102}, {"BumpMatrix", 103}, {"BumpLumaAndScale", 104}, {"ParallaxOffset", 105},
    {"TexSizeBase", 106}, {"TexSizeDark", 107}, {"TexSizeDetail", 108}, {"TexSizeGloss", 109},
    {"TexSizeGlow", 110}, {"TexSizeBump", 111}, {"TexSizeNormal", 112}, {"TexSizeParallax", 113},
    {"TexSizeDecal", 114}, {"TexSizeShader", 115}, {"AlphaTestFunction", 116}, {"AlphaTestRef", 117},
    {"XenonInstanceFrequency", 118}, {"MeshClipFade", 119}, {"MeshClipFadeRamp", 120}
};
// The same name can have another code here than in kPredefined: "World" is 12 in this table and 5
// in that one.
const Mapping kObject[] = {
    {"Invalid", 0}, {"Dimmer", 1}, {"UndimmedAmbient", 2}, {"UndimmedDiffuse", 3}, {"UndimmedSpecular", 4},
    {"Ambient", 5}, {"Diffuse", 6}, {"LightColor", 6}, {"Specular", 7}, {"WorldPosition", 8},
    {"Position", 8}, {"ModelPosition", 9}, {"WorldDirection", 10}, {"Direction", 10}, {"ModelDirection", 11},
    {"WorldTransform", 12}, {"World", 12}, {"ModelTransform", 13}, {"SpotAttenuation", 14},
    {"Attenuation", 15}, {"WorldProjectionMatrix", 16}, {"Projection", 16}, {"ModelProjectionMatrix", 17},
    {"WorldProjectionTranslation", 18}, {"ProjectionTranslation", 18}, {"ModelProjectionTranslation", 19},
    {"WorldClippingPlane", 20}, {"ClippingPlane", 20}, {"ModelClippingPlane", 21}, {"TexCoordGen", 22},
    {"WorldProjectionTransform", 23}, {"ModelProjectionTransform", 24}, {"WorldToShadowMapMatrix", 25},
    {"ShadowMap", 26}, {"TexSizeShadow", 27}, {"ShadowBias", 28}, {"ShadowVSMPowerEpsilon", 29},
    {"ShadowPSSMSplitDistances", 30}, {"ShadowPSSMSplitMatrices", 31}, {"ShadowPSSMTransitionMatrix", 32},
    {"ShadowPSSMTransitionSize", 33}, {"ShadowPSSMAtlasViewports", 34}
};
constexpr uint32_t kPredefinedNames = sizeof(kPredefined) / sizeof(kPredefined[0]);
constexpr uint32_t kObjectNames = sizeof(kObject) / sizeof(kObject[0]);
// An entry lost or added by accident stops the build. A deliberate change to a table has to update
// its number here as well.
static_assert(kPredefinedNames == 141 && kObjectNames == 42, "the mapping tables lost a name");

// Element i is the interned form of kPredefined[i].name, and s_objectNames follows kObject in the
// same way. FindName relies on the equal indices.
KyFixedString s_predefinedNames[kPredefinedNames];
KyFixedString s_objectNames[kObjectNames];

// Both ends count as inside, so passing the same value twice tests for a single code, as
// GetDynamicEffect does through IsLightOf.
bool InRange(uint32_t code, uint32_t first, uint32_t last) {
    return code >= first && code <= last;
}

// The search runs over the codes in `table`, but the answer comes from `names` at the same index.
// Code 1 gives "Proj" and not "Projection", because the scan stops at the first match. An unknown
// code leaves `name` unchanged.
bool FindName(const Mapping* table, const KyFixedString* names, uint32_t count, uint32_t code,
              KyFixedString& name) {
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].code != code) continue;
        name = names[i];
        return true;
    }
    return false;
}

// Aliases lead to one code: "Proj" and "Projection" both give 1. On failure `code` keeps its old
// value, and "Invalid" counts as found, with code 0.
bool FindCode(const Mapping* table, uint32_t count, const char* name, uint32_t& code) {
    if (name == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (tov::Stricmp(table[i].name, name) != 0) continue;
        code = table[i].code;
        return true;
    }
    return false;
}

// With mustBeOn false the switch is not consulted, so a light that is off passes on its type
// alone.
bool IsLightOf(const KyDynamicEffect* light, uint32_t first, uint32_t last, bool mustBeOn) {
    return InRange(light->GetEffectType(), first, last) && (!mustBeOn || light->GetSwitch());
}

// The index-th light of the list that passes the test, counting on from `seen`.
template <typename Test>
KyDynamicEffect* FindLight(const KyDynamicEffectState::ListNode* list, uint32_t index, uint32_t& seen, Test test) {
    for (const KyDynamicEffectState::ListNode* node = list; node != nullptr; node = node->next) {
        if (!test(node->effect)) continue;
        // The counter goes up for each match, the returned one included, and belongs to the
        // caller. A second call with the same counter therefore continues the numbering where the
        // first list walk ended.
        if (seen++ == index) return node->effect;
    }
    return nullptr;
}

// The test accepts each node, so the index is simply the position in the list, with 0 for the
// head.
KyDynamicEffect* NthOfList(const KyDynamicEffectState::ListNode* list, uint32_t index) {
    uint32_t seen = 0;
    return FindLight(list, index, seen, [](const KyDynamicEffect*) { return true; });
}

}  // namespace

void KyShaderConstantMap::InitTables() {
    for (uint32_t i = 0; i < kPredefinedNames; ++i) s_predefinedNames[i] = KyFixedString(kPredefined[i].name);
    for (uint32_t i = 0; i < kObjectNames; ++i) s_objectNames[i] = KyFixedString(kObject[i].name);
}

// Assigning empty strings makes the static arrays let go of the interned names now and not at
// program exit.
void KyShaderConstantMap::ShutdownTables() {
    for (KyFixedString& name : s_predefinedNames) name = KyFixedString();
    for (KyFixedString& name : s_objectNames) name = KyFixedString();
}

bool KyShaderConstantMap::GetPredefinedMappingName(uint32_t code, KyFixedString& name) {
    return FindName(kPredefined, s_predefinedNames, kPredefinedNames, code, name);
}

bool KyShaderConstantMap::GetObjectMappingName(uint32_t code, KyFixedString& name) {
    return FindName(kObject, s_objectNames, kObjectNames, code, name);
}

bool KyShaderConstantMap::LookUpObjectMapping(const char* name, uint32_t& code) {
    return FindCode(kObject, kObjectNames, name, code);
}

bool KyShaderConstantMap::LookUpPredefinedMapping(const char* name, uint32_t& code, uint32_t& index) {
    // The length test comes before the copy because `base` has room for kMaxName characters and
    // the terminator. A longer name is refused, not cut short.
    if (name == nullptr || std::strlen(name) > kMaxName) return false;
    char base[kMaxName + 1];
    std::strcpy(base, name);
    // Only "_" and one digit that ends the name is an index: "sin_time"
    // stays whole, and so does a two-digit "World_12".
    if (char* underscore = std::strchr(base, '_');
        underscore != nullptr && std::isdigit(static_cast<unsigned char>(underscore[1])) && underscore[2] == '\0') {
        // The index is written only when there is a suffix, so a caller has to preset it.
        // "World_3" gives index 3 and leaves "World" to look up, which is code 5.
        index = static_cast<uint32_t>(underscore[1] - '0');
        *underscore = '\0';
    }
    return FindCode(kPredefined, kPredefinedNames, base, code);
}

// The matrix codes in the first test give 9, or 8 when the index is 3. Code 35 gives 8 whatever
// the index. A code that no test covers, such as 25 (SkinWorldView), gives 0.
uint32_t KyShaderConstantMap::GetPredefinedMappingType(uint32_t code, uint32_t index) {
    if (InRange(code, 1, 24) || InRange(code, 37, 68) || InRange(code, 88, 95)) return index == 3 ? 8 : 9;
    if (code == 35) return 8;
    if (InRange(code, 69, 87) || InRange(code, 100, 103) || code == 119 || code == 120) return 7;
    if (code == 104 || InRange(code, 106, 115)) return 5;
    if (code == 105 || code == 117 || code == 118) return 4;
    if (code == 116) return 6;
    return 0;
}

uint32_t KyShaderConstantMap::GetPredefinedMappingTypeFromName(const char* name) {
    uint32_t code = 0;
    // Starting from 0 makes a name without a suffix take the 9 branch for matrices: "World" gives
    // 9 and "World_3" gives 8.
    uint32_t index = 0;
    if (!LookUpPredefinedMapping(name, code, index) || code == 0) return 0;
    return GetPredefinedMappingType(code, index);
}

// Matrices made of view and projection alone are in the camera group, along with the eye and time
// codes. Those that include the world matrix, such as WorldViewProj (11), differ per object and
// fall through to the last line.
uint32_t KyShaderConstantMap::GetPredefinedUpdateGroup(uint32_t code) {
    if (InRange(code, 1, 4) || code == 9 || code == 10 || InRange(code, 13, 16) || code == 21 || code == 22 ||
        InRange(code, 78, 86))
        return kUpdateCamera;
    // Only the world-space light codes are here. LightPosOS (71) and LightDirOS (72) are relative
    // to the object and belong to the object group.
    if (code == 69 || code == 70 || code == 87) return kUpdateLights;
    return kUpdateObject;
}

// World-space values of a light go with the lights, while their model-space partners depend on the
// object drawn: WorldPosition (8) is in the light group and ModelPosition (9) in the object group.
uint32_t KyShaderConstantMap::GetObjectUpdateGroup(uint32_t code) {
    if (InRange(code, 1, 8) || code == 10 || code == 12 || code == 14 || code == 15 || InRange(code, 26, 34))
        return kUpdateLights;
    return kUpdateObject;
}

uint32_t KyShaderConstantMap::GetEntryUpdateGroup(uint32_t flags, uint32_t code) {
    // The top four bits of the flags tell which table the code is from: 0x20000000 shifts down to
    // 2, the predefined one, and 0x60000000 to 6, the object one. Other kinds are treated as per
    // object.
    switch (flags >> 28) {
        case 0x2: return GetPredefinedUpdateGroup(code);
        // Just the low 16 bits are the mapping code: 0x0003000A is looked up as 10, which is in
        // the light group.
        case 0x6: return GetObjectUpdateGroup(code & 0xFFFF);
        default: return kUpdateObject;
    }
}

KyShaderConstantMap::Layout KyShaderConstantMap::GetObjectMappingLayout(uint32_t code) {
    switch (code) {
        case 1: case 22: case 33: return {1, 1, 4};
        case 12: case 13: case 23: case 24: case 25: case 31: case 32: return {16, 4, 9};
        case 16: case 17: return {12, 3, 13};
        case 27: case 29: return {4, 1, 5};
        case 28: return {4, 1, 4};
        // Codes from 2 to 34 without a case of their own share one layout, so Diffuse (6) gives
        // {4, 1, 7}. ShadowMap (26) and codes outside the table get 0 as the last number.
        default: return InRange(code, 2, 34) && code != 26 ? Layout{4, 1, 7} : Layout{4, 1, 0};
    }
}

// Which object types a mapping may be used with is decided by ranges of the type enumeration, so
// the order of its values matters: the lights from kGeneralLight to kShadowSpotLight, then the
// maps from kEnvironmentMap to kFogMap.
bool KyShaderConstantMap::IsObjectMappingValid(uint32_t mapping, uint32_t objectType) {
    if (!InRange(mapping, 1, 34) || mapping == 26) return false;
    // Position and transform, in world or model space, are accepted for lights and maps alike.
    if (mapping == 8 || mapping == 9 || mapping == 12 || mapping == 13)
        return InRange(objectType, kGeneralLight, kFogMap);
    // Projection, clipping plane and texture coordinate mappings are for maps only. What remains
    // is for lights only, so Diffuse (6) is refused for kFogMap.
    if (InRange(mapping, 16, 24)) return InRange(objectType, kEnvironmentMap, kFogMap);
    return InRange(objectType, kGeneralLight, kShadowSpotLight);
}

KyDynamicEffect* KyShaderConstantMap::GetDynamicEffect(const KyDynamicEffectState* state, uint32_t objectType,
                                                       uint32_t index) {
    if (state == nullptr) return nullptr;
    const KyDynamicEffectState::ListNode* lights = state->GetLights();
    // One counter serves both passes of a case. With two plain lights that are on and one shadowed
    // light, general index 2 finds nothing in the first pass, which leaves the counter at 2, and
    // the second pass returns the shadowed light wherever it stands in the list.
    uint32_t seen = 0;
    switch (objectType) {
        case kGeneralLight:
            // Lights that are on first, then the shadowed ones whatever their switch.
            if (KyDynamicEffect* light = FindLight(lights, index, seen,
                                                   [](const KyDynamicEffect* e) { return IsLightOf(e, 1, 4, true); }))
                return light;
            return FindLight(lights, index, seen, [](const KyDynamicEffect* e) { return IsLightOf(e, 5, 7, false); });
        case kPointLight:
        case kDirectionalLight:
        case kSpotLight: {
            // The object type doubles as the effect type to match. Unshadowed lights of the type
            // are numbered first, then those whose effect type is three higher; here both passes
            // require the light to be on.
            const uint32_t type = objectType;
            if (KyDynamicEffect* light = FindLight(lights, index, seen, [type](const KyDynamicEffect* e) {
                    return IsLightOf(e, type, type, true);
                }))
                return light;
            return FindLight(lights, index, seen, [type](const KyDynamicEffect* e) {
                return IsLightOf(e, type + 3, type + 3, true);
            });
        }
        case kShadowPointLight:
        case kShadowDirectionalLight:
        case kShadowSpotLight: {
            const uint32_t type = objectType;
            // A request for a shadowed type matches that type alone and has no second pass.
            return FindLight(lights, index, seen,
                             [type](const KyDynamicEffect* e) { return IsLightOf(e, type, type, true); });
        }
        // The state is asked for a single environment map, and likewise for a single fog map
        // below, so the index plays no part in either case.
        case kEnvironmentMap: return state->GetEnvironmentMap();
        // Projected shadows and lights have lists of their own, and neither their type nor their
        // switch is tested.
        case kProjectedShadowMap: return NthOfList(state->GetProjectedShadows(), index);
        case kProjectedLightMap: return NthOfList(state->GetProjectedLights(), index);
        case kFogMap: return state->GetFogMap();
        default: return nullptr;
    }
}
