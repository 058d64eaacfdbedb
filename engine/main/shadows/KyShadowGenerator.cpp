// Shadow generators: the hook table and its one-map set, activation, the
// default-bias test, caster lists and the unaffected nodes.
#include "engine/main/shadows/KyShadowGenerator.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/KyShadowVisitor.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Log/Log.h"

// Keeps one light's shadow state in step with the manager, the light and the receivers. Map
// queries go through the hook table, so the shared code works for one map or several; the
// SingleMap functions serve the one-map case from m_pkOwnedMap. A map arrives through
// AssignShadowMap, which needs ACTIVE, and leaves through ReturnShadowMaps or ForgetShadowMaps.
// SHADOWMAPS_DIRTY and the maps' own render requests together decide whether drawing is due.
// Loading runs in two passes: LoadBinary records link ids, and ResolveLinks consumes them in the
// same order before registering the generator.
KY_IMPLEMENT_RTTI(KyShadowGenerator, KyObject)
KY_IMPLEMENT_CLONING(KyShadowGenerator)

namespace {

// Walks the whole subtree below the object, skipping empty child slots. The flag is written to the
// render objects present at the time of the call, so an object added to the subtree later keeps
// whatever flag it had.
void SetReceiving(KyAVObject* object, bool receiving) {
    if (auto* renderObject = KyDynamicCast<KyRenderObject>(object)) renderObject->SetShadowReceiving(receiving);
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (KyAVObject* child = node->GetAt(i)) SetReceiving(child, receiving);
    }
}

}  // namespace

// Without a shadow manager the technique stays null, which is why the bias functions test for it
// before use.
KyShadowGenerator::KyShadowGenerator() {
    if (const KyShadowManager* manager = KyShadowManager::Get()) m_pkTechnique = manager->GetActiveTechnique(0);
}

// Starts with the technique the default constructor picks. A switched-off light gets 0x03D3 in
// place of 0x03DB, the same bits without ACTIVE, so AssignShadowMap refuses maps until SetActive
// succeeds. The light is only pointed to here; its own link back to the generator is set
// elsewhere.
KyShadowGenerator::KyShadowGenerator(KyDynamicEffect* effect) : KyShadowGenerator() {
    m_pkEffect = effect;
    if (effect != nullptr && !effect->GetSwitch()) m_uFlags = kSwitchedOffFlags;
}

KyShadowGenerator::~KyShadowGenerator() {
    // No receiver is asked to update: the nodes the lists name need not
    // outlive the generator, and a leaving generator changes no material
    // that its light's removal does not.
    ReturnShadowMaps(false);
    // The light may already hold another generator, and that link must survive this one's end.
    if (m_pkEffect != nullptr && m_pkEffect->GetShadowGenerator() == this) m_pkEffect->SetShadowGenerator(nullptr);
    m_pkEffect = nullptr;
    m_kUnaffectedCasters.RemoveAll();
    m_kUnaffectedReceivers.RemoveAll();
}

// ---- Hooks

