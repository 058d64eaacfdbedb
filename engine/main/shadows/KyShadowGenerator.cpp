// Shadow generators: the hook table and its one-map set, activation, the
// default-bias test, caster lists and the unaffected nodes.
#include "engine/main/shadows/KyShadowGenerator.h"

#include <cstring>

#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/KyShadowVisitor.h"

KY_IMPLEMENT_RTTI(KyShadowGenerator, KyObject)
KY_IMPLEMENT_CLONING(KyShadowGenerator)

namespace {

void SetReceiving(KyAVObject* object, bool receiving) {
    if (auto* renderObject = KyDynamicCast<KyRenderObject>(object)) renderObject->SetShadowReceiving(receiving);
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (KyAVObject* child = node->GetAt(i)) SetReceiving(child, receiving);
    }
}

}  // namespace

KyShadowGenerator::KyShadowGenerator() {
    if (const KyShadowManager* manager = KyShadowManager::Get()) m_pkTechnique = manager->GetActiveTechnique(0);
}

KyShadowGenerator::KyShadowGenerator(KyDynamicEffect* effect) : KyShadowGenerator() {
    m_pkEffect = effect;
    if (effect != nullptr && !effect->GetSwitch()) m_uFlags = kSwitchedOffFlags;
}

KyShadowGenerator::~KyShadowGenerator() {
    // No receiver is asked to update: the nodes the lists name need not
    // outlive the generator, and a leaving generator changes no material
    // that its light's removal does not.
    ReturnShadowMaps(false);
    if (m_pkEffect != nullptr && m_pkEffect->GetShadowGenerator() == this) m_pkEffect->SetShadowGenerator(nullptr);
    m_pkEffect = nullptr;
    m_kUnaffectedCasters.RemoveAll();
    m_kUnaffectedReceivers.RemoveAll();
}

// ---- Hooks

uint32_t KyShadowGenerator::CountShadowMaps() {
    return m_kHooks.count != nullptr ? m_kHooks.count(this) : 0;
}

KyShadowMap* KyShadowGenerator::ShadowMapAt(uint32_t index) {
    return m_kHooks.at != nullptr ? m_kHooks.at(this, index) : nullptr;
}

KyShadowMap* KyShadowGenerator::RetrieveShadowMap(uintptr_t value, uint32_t slot) {
    return m_kHooks.lookup != nullptr ? m_kHooks.lookup(this, value, slot) : nullptr;
}

KyShadowMap* KyShadowGenerator::SingleMapLookup(KyShadowGenerator* generator, uintptr_t, uint32_t slot) {
    return slot == 0 || slot == kAnySlot ? generator->m_pkOwnedMap : nullptr;
}

bool KyShadowGenerator::SingleMapAssign(KyShadowGenerator* generator, uintptr_t, KyShadowMap* map, uint32_t slot) {
    if (slot != 0) return false;
    generator->m_pkOwnedMap = map;
    return true;
}

KyShadowMap* KyShadowGenerator::SingleMapAt(KyShadowGenerator* generator, uint32_t index) {
    return index == 0 ? generator->m_pkOwnedMap : nullptr;
}

uint32_t KyShadowGenerator::SingleMapCount(KyShadowGenerator* generator) {
    return generator->m_pkOwnedMap != nullptr ? 1 : 0;
}

void KyShadowGenerator::SingleMapRelease(KyShadowGenerator* generator) {
    generator->m_pkOwnedMap = nullptr;
}

bool KyShadowGenerator::StandardShaderValue(void* buffer, uint32_t bufferSize, KyShadowGenerator* generator,
                                            uintptr_t, uintptr_t, uint32_t mappingCode,
                                            const KyPropertyState* properties, uintptr_t, uintptr_t, uintptr_t,
                                            uintptr_t) {
    if (buffer == nullptr || bufferSize < 4 * sizeof(float) || generator == nullptr) return false;
    float values[4] = {};
    if (mappingCode == kShadowBias) {
        values[0] = generator->m_fDepthBias;
        // Objects drawn with both faces under a culling generator use the
        // technique's bias for unculled writes.
        const auto* stencil = properties != nullptr
                                  ? static_cast<const KyStencilProperty*>(properties->GetAt(KyProperty::kStencil))
                                  : nullptr;
        if (stencil != nullptr && stencil->GetDrawMode() == KyStencilProperty::kDrawBoth &&
            generator->GetShadowWriteCulling() && generator->UsesDefaultDepthBias()) {
            const int32_t kind = KyShadowTechnique::GetLightKind(generator->m_pkEffect->GetEffectType());
            values[0] = generator->m_pkTechnique->GetDefaultDepthBias(static_cast<uint32_t>(kind) + 3);
        }
    } else if (mappingCode == kShadowVSMPowerEpsilon) {
        values[0] = 10.0f;
        values[1] = 0.001f;
    } else {
        return false;
    }
    std::memcpy(buffer, values, sizeof(values));
    return true;
}

