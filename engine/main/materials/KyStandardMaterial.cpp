// The standard material: its descriptor rules, the pass it derives, the
// vertex input declaration, the texture-transform constants, precaching
// and the graph helpers its steps share.
//
// Index:
//   [SECTION] Construction
//   [SECTION] Descriptor generation
//   [SECTION] Passes
//   [SECTION] Declaration, constants, precaching
//   [SECTION] Map kinds
//   [SECTION] Graph helpers
#include "engine/main/materials/KyStandardMaterial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/materials/KyMaterialShadowQueries.h"
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowTechnique.h"

// Packs the state of a drawn object (vertex streams, properties, lights and texture effects) into
// a material descriptor, and derives from it one pass made of a vertex and a pixel program.
// GenerateDescriptor comes first; GeneratePassDescriptors then shares its fields out between the
// two program descriptors, and the vertex declaration and texture-transform constants are worked
// out from the same words. Texture slots carry no kind of their own: a map's slot is the number of
// present maps before it, so the recording order and the map-kind order must agree. The graph
// helpers pass null through, so a missing node or resource shows up at the binding.
const KyRTTI KyStandardMaterial::ms_RTTI("KyStandardMaterial", &KyFragmentMaterial::ms_RTTI);

using MD = KyStandardMaterialDescriptor;
using VD = KyStandardVertexProgramDescriptor;
using PD = KyStandardPixelProgramDescriptor;

// ===========================================================================
// [SECTION] Construction
// ===========================================================================

namespace {

// The library every default-form material makes for itself.
KyPointer<KyMaterialNodeLibrary> NewLibrary() {
    return KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary();
}

}  // namespace

// The temporary pointer from NewLibrary holds its reference until the delegated constructor has
// returned.
KyStandardMaterial::KyStandardMaterial(bool setUpCaches)
    : KyStandardMaterial(NewLibrary(), setUpCaches) {}

// The three numbers are the vertex, geometry and pixel versions, in that order.
KyStandardMaterial::KyStandardMaterial(KyMaterialNodeLibrary* library, bool setUpCaches)
    : KyStandardMaterial(library, "KyStandardMaterial", 28, 0, 35, setUpCaches) {}

KyStandardMaterial::KyStandardMaterial(KyMaterialNodeLibrary* library, const KyFixedString& name,
                                       uint16_t vertexVersion, uint16_t geometryVersion,
                                       uint16_t pixelVersion, bool setUpCaches)
    : KyFragmentMaterial(library, name, vertexVersion, geometryVersion, pixelVersion,
                         setUpCaches) {}

KyStandardMaterial::~KyStandardMaterial() = default;

// ===========================================================================
// [SECTION] Descriptor generation
// ===========================================================================

namespace {

// The object as a T, or null. The descriptor is made for every drawn object
// each frame, and its objects are nearly always of the exact class asked
// for: that class is recognised by the C++ type alone, without the virtual
// call for the engine's type record (which answers every other case).
template <typename T, typename U>
const T* KindOf(const U* object) {
    // Null is tested first because typeid on a dereferenced null pointer throws std::bad_typeid.
    if (object == nullptr) return nullptr;
    // Compares the dynamic type, so a class derived from T fails here and is left to the engine's
    // type record below.
    if (typeid(*object) == typeid(T)) return static_cast<const T*>(object);
    return object->GetRTTI()->IsKindOf(&T::ms_RTTI) ? static_cast<const T*>(object) : nullptr;
}

// The property list must not be null; an empty slot, or a property of another class in it, gives
// null.
template <typename T>
const T* PropertyOf(const KyPropertyState* properties, int32_t type) {
    return KindOf<T>(properties->GetAt(type));
}

const KyTextureEffect* AsTextureEffect(const KyDynamicEffect* effect) {
    return KindOf<KyTextureEffect>(effect);
}

// Which count a light adds to: 0 point, 1 directional, 2 spot, 3 none.
uint32_t LightCountIndex(const KyDynamicEffect& light) {
    // The three exact classes are settled by typeid; the type records are asked just for classes
    // derived from them.
    const std::type_info& type = typeid(light);
    if (type == typeid(KyPointLight)) return 0;
    if (type == typeid(KySpotLight)) return 2;
    if (type == typeid(KyDirectionalLight)) return 1;
    const KyRTTI* rtti = light.GetRTTI();
    // Spot is asked before point, so a light whose type record answers to both counts as a spot
    // light.
    if (rtti->IsKindOf(&KySpotLight::ms_RTTI)) return 2;
    if (rtti->IsKindOf(&KyPointLight::ms_RTTI)) return 0;
    if (rtti->IsKindOf(&KyDirectionalLight::ms_RTTI)) return 1;
    // Index 3 keeps other lights out of the three counts, though they still take a light number in
    // DescribeLights.
    return 3;
}

// The environment kind of a coordinate-generation mode.
uint32_t EnvironmentKind(uint32_t mode) {
    // The kinds are one above the mode except for the last two, which change places: mode 3 gives
    // 5 and mode 4 gives 4. A mode past the table gives 0, no environment map.
    static const uint32_t kKinds[] = {1, 2, 3, 5, 4};
    return mode < 5 ? kKinds[mode] : 0;
}

// Records the texture maps of a texturing property into the descriptor's
// presence bits and slots, leaving out maps past a limit: more than twelve
// slots, a set index outside 0-7, or a map whose set would be the eighth
// distinct one (UVSETCOUNT holds 0-7).
class MapRecorder {
public:
    // One recorder serves one descriptor from start to finish, since its slot number and set
    // counts start at zero and are kept here rather than read back.
    explicit MapRecorder(MD& descriptor) : m_descriptor(descriptor) {}

