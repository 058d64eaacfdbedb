// The property and light controllers: what each reads and writes, and the
// records of those with fields of their own.
#include "engine/animation/controllers/KyPropertyControllers.h"

#include <cmath>
#include <cstdio>

#include "engine/main/effects/KyLight.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/stream/KyStream.h"

// Carries one interpolated value at a time from a controller into its target: a material, a light,
// a scene object or a map of a texturing property. The typed UpdateValue casts m_pkTarget, writes
// the value and returns true even when the cast fails. GetTargetValue goes the other way and
// returns false on a failed cast, except in the flip controller, which reports the index it stored
// itself. Controllers with settings of their own save and load them after the base class's data,
// in one fixed order. The flip controller loads in two stages, because its textures are only link
// IDs until ResolveLinks runs.
KY_IMPLEMENT_RTTI(KyAlphaController, KyFloatInterpController)
KY_IMPLEMENT_RTTI(KyMaterialColorController, KyPoint3InterpController)
KY_IMPLEMENT_RTTI(KyLightDimmerController, KyFloatInterpController)
KY_IMPLEMENT_RTTI(KyLightColorController, KyPoint3InterpController)
KY_IMPLEMENT_RTTI(KyVisController, KyBoolInterpController)
KY_IMPLEMENT_RTTI(KyFlipController, KyFloatInterpController)
KY_IMPLEMENT_RTTI(KyTextureTransformController, KyFloatInterpController)
KY_IMPLEMENT_CLONING(KyAlphaController)
KY_IMPLEMENT_CLONING(KyMaterialColorController)
KY_IMPLEMENT_CLONING(KyLightDimmerController)
KY_IMPLEMENT_CLONING(KyLightColorController)
KY_IMPLEMENT_CLONING(KyVisController)
KY_IMPLEMENT_CLONING(KyFlipController)
KY_IMPLEMENT_CLONING(KyTextureTransformController)

namespace {

float Clamp01(float value) {
    // A NaN fails both comparisons and comes back as it is; infinities end at 0 or 1.
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
// Colour curves can overshoot between keys, so each channel is limited on its own: (1.2, 0.5,
// -0.1) becomes (1, 0.5, 0).
KyColor ClampedColor(const KyPoint3& value) {
    return {Clamp01(value.x), Clamp01(value.y), Clamp01(value.z)};
}
KyPoint3 ToPoint(const KyColor& color) {
    return {color.r, color.g, color.b};
}

}  // namespace

// ---- Alpha

void KyAlphaController::CopyMembers(KyAlphaController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
}
bool KyAlphaController::UpdateValue(float, float value, uint16_t) {
    // Alpha goes in as interpolated, without the clamp that the colour controllers apply.
    if (auto* material = KyDynamicCast<KyMaterialProperty>(m_pkTarget)) material->SetAlpha(value);
    return true;
}
// On false, value is left untouched, so the caller must test the result before using it.
bool KyAlphaController::GetTargetValue(float& value) const {
    const auto* material = KyDynamicCast<KyMaterialProperty>(m_pkTarget);
    if (material == nullptr) return false;
    value = material->GetAlpha();
    return true;
}
// Tests for the same class that UpdateValue casts to, so a target accepted here is one the
// controller can write.
bool KyAlphaController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyMaterialProperty::ms_RTTI, target);
}
void KyAlphaController::GetDebugStrings(KyDebugStringArray& strings) const {
    // Base strings come first, then this class's header, so the list runs from the base class to
    // the derived one. The other controllers here keep that order.
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyAlphaController::ms_RTTI.GetName()));
}

// ---- Material colour

