// Nodes: children, effects, the update passes over a subtree, state
// propagation, cloning, equality and records.
#include "engine/main/scene/KyNode.h"

#include <initializer_list>
#include <cstdio>
#include <vector>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/stream/KyStream.h"

// Holds children in an array with gaps and runs the engine's passes over the subtree by recursion.
// Transforms and controllers go down while bounds are gathered on the way back; effect and
// property states are pushed from parent to child, each node adding its own. A child's parent
// pointer and its slot change together, as do a node's effect list and the effect's list of
// affected nodes. Loading reads link IDs first, turns them into children and effects later, and
// checks the depth once the tree is linked.
KY_IMPLEMENT_RTTI(KyNode, KyAVObject)
KY_IMPLEMENT_CLONING(KyNode)

KyNode::KyNode(uint16_t initialChildCount) : m_kChildren(initialChildCount, 1) {
    SetFlag(kIsNode, true);
}

KyNode::~KyNode() {
    // Effects keep plain pointers to the nodes they affect, so they must forget this one before it
    // goes. Children may outlive the node through other holders, so their parent pointers are
    // cleared too.
    DetachAllEffects();
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) RemoveChildAt(i);
}

// ---- Children

void KyNode::RemoveChildAt(uint32_t index) {
    KyPointer<KyAVObject> child = m_kChildren.GetAt(index);
    if (!child) return;
    child->m_pkParent = nullptr;
    // The slot is emptied, not closed up, so the other children keep their indices.
    m_kChildren.SetAt(index, nullptr);
}

void KyNode::AttachChild(KyAVObject* child, bool firstAvailable) {
    if (child == nullptr) return;
    // Keeps the child alive should SetParent make a former parent drop the last reference.
    KyPointer<KyAVObject> hold(child);
    child->SetParent(this);
    if (firstAvailable) m_kChildren.AddFirstEmpty(child);
    else m_kChildren.Add(child);
}

KyPointer<KyAVObject> KyNode::DetachChild(KyAVObject* child) {
    if (child == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        if (m_kChildren.GetAt(i) != child) continue;
        // Taken before the slot is cleared, so the child survives for the caller even if the slot
        // was its last holder.
        KyPointer<KyAVObject> detached(child);
        RemoveChildAt(i);
        return detached;
    }
    return nullptr;
}

KyPointer<KyAVObject> KyNode::DetachChildAt(uint32_t index) {
    if (index >= m_kChildren.GetSize()) return nullptr;
    KyPointer<KyAVObject> detached = m_kChildren.GetAt(index);
    RemoveChildAt(index);
    return detached;
}

// Puts the child in the slot and returns what was there, still held. The same child again changes
// nothing, and a null child just empties the slot.
KyPointer<KyAVObject> KyNode::SetAt(uint32_t index, KyAVObject* child) {
    KyPointer<KyAVObject> previous = index < m_kChildren.GetAllocatedSize() ? m_kChildren.GetAt(index) : nullptr;
    if (previous == child) return previous;
    if (previous) RemoveChildAt(index);
    if (child != nullptr) {
        KyPointer<KyAVObject> hold(child);
        child->SetParent(this);
        // If the array refuses the child, the parent pointer is taken back, so no child points to
        // a node that does not list it.
        if (!m_kChildren.SetAt(index, child)) child->m_pkParent = nullptr;
    }
    return previous;
}

// Grows only: false when there is already room for `size`, or when the resize fails.
bool KyNode::GrowChildArray(uint16_t size) {
    if (m_kChildren.GetAllocatedSize() >= size) return false;
    return m_kChildren.SetSize(size);
}

// ---- Effects

bool KyNode::AttachEffect(KyDynamicEffect* effect) {
    // An effect is listed once per node; null and repeats are refused.
    if (effect == nullptr || m_kEffectList.Find(effect) != nullptr) return false;
    // New effects go to the head, so the list runs from newest to oldest. Saving and cloning walk
    // it from the tail for that reason.
    if (!m_kEffectList.AddHead(effect)) return false;
    effect->AttachAffectedNode(this);
    return true;
}

bool KyNode::DetachEffect(KyDynamicEffect* effect) {
    if (effect == nullptr || !m_kEffectList.Remove(effect)) return false;
    effect->DetachAffectedNode(this);
    return true;
}

bool KyNode::DetachAllEffects() {
    const bool any = !m_kEffectList.IsEmpty();
    while (!m_kEffectList.IsEmpty()) m_kEffectList.RemoveHead()->DetachAffectedNode(this);
    return any;
}

// ---- Update passes

