// The shadow visitor: caster and receiver lists of a light.
#include "engine/main/shadows/KyShadowVisitor.h"

#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/scene/nodes/KyLODNode.h"
#include "engine/main/shadows/KyShadowGenerator.h"

// Builds a light's caster or receiver list in two phases: GatherObjects appends what lies under
// the light's affected nodes, then RemoveObjects takes out what lies under its unaffected nodes
// and the generator's own. Both walks ask ShouldProcessNodeChildren, so an object listed whole is
// also removed whole. The exclude test is one static pointer shared by all visitors, and it is
// asked only while gathering.
const KyRTTI KyShadowVisitor::ms_RTTI("KyShadowVisitor", nullptr);
const KyRTTI KyDefaultShadowVisitor::ms_RTTI("KyDefaultShadowVisitor", &KyShadowVisitor::ms_RTTI);

// Module start-up and shutdown only.
KyShadowVisitor::ExcludeTest KyShadowVisitor::ms_pfnCasterFilter = nullptr;

KyShadowVisitor::~KyShadowVisitor() = default;

bool KyShadowVisitor::ExcludeFromShadows(const KyAVObject* object) {
    return ms_pfnCasterFilter != nullptr && ms_pfnCasterFilter(object);
}

void KyShadowVisitor::SetExcludeFromShadowsTest(ExcludeTest test) {
    ms_pfnCasterFilter = test;
}

void KyShadowVisitor::GenerateCasterList(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& casters,
                                         bool includeCulled) {
    // Emptied before the null check, so a null generator or one without a light leaves an empty
    // list, not the previous result.
    casters.RemoveAll();
    if (generator != nullptr) GenerateList(generator, casters, includeCulled, generator->GetUnaffectedCasterNodes());
}

void KyShadowVisitor::GenerateReceiverList(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& receivers,
                                           bool includeCulled) {
    receivers.RemoveAll();
    if (generator != nullptr)
        GenerateList(generator, receivers, includeCulled, generator->GetUnaffectedReceiverNodes());
}

void KyShadowVisitor::GenerateList(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& list,
                                   bool includeCulled, const KyPointerList<KyNode*>& generatorUnaffected) {
    const KyDynamicEffect* light = generator->GetDynamicEffect();
    if (light == nullptr) return;
    for (auto* entry = light->GetAffectedNodeList().GetHead(); entry != nullptr; entry = entry->next)
        GatherObjects(entry->item, list, includeCulled);
    // Removal must wait until all gathering is done: it acts only on what is already listed, so an
    // unaffected subtree inside an affected one would be added again by a later gather.
    for (auto* entry = light->GetUnaffectedNodeList().GetHead(); entry != nullptr; entry = entry->next)
        RemoveObjects(entry->item, list);
    for (auto* entry = generatorUnaffected.GetHead(); entry != nullptr; entry = entry->next)
        RemoveObjects(entry->item, list);
}

void KyShadowVisitor::GatherObjects(KyAVObject* object, KyPointerList<KyAVObject*>& list, bool includeCulled) {
    // A culled node ends the walk here, hiding its whole subtree even where the children
    // themselves are not culled.
    if (object == nullptr || (!includeCulled && object->GetAppCulled())) return;
    if (!ShouldProcessNodeChildren(object)) {
        if (!ExcludeFromShadows(object)) list.AddTail(object);
        return;
    }
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
        KyAVObject* child = node->GetAt(i);
        if (child == nullptr) continue;
        // Render objects do not go through the recursive call, so the culling and exclude tests
        // are repeated for them here. A child that is neither a render object nor flagged as a
        // node is passed over.
        if (KyIsKindOf(&KyRenderObject::ms_RTTI, child)) {
            if ((includeCulled || !child->GetAppCulled()) && !ExcludeFromShadows(child)) list.AddTail(child);
        } else if (child->GetFlag(KyAVObject::kIsNode)) {
            GatherObjects(child, list, includeCulled);
        }
    }
}

void KyShadowVisitor::RemoveObjects(KyAVObject* object, KyPointerList<KyAVObject*>& list) {
    if (object == nullptr) return;
    // Unlike gathering, the walk goes on below an unopened node: geometry that was listed because
    // one level's node is itself in the affected list still comes out when the node above it is
    // unaffected.
    if (!ShouldProcessNodeChildren(object)) list.Remove(object);
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
        KyAVObject* child = node->GetAt(i);
        if (child == nullptr) continue;
        if (KyIsKindOf(&KyRenderObject::ms_RTTI, child)) list.Remove(child);
        else if (child->GetFlag(KyAVObject::kIsNode)) RemoveObjects(child, list);
    }
}

bool KyDefaultShadowVisitor::ShouldProcessNodeChildren(const KyAVObject* node) {
    return !KyIsKindOf(&KyLODNode::ms_RTTI, node);
}