    // A refused map changes nothing, so the next accepted one takes the slot it would have had.
    // The order of calls is therefore the order of the slots.
    bool Record(const KyTexturingProperty::Map* map) {
        if (map == nullptr || map->GetTexture() == nullptr || m_slots >= MD::kMaxSlots) return false;
        const uint32_t set = map->GetTextureIndex();
        if (set > 7) return false;
        const bool known = (m_sets & (1u << set)) != 0;
        // The limit is on distinct sets, not on maps: with sets 0 to 6 in use, a map on set 7 is
        // refused while another on set 3 still gets a slot.
        if (!known && m_distinct == 7) return false;
        if (!known) {
            m_sets |= 1u << set;
            ++m_distinct;
        }
        // The slot holds the geometry's own set number; the renumbering for the programs happens
        // later in CompactTexCoordSets.
        m_descriptor.SetSlot(m_slots++, set, map->GetTextureTransform() != nullptr);
        m_descriptor.SetField(MD::UVSETCOUNT, m_distinct);
        return true;
    }

private:
    MD& m_descriptor;
    uint32_t m_slots = 0;
    uint32_t m_sets = 0;
    uint32_t m_distinct = 0;
};

void DescribeTexturing(const KyRenderObject* geometry, const KyFixedString& texCoord,
                       const KyTexturingProperty& texturing, const KyDynamicEffectState* effects,
                       bool specular, MD& d) {
    // Written before the early return below, because GenerateDescriptor gathers lights when this
    // field is 1, and geometry without texture coordinates can be lit too.
    d.SetField(MD::APPLYMODE, texturing.GetApplyMode() != 0 ? 1 : 0);
    bool anyCoordinates = false;
    for (uint32_t set = 0; set < 8 && !anyCoordinates; ++set)
        anyCoordinates = KyMaterialGeometryQueries::HasStream(geometry, texCoord, set);
    if (!anyCoordinates) return;
    const KyTextureEffect* environment = effects != nullptr ? AsTextureEffect(effects->GetEnvironmentMap()) : nullptr;
    // 2 means that normal, binormal and tangent are all there, so NORMAL must have been written
    // before this function is called.
    const bool frame = d.GetField(MD::NORMAL) == 2;
    MapRecorder recorder(d);
    using T = KyTexturingProperty;
    // The presence field is set when a slot was really taken. Were it set for a refused map,
    // GetMapTextureSlot would count that map and give the later ones a slot too high.
    auto record = [&](MD::Field field, uint32_t slot, bool allowed) {
        if (allowed && recorder.Record(texturing.GetMap(slot))) d.SetField(field, 1);
    };
    // The calls from here to the decals must keep the order of the map kinds in IsMapPresent,
    // which is how a slot is found again. With parallax, base and glow recorded, the slots are 0,
    // 1 and 2, and glow is found by counting two present maps before it.
    record(MD::PARALLAXMAPCOUNT, T::kParallax, frame);
    record(MD::BASEMAPCOUNT, T::kBase, true);
    record(MD::NORMALMAPCOUNT, T::kNormal, frame);
    d.SetField(MD::NORMALMAPTYPE, 0);
    record(MD::DARKMAPCOUNT, T::kDark, true);
    record(MD::DETAILMAPCOUNT, T::kDetail, true);
    record(MD::BUMPMAPCOUNT, T::kBump, environment != nullptr);
    // A gloss map is recorded when there is a reflection or a highlight for it to act on; the
    // specular flag is passed in for this.
    record(MD::GLOSSMAPCOUNT, T::kGloss, environment != nullptr || specular);
    record(MD::GLOWMAPCOUNT, T::kGlow, true);
    // Five is the number of custom map fields, which have to be consecutive in the enumeration
    // because the field is reached by adding the index to the first.
    const uint32_t shaderMaps = std::min(texturing.GetShaderMapCount(), 5u);
    for (uint32_t i = 0; i < shaderMaps; ++i)
        if (recorder.Record(texturing.GetShaderMap(i)))
            d.SetField(MD::Field(MD::CUSTOMMAP00COUNT + i), 1);
    // Decal slots without a texture are skipped, not counted.
    uint32_t decals = 0;
    // With textures in decal slots 0 and 2 and none in 1, the count is 2 and the maps take
    // neighbouring texture slots; the original decal index is not kept.
    const uint32_t decalSlots = std::min(texturing.GetDecalMapCount(), 3u);
    for (uint32_t i = 0; i < decalSlots; ++i)
        if (recorder.Record(texturing.GetDecalMap(i))) ++decals;
    d.SetField(MD::DECALMAPCOUNT, decals);
}

void DescribeLights(const KyRenderObject* geometry, const KyDynamicEffectState& effects, MD& d) {
    KyMaterialShadowQueries* shadows = KyMaterialShadowQueries::Get();
    // Without active shadow queries the lights are still counted, but no shadow field is written.
    const bool shadowing = shadows != nullptr && shadows->IsActive();
    uint32_t index = 0;
    uint32_t counts[4] = {0, 0, 0, 0};  // point, directional, spot, other
    static const uint8_t kPasses[3][2] = {{2, 5}, {3, 6}, {4, 7}};
    // The list is walked once for each row, so lights are numbered by row first and by list order
    // within a row. A list with effect types 4, 2, 3 gets the numbers 2, 0, 1.
    for (const auto& types : kPasses) {
        for (const KyDynamicEffectState::ListNode* node = effects.GetLights(); node != nullptr;
             node = node->next) {
            const KyDynamicEffect* light = node->effect;
            if (light == nullptr) continue;
            const uint8_t type = light->GetEffectType();
            if (type != types[0] && type != types[1]) continue;
            // Lights past the eighth are not represented.
            if (index >= MD::kMaxLights) continue;
            // The number is taken before the shadow tests, so that bit n of SHADOWMAPFORLIGHT
            // means the nth light gathered and not the nth one with a shadow.
            const uint32_t n = index++;
            ++counts[LightCountIndex(*light)];
            KyShadowGenerator* generator = light->GetShadowGenerator();
            // A light that fails one of these tests stays counted and shines without a shadow. The
            // geometry must be a receiver, and the generator must be active with at least one
            // shadow map and a technique.
            if (!shadowing || generator == nullptr || !generator->GetActive() || geometry == nullptr ||
                !geometry->GetShadowReceiving() || generator->CountShadowMaps() == 0 ||
                generator->GetShadowTechnique() == nullptr)
                continue;
            d.SetField(MD::SHADOWMAPFORLIGHT, d.GetField(MD::SHADOWMAPFORLIGHT) | (1u << n));
            const uint32_t slot = generator->GetShadowTechnique()->GetActiveSlot();
            // The descriptor has room for one technique slot, so the highest among the shadowing
            // lights stands for them all: slots 1 and 3 give 3.
            if (slot > d.GetField(MD::SHADOWTECHNIQUESLOT)) d.SetField(MD::SHADOWTECHNIQUESLOT, slot);
            uint32_t slices = 0;
            bool transitions = false;
            if (type == 6 && shadows->GetPSSMSettings(generator, slices, transitions)) {
                // A scratch pixel descriptor turns the slice count into its stored code. The
                // material descriptor holds that code, not the count, so GeneratePassDescriptors
                // can copy it across unchanged.
                KyStandardPixelProgramDescriptor code;
                code.SetPSSMSliceCount(slices);
                const uint32_t stored = code.GetField(PD::PSSMSLICECOUNT);
                d.SetField(MD::PSSMSLICECOUNT, stored);
                // The slice fields describe a single light; if several lights of this type have
                // settings, the last one walked overwrites the others.
                d.SetField(MD::PSSMWHICHLIGHT, n);
                // Transitions are switched off when the stored slice code is 0, as there are then
                // no slices to blend between.
                d.SetField(MD::PSSMSLICETRANSITIONSENABLED, stored != 0 && transitions ? 1 : 0);
            }
        }
    }
    // The fourth count is dropped. The other three add up to eight at most, since numbering stops
    // there.
    d.SetField(MD::POINTLIGHTCOUNT, counts[0]);
    d.SetField(MD::DIRLIGHTCOUNT, counts[1]);
    d.SetField(MD::SPOTLIGHTCOUNT, counts[2]);
}

// Projected light or shadow maps of one texture type, at most three. The
// fields are template arguments so that their writes fold to constants.
template <MD::Field countField, MD::Field typesField, MD::Field clippedField>
void DescribeProjected(const KyDynamicEffectState::ListNode* list, int32_t textureType, MD& d) {
    // The two masks have one bit per accepted map. A first map of mode 0 with clipping and a
    // second of mode 1 without give count 2, types 2 (binary 10) and clipped 1 (binary 01).
    uint32_t count = 0, types = 0, clipped = 0;
    // The limit counts accepted maps, so effects that are switched off, of another texture type or
    // of a mode above 1 do not use up one of the three places.
    for (const KyDynamicEffectState::ListNode* node = list; node != nullptr && count < 3;
         node = node->next) {
        const KyTextureEffect* effect = AsTextureEffect(node->effect);
        if (effect == nullptr || !effect->GetSwitch() || effect->GetTextureType() != textureType)
            continue;
        const uint32_t mode = effect->GetCoordinateGenerationType();
        if (mode > 1) continue;
        if (effect->GetClippingPlaneEnable()) clipped |= 1u << count;
        if (mode == 1) types |= 1u << count;
        ++count;
    }
    // The fields are written for an empty list as well, which sets them to 0.
    d.SetField(countField, count);
    d.SetField(typesField, types);
    d.SetField(clippedField, clipped);
}

}  // namespace