void KyNode::UpdateControllers(float time) {
    KyAVObject::UpdateControllers(time);
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->UpdateControllers(time);
}

// A radius of zero means an empty bound. With child radii 0, 2 and 3, the first is skipped, the
// second copied and the third merged. The copy matters because a reset clears the radius and
// leaves the old centre behind.
void KyNode::MergeChildBound(const KyAVObject* child) {
    const KyBound& bound = child->GetWorldBound();
    if (bound.radius == 0.0f) return;
    if (m_kWorldBound.radius == 0.0f) m_kWorldBound = bound;
    else m_kWorldBound.Merge(bound);
}

void KyNode::UpdateDownward(KyUpdateProcess& process) {
    // The whole subtree keeps its last world data and bound, and the parent still merges that
    // bound.
    if (GetFlag(kSkipUpdate)) return;
    if (process.m_bUpdateControllers) UpdateObjectControllers(process.m_fTime, true);
    // Controllers run before this, so the world data sees their new values; children come after,
    // since theirs builds on it.
    UpdateWorldData();
    m_kWorldBound.radius = 0.0f;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        KyAVObject* child = GetAt(i);
        if (child == nullptr) continue;
        child->UpdateDownward(process);
        MergeChildBound(child);
    }
}

// Relies on the flags SetUpdateSelectionFlags left, so those must be set again after controllers
// are added or removed.
void KyNode::UpdateSelectedDownward(KyUpdateProcess& process) {
    UpdateObjectControllers(process.m_fTime, GetFlag(kSelectivePropertyControllers));
    if (GetFlag(kSelectiveTransforms)) UpdateWorldData();
    m_kWorldBound.radius = 0.0f;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        KyAVObject* child = GetAt(i);
        if (child == nullptr) continue;
        if (child->GetFlag(kSelectiveUpdate)) {
            if (child->GetFlag(kSelectiveRigid)) child->UpdateRigidDownwardPass(process);
            else child->UpdateSelectedDownward(process);
        }
        // Outside the test above: this node's bound was reset, so children that were not updated
        // must still be counted.
        MergeChildBound(child);
    }
}

void KyNode::UpdateRigidDownwardPass(KyUpdateProcess& process) {
    UpdateObjectControllers(process.m_fTime, GetFlag(kSelectivePropertyControllers));
    if (GetFlag(kSelectiveTransforms)) {
        UpdateWorldData();
        // A rigid subtree moves as one piece, so the stored node bound is carried along instead of
        // merging the children. UpdateNodeBound must have filled it.
        m_kWorldBound.Update(m_kNodeBound, m_kWorld);
    }
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        KyAVObject* child = GetAt(i);
        if (child != nullptr && child->GetFlag(kSelectiveUpdate)) child->UpdateRigidDownwardPass(process);
    }
}

void KyNode::UpdateWorldBound() {
    m_kWorldBound.radius = 0.0f;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) MergeChildBound(child);
}

// Rebuilds the bound here and in each ancestor from the children's current bounds; no transform is
// recomputed.
void KyNode::UpdateUpward() {
    UpdateWorldBound();
    if (m_pkParent != nullptr) m_pkParent->UpdateUpward();
}

void KyNode::UpdateNodeBound() {
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->UpdateNodeBound();
    KyTransform inverse;
    m_kWorld.Invert(inverse);
    // Brings the world bound into the node's own space, after the children have done the same.
    // With the node at x = 10 and the bound's centre at x = 12, the stored centre is x = 2; if the
    // node moves to 15, the rigid pass puts the centre at 17.
    m_kNodeBound.Update(m_kWorldBound, inverse);
}

// `transforms` comes down and says that an ancestor moves; `selective` and `rigid` go back up to
// the parent. A node is selective if it moves, has any controller, or has a selective child.
void KyNode::SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) {
    const bool ownTransformController = HasTransformController();
    transforms = transforms || ownTransformController || GetFlag(kAlwaysAnimated);
    selective = transforms;
    rigid = true;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        KyAVObject* child = GetAt(i);
        if (child == nullptr) continue;
        bool childSelective = false;
        bool childRigid = true;
        child->SetUpdateSelectionFlags(childSelective, transforms, childRigid);
        selective = selective || childSelective;
        // One child that moves on its own is enough to make the node not rigid.
        rigid = rigid && childRigid;
    }
    const bool propertyControllers = PropertiesHaveControllers();
    if (propertyControllers || GetControllers() != nullptr) selective = true;
    SetFlag(kSelectiveUpdate, selective);
    SetFlag(kSelectiveTransforms, transforms);
    SetFlag(kSelectivePropertyControllers, propertyControllers);
    SetFlag(kSelectiveRigid, rigid);
    // Changed after the flag is stored: the node's contents still move as one piece, but seen from
    // the parent the node moves by itself. The parent therefore has to merge bounds again.
    if (ownTransformController) rigid = false;
}