uint32_t KyShadowGenerator::CountShadowMaps() {
    // The fallback of 0 turns the loops over maps in this class into no-ops while no hooks are
    // installed.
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

// Takes slot 0 only. Unlike the lookup it refuses kAnySlot, since an assignment has to name a
// definite place.
bool KyShadowGenerator::SingleMapAssign(KyShadowGenerator* generator, uintptr_t, KyShadowMap* map, uint32_t slot) {
    if (slot != 0) return false;
    generator->m_pkOwnedMap = map;
    return true;
}

KyShadowMap* KyShadowGenerator::SingleMapAt(KyShadowGenerator* generator, uint32_t index) {
    return index == 0 ? generator->m_pkOwnedMap : nullptr;
}

// The count follows the pointer, so it drops from 1 to 0 the moment m_pkOwnedMap is cleared, even
// in the middle of a loop over the maps.
uint32_t KyShadowGenerator::SingleMapCount(KyShadowGenerator* generator) {
    return generator->m_pkOwnedMap != nullptr ? 1 : 0;
}

void KyShadowGenerator::SingleMapRelease(KyShadowGenerator* generator) {
    generator->m_pkOwnedMap = nullptr;
}

// Builds four floats locally and copies them only once the code is recognised, so a false return
// leaves the buffer untouched. Values not set for a code go out as 0.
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
        // UsesDefaultDepthBias must pass before the block runs: it proves that the technique and
        // the light exist and that the light has a shadow kind, which the two lines below rely on
        // unchecked. It also keeps a bias set by hand from being replaced. With kind 1, the
        // generator's own default came from index 1 and the value sent comes from index 4.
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
    // Writes exactly 16 bytes; a larger buffer keeps its remaining contents.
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
    // With no manager the technique becomes null, and the depth bias then stays as it was even
    // when an update is asked for.
    const KyShadowManager* manager = KyShadowManager::Get();
    m_pkTechnique = manager != nullptr ? manager->FindTechnique(name) : nullptr;
    if (updateDepthBias && m_pkTechnique != nullptr && m_pkEffect != nullptr &&
        m_pkEffect->GetEffectType() != 0) {
        // A technique's defaults are indexed by light kind, with 3 added when write culling is
        // off: kind 2 reads index 2 with culling and 5 without. UsesDefaultDepthBias uses the same
        // formula, and the two must change together.
        const int32_t kind = KyShadowTechnique::GetLightKind(m_pkEffect->GetEffectType());
        if (kind != KyShadowTechnique::kNoLightKind)
            m_fDepthBias = m_pkTechnique->GetDefaultDepthBias(static_cast<uint32_t>(kind) +
                                                              (GetShadowWriteCulling() ? 0u : 3u));
    }
    // Runs even when the technique found is the one already in use, so each call gives up the
    // current maps.
    ReleaseShadowMaps();
}

bool KyShadowGenerator::UsesDefaultDepthBias() const {
    if (m_pkTechnique == nullptr || m_pkEffect == nullptr) return false;
    const int32_t kind = KyShadowTechnique::GetLightKind(m_pkEffect->GetEffectType());
    if (kind == KyShadowTechnique::kNoLightKind) return false;
    const uint32_t index = static_cast<uint32_t>(kind) + (GetShadowWriteCulling() ? 0 : 3);
    // Exact float comparison works here because SetShadowTechnique stores the very value
    // GetDefaultDepthBias returns. Any other bias, however close, counts as custom.
    return m_fDepthBias == m_pkTechnique->GetDefaultDepthBias(index);
}

void KyShadowGenerator::BuildCasterList(KyPointerList<KyAVObject*>& casters) {
    KyShadowManager* manager = KyShadowManager::Get();
    if (manager == nullptr || manager->GetShadowVisitor() == nullptr) return;
    manager->GetShadowVisitor()->GenerateCasterList(this, casters, false);
}

// Sets the flag even when there are no maps yet, so the need to draw is remembered until some are
// assigned.
void KyShadowGenerator::MarkShadowMapsDirty() {
    SetFlag(SHADOWMAPS_DIRTY, true);
    const uint32_t count = CountShadowMaps();
    for (uint32_t i = 0; i < count; ++i)
        if (KyShadowMap* map = ShadowMapAt(i)) map->MarkForRendering();
}

// Clears the flag lazily: the call that finds no map waiting any longer resets it, and later calls
// return at the first test until something marks the maps again.
bool KyShadowGenerator::AreShadowMapsDirty() {
    if ((m_uFlags & SHADOWMAPS_DIRTY) == 0) return false;
    const uint32_t count = CountShadowMaps();
    // With no maps nothing can have been drawn, so the flag must stay set.
    if (count == 0) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (const KyShadowMap* map = ShadowMapAt(i); map != nullptr && map->NeedsRendering()) return true;
    SetFlag(SHADOWMAPS_DIRTY, false);
    return false;
}