// Later steps read fields that earlier ones wrote: texturing needs NORMAL and the specular flag,
// lights need APPLYMODE, and the lighting place needs the light and map counts. False means the
// object cannot be described; the name and TRANSFORM may have been written by then, so the
// descriptor is not to be used.
bool KyStandardMaterial::GenerateDescriptor(const KyRenderObject* geometry,
                                            const KyPropertyState* properties,
                                            const KyDynamicEffectState* effects,
                                            KyMaterialDescriptor& descriptor) const {
    if (properties == nullptr || descriptor.GetWordCount() < MD::kWordCount) return false;
    // GeneratePassDescriptors compares this name before it reads the fields.
    descriptor.SetName(m_kDescriptorClassName);
    MD d(descriptor);
    using Q = KyMaterialGeometryQueries;
    bool skinned = false;
    // Skinning is asked for first, so geometry that requires both options is treated as skinned.
    // The values 1 and 3 are tested again in BuildShaderDeclaration.
    if (Q::RequiresOption(geometry, "TRANSFORM_SKINNED")) {
        d.SetField(MD::TRANSFORM, 1);
        skinned = true;
    } else if (Q::RequiresOption(geometry, "TRANSFORM_INSTANCED")) {
        d.SetField(MD::TRANSFORM, 3);
    }
    // Positions are the one stream that cannot be missing. Skinned geometry is looked up by its
    // bind-pose semantics here and for the normal frame below.
    if (!Q::HasStream(geometry, skinned ? m_kSemantics.positionBP : m_kSemantics.position, 0)) return false;
    const KyFixedString& normal = skinned ? m_kSemantics.normalBP : m_kSemantics.normal;
    const KyFixedString& binormal = skinned ? m_kSemantics.binormalBP : m_kSemantics.binormal;
    const KyFixedString& tangent = skinned ? m_kSemantics.tangentBP : m_kSemantics.tangent;
    if (Q::HasStream(geometry, normal, 0)) {
        bool hasBinormal = false, hasTangent = false;
        // The binormal and the tangent may lie in different sets; the search ends as soon as both
        // have been seen.
        for (uint32_t i = 0; i < 8 && !(hasBinormal && hasTangent); ++i) {
            hasBinormal = hasBinormal || Q::HasStream(geometry, binormal, i);
            hasTangent = hasTangent || Q::HasStream(geometry, tangent, i);
        }
        // A frame with just one of the two counts as plain normals, which rules out normal and
        // parallax maps in DescribeTexturing.
        d.SetField(MD::NORMAL, hasBinormal && hasTangent ? 2 : 1);
    }
    const bool colors = Q::HasStream(geometry, m_kSemantics.color, 0);
    d.SetField(MD::VERTEXCOLORS, colors ? 1 : 0);
    d.SetField(MD::UVSETCOUNT, 0);

    if (const auto* vertexColor = PropertyOf<KyVertexColorProperty>(properties, KyProperty::kVertexColor)) {
        // Without a colour stream there is nothing to take the colours from, so the source becomes
        // 0 whatever the property says. With colours, a mode above 2 leaves the field as it was.
        const uint32_t source = vertexColor->GetSourceMode();
        if (!colors)
            d.SetField(MD::AMBDIFFEMISSIVE, 0);
        else if (source <= 2)
            d.SetField(MD::AMBDIFFEMISSIVE, source);
        d.SetField(MD::LIGHTINGMODE, vertexColor->GetLightingMode() ? 1 : 0);
    }
    const auto* specularProperty = PropertyOf<KySpecularProperty>(properties, KyProperty::kSpecular);
    // Worked out before the texturing property is read, because it decides whether a gloss map is
    // recorded.
    const bool specular = specularProperty != nullptr && specularProperty->GetSpecular();
    d.SetField(MD::SPECULAR, specular ? 1 : 0);
    if (const auto* fog = PropertyOf<KyFogProperty>(properties, KyProperty::kFog)) {
        // Two fog functions have a type of their own; with another function, or with fog switched
        // off, the field is not written.
        if (fog->GetFog() && fog->GetFogFunction() == KyFogProperty::kFogZLinear) d.SetField(MD::FOGTYPE, 1);
        if (fog->GetFog() && fog->GetFogFunction() == KyFogProperty::kFogRangeSquared) d.SetField(MD::FOGTYPE, 2);
    }
    if (const auto* alpha = PropertyOf<KyAlphaProperty>(properties, KyProperty::kAlpha))
        d.SetField(MD::ALPHATEST, alpha->GetAlphaTesting() && alpha->GetTestMode() != 0 ? 1 : 0);
    if (const auto* texturing = PropertyOf<KyTexturingProperty>(properties, KyProperty::kTexturing))
        DescribeTexturing(geometry, m_kSemantics.texCoord, *texturing, effects, specular, d);

    if (effects != nullptr) {
        // DescribeTexturing set this field, so the lights have to be gathered after it; in the
        // other apply mode they are ignored.
        if (d.GetField(MD::APPLYMODE) == 1) DescribeLights(geometry, *effects, d);
        const KyTextureEffect* environment = AsTextureEffect(effects->GetEnvironmentMap());
        // The effect must be switched on and of texture type 2 to give a kind; otherwise 0 is
        // written.
        d.SetField(MD::ENVMAPTYPE, environment != nullptr && environment->GetSwitch() &&
                                           environment->GetTextureType() == 2
                                       ? EnvironmentKind(environment->GetCoordinateGenerationType())
                                       : 0);
        DescribeProjected<MD::PROJLIGHTMAPCOUNT, MD::PROJLIGHTMAPTYPES, MD::PROJLIGHTMAPCLIPPED>(
            effects->GetProjectedLights(), 0, d);
        DescribeProjected<MD::PROJSHADOWMAPCOUNT, MD::PROJSHADOWMAPTYPES, MD::PROJSHADOWMAPCLIPPED>(
            effects->GetProjectedShadows(), 1, d);
    }
    // The lighting place is decided from the lights gathered, before the
    // lights of geometry without normals are dropped.
    const uint32_t lightCount = d.GetField(MD::POINTLIGHTCOUNT) + d.GetField(MD::SPOTLIGHTCOUNT) +
                                d.GetField(MD::DIRLIGHTCOUNT);
    const bool lights = lightCount != 0;
    // One shadowed light is enough to move all lighting to the pixel program. A normal or parallax
    // map does so only together with a light: a normal map with one directional light gives
    // PERVERTEXLIGHTING 0, the same map with no light gives 1.
    const bool perPixel = d.GetField(MD::SHADOWMAPFORLIGHT) != 0 ||
                          (lights && (m_bForcePerPixelLighting || d.GetField(MD::NORMALMAPCOUNT) ||
                                      d.GetField(MD::PARALLAXMAPCOUNT)));
    d.SetField(MD::PERVERTEXLIGHTING, perPixel ? 0 : 1);
    // Without normals nothing is lit and nothing reflects; the shadows of
    // lights no longer counted go with them.
    if (d.GetField(MD::NORMAL) == 0) {
        // PERVERTEXLIGHTING is not reset here, so a descriptor can ask for per-pixel lighting and
        // have no lights; GeneratePassDescriptors has a branch for that.
        for (MD::Field field : {MD::POINTLIGHTCOUNT, MD::SPOTLIGHTCOUNT, MD::DIRLIGHTCOUNT,
                                MD::SHADOWMAPFORLIGHT, MD::PSSMSLICECOUNT, MD::PSSMWHICHLIGHT,
                                MD::PSSMSLICETRANSITIONSENABLED})
            d.SetField(field, 0);
        // Kinds 3 to 5 are dropped for want of a normal, while kinds 1 and 2 stay.
        const uint32_t environment = d.GetField(MD::ENVMAPTYPE);
        if (environment >= 3 && environment <= 5) d.SetField(MD::ENVMAPTYPE, 0);
    }

    // Clip fading rides on the custom property's clip-fade record; every
    // property state carries a fresh custom property, so its presence alone
    // says nothing. Its first byte value is the horizontal-fade switch.
    const auto* custom = PropertyOf<KyCustomProperty>(properties, KyProperty::kCustom);
    const bool clipFade = custom != nullptr && custom->m_pvData != nullptr;
    d.SetField(MD::CLIPFADE, clipFade ? 1 : 0);
    // The record is tested first, so the byte is read only when the property exists.
    d.SetField(MD::HORFADE, clipFade && custom->m_ucValue0 != 0 ? 1 : 0);
    return true;
}