void KyMaterialColorController::CopyMembers(KyMaterialColorController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
    // The whole selector is copied, including bits above the low three that GetType masks off.
    clone->m_uSelector = m_uSelector;
}
bool KyMaterialColorController::UpdateValue(float, const KyPoint3& value, uint16_t) {
    auto* material = KyDynamicCast<KyMaterialProperty>(m_pkTarget);
    if (material == nullptr) return true;
    const KyColor color = ClampedColor(value);
    // GetType masks the selector, so a stored 9 acts as 1 and writes the diffuse colour. Types 4
    // to 7 reach the default and leave the material alone.
    switch (GetType()) {
    case kAmbient: material->SetAmbientColor(color); break;
    case kDiffuse: material->SetDiffuseColor(color); break;
    case kSpecular: material->SetSpecularColor(color); break;
    case kSelfIllum: material->SetEmittance(color); break;
    default: break;
    }
    return true;
}
// Reads the field that UpdateValue writes for the same type. For types 4 to 7 it still succeeds,
// with a default-constructed point, so false means only that the target is no material.
bool KyMaterialColorController::GetTargetValue(KyPoint3& value) const {
    const auto* material = KyDynamicCast<KyMaterialProperty>(m_pkTarget);
    if (material == nullptr) return false;
    switch (GetType()) {
    case kAmbient: value = ToPoint(material->GetAmbientColor()); break;
    case kDiffuse: value = ToPoint(material->GetDiffuseColor()); break;
    case kSpecular: value = ToPoint(material->GetSpecularColor()); break;
    case kSelfIllum: value = ToPoint(material->GetEmittance()); break;
    default: value = KyPoint3(); break;
    }
    return true;
}
bool KyMaterialColorController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyMaterialProperty::ms_RTTI, target);
}
const char* KyMaterialColorController::GetCtlrID() {
    static const char* const kIDs[] = {"AMB", "DIFF", "SPEC", "SELF_ILLUM"};
    // The table follows the order of the Field enum, so a change to one needs the same change to
    // the other. Types 4 to 7 have no name and give null, which callers must expect.
    return GetType() < 4 ? kIDs[GetType()] : nullptr;
}
void KyMaterialColorController::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    // Must stay the first read after the base data, matching SaveBinary; a different order or
    // width would shift everything read after it.
    stream.Read(m_uSelector);
}
void KyMaterialColorController::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    // Writes the raw 16 bits rather than GetType, so the upper bits survive a load and save.
    stream.Write(m_uSelector);
}
bool KyMaterialColorController::IsEqual(const KyObject* other) const {
    // The cast is reached only once the base comparison has accepted the other object. Types are
    // compared after masking, so selectors 1 and 9 count as equal.
    return KySingleInterpController::IsEqual(other) &&
           static_cast<const KyMaterialColorController*>(other)->GetType() == GetType();
}
void KyMaterialColorController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyMaterialColorController::ms_RTTI.GetName()));
}

// ---- Light dimmer

void KyLightDimmerController::CopyMembers(KyLightDimmerController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
}
bool KyLightDimmerController::UpdateValue(float, float value, uint16_t) {
    // Checked: a dimmer controller on any other object writes nothing.
    if (auto* light = KyDynamicCast<KyLight>(m_pkTarget)) {
        // The dimmer is passed on without a clamp, so values above 1 or below 0 reach the light.
        light->SetDimmer(value);
        // Raised after the write, and on every update, even when the dimmer has not changed.
        light->IncRevision();
    }
    return true;
}
bool KyLightDimmerController::GetTargetValue(float& value) const {
    const auto* light = KyDynamicCast<KyLight>(m_pkTarget);
    if (light == nullptr) return false;
    value = light->GetDimmer();
    return true;
}
bool KyLightDimmerController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyLight::ms_RTTI, target);
}
void KyLightDimmerController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyLightDimmerController::ms_RTTI.GetName()));
}

// ---- Light colour