void KyShadowGenerator::SetNodeListsChanged(bool changed) {
    SetFlag(NODE_LISTS_CHANGED, changed);
    // Passing false clears only NODE_LISTS_CHANGED; maps already marked for rendering stay marked.
    if (changed && (m_uFlags & STATIC) == 0) MarkShadowMapsDirty();
}

bool KyShadowGenerator::AssignShadowMap(KyShadowMap* map, uint32_t index, void* unassignedEntry,
                                        uintptr_t renderObject) {
    // Refuses before anything is touched, so a rejected map keeps its owner and its place on the
    // manager's list.
    if (!GetActive() || map == nullptr) return false;
    // Sets the bit directly rather than through SetNodeListsChanged, so a STATIC generator also
    // draws a newly assigned map.
    SetFlag(SHADOWMAPS_DIRTY, true);
    map->SetOwner(this);
    if (KyShadowManager* manager = KyShadowManager::Get()) {
        // Cube maps are kept on a list of their own with its own node type. The untyped entry is
        // cast to match the map, so a caller that passes one must take it from the list for that
        // kind of map.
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
    // Comes first, while the hooks still report the maps, so that marking can reach each of them.
    SetNodeListsChanged(true);
    KyShadowManager* manager = KyShadowManager::Get();
    // From the last: handing a map back may shorten what the hooks count.
    for (uint32_t i = CountShadowMaps(); i-- > 0;) {
        KyShadowMap* map = ShadowMapAt(i);
        if (map == nullptr) continue;
        // The owner is cleared before the map goes back, so the manager does not receive one that
        // still names this generator.
        map->SetOwner(nullptr);
        // With the one-map set, CountShadowMaps gave 1, the loop visits index 0, and this line
        // makes the count 0 before the manager gets the map. The loop holds its own index and does
        // not ask for the count again.
        if (m_pkOwnedMap == map) m_pkOwnedMap = nullptr;
        // Without a manager there is nobody to hand the map to; it only loses its owner.
        if (manager == nullptr) continue;
        if (auto* cube = KyRecordCast<KyShadowCubeMap>(map)) manager->ReturnShadowCubeMap(cube);
        else manager->ReturnShadowMap(map);
    }
    // Covers an owned map that the installed hooks did not report.
    m_pkOwnedMap = nullptr;
    if (m_kHooks.release != nullptr) m_kHooks.release(this);
    if (updateReceivers) UpdateReceiverMaterials();
}

// Can walk forwards because m_pkOwnedMap stays set until the loop is over. Neither the dirty flags
// nor the receivers are touched here.
void KyShadowGenerator::ForgetShadowMaps() {
    const uint32_t count = CountShadowMaps();
    for (uint32_t i = 0; i < count; ++i)
        if (KyShadowMap* map = ShadowMapAt(i)) map->SetOwner(nullptr);
    m_pkOwnedMap = nullptr;
    if (m_kHooks.release != nullptr) m_kHooks.release(this);
}

// Does nothing without a manager, a visitor or a light, so callers need not check for them.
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
    // Safe to repeat: type 3 becomes 6 on activation, and a second call finds 6 outside the 2 to 4
    // range and leaves it. Deactivation takes 6 back to 3 in the same way.
    if (active && type >= 2 && type <= 4) effect->SetEffectType(static_cast<uint8_t>(type + 3));
    if (!active && type >= 5 && type <= KyDynamicEffect::kLastLightType)
        effect->SetEffectType(static_cast<uint8_t>(type - 3));
}