// ===========================================================================
// [SECTION] Passes
// ===========================================================================

void KyStandardMaterial::CompactTexCoordSets(VD& vertex, PD& pixel, const uint32_t (&slotSets)[12],
                                             const bool (&slotTransforms)[12], uint32_t slotCount) {
    // Slots that share an untransformed set share one output; a transformed slot gets an output to
    // itself, because its coordinates differ from the plain set. With slot sets 2, 0, 2 and a
    // transform on the last, sets 0 and 2 become outputs 0 and 1, the slots read outputs 1, 0 and
    // 2, and three outputs are counted.
    slotCount = std::min(slotCount, 12u);
    // The untransformed sets, renumbered in ascending order.
    uint32_t shared = 0;
    // Gathers the untransformed sets as bits first, so that a set used by several slots is
    // numbered once.
    for (uint32_t s = 0; s < slotCount; ++s)
        if (!slotTransforms[s]) shared |= 1u << slotSets[s];
    uint32_t rank[16] = {};
    // After the ranking loop, next is the first number free for the transformed slots, which
    // therefore come after the shared ones.
    uint32_t next = 0;
    for (uint32_t set = 0; set < 16; ++set)
        if (shared & (1u << set)) rank[set] = next++;
    int32_t highest = -1;
    // All twelve entries are cleared first, since fewer outputs than slots may be written below.
    for (uint32_t e = 0; e < 12; ++e) vertex.SetUVSet(e, 0, 0);
    for (uint32_t s = 0; s < slotCount; ++s) {
        const uint32_t output = slotTransforms[s] ? next++ : rank[slotSets[s]];
        // Slots on the same shared set write the same entry with the same values, so the
        // repetition changes nothing.
        vertex.SetUVSet(output, slotSets[s], slotTransforms[s] ? 1 : 0);
        pixel.SetMapTexCoordSet(s, output);
        highest = std::max(highest, static_cast<int32_t>(output));
    }
    for (uint32_t s = slotCount; s < 12; ++s) pixel.SetMapTexCoordSet(s, 0);
    // Without slots the highest output stays -1 and the count becomes 0.
    vertex.SetField(VD::OUTPUTUVCOUNT, static_cast<uint32_t>(highest + 1));
}

