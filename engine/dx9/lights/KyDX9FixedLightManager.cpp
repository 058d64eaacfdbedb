// The fixed-function light manager.
#include "engine/dx9/lights/KyDX9FixedLightManager.h"

#include <cmath>
#include <limits>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/scene/KyDynamicEffectState.h"

using namespace gpu;

namespace {

// Drives Direct3D 9 fixed-function lighting mesh by mesh. SetState chooses from the texturing and
// vertex colour properties whether a mesh is lit and where its material colours come from, then
// lets UpdateLights match the device's enabled lights to the mesh's effect state. Each light seen
// gets a slot with a device index, which it keeps across frames until RemoveLight or
// ReleaseForReset, so an unchanged light is not sent again. Cached copies of the last choices save
// device calls, and they hold only while ResetState, BeginFrame and RemoveLight clear them at the
// right moments.
constexpr uint32_t kSourceIgnore = 0, kSourceEmissive = 1, kSourceAmbientDiffuse = 2;

// The dimmer scales colour only and alpha stays 1. Nothing is clamped: 0.8 at dimmer 2 goes out as
// 1.6.
D3DCOLORVALUE Scaled(const KyColor& color, float dimmer) {
    D3DCOLORVALUE value;
    value.r = color.r * dimmer;
    value.g = color.g * dimmer;
    value.b = color.b * dimmer;
    value.a = 1.0f;
    return value;
}

D3DVECTOR Vector(const KyPoint3& point) {
    D3DVECTOR vector;
    vector.x = point.x, vector.y = point.y, vector.z = point.z;
    return vector;
}

// A component of the ambient sum as a byte: truncated, 256 and above 255.
uint32_t AmbientByte(float value) {
    // Written as a negated comparison so that NaN gives 0 too, like negative values.
    if (!(value > 0.0f)) return 0;
    const float scaled = value * 255.0f;
    // The range test comes before the cast because converting a float too large for the integer
    // type is undefined. For example 0.5 gives 127.5 and so 127, 1.0 gives 255, and 2.0 gives 510
    // and so 255.
    return scaled >= 256.0f                       ? 255u
           : static_cast<uint32_t>(scaled) > 255u ? 255u
                                                  : static_cast<uint32_t>(scaled);
}

}  // namespace

KyDX9FixedLightManager::KyDX9FixedLightManager(KyDX9RenderState* renderState,
                                               IDirect3DDevice9* device)
    : m_pkRenderState(renderState), m_pkDevice(device) {
    // The manager holds its own device reference until the destructor gives it back. A null device
    // is allowed, and then no lights are set up.
    if (m_pkDevice != nullptr) m_pkDevice->AddRef();
    ResetState();
}

KyDX9FixedLightManager::~KyDX9FixedLightManager() {
    // The map owns the slots and the active list only borrows them, so deleting through the map
    // frees each slot once.
    for (auto& [light, slot] : m_kSlots) delete slot;
    m_kSlots.clear();
    m_kActive.clear();
    for (uint64_t& word : m_auiIndexMap) word = 0;
    if (m_pkDevice != nullptr)
        KyDX9Renderer::ReleaseResource(m_pkDevice, KyDX9Direct3D::kReleaseOther);
}

// =====================================================================
// [SECTION] Per mesh
// =====================================================================