bool KyShadowGenerator::SetActive(bool active, bool refreshReceivers, bool keepMaps) {
    if (m_pkEffect == nullptr) return false;
    bool result = true;
    // Asking for the state already held counts as success and skips the manager, but the light's
    // type is still brought into line below.
    if (active != GetActive()) {
        KyShadowManager* manager = KyShadowManager::Get();
        // Only activation needs the light switched on; a generator can be deactivated under a dark
        // light. The null test has to stand before the manager call.
        if ((active && !m_pkEffect->GetSwitch()) || manager == nullptr ||
            !manager->ActivateShadowGenerator(this, active)) {
            result = false;
        } else {
            // ACTIVE changes only after the manager has agreed, so a refusal leaves flag and maps
            // as they were.
            SetFlag(ACTIVE, active);
            if (!active && !keepMaps) ReleaseShadowMaps();
            // ReleaseShadowMaps has already updated the receivers, so this request matters for
            // activation and for deactivation with keepMaps.
            if (refreshReceivers) UpdateReceiverMaterials();
        }
    }
    // Passes the flag as it now stands, not the state asked for. A refused activation of a type 2
    // light therefore leaves it at 2.
    FollowActivation(m_pkEffect, GetActive());
    return result;
}

bool KyShadowGenerator::AttachUnaffectedCasterNode(KyNode* node) {
    // Each node is listed at most once, so a single Remove takes it off completely.
    if (node == nullptr || m_kUnaffectedCasters.Find(node) != nullptr) return false;
    return m_kUnaffectedCasters.AddHead(node);
}

bool KyShadowGenerator::AttachUnaffectedReceiverNode(KyNode* node) {
    if (node == nullptr || m_kUnaffectedReceivers.Find(node) != nullptr) return false;
    SetNodeListsChanged(true);
    if (!m_kUnaffectedReceivers.AddHead(node)) return false;
    // Follows the successful insertion, so render objects lose their receiving flag only when the
    // list holds the node that Detach will later look up to restore it.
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
    // Looked up before anything changes: turning receiving on for a node that was not listed would
    // override a setting this generator never made.
    const bool listed = m_kUnaffectedReceivers.Find(node) != nullptr;
    if (listed) SetReceiving(node, true);
    SetNodeListsChanged(true);
    return listed && m_kUnaffectedReceivers.Remove(node);
}

// ---- Cloning

// The hooks are not copied: the click generator prepares the clone when
// it is registered, for maps of its own.
void KyShadowGenerator::CopyMembers(KyShadowGenerator* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // The light, the owned map and the node lists are not copied here; FixUpClone fills the lists
    // once the cloned nodes are known. The technique pointer is shared, since the manager owns it.
    clone->m_uFlags = m_uFlags;
    clone->m_pkTechnique = m_pkTechnique;
    clone->m_fDepthBias = m_fDepthBias;
    clone->m_fNearClippingDistance = m_fNearClippingDistance;
    clone->m_fFarClippingDistance = m_fFarClippingDistance;
    clone->m_fDirectionalFrustumWidth = m_fDirectionalFrustumWidth;
    clone->m_uSizeHint = m_uSizeHint;
    clone->m_uiShadowWriteParameter = m_uiShadowWriteParameter;
}

void KyShadowGenerator::FixUpClone(KyCloneContext& context) {
    KyObject::FixUpClone(context);
    KyObject* found = nullptr;
    // No entry in the map means this generator was not cloned in this operation, so there is
    // nothing to relate.
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = static_cast<KyShadowGenerator*>(found);
    // The unaffected nodes follow the clone like an effect's node lists.
    auto relate = [&](const KyPointerList<KyNode*>& list, bool receivers) {
        // Runs from tail to head because attaching adds at the head. For A, B, C it attaches C, B,
        // then A, and the clone's list reads A, B, C again, an order IsEqual depends on.
        for (auto* entry = list.GetTail(); entry != nullptr; entry = entry->previous) {
            KyObject* nodeClone = nullptr;
            // A node cloned in the same operation is replaced by its clone. One that was not
            // cloned is kept as the original under kRelationAll and dropped otherwise.
            KyNode* target = context.m_cloneMap.GetAt(entry->item, nodeClone) ? static_cast<KyNode*>(nodeClone)
                             : context.m_affectedNodeRelation == KyCloneContext::kRelationAll ? entry->item
                                                                                              : nullptr;
            if (target == nullptr) continue;
            if (receivers) clone->AttachUnaffectedReceiverNode(target);
            else clone->AttachUnaffectedCasterNode(target);
        }
    };
    // Under kRelationNone the clone gets no unaffected nodes, not even those that were cloned with
    // it.
    if (context.m_affectedNodeRelation == KyCloneContext::kRelationNone) return;
    relate(m_kUnaffectedCasters, false);
    // Goes through the attach function, so the target nodes' render objects stop receiving and the
    // clone is marked as changed.
    relate(m_kUnaffectedReceivers, true);
}