// Fills passes[0] and reports one pass. The result is 0 on success; a null or foreign descriptor,
// one too short, or no room for a pass gives 8 with a pass count of 0.
uint32_t KyStandardMaterial::GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                                     KyFragmentMaterialPassArray& passes,
                                                     uint32_t maxPasses, uint32_t& passCount) {
    passCount = 0;
    if (descriptor == nullptr || !(descriptor->GetName() == m_kDescriptorClassName) ||
        descriptor->GetWordCount() < MD::kWordCount || passes.empty() || maxPasses == 0)
        return 8;
    KyFragmentMaterialPass& pass = passes[0];
    pass.vertexDescriptor.SetName("KyStandardVertexProgramDescriptor");
    pass.pixelDescriptor.SetName("KyStandardPixelProgramDescriptor");
    // The steps below write just the fields that apply and count on the rest being 0, such as the
    // light counts of the program that does no lighting. A pass used before would otherwise keep
    // its old values.
    std::fill_n(pass.vertexDescriptor.GetWords(), pass.vertexDescriptor.GetWordCount(), 0u);
    std::fill_n(pass.pixelDescriptor.GetWords(), pass.pixelDescriptor.GetWordCount(), 0u);
    pass.shaderOption = true;
    pass.resetObjectOffsets = true;
    pass.objectOffsets.clear();
    // These three are views: what is set through v and p lands in the words of the pass.
    MD d(*descriptor);
    VD v(pass.vertexDescriptor.GetWords(), pass.vertexDescriptor.GetWordCount());
    PD p(pass.pixelDescriptor.GetWords(), pass.pixelDescriptor.GetWordCount());

    // 1. Copied pixel fields.
    const std::pair<MD::Field, PD::Field> copied[] = {
        {MD::APPLYMODE, PD::APPLYMODE}, {MD::NORMALMAPTYPE, PD::NORMALMAPTYPE},
        {MD::PARALLAXMAPCOUNT, PD::PARALLAXMAPCOUNT}, {MD::BASEMAPCOUNT, PD::BASEMAPCOUNT},
        {MD::NORMALMAPCOUNT, PD::NORMALMAPCOUNT}, {MD::DARKMAPCOUNT, PD::DARKMAPCOUNT},
        {MD::DETAILMAPCOUNT, PD::DETAILMAPCOUNT}, {MD::BUMPMAPCOUNT, PD::BUMPMAPCOUNT},
        {MD::GLOSSMAPCOUNT, PD::GLOSSMAPCOUNT}, {MD::GLOWMAPCOUNT, PD::GLOWMAPCOUNT},
        {MD::CUSTOMMAP00COUNT, PD::CUSTOMMAP00COUNT}, {MD::CUSTOMMAP01COUNT, PD::CUSTOMMAP01COUNT},
        {MD::CUSTOMMAP02COUNT, PD::CUSTOMMAP02COUNT}, {MD::CUSTOMMAP03COUNT, PD::CUSTOMMAP03COUNT},
        {MD::CUSTOMMAP04COUNT, PD::CUSTOMMAP04COUNT}, {MD::DECALMAPCOUNT, PD::DECALMAPCOUNT},
        {MD::PROJLIGHTMAPCOUNT, PD::PROJLIGHTMAPCOUNT}, {MD::PROJLIGHTMAPTYPES, PD::PROJLIGHTMAPTYPES},
        {MD::PROJLIGHTMAPCLIPPED, PD::PROJLIGHTMAPCLIPPED},
        {MD::PROJSHADOWMAPCOUNT, PD::PROJSHADOWMAPCOUNT},
        {MD::PROJSHADOWMAPTYPES, PD::PROJSHADOWMAPTYPES},
        {MD::PROJSHADOWMAPCLIPPED, PD::PROJSHADOWMAPCLIPPED},
        {MD::AMBDIFFEMISSIVE, PD::AMBDIFFEMISSIVE}, {MD::LIGHTINGMODE, PD::LIGHTINGMODE},
        {MD::PERVERTEXLIGHTING, PD::PERVERTEXLIGHTING}, {MD::ALPHATEST, PD::ALPHATEST},
        {MD::CLIPFADE, PD::CLIPFADE}, {MD::HORFADE, PD::HORFADE},
    };
    // Some of these are provisional: step 3 may set PERVERTEXLIGHTING again.
    for (const auto& [from, to] : copied) p.SetField(to, d.GetField(from));
    // The pixel program learns just whether there is fog; the vertex program gets the type itself
    // in step 4.
    p.SetField(PD::FOGENABLED, d.GetField(MD::FOGTYPE) != 0 ? 1 : 0);

    // 2. Shadows.
    KyMaterialShadowQueries* shadows = KyMaterialShadowQueries::Get();
    if (shadows != nullptr && shadows->IsActive()) {
        p.SetField(PD::SHADOWMAPFORLIGHT, d.GetField(MD::SHADOWMAPFORLIGHT));
        // The descriptor carries a slot number, which is turned into the technique now in that
        // slot when the pass is made.
        p.SetField(PD::SHADOWTECHNIQUE, shadows->GetActiveTechniqueID(d.GetField(MD::SHADOWTECHNIQUESLOT)));
        p.SetField(PD::PSSMWHICHLIGHT, d.GetField(MD::PSSMWHICHLIGHT));
        p.SetField(PD::PSSMSLICECOUNT, d.GetField(MD::PSSMSLICECOUNT));
        p.SetField(PD::PSSMSLICETRANSITIONSENABLED, d.GetField(MD::PSSMSLICETRANSITIONSENABLED));
    }

    // 3. Lights.
    const bool apply = d.GetField(MD::APPLYMODE) == 1;
    // In the other apply mode the counts read as 0 and the per-vertex branch is taken, whatever
    // PERVERTEXLIGHTING says.
    const uint32_t points = apply ? d.GetField(MD::POINTLIGHTCOUNT) : 0;
    const uint32_t spots = apply ? d.GetField(MD::SPOTLIGHTCOUNT) : 0;
    const uint32_t directionals = apply ? d.GetField(MD::DIRLIGHTCOUNT) : 0;
    const bool specular = apply && d.GetField(MD::SPECULAR) == 1;
    const bool perVertex = !apply || d.GetField(MD::PERVERTEXLIGHTING) == 1;
    // The light counts go to one program and stay 0 in the other, so a light is not added twice.
    // With per-vertex lighting, ambient and emissive are switched off in the pixel program.
    if (perVertex) {
        v.SetField(VD::POINTLIGHTCOUNT, points);
        v.SetField(VD::SPOTLIGHTCOUNT, spots);
        v.SetField(VD::DIRLIGHTCOUNT, directionals);
        v.SetField(VD::SPECULAR, specular ? 1 : 0);
        p.SetField(PD::APPLYAMBIENT, 0);
        p.SetField(PD::APPLYEMISSIVE, 0);
        v.SetField(VD::VERTEXLIGHTSONLY, 1);
        p.SetField(PD::PERVERTEXLIGHTING, 1);
    } else {
        p.SetField(PD::POINTLIGHTCOUNT, points);
        p.SetField(PD::SPOTLIGHTCOUNT, spots);
        p.SetField(PD::DIRLIGHTCOUNT, directionals);
        p.SetField(PD::SHADOWMAPFORLIGHT, d.GetField(MD::SHADOWMAPFORLIGHT));
        p.SetField(PD::APPLYAMBIENT, 1);
        p.SetField(PD::APPLYEMISSIVE, 1);
        // An output of the vertex program and the matching input of the pixel program are set
        // together, here and in the steps below; one without the other would leave the two
        // programs disagreeing about what is passed.
        if (specular) {
            v.SetField(VD::OUTPUTWORLDVIEW, 1);
            p.SetField(PD::WORLDVIEW, 1);
        }
        // The world position and normal are passed on just when a light will use them.
        if (points + spots + directionals != 0) {
            v.SetField(VD::OUTPUTWORLDPOS, 1);
            v.SetField(VD::OUTPUTWORLDNBT, 1);
            p.SetField(PD::WORLDPOSITION, 1);
            p.SetField(PD::WORLDNORMAL, 1);
            v.SetField(VD::VERTEXLIGHTSONLY, 0);
        } else {
            // Reached when the lights of geometry without normals were dropped after per-pixel
            // lighting had been chosen. The pass goes back to the per-vertex flags, replacing the
            // value copied in step 1.
            v.SetField(VD::VERTEXLIGHTSONLY, 1);
            p.SetField(PD::PERVERTEXLIGHTING, 1);
        }
    }
    p.SetField(PD::SPECULAR, specular ? 1 : 0);

    // 4. Transform, normals, fog, colours, projected maps.
    const bool normalMap = d.GetField(MD::NORMALMAPCOUNT) == 1;
    const bool parallax = d.GetField(MD::PARALLAXMAPCOUNT) == 1;
    v.SetField(VD::TRANSFORM, d.GetField(MD::TRANSFORM));
    const uint32_t normal = d.GetField(MD::NORMAL);
    // The full frame is kept only for a map that reads it; otherwise 2 is lowered to 1.
    // BuildShaderDeclaration adds the binormal and tangent under the same condition, so the
    // program and its input stay in step.
    v.SetField(VD::NORMAL, normal == 2 && !normalMap && !parallax ? 1 : normal);
    v.SetField(VD::FOGTYPE, d.GetField(MD::FOGTYPE));
    v.SetField(VD::VERTEXCOLORS, d.GetField(MD::VERTEXCOLORS));
    v.SetField(VD::PROJLIGHTMAPCOUNT, d.GetField(MD::PROJLIGHTMAPCOUNT));
    v.SetField(VD::PROJLIGHTMAPTYPES, d.GetField(MD::PROJLIGHTMAPTYPES));
    v.SetField(VD::PROJSHADOWMAPCOUNT, d.GetField(MD::PROJSHADOWMAPCOUNT));
    v.SetField(VD::PROJSHADOWMAPTYPES, d.GetField(MD::PROJSHADOWMAPTYPES));

    // 5. Environment map.
    const uint32_t environment = d.GetField(MD::ENVMAPTYPE);
    // With a normal map the reflection depends on the normal of each pixel, so the kind goes to
    // the pixel program and the vertex program gets 0. Without one both receive it.
    if (normalMap) {
        v.SetField(VD::OUTPUTWORLDNBT, 1);
        p.SetField(PD::WORLDNBT, 1);
        v.SetField(VD::ENVMAPTYPE, 0);
        p.SetField(PD::ENVMAPTYPE, environment);
        // Kinds 3 and 5 also need the view vector in the pixel program. It may already have been
        // asked for by specular lighting; setting it twice does no harm.
        if (environment == 3 || environment == 5) {
            v.SetField(VD::OUTPUTWORLDVIEW, 1);
            p.SetField(PD::WORLDVIEW, 1);
        }
    } else {
        v.SetField(VD::ENVMAPTYPE, environment);
        p.SetField(PD::ENVMAPTYPE, environment);
    }
    // 6. Parallax.
    if (parallax) {
        // Parallax needs the view vector in tangent space, and the world frame as well even when
        // there is no normal map.
        v.SetField(VD::OUTPUTTANGENTVIEW, 1);
        v.SetField(VD::OUTPUTWORLDNBT, 1);
        p.SetField(PD::WORLDNBT, 1);
    }
    // 7. Clipped projections need the world position.
    if (d.GetField(MD::PROJLIGHTMAPCLIPPED) != 0 || d.GetField(MD::PROJSHADOWMAPCLIPPED) != 0) {
        v.SetField(VD::OUTPUTWORLDPOS, 1);
        p.SetField(PD::WORLDPOSITION, 1);
    }
    // 8. Texture coordinates.
    uint32_t sets[12] = {};
    bool transforms[12] = {};
    // The slot count comes from the descriptor's presence fields and is held to the size of the
    // two arrays.
    const uint32_t slots = std::min(d.GetMapCount(), 12u);
    for (uint32_t s = 0; s < slots; ++s) {
        sets[s] = d.GetSlotUVSet(s);
        transforms[s] = d.GetSlotTransform(s);
    }
    // Done last among the map steps, as it writes the texture coordinate fields of both
    // descriptors at once.
    CompactTexCoordSets(v, p, sets, transforms, slots);
    // 9. The rest.
    v.SetField(VD::AMBDIFFEMISSIVE, d.GetField(MD::AMBDIFFEMISSIVE));
    v.SetField(VD::LIGHTINGMODE, d.GetField(MD::LIGHTINGMODE));
    v.SetField(VD::APPLYMODE, d.GetField(MD::APPLYMODE));
    // The two fades are plain flags in the descriptor; for the vertex program they mean one more
    // output each.
    v.SetField(VD::OUTPUTPROJPOSTEX, d.GetField(MD::CLIPFADE));
    v.SetField(VD::OUTPUTPLANARTEX, d.GetField(MD::HORFADE));
    passCount = 1;
    return 0;
}