void KyLightColorController::CopyMembers(KyLightColorController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
    // Copies the raw selector, though only bit 0 has a meaning in this class.
    clone->m_uSelector = m_uSelector;
}
// Sets all three colours of the light on each call: the chosen ones get the value and the rest get
// the default colour. Two of these controllers on one light, one ambient and one diffuse,
// therefore overwrite each other, and the later update decides the result.
bool KyLightColorController::UpdateValue(float, const KyPoint3& value, uint16_t) {
    auto* light = KyDynamicCast<KyLight>(m_pkTarget);
    if (light == nullptr) return true;
    const KyColor color = ClampedColor(value);
    const KyColor black;
    if (GetAmbient()) {
        light->SetAmbientColor(color);
        light->SetDiffuseColor(black);
        light->SetSpecularColor(black);
    } else {
        light->SetAmbientColor(black);
        light->SetDiffuseColor(color);
        light->SetSpecularColor(color);
    }
    // Raised once, after all three colours are in place; a light that failed the cast never gets
    // here.
    light->IncRevision(3);
    return true;
}
bool KyLightColorController::GetTargetValue(KyPoint3& value) const {
    const auto* light = KyDynamicCast<KyLight>(m_pkTarget);
    if (light == nullptr) return false;
    // Diffuse stands for specular too, since UpdateValue gives both the same colour.
    value = ToPoint(GetAmbient() ? light->GetAmbientColor() : light->GetDiffuseColor());
    return true;
}
bool KyLightColorController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyLight::ms_RTTI, target);
}
void KyLightColorController::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    // Read straight after the base data, in step with SaveBinary.
    stream.Read(m_uSelector);
}
void KyLightColorController::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    stream.Write(m_uSelector);
}
bool KyLightColorController::IsEqual(const KyObject* other) const {
    // Compares only the ambient bit, so selectors 0 and 2 are equal: both mean diffuse.
    return KySingleInterpController::IsEqual(other) &&
           static_cast<const KyLightColorController*>(other)->GetAmbient() == GetAmbient();
}
void KyLightColorController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyLightColorController::ms_RTTI.GetName()));
}

// ---- Visibility

void KyVisController::CopyMembers(KyVisController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
}
bool KyVisController::UpdateValue(float, bool value, uint16_t) {
    // The controller's value means visible while the object stores culled, hence the negation here
    // and again in GetTargetValue. True clears the flag, false sets it.
    if (auto* object = KyDynamicCast<KyAVObject>(m_pkTarget)) object->SetAppCulled(!value);
    return true;
}
bool KyVisController::GetTargetValue(bool& value) const {
    const auto* object = KyDynamicCast<KyAVObject>(m_pkTarget);
    if (object == nullptr) return false;
    value = !object->GetAppCulled();
    return true;
}
bool KyVisController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyAVObject::ms_RTTI, target);
}
void KyVisController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyVisController::ms_RTTI.GetName()));
}

// ---- Flip

void KyFlipController::CopyMembers(KyFlipController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
    clone->m_uiAffectedMap = m_uiAffectedMap;
    // Copies the pointers, not the textures: the clone shares them with this controller but has
    // its own list, so a later SetTextureAt on one does not alter the other.
    clone->m_kTextures = m_kTextures;
}
KyTexture* KyFlipController::GetTextureAt(uint32_t index) const {
    // Null means either an index past the end or an empty slot; compare with GetTextureCount to
    // tell them apart.
    return index < m_kTextures.size() ? m_kTextures[index].Get() : nullptr;
}
void KyFlipController::SetTextureAt(uint32_t index, KyTexture* texture) {
    // The list can't be given gaps: with two textures, index 2 appends a third, while index 3 is
    // ignored.
    if (index > m_kTextures.size()) return;
    if (index == m_kTextures.size()) m_kTextures.emplace_back();
    m_kTextures[index] = texture;
}

