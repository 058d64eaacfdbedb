// The dynamic-effect base: node lists, serial numbers, record and cloning.
#include "engine/main/scene/KyDynamicEffect.h"

#include <atomic>

#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/stream/KyStream.h"

// Links an effect to the nodes it acts on and to an optional shadow generator, and carries those
// links through saving, loading and cloning. The affected list is two-sided: a node is told
// whenever it enters or leaves. The unaffected list is known to the effect alone, and it is the
// one written to the record. Cloning takes two steps: CopyMembers copies plain state and the
// generator, then FixUpClone fills the node lists once the clone map can be consulted.
KY_IMPLEMENT_RTTI(KyDynamicEffect, KyAVObject)

namespace {

constexpr uint32_t kVersionSwitch = 0x0A010066;  // 10.1.0.102
std::atomic<uint32_t> s_nextIndex{0};

}  // namespace

// The shared atomic counter gives effects built on different threads different numbers. Relaxed
// order is enough because no other data is published through it.
KyDynamicEffect::KyDynamicEffect() : m_uiIndex(s_nextIndex.fetch_add(1, std::memory_order_relaxed)) {}

KyDynamicEffect::~KyDynamicEffect() {
    DetachAllAffectedNodes();
    DetachAllUnaffectedNodes();
    if (m_spShadowGenerator) {
        // Others may still hold the generator, so its pointer back to this effect is cleared
        // before the manager is asked to delete it.
        m_spShadowGenerator->SetDynamicEffect(nullptr);
        if (KyShadowManager* manager = KyShadowManager::Get()) manager->DeleteShadowGenerator(m_spShadowGenerator);
        m_spShadowGenerator = nullptr;
    }
}

KyShadowGenerator* KyDynamicEffect::GetShadowGenerator() const {
    return m_spShadowGenerator;
}

// The light's form follows its generator: a shadowed type while an active
// generator is set (receivers' shaders and constants look lights up by it),
// the plain type without one. An inactive generator leaves the plain type,
// which its activation raises later.
void KyDynamicEffect::SetShadowGenerator(KyShadowGenerator* generator) {
    m_spShadowGenerator = generator;
    KyShadowGenerator::FollowActivation(this, generator != nullptr && generator->GetActive());
}

bool KyDynamicEffect::AttachAffectedNode(KyNode* node) {
    // Refusing duplicates keeps one list entry per node, so each AttachEffect is matched by a
    // single DetachEffect.
    if (node == nullptr || m_kAffectedNodeList.Find(node) != nullptr) return false;
    // The node is told only after the entry exists; a failed insertion leaves both sides
    // unchanged.
    if (!m_kAffectedNodeList.AddHead(node)) return false;
    node->AttachEffect(this);
    return true;
}

bool KyDynamicEffect::DetachAffectedNode(KyNode* node) {
    // Remove fails for a node that is not listed, which then gets no DetachEffect call.
    if (node == nullptr || !m_kAffectedNodeList.Remove(node)) return false;
    node->DetachEffect(this);
    return true;
}

bool KyDynamicEffect::DetachAllAffectedNodes() {
    // Taken before the loop empties the list, since the result tells whether there was anything to
    // detach.
    const bool any = !m_kAffectedNodeList.IsEmpty();
    while (!m_kAffectedNodeList.IsEmpty()) m_kAffectedNodeList.RemoveHead()->DetachEffect(this);
    return any;
}

bool KyDynamicEffect::AttachUnaffectedNode(KyNode* node) {
    if (node == nullptr || m_kUnaffectedNodeList.Find(node) != nullptr) return false;
    return m_kUnaffectedNodeList.AddHead(node);
}

bool KyDynamicEffect::IsUnaffectedNode(const KyNode* node) const {
    return m_kUnaffectedNodeList.Find(const_cast<KyNode*>(node)) != nullptr;
}

bool KyDynamicEffect::DetachAllUnaffectedNodes() {
    const bool any = !m_kUnaffectedNodeList.IsEmpty();
    m_kUnaffectedNodeList.RemoveAll();
    return any;
}

void KyDynamicEffect::LoadBinary(KyStream& stream) {
    KyAVObject::LoadBinary(stream);
    // Older files carry no such flag; reading it anyway would shift every later read, so m_bOn
    // keeps its present value.
    if (stream.GetFileVersion() >= kVersionSwitch) stream.Read(m_bOn);
    stream.ReadLinkIDList();
}