void KyDX9FixedLightManager::SetState(const KyDynamicEffectState* effectState,
                                      const KyTexturingProperty* texturing,
                                      const KyVertexColorProperty* vertexColor) {
    // The one check of the render state for the whole path: SetMaterialSources and UpdateLights
    // use the pointer without testing it.
    if (m_pkRenderState == nullptr) return;
    // 1. A base texture that replaces the colour is drawn unlit.
    const uint32_t applyMode = texturing != nullptr ? texturing->GetApplyMode() : 0;
    m_uiLastApplyMode = applyMode;
    const KyTexturingProperty::Map* base = texturing != nullptr ? texturing->GetBaseMap() : nullptr;
    // Returns before the light caches are touched, so the next lit mesh only has to turn lighting
    // on again if its effect state is the same.
    if (base != nullptr && base->GetTexture() != nullptr && applyMode == 0) {
        m_pkRenderState->SetRenderState(D3DRS_LIGHTING, FALSE);
        return;
    }
    // 2.
    const uint16_t flags = vertexColor != nullptr ? vertexColor->GetFlags() : 0;
    // Bits 4 and 5 hold the source and bit 3 tells whether lights take part. Flags 0x28 give
    // source 2 with lights, so ambient and diffuse come from the vertex colour. Flags 0x10 give
    // source 1 without lights, which is drawn unlit. Without a property both are 0: lighting is
    // on, but no lights are used.
    const uint32_t source = (flags >> 4) & 0x3u;
    const bool emissiveAmbientDiffuse = ((flags >> 3) & 0x1u) != 0;
    if (emissiveAmbientDiffuse) {
        // 3.
        if (source != m_uiLastSourceMode) {
            if (source == kSourceIgnore)
                SetMaterialSources(D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_MATERIAL);
            else if (source == kSourceEmissive)
                SetMaterialSources(D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL);
            else if (source == kSourceAmbientDiffuse)
                SetMaterialSources(D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_COLOR1);
            m_uiLastSourceMode = source;
        }
        m_bLightsUsed = true;
    } else {
        // 4.
        if (source == kSourceEmissive || source == 3) {
            if (m_pkRenderState->GetRenderState(D3DRS_LIGHTING) != FALSE)
                m_pkRenderState->SetRenderState(D3DRS_LIGHTING, FALSE);
            return;
        }
        m_bLightsUsed = false;
        // Without lights the emissive term is what still shows, so a vertex colour left as its
        // source by an earlier mesh would tint this one.
        if (m_uiLastSourceMode == kSourceEmissive) {
            SetMaterialSources(D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_MATERIAL);
            m_uiLastSourceMode = kSourceIgnore;
        }
    }
    // 5.
    if (m_pkRenderState->GetRenderState(D3DRS_LIGHTING) != TRUE)
        m_pkRenderState->SetRenderState(D3DRS_LIGHTING, TRUE);
    // 6.
    if (m_bHaveLastEffectState && m_pkLastEffectState == effectState &&
        m_bLightsUsed == m_bLightsUsedLast)
        return;
    UpdateLights(effectState);
    m_pkLastEffectState = effectState;
    m_bHaveLastEffectState = true;
    m_bLightsUsedLast = m_bLightsUsed;
}

void KyDX9FixedLightManager::SetMaterialSources(uint32_t emissive, uint32_t ambient,
                                                uint32_t diffuse) {
    m_pkRenderState->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, emissive);
    m_pkRenderState->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, ambient);
    m_pkRenderState->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, diffuse);
}

// Works by mark and sweep: unmark the active slots, mark those the state's lights need, then
// disable the unmarked and enable the new. With lights unused or a null state nothing is marked,
// so every active light goes off and the ambient colour becomes black.
void KyDX9FixedLightManager::UpdateLights(const KyDynamicEffectState* effectState) {
    // 1.
    for (Slot* slot : m_kActive) slot->usedThisPass = false;
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    // 2.
    if (m_bLightsUsed && effectState != nullptr && m_pkDevice != nullptr) {
        uint32_t taken = 0;
        for (const KyDynamicEffectState::ListNode* node = effectState->GetLights();
             node != nullptr && taken < kMaxLights; node = node->next) {
            const auto* light = KyDynamicCast<KyLight>(node->effect);
            // The dimmer test is negated so that a NaN dimmer is skipped as well.
            if (light == nullptr || !light->GetSwitch() || !(light->GetDimmer() >= kMinimumDimmer))
                continue;
            // Ambient lights are summed into one render state. They take no index and do not count
            // towards kMaxLights.
            if (light->GetEffectType() == 0) {
                ambient[0] += light->GetDimmer() * light->GetAmbientColor().r;
                ambient[1] += light->GetDimmer() * light->GetAmbientColor().g;
                ambient[2] += light->GetDimmer() * light->GetAmbientColor().b;
                continue;
            }
            Slot* slot = nullptr;
            auto found = m_kSlots.find(light);
            if (found != m_kSlots.end()) {
                slot = found->second;
                // A known light is sent again only when its revision moved. The device keeps light
                // data by index even while the light is disabled.
                if (BuildLight(*light, *slot)) m_pkDevice->SetLight(slot->index, &slot->light);
            } else {
                uint32_t index = 0;
                // With no index free the light is left out of this mesh, and it does not count as
                // taken.
                if (!TakeIndex(index)) continue;
                slot = new (std::nothrow) Slot();
                if (slot == nullptr) {
                    // No slot owns the index yet, so it would stay marked as used for good if it
                    // were not given back here.
                    FreeIndex(index);
                    continue;
                }
                slot->index = index;
                // The result is not needed: a newly taken index may still hold another light's
                // data on the device, so the light is sent in any case.
                BuildLight(*light, *slot);
                m_kSlots[light] = slot;
                m_pkDevice->SetLight(slot->index, &slot->light);
            }
            // The flag keeps a slot from entering the active list twice, whether it stayed from
            // the last mesh or the effect state names the light twice.
            if (!slot->active) {
                m_kActive.push_back(slot);
                slot->active = true;
            }
            slot->usedThisPass = true;
            ++taken;
        }
    }
    // 3. and 4.
    std::vector<Slot*> kept;
    kept.reserve(m_kActive.size());
    for (Slot* slot : m_kActive) {
        // An unmarked slot leaves the active list but keeps its place in the map and its index, so
        // if the light comes back unchanged it needs only enabling.
        if (!slot->usedThisPass) {
            if (slot->enabled) DisableSlot(*slot);
            slot->active = false;
            continue;
        }
        kept.push_back(slot);
    }
    m_kActive.swap(kept);
    // Enabling comes after the sweep, so the lights of the old and new mesh are never on together
    // and the count stays within kMaxLights.
    for (Slot* slot : m_kActive) {
        if (slot->enabled || m_pkDevice == nullptr) continue;
        m_pkDevice->LightEnable(slot->index, TRUE);
        slot->enabled = true;
    }
    // 5.
    const uint32_t color = 0xFF000000u | AmbientByte(ambient[0]) << 16 |
                           AmbientByte(ambient[1]) << 8 | AmbientByte(ambient[2]);
    if (m_pkRenderState->GetRenderState(D3DRS_AMBIENT) != color)
        m_pkRenderState->SetRenderState(D3DRS_AMBIENT, color);
}