// Turns the value into a texture index, remembers it and puts that texture into the affected map.
bool KyFlipController::UpdateValue(float, float value, uint16_t) {
    const uint32_t count = static_cast<uint32_t>(m_kTextures.size());
    // An empty list has no last index to fall back on, since count - 1 would wrap around. NaN and
    // infinity are dropped here too, and the texture shown stays.
    if (count == 0 || !std::isfinite(value)) return true;
    // 2.995 must reach texture 3: the 0.01 is added in double precision,
    // and a negative result taken as unsigned is past the end.
    const double shifted = static_cast<double>(value) + static_cast<double>(0.01f);
    // Starts past the end of the list, so a value too large for the conversion below falls through
    // to the last texture.
    uint32_t index = 0xFFFFFFFFu;
    // Converting a double outside the range of int64_t is undefined, hence the bounds just inside
    // it. The cast truncates toward zero: -0.5 becomes -0.49 and gives index 0, while -1.5 becomes
    // -1.49, then -1, and as unsigned 0xFFFFFFFF.
    if (shifted > -9.2e18 && shifted < 9.2e18)
        index = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(shifted)));
    // Indexes past the end hold the last texture instead of wrapping round: with four textures, 7
    // gives index 3.
    if (index >= count) index = count - 1;
    // Stored before the target is checked, so GetCurrentIndex and GetTargetValue follow the value
    // even when there is no property to write to.
    m_uiIndex = index;
    auto* property = KyDynamicCast<KyTexturingProperty>(m_pkTarget);
    if (property == nullptr) return true;
    KyTexture* texture = m_kTextures[index];
    // Ordinary maps are tried first, then shader maps: 1026 means shader map 2. The test against
    // kShaderMapBase must come before the subtraction, which would wrap for smaller numbers. A
    // number in neither range, or a slot without a map, changes nothing.
    if (m_uiAffectedMap < property->GetMapCount()) {
        if (KyTexturingProperty::Map* map = property->GetMap(m_uiAffectedMap)) map->SetTexture(texture);
    } else if (m_uiAffectedMap >= kShaderMapBase && m_uiAffectedMap - kShaderMapBase < property->GetShaderMapCount()) {
        if (KyTexturingProperty::ShaderMap* map = property->GetShaderMap(m_uiAffectedMap - kShaderMapBase))
            map->SetTexture(texture);
    }
    return true;
}

// The path used when a sequence drives the controller: it takes the value from channel 0 of the
// evaluator and passes it to the typed UpdateValue above.
bool KyFlipController::UpdateValue(float time, KyControllerSequence*, KyEvaluator* evaluator,
                                   KyScratchPad::SegmentHeader** headers, uint16_t) {
    if (evaluator == nullptr) return true;
    // The sequence hands its most recent scaled time in as `time`.
    m_fLastScaledTime = time;
    float value = 0.0f;
    const bool posed = evaluator->GetChannelPosedValue(0, &value);
    // A posed value needs no segment headers, so missing headers matter only when the channel
    // isn't posed. If no value can be had, the current texture stays.
    if (!posed && (headers == nullptr || !evaluator->UpdateChannel(time, 0, headers[0], &value))) return true;
    return UpdateValue(time, value, 0);
}

bool KyFlipController::GetTargetValue(float& value) const {
    // Gives the clamped index, not the value last passed in: after 7 with four textures it is 3.
    value = static_cast<float>(m_uiIndex);
    return true;
}
bool KyFlipController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyTexturingProperty::ms_RTTI, target);
}
const char* KyFlipController::GetCtlrID() {
    // An empty buffer marks the text as not yet formatted. A 32-bit number has at most ten digits,
    // so it fits the 16 bytes. The pointer returned is into this controller and lasts no longer
    // than it does.
    if (m_acCtlrID[0] == '\0') std::snprintf(m_acCtlrID, sizeof(m_acCtlrID), "%u", m_uiAffectedMap);
    return m_acCtlrID;
}
KyBlendInterpolator* KyFlipController::CreateBlendInterpolator(uint16_t, bool managerControlled,
                                                               float weightThreshold, uint8_t arraySize) const {
    // A failed allocation gives null instead of throwing, so the caller has to check for it.
    auto* blend = new (std::nothrow) KyBlendFloatInterpolator(managerControlled, weightThreshold, arraySize);
    if (blend != nullptr) blend->SetOnlyUseHighestWeight(true);
    return blend;
}