// The geometry program is left unnamed and has no part in the answer, so its absence is not
// reported as a failure. With both other programs present the mask is 0.
uint32_t KyStandardMaterial::GetProgramFailureMask(const KyGPUProgram* vertex, const KyGPUProgram*,
                                                   const KyGPUProgram* pixel) {
    return (vertex == nullptr ? kVertexFailed : 0) + (pixel == nullptr ? kPixelFailed : 0);
}

KyShader* KyStandardMaterial::CreateShader(KyMaterialDescriptor* descriptor) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return nullptr;
    // The renderer's fragment shader finds the material descriptor it is
    // built for as the description's first description.
    KyPointer<KyShaderDesc> description = new (std::nothrow) KyShaderDesc();
    // Allocation does not throw here, so a null description is the sign of failure and has to be
    // tested before use.
    if (!description || !description->AddDescription(descriptor)) return nullptr;
    return renderer->CreateFragmentShader(description);
}

// ===========================================================================
// [SECTION] Declaration, constants, precaching
// ===========================================================================

KyShaderDeclaration* KyStandardMaterial::BuildShaderDeclaration(KyMaterialDescriptor& descriptor) const {
    // The declaration is returned with a reference the caller must take over. Null means a
    // descriptor that is too short, too many texture coordinates, or an entry that was refused.
    if (descriptor.GetWordCount() < MD::kWordCount) return nullptr;
    MD d(descriptor);
    const uint32_t transform = d.GetField(MD::TRANSFORM);
    const bool instanced = transform == 3;
    const uint32_t uvSets = d.GetField(MD::UVSETCOUNT);
    const uint32_t firstTexCoord = instanced ? 3 : 0;
    // Instanced geometry starts its texture coordinates at 3, which leaves room for five UV sets:
    // 3 + 5 is 8, while a sixth makes this fail.
    if (firstTexCoord + uvSets > 8) return nullptr;
    // Fifteen entries cover the largest case: position, two for skinning, normal, colour, eight
    // texture coordinates and two for the frame. Instancing adds a second stream.
    KyPointer<KyShaderDeclaration> declaration = KyShaderDeclaration::Create(15, instanced ? 2 : 1);
    if (!declaration) return nullptr;
    enum : uint32_t { kTwoFloats = 1, kThreeFloats = 2, kFourFloats = 3, kPackedColor = 4, kIndices = 5 };
    bool ok = declaration->SetEntryByKind(0, 0, kThreeFloats, 0);
    uint32_t entry = 1;
    if (transform == 1) {
        // The && chain stops at the first entry that fails, and ok carries the failure to the
        // single test at the end.
        ok = ok && declaration->SetEntryByKind(1, 8, kThreeFloats, 0) &&
             declaration->SetEntryByKind(2, 9, kIndices, 0);
        entry = 3;
    } else if (instanced) {
        // The three rows are entries 0 to 2 of stream 1, so the entry counter of stream 0 does not
        // move.
        for (uint32_t row = 0; row < 3; ++row)
            ok = ok && declaration->SetEntryByKind(row, static_cast<int32_t>(24 + row), kFourFloats, 1);
    }
    if (d.GetField(MD::NORMAL) != 0) ok = ok && declaration->SetEntryByKind(entry++, 10, kThreeFloats, 0);
    if (d.GetField(MD::VERTEXCOLORS)) ok = ok && declaration->SetEntryByKind(entry++, 11, kPackedColor, 0);
    // The used UV sets in ascending order feed the texture coordinates.
    uint32_t used = 0;
    // Slots may share a set, so the sets are gathered as bits and not counted by slot.
    for (uint32_t s = 0; s < std::min(d.GetMapCount(), 12u); ++s) used |= 1u << d.GetSlotUVSet(s);
    uint32_t set = 0;
    // The jth texture coordinate reads the jth used set: with sets 1 and 4 in use, coordinate 0
    // reads set 1 and coordinate 1 reads set 4. The search goes on from the last set found.
    for (uint32_t j = 0; j < uvSets && ok; ++j) {
        while (set < 8 && (used & (1u << set)) == 0) ++set;
        const uint32_t texEntry = entry++;
        const int32_t kind = static_cast<int32_t>(12 + firstTexCoord + j);
        // The entry is first written by its kind, which fills in the usage; that usage is read
        // back and the entry written again with the real set number.
        ok = declaration->SetEntryByKind(texEntry, kind, kTwoFloats, 0);
        const KyShaderDeclaration::Entry* written = declaration->GetEntry(0, texEntry);
        if (ok && written != nullptr && set < 8)
            ok = declaration->SetEntry(0, texEntry, kind, kTwoFloats, written->m_kUsage, set, 0);
        ++set;
    }
    // Kinds 21 and 20 come last, and only when a map needs the frame. The && orders the two
    // increments, so they take neighbouring entries.
    if (d.GetField(MD::NORMAL) == 2 && (d.GetField(MD::NORMALMAPCOUNT) || d.GetField(MD::PARALLAXMAPCOUNT))) {
        ok = ok && declaration->SetEntryByKind(entry++, 21, kThreeFloats, 0) &&
             declaration->SetEntryByKind(entry++, 20, kThreeFloats, 0);
    }
    if (!ok) return nullptr;
    // Detach gives the reference away; without it the declaration would be released on return.
    return declaration.Detach();
}