// ---- The file record

float KyShadowGenerator::ReadDistance(KyStream& stream) {
    float value = 0.0f;
    stream.Read(value);
    // The stream turns infinities into the largest float: not a distance.
    return std::isfinite(value) && value >= 0.0f && value < std::numeric_limits<float>::max() ? value : 0.0f;
}

void KyShadowGenerator::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // Reset so that an earlier refusal does not carry over into this load.
    m_bRecordRefused = false;
    m_ucRecordedLists = 0;
    stream.LoadFixedString(m_kLoadedTechniqueName);
    stream.Read(m_uFlags);
    // The counts are checked here, not through the stream's own count read,
    // so that a bad generator costs only itself.
    auto readList = [&](uint32_t& count) {
        stream.Read(count);
        if (m_bRecordRefused) return;
        // Dividing the bytes left avoids overflow: a count of 0x40000001 times 4 would wrap to 4
        // in 32 bits and pass. With 40 bytes left, at most 10 links are accepted.
        if (count > stream.BytesLeft() / 4) {
            m_bRecordRefused = true;
            count = 0;
            return;
        }
        stream.SetLinkIDCount(count);
        // Counts a list only once its length has been recorded with the stream, so ResolveLinks
        // knows how many lengths to take back.
        ++m_ucRecordedLists;
        for (uint32_t i = 0; i < count; ++i) stream.ReadLinkID();
    };
    readList(m_uiLoadedCasterCount);
    readList(m_uiLoadedReceiverCount);
    if (m_bRecordRefused) {
        TOV_LOG(tov::kLogErr1, "KyShadowGenerator: a node list counts more links than its record holds; refused");
        m_uiLoadedCasterCount = m_uiLoadedReceiverCount = 0;
        // Consumes the rest of the record so that reading resumes at the next object.
        stream.Skip(stream.BytesLeft());
        return;
    }
    // The light's link follows both node lists, and ResolveLinks must take it in that same
    // position.
    stream.ReadLinkID();
    stream.Read(m_fDepthBias);
    uint16_t size = 0;
    stream.Read(size);
    m_uSizeHint = size == 0 ? 1024 : size > 2048 ? 2048 : size;
    // Older records hold no such values, and the three members keep what they had, 0 in a new
    // generator.
    if (stream.GetFileVersion() >= kVersionFittingValues) {
        m_fNearClippingDistance = ReadDistance(stream);
        m_fFarClippingDistance = ReadDistance(stream);
        m_fDirectionalFrustumWidth = ReadDistance(stream);
    }
}