void KyFlipController::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    stream.Read(m_uiAffectedMap);
    // Reads the count and IDs that SaveBinary wrote. The texture pointers can't be filled in yet;
    // ResolveLinks does that later.
    stream.ReadLinkIDList();
}
void KyFlipController::ResolveLinks(KyStream& stream) {
    // The base must take its own links first, because link IDs are consumed in the order they were
    // read.
    KySingleInterpController::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    // Emptied first so that the list holds just the loaded textures. A link that isn't a texture
    // still takes a slot, as null, which keeps the indexes of those after it.
    m_kTextures.clear();
    m_kTextures.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        m_kTextures.emplace_back(KyDynamicCast<KyTexture>(stream.ResolveLinkID()));
}
bool KyFlipController::RegisterForSave(KyStream& stream) {
    // A false from the base stops here, before the textures are visited.
    if (!KySingleInterpController::RegisterForSave(stream)) return false;
    for (const KyPointer<KyTexture>& texture : m_kTextures)
        if (texture) texture->RegisterForSave(stream);
    return true;
}
void KyFlipController::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    stream.Write(m_uiAffectedMap);
    // The count goes ahead of the IDs, and empty slots are written as well, so that each texture
    // returns at its old index.
    stream.Write(static_cast<uint32_t>(m_kTextures.size()));
    for (const KyPointer<KyTexture>& texture : m_kTextures) stream.SaveLinkID(texture);
}
bool KyFlipController::IsEqual(const KyObject* other) const {
    return KySingleInterpController::IsEqual(other) &&
           static_cast<const KyFlipController*>(other)->m_uiAffectedMap == m_uiAffectedMap;
}
void KyFlipController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyFlipController::ms_RTTI.GetName()));
}

// ---- Texture transform

KyTextureTransformController::KyTextureTransformController(KyTexturingProperty* target,
                                                           KyTexturingProperty::Map* map, Operation operation)
    : m_uiOperation(operation) {
    // The target is set even when map is null; the map settings then keep their defaults, ordinary
    // map 0.
    SetTarget(target);
    if (target == nullptr || map == nullptr) return;
    for (uint32_t slot = 0; slot < target->GetMapCount(); ++slot) {
        // Maps are matched by address and kept as a slot number, not as a pointer. If neither list
        // holds the map, the defaults stay.
        if (target->GetMap(slot) == map) {
            SetMap(false, slot);
            return;
        }
    }
    for (uint32_t slot = 0; slot < target->GetShaderMapCount(); ++slot) {
        if (target->GetShaderMap(slot) == map) {
            SetMap(true, slot);
            return;
        }
    }
}

void KyTextureTransformController::CopyMembers(KyTextureTransformController* clone, KyCloneContext& context) {
    KySingleInterpController::CopyMembers(clone, context);
    clone->m_bShaderMap = m_bShaderMap;
    clone->m_uiMapIndex = m_uiMapIndex;
    clone->m_uiOperation = m_uiOperation;
}

// The stored slot is checked against the property's current count on each call, because that count
// may have dropped since the slot was set. Null covers a wrong target, a slot out of range and an
// empty slot.
KyTexturingProperty::Map* KyTextureTransformController::FindMap() const {
    const auto* property = KyDynamicCast<KyTexturingProperty>(m_pkTarget);
    if (property == nullptr) return nullptr;
    if (m_bShaderMap)
        return m_uiMapIndex < property->GetShaderMapCount() ? property->GetShaderMap(m_uiMapIndex) : nullptr;
    return m_uiMapIndex < property->GetMapCount() ? property->GetMap(m_uiMapIndex) : nullptr;
}

bool KyTextureTransformController::UpdateValue(float, float value, uint16_t) {
    KyTexturingProperty::Map* map = FindMap();
    // An unknown operation is turned away before the block below, so it never adds a transform to
    // the map.
    if (map == nullptr || m_uiOperation > kScaleV) return true;
    KyTextureTransform* transform = map->GetTextureTransform();
    if (transform == nullptr) {
        // A map without a transform gets a neutral one: no offset, no rotation, scale 1 and the
        // centre in the middle of the texture. Only the component being animated then changes the
        // result.
        const float translate[2] = {0.0f, 0.0f};
        const float scale[2] = {1.0f, 1.0f};
        const float center[2] = {0.5f, 0.5f};
        transform = new (std::nothrow)
            KyTextureTransform(translate, 0.0f, scale, center, KyTextureTransform::kFlipV);
        if (transform == nullptr) return true;
        // Handed to the map so that the next update finds it instead of creating another.
        map->SetTextureTransform(transform);
    }
    // A setter marks the matrix dirty; an unchanged value leaves it be.
    const float* t = transform->GetTranslate();
    const float* s = transform->GetScale();
    // The setters for translation and scale take both components, so the one not being animated is
    // passed back with its current value.
    switch (m_uiOperation) {
    case kTranslateU: if (t[0] != value) transform->SetTranslate(value, t[1]); break;
    case kTranslateV: if (t[1] != value) transform->SetTranslate(t[0], value); break;
    case kRotate: if (transform->GetRotate() != value) transform->SetRotate(value); break;
    case kScaleU: if (s[0] != value) transform->SetScale(value, s[1]); break;
    case kScaleV: if (s[1] != value) transform->SetScale(s[0], value); break;
    default: break;
    }
    return true;
}