// Depth first, the node itself before its children, so with duplicate names the first in that
// order is found.
KyAVObject* KyNode::GetObjectByName(const KyFixedString& name) {
    if (KyAVObject* found = KyAVObject::GetObjectByName(name)) return found;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        KyAVObject* child = GetAt(i);
        if (child == nullptr) continue;
        if (KyAVObject* found = child->GetObjectByName(name)) return found;
    }
    return nullptr;
}

void KyNode::GetObjectsByType(const KyRTTI* rtti, KyTArray<KyAVObject*>& found, bool exact) {
    KyAVObject::GetObjectsByType(rtti, found, exact);
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->GetObjectsByType(rtti, found, exact);
}

void KyNode::OnVisible(KyCullingProcess& culler) {
    // An empty bound means that no child has anything to show.
    if (m_kWorldBound.radius == 0.0f) return;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        KyAVObject* child = GetAt(i);
        if (child != nullptr && !child->GetFlag(kNotCulledByParent)) child->Cull(culler);
    }
}

void KyNode::ReleaseRendererData(KyRenderer& renderer) {
    KyAVObject::ReleaseRendererData(renderer);
    for (auto* entry = m_kEffectList.GetHead(); entry != nullptr; entry = entry->next)
        renderer.ReleaseEffectRendererData(entry->item);
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->ReleaseRendererData(renderer);
}

// ---- State propagation

void KyNode::PushPropertiesDown(KyPropertyState* state) {
    KyPointer<KyPropertyState> local = PushLocalProperties(state, true);
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->PushPropertiesDown(local);
}

KyPointer<KyDynamicEffectState> KyNode::UpdateEffectsUpward() {
    // The recursion reaches the root first and adds effects on the way back, so a nearer node's
    // environment or fog map replaces one from further up.
    KyPointer<KyDynamicEffectState> state =
        m_pkParent != nullptr ? m_pkParent->UpdateEffectsUpward() : KyPointer<KyDynamicEffectState>();
    return PushLocalEffects(state, false);
}

void KyNode::PushEffectsDown(KyDynamicEffectState* state) {
    KyPointer<KyDynamicEffectState> local = PushLocalEffects(state, true);
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->PushEffectsDown(local);
}

namespace {

// A light whose state reaches a node has its generator's maps redrawn.
void FlagShadowGenerator(KyDynamicEffect* effect) {
    KyShadowGenerator* generator = effect != nullptr ? effect->GetShadowGenerator() : nullptr;
    if (generator == nullptr) return;
    generator->SetNodeListsChanged(true);
}

}  // namespace

// Returns the state it was given when the node neither excludes nor adds an effect, so whole
// subtrees can share one record. The first exclusion makes a clone and later changes go into that
// clone.
KyPointer<KyDynamicEffectState> KyNode::PushLocalEffects(KyDynamicEffectState* state, bool copyOnWrite) {
    KyPointer<KyDynamicEffectState> result(state);
    bool copied = false;
    if (state != nullptr) {
        for (const auto* light = state->GetLights(); light != nullptr; light = light->next)
            FlagShadowGenerator(light->effect);
        // Effects that exclude this node leave the state.
        auto dropExcluded = [&](KyDynamicEffect* effect) {
            if (effect == nullptr || !effect->IsUnaffectedNode(this)) return;
            if (!copied) {
                result = state->Clone();
                copied = true;
                if (!result) return;
            }
            result->RemoveEffect(effect);
        };
        // Walks the incoming state while the removals happen in the clone, so no node is freed
        // under the loop.
        for (const auto* list : {state->GetLights(), state->GetProjectedLights(), state->GetProjectedShadows()})
            for (; list != nullptr; list = list->next) dropExcluded(list->effect);
        dropExcluded(state->GetEnvironmentMap());
        dropExcluded(state->GetFogMap());
        if (copied && !result) return state;
    }
    if (!m_kEffectList.IsEmpty()) {
        if (!result) {
            result = new (std::nothrow) KyDynamicEffectState();
            copied = true;
        } else if (copyOnWrite && !copied) {
            // The incoming state also serves the parent's other children, which must not receive
            // this node's effects.
            result = result->Clone();
            copied = true;
        }
        if (!result) return state;
        // Runs from newest to oldest. If a node holds two fog maps, the one attached first is
        // added last and keeps the slot.
        for (auto* node = m_kEffectList.GetHead(); node != nullptr; node = node->next) {
            FlagShadowGenerator(node->item);
            result->AddEffect(node->item);
        }
    }
    // Only a state made here is new to the cache; Share may replace it with an equal one already
    // registered.
    if (copied && KyDynamicEffectStateManager::Get() != nullptr) KyDynamicEffectStateManager::Get()->Share(result);
    return result;
}