// Fills the slot's device light from the scene light and tells whether it did. False means that
// the slot already matches the light's revision. Revision 0 never counts as a match, so such a
// light is rebuilt on every call.
bool KyDX9FixedLightManager::BuildLight(const KyDynamicEffect& effect, Slot& slot) {
    if (slot.revision == effect.GetRevision() && slot.revision != 0) return false;
    slot.revision = effect.GetRevision();
    // Cleared first, since each kind of light sets only its own fields and the rest must not
    // survive from an earlier build.
    slot.light = D3DLIGHT9();
    const auto* light = KyDynamicCast<KyLight>(&effect);
    if (light == nullptr) return true;
    // The largest range Direct3D 9 accepts, so attenuation alone decides how far a light reaches.
    static const float kRange = std::sqrt(std::numeric_limits<float>::max());
    switch (effect.GetEffectType()) {
        case 2:
        case 5: {
            // The static casts rely on the effect type number agreeing with the object's real
            // class.
            const auto* point = static_cast<const KyPointLight*>(light);
            slot.light.Type = D3DLIGHT_POINT;
            slot.light.Position = Vector(point->GetWorldTransform().translate);
            slot.light.Attenuation0 = point->GetConstantAttenuation();
            slot.light.Attenuation1 = point->GetLinearAttenuation();
            slot.light.Attenuation2 = point->GetQuadraticAttenuation();
            slot.light.Range = kRange;
            break;
        }
        case 4:
        case 7: {
            const auto* spot = static_cast<const KySpotLight*>(light);
            slot.light.Type = D3DLIGHT_SPOT;
            slot.light.Position = Vector(spot->GetWorldTransform().translate);
            slot.light.Direction = Vector(spot->GetWorldDirection());
            slot.light.Attenuation0 = spot->GetConstantAttenuation();
            slot.light.Attenuation1 = spot->GetLinearAttenuation();
            slot.light.Attenuation2 = spot->GetQuadraticAttenuation();
            slot.light.Range = kRange;
            slot.light.Theta = 0.0f;
            // Direct3D wants the full cone in radians while the angle is half of it in degrees,
            // hence 90 rather than 180: 45 gives about 1.571, a cone of 90 degrees.
            slot.light.Phi = spot->GetSpotAngle() * 3.14159265f / 90.0f;
            slot.light.Falloff = spot->GetSpotExponent();
            break;
        }
        case 3:
        case 6:
            slot.light.Type = D3DLIGHT_DIRECTIONAL;
            slot.light.Direction =
                Vector(static_cast<const KyDirectionalLight*>(light)->GetWorldDirection());
            break;
        default:
            slot.light.Type = static_cast<D3DLIGHTTYPE>(0);
            break;
    }
    slot.light.Ambient = Scaled(light->GetAmbientColor(), light->GetDimmer());
    slot.light.Diffuse = Scaled(light->GetDiffuseColor(), light->GetDimmer());
    slot.light.Specular = Scaled(light->GetSpecularColor(), light->GetDimmer());
    return true;
}

// =====================================================================
// [SECTION] Indexes, frames, resets
// =====================================================================