bool KyStandardMaterial::CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor* descriptor,
                                                 const KyFragmentMaterialPassArray&, uint32_t) {
    // Adopt takes over the reference that BuildShaderDeclaration gives away, so it is released
    // once the adapter table has been made. A null declaration answers false.
    if (shader == nullptr || descriptor == nullptr) return false;
    KyPointer<KyShaderDeclaration> declaration =
        KyPointer<KyShaderDeclaration>::Adopt(BuildShaderDeclaration(*descriptor));
    // A skinned shader reads the bind pose; the device blends it.
    return declaration &&
           shader->CreateSemanticAdapterTable(declaration, MD(*descriptor).GetField(MD::TRANSFORM) == 1);
}

bool KyStandardMaterial::AddResourceToConstantMap(KyShader* shader, KyShaderConstantMap* map,
                                                  const KyMaterialResource& resource,
                                                  const KyFragmentMaterialPass& pass,
                                                  uint32_t passIndex, uint32_t programType) {
    // Texture transforms are the one resource handled here; everything else goes to the base class
    // unchanged.
    if (resource.GetSource() != KyMaterialResource::kSourcePredefined ||
        !resource.GetSemantic().Equals("TexTransform"))
        return KyFragmentMaterial::AddResourceToConstantMap(shader, map, resource, pass, passIndex,
                                                            programType);
    // The name is checked before the words are read as pixel fields, since another descriptor
    // would lay them out differently.
    if (!pass.pixelDescriptor.GetName().Equals("KyStandardPixelProgramDescriptor")) return false;
    // The view needs words it could write to, but it is declared const and is used just for
    // reading.
    auto& words = const_cast<KyBitfieldDescriptor&>(pass.pixelDescriptor);
    const PD pixel(words.GetWords(), words.GetWordCount());
    for (uint32_t kind = 0; kind < kMapKindCount; ++kind) {
        // The resource's extra data is the number of a texture coordinate output.
        // CompactTexCoordSets gives each transformed slot its own, so the first present map with
        // that number is the one whose transform is wanted.
        if (!IsMapPresent(kind, pixel) ||
            GetMapUVSet(kind, pixel) != static_cast<int32_t>(resource.GetExtraData()))
            continue;
        const char* mapping = nullptr;
        uint32_t extra = 0;
        if (!GetMapTexTransformMapping(kind, mapping, extra)) return false;
        // The map answers 0 for success, which is turned into true here.
        return map->AddPredefinedEntry(mapping, extra, resource.GetVariable().GetText()) == 0;
    }
    return false;
}

// The index is read as a lighting choice in steps of eight and three switches below it. Index 11
// gives lighting 1 and switches 3: one point light, skinned, with a base map. Indices 24 to 31 are
// the unlit ones.
void KyStandardMaterial::BuildPrecacheDescriptor(uint32_t index, KyMaterialDescriptor& descriptor) {
    // Cleared first, as the branches below set just the fields they turn on.
    std::fill_n(descriptor.GetWords(), descriptor.GetWordCount(), 0u);
    descriptor.SetName(MD::kClassName);
    MD d(descriptor);
    const uint32_t lighting = (index / 8) % 4;  // directional, point, spot, unlit
    const uint32_t switches = index % 8;
    if (switches & 1) d.SetField(MD::TRANSFORM, 1);
    if (switches & 2) {
        // The map count, the set count and slot 0 are set together, as MapRecorder would do for a
        // single base map on set 0.
        d.SetField(MD::BASEMAPCOUNT, 1);
        d.SetField(MD::UVSETCOUNT, 1);
        d.SetSlot(0, 0, false);
    }
    if (switches & 4) {
        d.SetField(MD::VERTEXCOLORS, 1);
        d.SetField(MD::AMBDIFFEMISSIVE, 2);
    }
    // The unlit case leaves APPLYMODE at 0, which GeneratePassDescriptors takes as per-vertex with
    // no lights, so nothing else has to be set.
    if (lighting < 3) {
        d.SetField(MD::NORMAL, 1);
        d.SetField(MD::PERVERTEXLIGHTING, 1);
        d.SetField(MD::APPLYMODE, 1);
        d.SetField(MD::LIGHTINGMODE, 1);
        d.SetField(lighting == 0 ? MD::DIRLIGHTCOUNT : lighting == 1 ? MD::POINTLIGHTCOUNT : MD::SPOTLIGHTCOUNT, 1);
    }
}

// Takes the ordinary path from descriptor to shader and ignores the answer, so one combination
// that fails does not stop the rest. Running out of memory does.
void KyStandardMaterial::PrecacheCommonPrograms() {
    for (uint32_t i = 0; i < kPrecacheCount; ++i) {
        KyPointer<KyMaterialDescriptor> descriptor = new (std::nothrow) KyMaterialDescriptor(MD::kWordCount);
        if (!descriptor) return;
        BuildPrecacheDescriptor(i, *descriptor);
        GetShaderForDescriptor(descriptor);
    }
}

// ===========================================================================
// [SECTION] Map kinds
// ===========================================================================

bool KyStandardMaterial::IsMapPresent(uint32_t mapKind, const PD& pixel) {
    // The position in this table is the map kind, and the order is the one in which
    // DescribeTexturing records maps. A change to one has to be made in the other too.
    static const PD::Field kPresence[13] = {
        PD::PARALLAXMAPCOUNT, PD::BASEMAPCOUNT, PD::NORMALMAPCOUNT, PD::DARKMAPCOUNT,
        PD::DETAILMAPCOUNT, PD::BUMPMAPCOUNT, PD::GLOSSMAPCOUNT, PD::GLOWMAPCOUNT,
        PD::CUSTOMMAP00COUNT, PD::CUSTOMMAP01COUNT, PD::CUSTOMMAP02COUNT, PD::CUSTOMMAP03COUNT,
        PD::CUSTOMMAP04COUNT};
    if (mapKind < 13) return pixel.GetField(kPresence[mapKind]) != 0;
    // Decals are present from the first upward: with a count of 2, the first two decal kinds are
    // there and the third is not.
    if (mapKind < kTextureMapKinds) return mapKind - kFirstDecalMap < pixel.GetField(PD::DECALMAPCOUNT);
    // The shadow and noise kinds answer false, so they do not enter into slot numbers.
    return false;
}

int32_t KyStandardMaterial::GetMapTextureSlot(uint32_t mapKind, const PD& pixel) {
    if (mapKind >= kTextureMapKinds) return -1;
    // With base, dark and one decal present, the slots are 0, 1 and 2: the dark map has one
    // present map before it and the decal has two.
    int32_t before = 0;
    for (uint32_t kind = 0; kind < mapKind; ++kind)
        if (IsMapPresent(kind, pixel)) ++before;
    // An absent kind answers the slot of the last present map before it.
    return IsMapPresent(mapKind, pixel) ? before : before - 1;
}