// ---- Cloning

void KyNode::CopyMembers(KyNode* clone, KyCloneContext& context) {
    KyAVObject::CopyMembers(clone, context);
    // Sized first so each clone lands at its original's index and gaps stay gaps. Effects wait for
    // FixUpClone, when the clone map can tell which of them were cloned too.
    clone->m_kChildren.SetSize(m_kChildren.GetSize());
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        KyAVObject* child = GetAt(i);
        if (child != nullptr) clone->SetAt(i, static_cast<KyAVObject*>(child->CreateClone(context)));
    }
}

void KyNode::FixUpClone(KyCloneContext& context) {
    KyAVObject::FixUpClone(context);
    KyObject* found = nullptr;
    if (!m_kEffectList.IsEmpty() && context.m_effectRelation != KyCloneContext::kRelationNone &&
        context.m_cloneMap.GetAt(this, found)) {
        auto* cloneNode = static_cast<KyNode*>(found);
        // AttachEffect adds at the head, so going from the tail keeps the order: for A, B it
        // attaches B, then A.
        for (auto* node = m_kEffectList.GetTail(); node != nullptr; node = node->previous) {
            KyObject* effectClone = nullptr;
            // An effect cloned along with the tree is replaced by its clone. Otherwise the
            // original is attached, unless the relation asks for cloned effects only.
            if (context.m_cloneMap.GetAt(node->item, effectClone))
                cloneNode->AttachEffect(static_cast<KyDynamicEffect*>(effectClone));
            else if (context.m_effectRelation != KyCloneContext::kRelationCloned)
                cloneNode->AttachEffect(node->item);
        }
    }
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->FixUpClone(context);
}

// ---- Equality and debug strings

bool KyNode::IsEqual(const KyObject* other) const {
    // The cast below depends on the base comparison refusing null and objects of another type.
    if (!KyAVObject::IsEqual(other)) return false;
    const auto* node = static_cast<const KyNode*>(other);
    if (GetChildCount() != node->GetChildCount()) return false;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) {
        const KyAVObject* mine = GetAt(i);
        const KyAVObject* theirs = node->GetAt(i);
        // A gap equals only a gap at the same index.
        if (mine == nullptr || theirs == nullptr) {
            if (mine != theirs) return false;
        } else if (!mine->IsEqual(theirs)) {
            return false;
        }
    }
    if (m_kEffectList.GetSize() != node->m_kEffectList.GetSize()) return false;
    auto* theirs = node->m_kEffectList.GetHead();
    for (auto* mine = m_kEffectList.GetHead(); mine != nullptr; mine = mine->next, theirs = theirs->next) {
        // Order does not matter for effects: X, Y equals Y, X, because a mismatch at the same
        // position leads to a search of the whole list.
        if (mine->item->IsEqual(theirs->item)) continue;
        bool anywhere = false;
        for (auto* any = node->m_kEffectList.GetHead(); any != nullptr && !anywhere; any = any->next)
            anywhere = mine->item->IsEqual(any->item);
        if (!anywhere) return false;
    }
    return true;
}

void KyNode::GetDebugStrings(KyDebugStringArray& strings) const {
    KyAVObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyNode::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_bVisual", m_kWorldBound.radius != 0.0f));
    int32_t index = 0;
    for (auto* node = m_kEffectList.GetHead(); node != nullptr; node = node->next) {
        char label[32];
        // The longest label, with a ten-digit index, takes 18 characters and the terminator, so it
        // fits.
        snprintf(label, sizeof(label), "effect[%d]", index++);
        strings.Add(KyGetDebugStringPointer(label, node->item));
    }
}

// ---- Streaming

void KyNode::LoadBinary(KyStream& stream) {
    KyAVObject::LoadBinary(stream);
    // Set again after the base has read its part, so the flag holds whatever was loaded.
    SetFlag(kIsNode, true);
    // Children first, then effects: the order in which SaveBinary writes them and ResolveLinks
    // uses them up.
    stream.ReadLinkIDList();
    stream.ReadLinkIDList();
}