void KyDynamicEffect::ResolveLinks(KyStream& stream) {
    KyAVObject::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    // A link that yields no KyNode becomes null, which AttachUnaffectedNode ignores, as it does a
    // repeated node.
    for (uint32_t i = 0; i < count; ++i) AttachUnaffectedNode(KyDynamicCast<KyNode>(stream.ResolveLinkID()));
}

bool KyDynamicEffect::RegisterForSave(KyStream& stream) {
    if (!KyAVObject::RegisterForSave(stream)) return false;
    // The generator's record links to the light, not the other way round:
    // it is written beside the light and finds it again when linked.
    if (m_spShadowGenerator) m_spShadowGenerator->RegisterForSave(stream);
    return true;
}

void KyDynamicEffect::SaveBinary(KyStream& stream) {
    KyAVObject::SaveBinary(stream);
    stream.Write(m_bOn);
    stream.Write(m_kUnaffectedNodeList.GetSize());
    // Written from the tail because loading adds at the head: a list C, B, A is saved as A, B, C
    // and loads as C, B, A again.
    for (auto* node = m_kUnaffectedNodeList.GetTail(); node != nullptr; node = node->previous)
        stream.SaveLinkID(node->item);
}

bool KyDynamicEffect::IsEqual(const KyObject* other) const {
    if (!KyAVObject::IsEqual(other)) return false;
    const auto* effect = static_cast<const KyDynamicEffect*>(other);
    // Unaffected nodes are compared by number, not identity. The serial number is left out, as it
    // differs between any two effects.
    return m_bOn == effect->m_bOn && m_ucEffectType == effect->m_ucEffectType &&
           m_kUnaffectedNodeList.GetSize() == effect->m_kUnaffectedNodeList.GetSize();
}

void KyDynamicEffect::GetDebugStrings(KyDebugStringArray& strings) const {
    KyAVObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyDynamicEffect::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_bOn", m_bOn));
    strings.Add(KyGetDebugStringUInt8("m_ucEffectType", m_ucEffectType));
    strings.Add(KyGetDebugStringUInt("m_uiIndex", m_uiIndex));
}

void KyDynamicEffect::CopyMembers(KyDynamicEffect* clone, KyCloneContext& context) {
    KyAVObject::CopyMembers(clone, context);
    // m_uiIndex is not copied: the clone keeps the number its own constructor drew.
    clone->m_uiPushCount = m_uiPushCount;
    clone->m_uiRevision = m_uiRevision;
    clone->m_bOn = m_bOn;
    clone->m_ucEffectType = m_ucEffectType;
    if (!m_spShadowGenerator) return;
    KyPointer<KyShadowGenerator> generator = static_cast<KyShadowGenerator*>(m_spShadowGenerator->CreateClone(context));
    if (!generator) return;
    // The generator's clone must point at the new effect before the manager receives it.
    generator->SetDynamicEffect(clone);
    if (!clone->m_bOn) generator->ClearActiveFlag();
    KyShadowManager* manager = KyShadowManager::Get();
    // Stored directly only when there is no manager or it declines the generator.
    if (manager == nullptr || !manager->AddShadowGenerator(generator)) clone->m_spShadowGenerator = generator;
}

void KyDynamicEffect::FixUpClone(KyCloneContext& context) {
    KyAVObject::FixUpClone(context);
    // Comes before the early returns, so the generator is fixed up even when node relations are
    // not wanted.
    if (m_spShadowGenerator) m_spShadowGenerator->FixUpClone(context);
    if (context.m_affectedNodeRelation == KyCloneContext::kRelationNone) return;
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = static_cast<KyDynamicEffect*>(found);
    const bool keepSource = context.m_affectedNodeRelation == KyCloneContext::kRelationAll;
    auto relate = [&](const KyPointerList<KyNode*>& list, bool affected) {
        for (auto* node = list.GetTail(); node != nullptr; node = node->previous) {
            KyObject* nodeClone = nullptr;
            // Given a cloned node N1 and an uncloned N2, the clone gets N1's clone in either mode,
            // but N2 itself only under kRelationAll; otherwise N2 is skipped.
            KyNode* target = context.m_cloneMap.GetAt(node->item, nodeClone) ? static_cast<KyNode*>(nodeClone)
                             : keepSource                                 ? node->item
                                                                          : nullptr;
            if (target == nullptr) continue;
            if (affected) clone->AttachAffectedNode(target);
            else clone->AttachUnaffectedNode(target);
        }
    };
    relate(m_kAffectedNodeList, true);
    relate(m_kUnaffectedNodeList, false);
}