// The answer is a number from CompactTexCoordSets, not the geometry's own set. An absent kind can
// answer with the set of the map before it, so callers test IsMapPresent first.
int32_t KyStandardMaterial::GetMapUVSet(uint32_t mapKind, const PD& pixel) {
    const int32_t slot = GetMapTextureSlot(mapKind, pixel);
    return slot < 0 ? -1 : pixel.GetUVSetForMap(static_cast<uint32_t>(slot));
}

// Kinds of one family share a name and differ by index, counted from the first kind of the family.
// For an unknown kind the index becomes 0 and the name is left alone.
bool KyStandardMaterial::GetMapSamplerName(uint32_t mapKind, KyFixedString& name, uint32_t& index) {
    static const char* const kNames[8] = {"Parallax", "Base", "Normal", "Dark",
                                          "Detail", "Bump", "Gloss", "Glow"};
    index = 0;
    const char* base = nullptr;
    if (mapKind < 8) {
        base = kNames[mapKind];
    } else if (mapKind < kFirstDecalMap) {
        base = "Shader";
        index = mapKind - kFirstShaderMap;
    } else if (mapKind < kTextureMapKinds) {
        base = "Decal";
        index = mapKind - kFirstDecalMap;
    } else if (mapKind >= kFirstDirShadow && mapKind < kFirstPointShadow) {
        base = "DirShadow";
        index = mapKind - kFirstDirShadow;
    } else if (mapKind >= kFirstPointShadow && mapKind < kFirstSpotShadow) {
        base = "PointShadow";
        index = mapKind - kFirstPointShadow;
    } else if (mapKind >= kFirstSpotShadow && mapKind < kTransitionNoise) {
        base = "SpotShadow";
        index = mapKind - kFirstSpotShadow;
    } else if (mapKind == kTransitionNoise) {
        base = "GreyscaleNoise";
    }
    if (base == nullptr) return false;
    name = KyFixedString(base);
    return true;
}

// Texture maps alone have a transform; for a shadow or noise kind the answer is false and mapping
// is not written.
bool KyStandardMaterial::GetMapTexTransformMapping(uint32_t mapKind, const char*& mapping,
                                                   uint32_t& extra) {
    static const char* const kMappings[8] = {
        "TexTransformParallax", "TexTransformBase", "TexTransformNormal", "TexTransformDark",
        "TexTransformDetail",   "TexTransformBump", "TexTransformGloss",  "TexTransformGlow"};
    extra = 0;
    if (mapKind < 8) {
        mapping = kMappings[mapKind];
    } else if (mapKind < kFirstDecalMap) {
        mapping = "TexTransformShader";
        extra = mapKind - kFirstShaderMap;
    } else if (mapKind < kTextureMapKinds) {
        mapping = "TexTransformDecal";
        extra = mapKind - kFirstDecalMap;
    } else {
        return false;
    }
    return true;
}

KyMaterialResource* KyStandardMaterial::GetTexCoordResourceForMap(uint32_t mapKind, const PD& pixel,
                                                                  KyMaterialResource* const* uvInputs,
                                                                  uint32_t uvCount) const {
    // Tested here because GetMapUVSet would give an absent map the coordinates of the one before
    // it.
    if (!IsMapPresent(mapKind, pixel)) return nullptr;
    const int32_t set = GetMapUVSet(mapKind, pixel);
    // uvInputs is indexed by output number; a set beyond the inputs supplied gives null instead of
    // reading past the array.
    return set >= 0 && static_cast<uint32_t>(set) < uvCount ? uvInputs[set] : nullptr;
}

// ===========================================================================
// [SECTION] Graph helpers
// ===========================================================================

KyMaterialNode* KyStandardMaterial::AddFragment(KyFragmentMaterialContext& context, const char* name) {
    KyPointer<KyMaterialNode> fragment = GetLibraryFragment(name);
    // Null stands both for a fragment the library does not have and for a node the configurator
    // refuses. The local reference ends on return, so the node must be held elsewhere from then
    // on.
    if (!fragment || !context.configurator->AddNode(fragment)) return nullptr;
    return fragment;
}

bool KyStandardMaterial::Bind(KyFragmentMaterialContext& context, KyMaterialResource* source,
                              KyMaterialNode* node, const char* input) {
    // A missing source counts as success: the input is optional and stays unbound. A missing node
    // with a real source is a failure.
    if (source == nullptr) return true;
    return node != nullptr && context.configurator->AddBindingToInputName(source, input, node);
}

KyMaterialResource* KyStandardMaterial::Output(KyMaterialNode* node, const char* variable) const {
    // A null node passes through as a null resource, so the result of a failed AddFragment can be
    // handed straight in.
    return node != nullptr ? node->GetOutputResourceByVariableName(variable) : nullptr;
}

KyMaterialResource* KyStandardMaterial::Predefined(KyFragmentMaterialContext& context,
                                                   const char* mapping, uint32_t count,
                                                   uint32_t registers) {
    uint32_t code = 0, index = 0;
    // The mapping name is resolved first, and an unknown one gives null before a uniform is added.
    // The index found with it is not used.
    if (!KyShaderConstantMap::LookUpPredefinedMapping(mapping, code, index)) return nullptr;
    return AddPredefinedUniform(*context.uniforms, code, registers, count, 0);
}

KyMaterialResource* KyStandardMaterial::ObjectConstant(KyFragmentMaterialContext& context,
                                                       const char* mapping, uint32_t objectType,
                                                       uint32_t index, const char* modifier,
                                                       uint32_t count) {
    uint32_t code = 0;
    // As with Predefined, an unknown name adds nothing; the object type and index choose which
    // object the constant is read from.
    if (!KyShaderConstantMap::LookUpObjectMapping(mapping, code)) return nullptr;
    return AddObjectUniform(*context.uniforms, code, objectType, index, modifier, count);
}

KyMaterialResource* KyStandardMaterial::Constant(KyFragmentMaterialContext& context, const char* type,
                                                 const char* literal) {
    // The literal is an output of the statics node, so it can be bound like the output of a
    // fragment.
    return context.statics->AddOutputConstant(type, literal);
}

KyMaterialResource* KyStandardMaterial::ProgramInput(KyFragmentMaterialContext& context,
                                                     const char* variable, const char* type,
                                                     const char* semantic, const char* label) {
    // The node's outputs are what the program reads, so an input of the program is added here as
    // an output resource.
    return context.inputs->AddOutputResource(type, semantic, label, variable);
}

bool KyStandardMaterial::WriteOutput(KyFragmentMaterialContext& context, KyMaterialResource* source,
                                     const char* variable, const char* semantic, const char* label) {
    // Unlike Bind, this treats a missing source as a failure, since the program's output would be
    // left without a value.
    if (source == nullptr) return false;
    // An output already there under this variable is used again, so it is not declared twice. A
    // new one takes its type from the source.
    KyMaterialResource* output =
        context.outputs->GetInputResourceByVariableName(variable) != nullptr
            ? context.outputs->GetInputResourceByVariableName(variable)
            : context.outputs->AddInputResource(source->GetType(), semantic, label, variable);
    return context.configurator->AddBinding(source, output);
}