void KyNode::ResolveLinks(KyStream& stream) {
    KyAVObject::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    if (count > KyTArray<KyPointer<KyAVObject>>::kMaxSize) {
        stream.MarkDamaged("a node has more than 65,535 children");
        // The IDs are still consumed, so that the next count read is that of the effects.
        for (uint32_t i = 0; i < count; ++i) stream.ResolveLinkID();
    } else {
        if (count > 0) m_kChildren.SetSize(count);
        for (uint32_t i = 0; i < count; ++i) {
            KyAVObject* child = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
            // A child that already has a parent (a file that lists it twice)
            // stays with its first parent.
            if (child == nullptr || child->GetParent() != nullptr) continue;
            // A root has no parent and so passes the test above. Listed below its own grandchild
            // it would close a loop, and the recursive passes would never end.
            if (IsSelfOrAncestor(child)) {
                stream.MarkDamaged("a node is listed below itself");
                continue;
            }
            SetAt(i, child);
        }
    }
    const uint32_t effects = stream.GetLinkIDCount();
    // AttachEffect refuses the null that an unresolved link or an object of another type gives.
    for (uint32_t i = 0; i < effects; ++i) AttachEffect(KyDynamicCast<KyDynamicEffect>(stream.ResolveLinkID()));
}

bool KyNode::IsSelfOrAncestor(const KyAVObject* object) const {
    for (const KyAVObject* walk = this; walk != nullptr; walk = walk->GetParent())
        if (walk == object) return true;
    return false;
}

void KyNode::FinishLinks(KyStream& stream) {
    KyAVObject::FinishLinks(stream);
    // Only the root checks, once for the whole tree.
    if (GetParent() != nullptr) return;
    // The update passes recurse: a loaded tree's depth is bounded.
    struct Entry {
        const KyNode* node;
        uint32_t depth;
    };
    // Walked with a list of its own, because recursing to measure the depth could itself run too
    // deep. The root counts as 1, so a node at exactly kMaxLoadedDepth still passes; children that
    // are not nodes are not counted.
    std::vector<Entry> pending{{this, 1}};
    while (!pending.empty()) {
        const Entry entry = pending.back();
        pending.pop_back();
        if (entry.depth > kMaxLoadedDepth) {
            stream.MarkDamaged("a tree is deeper than the engine allows");
            return;
        }
        for (uint32_t i = 0; i < entry.node->GetArrayCount(); ++i)
            if (const auto* child = KyDynamicCast<KyNode>(entry.node->GetAt(i)))
                pending.push_back({child, entry.depth + 1});
    }
}

bool KyNode::RegisterForSave(KyStream& stream) {
    // When the base answers false, nothing below is registered by this call.
    if (!KyAVObject::RegisterForSave(stream)) return false;
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i)
        if (KyAVObject* child = GetAt(i)) child->RegisterForSave(stream);
    // Effects may hang outside the saved tree; registering them gives SaveBinary links to write.
    for (auto* node = m_kEffectList.GetHead(); node != nullptr; node = node->next) node->item->RegisterForSave(stream);
    return true;
}

void KyNode::SaveBinary(KyStream& stream) {
    KyAVObject::SaveBinary(stream);
    // The size includes empty slots, which are written as null links so that indices survive a
    // reload.
    stream.Write(static_cast<uint32_t>(m_kChildren.GetSize()));
    for (uint32_t i = 0; i < m_kChildren.GetSize(); ++i) stream.SaveLinkID(GetAt(i));
    stream.Write(m_kEffectList.GetSize());
    // Written from the tail because loading attaches at the head: A, B is saved as B, A and comes
    // back as A, B.
    for (auto* node = m_kEffectList.GetTail(); node != nullptr; node = node->previous) stream.SaveLinkID(node->item);
}

// ---- Starting animations (declared with the controllers)

void KyTimeController::StartAnimations(KyObjectNET* object, float time) {
    if (object == nullptr) return;
    for (KyTimeController* controller = object->GetControllers(); controller != nullptr;
         controller = controller->GetNext())
        controller->Start(time);
    auto* placed = KyDynamicCast<KyAVObject>(object);
    // A property passed in by the loop below ends here: it has controllers but no properties or
    // children to visit.
    if (placed == nullptr) return;
    for (auto* node = placed->GetPropertyList().GetHead(); node != nullptr; node = node->next)
        if (node->item->GetControllers() != nullptr) StartAnimations(node->item, time);
    if (auto* group = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < group->GetArrayCount(); ++i) StartAnimations(group->GetAt(i), time);
    }
}