// Reads the component that UpdateValue writes, but never creates a transform: reading leaves the
// map as it was.
bool KyTextureTransformController::GetTargetValue(float& value) const {
    const KyTexturingProperty::Map* map = FindMap();
    if (map == nullptr) return false;
    const KyTextureTransform* transform = map->GetTextureTransform();
    if (transform == nullptr) {
        value = 0.0f;
        return true;
    }
    switch (m_uiOperation) {
    case kTranslateU: value = transform->GetTranslate()[0]; break;
    case kTranslateV: value = transform->GetTranslate()[1]; break;
    case kRotate: value = transform->GetRotate(); break;
    case kScaleU: value = transform->GetScale()[0]; break;
    case kScaleV: value = transform->GetScale()[1]; break;
    default: value = 0.0f; break;
    }
    return true;
}

bool KyTextureTransformController::InterpTargetIsCorrectType(KyObjectNET* target) const {
    return KyIsKindOf(&KyTexturingProperty::ms_RTTI, target);
}

const char* KyTextureTransformController::GetCtlrID() {
    static const char* const kNames[] = {"TT_TRANSLATE_U", "TT_TRANSLATE_V", "TT_ROTATE", "TT_SCALE_U",
                                         "TT_SCALE_V"};
    // Checked first because the operation indexes kNames, and it can hold any number after
    // LoadBinary.
    if (m_uiOperation > kScaleV) return nullptr;
    // Joins the map kind, slot and operation: rotation of ordinary map 3 gives 0-3-TT_ROTATE. The
    // longest text has 27 characters, well within the 50-byte buffer.
    if (m_acCtlrID[0] == '\0')
        std::snprintf(m_acCtlrID, sizeof(m_acCtlrID), "%d-%u-%s", m_bShaderMap ? 1 : 0, m_uiMapIndex,
                      kNames[m_uiOperation]);
    return m_acCtlrID;
}

void KyTextureTransformController::LoadBinary(KyStream& stream) {
    KySingleInterpController::LoadBinary(stream);
    stream.Read(m_bShaderMap);
    stream.Read(m_uiMapIndex);
    stream.Read(m_uiOperation);
    // Older files number the slots after 5 two lower, so 5 stays 5 and 6 becomes 8. SaveBinary
    // writes the shifted number.
    if (stream.GetFileVersion() < kVersionWithNormalMaps && m_uiMapIndex > 5) m_uiMapIndex += 2;
}
void KyTextureTransformController::SaveBinary(KyStream& stream) {
    KySingleInterpController::SaveBinary(stream);
    stream.Write(m_bShaderMap);
    stream.Write(m_uiMapIndex);
    stream.Write(m_uiOperation);
}
bool KyTextureTransformController::IsEqual(const KyObject* other) const {
    // Must come before the cast, which is valid only for an object the base comparison has
    // accepted.
    if (!KySingleInterpController::IsEqual(other)) return false;
    const auto* controller = static_cast<const KyTextureTransformController*>(other);
    return controller->m_bShaderMap == m_bShaderMap && controller->m_uiMapIndex == m_uiMapIndex &&
           controller->m_uiOperation == m_uiOperation;
}
void KyTextureTransformController::GetDebugStrings(KyDebugStringArray& strings) const {
    KySingleInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTextureTransformController::ms_RTTI.GetName()));
}