void KyShadowGenerator::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    // If the casters were accepted and the receivers refused, m_ucRecordedLists is 1 and one list
    // is taken back. The light's link was never read in that case, so none is resolved for it.
    if (m_bRecordRefused) {
        // What was recorded before the refusal is taken back all the same,
        // so that the objects after this one link their own ids.
        for (uint32_t list = 0; list < m_ucRecordedLists; ++list)
            for (uint32_t i = 0, count = stream.GetLinkIDCount(); i < count; ++i) stream.ResolveLinkID();
        return;
    }
    // List 0 holds the casters and list 1 the receivers, as saved. A link that is no node is
    // skipped but still consumed, which keeps the following ids aligned.
    for (uint32_t list = 0; list < 2; ++list) {
        const uint32_t count = stream.GetLinkIDCount();
        for (uint32_t i = 0; i < count; ++i) {
            // Straight onto the lists: a loaded record changes no flag.
            if (auto* node = KyDynamicCast<KyNode>(stream.ResolveLinkID()))
                (list == 0 ? m_kUnaffectedCasters : m_kUnaffectedReceivers).AddTail(node);
        }
    }
    auto* light = KyDynamicCast<KyDynamicEffect>(stream.ResolveLinkID());
    if (light == nullptr) {
        TOV_LOG(tov::kLogErr1, "KyShadowGenerator: the light link names no light; refused");
        m_bRecordRefused = true;
        // The lists were filled before the light was known, so they are emptied again and a
        // refused generator names no nodes.
        m_kUnaffectedCasters.RemoveAll();
        m_kUnaffectedReceivers.RemoveAll();
        return;
    }
    m_pkEffect = light;
    m_pkTechnique = nullptr;
    if (KyShadowManager* manager = KyShadowManager::Get()) {
        // Tries the recorded name first, then the active slots in ascending order, stopping at the
        // first that is filled. The technique can still be null if none is.
        m_pkTechnique = manager->GetActiveTechnique(m_kLoadedTechniqueName);
        for (uint16_t slot = 0; m_pkTechnique == nullptr && slot < KyShadowManager::kActiveTechniqueSlots; ++slot)
            m_pkTechnique = manager->GetActiveTechnique(slot);
        // Comes after the light and the technique are set, so the manager is handed a generator
        // that is already linked.
        manager->RegisterShadowGenerator(this);
    } else {
        // Without shadows the light still keeps the record for a later save.
        light->SetShadowGenerator(this);
    }
    m_kLoadedTechniqueName = KyFixedString();
}

bool KyShadowGenerator::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    // SaveBinary writes this same name, so the two tests for a technique have to stay alike.
    if (m_pkTechnique != nullptr) stream.RegisterFixedString(m_pkTechnique->GetName());
    return true;
}

// The order of writes is the format LoadBinary reads: name, flags, casters, receivers, light,
// bias, size, then the three distances. A change here needs its match there and in ResolveLinks.
void KyShadowGenerator::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveFixedString(m_pkTechnique != nullptr ? m_pkTechnique->GetName() : KyFixedString());
    stream.Write(m_uFlags);
    for (const KyPointerList<KyNode*>* list : {&m_kUnaffectedCasters, &m_kUnaffectedReceivers}) {
        stream.Write(list->GetSize());
        for (auto* entry = list->GetHead(); entry != nullptr; entry = entry->next) stream.SaveLinkID(entry->item);
    }
    stream.SaveLinkID(m_pkEffect);
    stream.Write(m_fDepthBias);
    stream.Write(m_uSizeHint);
    stream.Write(m_fNearClippingDistance);
    stream.Write(m_fFarClippingDistance);
    stream.Write(m_fDirectionalFrustumWidth);
}

bool KyShadowGenerator::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* generator = static_cast<const KyShadowGenerator*>(other);
    // Compares by pointer, so a clone attached to a cloned light is not equal to its source.
    // Flags, bias, size and distances take no part.
    if (m_pkEffect != generator->m_pkEffect || m_pkTechnique != generator->m_pkTechnique) return false;
    auto same = [](const KyPointerList<KyNode*>& a, const KyPointerList<KyNode*>& b) {
        // Equal sizes guarantee that y is not null while x is not, so the loop tests only x. Order
        // counts: A, B differs from B, A.
        if (a.GetSize() != b.GetSize()) return false;
        for (auto *x = a.GetHead(), *y = b.GetHead(); x != nullptr; x = x->next, y = y->next)
            if (x->item != y->item) return false;
        return true;
    };
    return same(m_kUnaffectedCasters, generator->m_kUnaffectedCasters) &&
           same(m_kUnaffectedReceivers, generator->m_kUnaffectedReceivers);
}