KyShadowGenerator::Hooks KyShadowGenerator::SingleMapHooks() {
    Hooks hooks;
    hooks.lookup = &SingleMapLookup;
    hooks.assign = &SingleMapAssign;
    hooks.at = &SingleMapAt;
    hooks.count = &SingleMapCount;
    hooks.shaderValue = &StandardShaderValue;
    hooks.release = &SingleMapRelease;
    return hooks;
}

// ---- Tests and lists

void KyShadowGenerator::SetShadowTechnique(const char* name, bool updateDepthBias) {
    const KyShadowManager* manager = KyShadowManager::Get();
    m_pkTechnique = manager != nullptr ? manager->FindTechnique(name) : nullptr;
    if (updateDepthBias && m_pkTechnique != nullptr && m_pkEffect != nullptr &&
        m_pkEffect->GetEffectType() != 0) {
        const int32_t kind = KyShadowTechnique::GetLightKind(m_pkEffect->GetEffectType());
        if (kind != KyShadowTechnique::kNoLightKind)
            m_fDepthBias = m_pkTechnique->GetDefaultDepthBias(static_cast<uint32_t>(kind) +
                                                              (GetShadowWriteCulling() ? 0u : 3u));
    }
    ReleaseShadowMaps();
}

bool KyShadowGenerator::UsesDefaultDepthBias() const {
    if (m_pkTechnique == nullptr || m_pkEffect == nullptr) return false;
    const int32_t kind = KyShadowTechnique::GetLightKind(m_pkEffect->GetEffectType());
    if (kind == KyShadowTechnique::kNoLightKind) return false;
    const uint32_t index = static_cast<uint32_t>(kind) + (GetShadowWriteCulling() ? 0 : 3);
    return m_fDepthBias == m_pkTechnique->GetDefaultDepthBias(index);
}

void KyShadowGenerator::BuildCasterList(KyPointerList<KyAVObject*>& casters) {
    KyShadowManager* manager = KyShadowManager::Get();
    if (manager == nullptr || manager->GetShadowVisitor() == nullptr) return;
    manager->GetShadowVisitor()->GenerateCasterList(this, casters, false);
}

void KyShadowGenerator::MarkShadowMapsDirty() {
    SetFlag(SHADOWMAPS_DIRTY, true);
    const uint32_t count = CountShadowMaps();
    for (uint32_t i = 0; i < count; ++i)
        if (KyShadowMap* map = ShadowMapAt(i)) map->MarkForRendering();
}

bool KyShadowGenerator::AreShadowMapsDirty() {
    if ((m_uFlags & SHADOWMAPS_DIRTY) == 0) return false;
    const uint32_t count = CountShadowMaps();
    if (count == 0) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (const KyShadowMap* map = ShadowMapAt(i); map != nullptr && map->NeedsRendering()) return true;
    SetFlag(SHADOWMAPS_DIRTY, false);
    return false;
}

void KyShadowGenerator::SetNodeListsChanged(bool changed) {
    SetFlag(NODE_LISTS_CHANGED, changed);
    if (changed && (m_uFlags & STATIC) == 0) MarkShadowMapsDirty();
}

bool KyShadowGenerator::AssignShadowMap(KyShadowMap* map, uint32_t index, void* unassignedEntry,
                                        uintptr_t renderObject) {
    if (!GetActive() || map == nullptr) return false;
    SetFlag(SHADOWMAPS_DIRTY, true);
    map->SetOwner(this);
    if (KyShadowManager* manager = KyShadowManager::Get()) {
        if (auto* cube = KyRecordCast<KyShadowCubeMap>(map))
            manager->TakeUnassignedShadowCubeMap(cube, static_cast<KyShadowManager::CubeMapList::Node*>(unassignedEntry));
        else
            manager->TakeUnassignedShadowMap(map, static_cast<KyShadowManager::MapList::Node*>(unassignedEntry));
    }
    map->MarkForRendering();
    const bool assigned = m_kHooks.assign != nullptr && m_kHooks.assign(this, renderObject, map, index);
    UpdateReceiverMaterials();
    return assigned;
}

void KyShadowGenerator::ReleaseShadowMaps() {
    ReturnShadowMaps(true);
}

void KyShadowGenerator::ReturnShadowMaps(bool updateReceivers) {
    SetNodeListsChanged(true);
    KyShadowManager* manager = KyShadowManager::Get();
    // From the last: handing a map back may shorten what the hooks count.
    for (uint32_t i = CountShadowMaps(); i-- > 0;) {
        KyShadowMap* map = ShadowMapAt(i);
        if (map == nullptr) continue;
        map->SetOwner(nullptr);
        if (m_pkOwnedMap == map) m_pkOwnedMap = nullptr;
        if (manager == nullptr) continue;
        if (auto* cube = KyRecordCast<KyShadowCubeMap>(map)) manager->ReturnShadowCubeMap(cube);
        else manager->ReturnShadowMap(map);
    }
    m_pkOwnedMap = nullptr;
    if (m_kHooks.release != nullptr) m_kHooks.release(this);
    if (updateReceivers) UpdateReceiverMaterials();
}