bool KyDX9FixedLightManager::TakeIndex(uint32_t& index) {
    // Searches round the ring from just after the index given last, so a freed index is not handed
    // out again until the search comes round to it. Candidate 70 is bit 6 of word 1. After a full
    // turn without a clear bit the result is false and the index is left as it was.
    for (uint32_t step = 0; step < kIndexCount; ++step) {
        const uint32_t candidate = (m_uiSearchPosition + step) % kIndexCount;
        uint64_t& word = m_auiIndexMap[candidate / 64];
        const uint64_t bit = uint64_t{1} << (candidate % 64);
        if ((word & bit) != 0) continue;
        word |= bit;
        index = candidate;
        m_uiSearchPosition = (candidate + 1) % kIndexCount;
        return true;
    }
    return false;
}

void KyDX9FixedLightManager::FreeIndex(uint32_t index) {
    if (index < kIndexCount) m_auiIndexMap[index / 64] &= ~(uint64_t{1} << (index % 64));
}

// Counts the indexes held by slots, including those of lights that are disabled at the moment.
uint32_t KyDX9FixedLightManager::GetUsedIndexCount() const {
    uint32_t count = 0;
    for (uint64_t word : m_auiIndexMap) count += static_cast<uint32_t>(__builtin_popcountll(word));
    return count;
}

// An index of 0 or more says that the light has a slot, not that it is enabled; -1 means no slot.
int32_t KyDX9FixedLightManager::GetLightIndex(const KyDynamicEffect* light) const {
    auto found = m_kSlots.find(light);
    return found != m_kSlots.end() ? static_cast<int32_t>(found->second->index) : -1;
}

// Turns the light off but keeps its index and its active flag; callers that drop the slot from the
// active list see to those themselves.
void KyDX9FixedLightManager::DisableSlot(Slot& slot) {
    if (slot.enabled && m_pkDevice != nullptr) m_pkDevice->LightEnable(slot.index, FALSE);
    slot.enabled = false;
}

// Lights go off but their slots stay, so unchanged ones need no new SetLight. Forgetting the last
// effect state makes the first lit mesh of the frame go through its lights again.
void KyDX9FixedLightManager::BeginFrame() {
    for (Slot* slot : m_kActive) {
        DisableSlot(*slot);
        slot->active = false;
    }
    m_kActive.clear();
    m_bHaveLastEffectState = false;
    m_pkLastEffectState = nullptr;
}

// The pointer serves only as a key and is not followed. A light has to be removed before its
// memory is reused, or a new light at the same address would find the old slot and its revision.
void KyDX9FixedLightManager::RemoveLight(const KyDynamicEffect* light) {
    auto found = m_kSlots.find(light);
    if (found == m_kSlots.end()) return;
    Slot* slot = found->second;
    // The slot's index is needed to turn the light off and to free the index, so deletion comes
    // last.
    DisableSlot(*slot);
    std::erase(m_kActive, slot);
    FreeIndex(slot->index);
    m_kSlots.erase(found);
    delete slot;
    // The state that held it is no proof that nothing changed any more.
    m_bHaveLastEffectState = false;
}

// A device reset loses the lights set on it. Dropping the slots makes each light count as new
// afterwards, so it is built and sent again even though its revision did not change.
void KyDX9FixedLightManager::ReleaseForReset() {
    for (auto& [light, slot] : m_kSlots) {
        DisableSlot(*slot);
        FreeIndex(slot->index);
        delete slot;
    }
    m_kSlots.clear();
    m_kActive.clear();
    m_bHaveLastEffectState = false;
    m_pkLastEffectState = nullptr;
}

void KyDX9FixedLightManager::ResetState() {
    if (m_pkRenderState != nullptr) {
        static constexpr D3DRENDERSTATETYPE kStates[] = {
            D3DRS_AMBIENT, D3DRS_LIGHTING, D3DRS_EMISSIVEMATERIALSOURCE,
            D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE};
        // Zero stands for lighting off, black ambient and, for the three sources, D3DMCS_MATERIAL.
        // That agrees with the source mode 0 stored below; if the two differed, SetState would
        // skip a change of sources that the device still needs.
        for (D3DRENDERSTATETYPE state : kStates)
            if (m_pkRenderState->GetRenderState(state) != 0)
                m_pkRenderState->SetRenderState(state, 0);
    }
    m_uiLastApplyMode = 0;
    m_uiLastSourceMode = 0;
    m_bLightsUsed = false;
    m_bLightsUsedLast = false;
    m_bHaveLastEffectState = false;
    m_pkLastEffectState = nullptr;
}