void KyShadowGenerator::ForgetShadowMaps() {
    const uint32_t count = CountShadowMaps();
    for (uint32_t i = 0; i < count; ++i)
        if (KyShadowMap* map = ShadowMapAt(i)) map->SetOwner(nullptr);
    m_pkOwnedMap = nullptr;
    if (m_kHooks.release != nullptr) m_kHooks.release(this);
}

void KyShadowGenerator::UpdateReceiverMaterials() {
    KyShadowManager* manager = KyShadowManager::Get();
    if (manager == nullptr || manager->GetShadowVisitor() == nullptr || m_pkEffect == nullptr) return;
    KyPointerList<KyAVObject*> receivers;
    manager->GetShadowVisitor()->GenerateReceiverList(this, receivers, true);
    for (auto* entry = receivers.GetHead(); entry != nullptr; entry = entry->next) KyRenderObject::RecursiveSetMaterialNeedsUpdate(entry->item, true);
}

void KyShadowGenerator::FollowActivation(KyDynamicEffect* effect, bool active) {
    if (effect == nullptr) return;
    // Only shadowing lights change form: point, directional and spot (2 to
    // 4) and their shadowed forms (5 to 7).
    const uint8_t type = effect->GetEffectType();
    if (active && type >= 2 && type <= 4) effect->SetEffectType(static_cast<uint8_t>(type + 3));
    if (!active && type >= 5 && type <= KyDynamicEffect::kLastLightType)
        effect->SetEffectType(static_cast<uint8_t>(type - 3));
}

bool KyShadowGenerator::SetActive(bool active, bool refreshReceivers, bool keepMaps) {
    if (m_pkEffect == nullptr) return false;
    bool result = true;
    if (active != GetActive()) {
        KyShadowManager* manager = KyShadowManager::Get();
        if ((active && !m_pkEffect->GetSwitch()) || manager == nullptr ||
            !manager->ActivateShadowGenerator(this, active)) {
            result = false;
        } else {
            SetFlag(ACTIVE, active);
            if (!active && !keepMaps) ReleaseShadowMaps();
            if (refreshReceivers) UpdateReceiverMaterials();
        }
    }
    FollowActivation(m_pkEffect, GetActive());
    return result;
}

bool KyShadowGenerator::AttachUnaffectedCasterNode(KyNode* node) {
    if (node == nullptr || m_kUnaffectedCasters.Find(node) != nullptr) return false;
    return m_kUnaffectedCasters.AddHead(node);
}

bool KyShadowGenerator::AttachUnaffectedReceiverNode(KyNode* node) {
    if (node == nullptr || m_kUnaffectedReceivers.Find(node) != nullptr) return false;
    SetNodeListsChanged(true);
    if (!m_kUnaffectedReceivers.AddHead(node)) return false;
    SetReceiving(node, false);
    return true;
}

bool KyShadowGenerator::DetachUnaffectedCasterNode(KyNode* node) {
    if (node == nullptr) return false;
    SetNodeListsChanged(true);
    return m_kUnaffectedCasters.Remove(node);
}

bool KyShadowGenerator::DetachUnaffectedReceiverNode(KyNode* node) {
    if (node == nullptr) return false;
    const bool listed = m_kUnaffectedReceivers.Find(node) != nullptr;
    if (listed) SetReceiving(node, true);
    SetNodeListsChanged(true);
    return listed && m_kUnaffectedReceivers.Remove(node);
}

// ---- Cloning

void KyShadowGenerator::CopyMembers(KyShadowGenerator* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_kHooks = m_kHooks;
    clone->m_uFlags = m_uFlags;
    clone->m_pkTechnique = m_pkTechnique;
    clone->m_fDepthBias = m_fDepthBias;
    clone->m_uSizeHint = m_uSizeHint;
    clone->m_uiShadowWriteParameter = m_uiShadowWriteParameter;
}

void KyShadowGenerator::FixUpClone(KyCloneContext& context) {
    KyObject::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = static_cast<KyShadowGenerator*>(found);
    // The unaffected nodes follow the clone like an effect's node lists.
    auto relate = [&](const KyPointerList<KyNode*>& list, bool receivers) {
        for (auto* entry = list.GetTail(); entry != nullptr; entry = entry->previous) {
            KyObject* nodeClone = nullptr;
            KyNode* target = context.m_cloneMap.GetAt(entry->item, nodeClone) ? static_cast<KyNode*>(nodeClone)
                             : context.m_affectedNodeRelation == KyCloneContext::kRelationAll ? entry->item
                                                                                              : nullptr;
            if (target == nullptr) continue;
            if (receivers) clone->AttachUnaffectedReceiverNode(target);
            else clone->AttachUnaffectedCasterNode(target);
        }
    };
    if (context.m_affectedNodeRelation == KyCloneContext::kRelationNone) return;
    relate(m_kUnaffectedCasters, false);
    relate(m_kUnaffectedReceivers, true);
}
