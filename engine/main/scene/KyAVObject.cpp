// Placed objects: update passes, properties, cloning, equality, records.
#include "engine/main/scene/KyAVObject.h"

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/stream/KyStream.h"

// Gives a scene object its transforms, properties, controllers and collision link, and carries
// them through updating, cloning, comparing and streaming. A full update runs controllers, then
// world transform, then bound, and finally tells the parent; a selected update does only what the
// flags from SetUpdateSelectionFlags ask for. The property list stores raw pointers with one
// counted reference each, so additions and removals go through the methods here that adjust it.
// Properties are added at the front, which is why cloning and saving walk the list from its tail.
KY_IMPLEMENT_RTTI(KyAVObject, KyObjectNET)
KY_IMPLEMENT_RTTI(KyCollisionObject, KyObject)

namespace {

constexpr uint32_t kVersionDepthSortBit = 0x14000004;  // 20.0.0.4

KyPointer<KyUpdateProcess> s_defaultProcess;  // main thread

}  // namespace

KyAVObject::KyAVObject() = default;

KyAVObject::~KyAVObject() {
    // The list does not release its items by itself, so the references taken in AttachProperty are
    // given back here.
    DetachAllProperties();
}

// ---- Controllers and update passes

void KyAVObject::UpdateObjectControllers(float time, bool withProperties) {
    // No animated property was found: look again when a property's chain
    // changed since, or a controller given to it later would never run.
    if (withProperties && m_iPropertyControllerCount == 0 &&
        m_uiCountedChainRevision != KyProperty::GetControllerChainRevision())
        m_iPropertyControllerCount = -1;
    // The count doubles as a state: 0 means nothing to run, a positive value is the number of
    // animated properties, a negative one counts down the passes until the next counting. From -1
    // with two animated properties, this pass raises it to 0 and then to 2; from 0 with none,
    // later passes skip the walk.
    if (withProperties && m_iPropertyControllerCount != 0) {
        bool counting = false;
        // The increment inside the condition is the countdown. At -2 this pass updates the
        // properties without counting and the next pass counts.
        if (m_iPropertyControllerCount < 0 && ++m_iPropertyControllerCount == 0) {
            counting = true;
            // The revision is noted before the walk, so a chain changed by one of the updates
            // below still shows as a difference on the next pass.
            m_uiCountedChainRevision = KyProperty::GetControllerChainRevision();
        }
        for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next) {
            if (node->item->GetControllers() == nullptr) continue;
            node->item->Update(time);
            if (counting) ++m_iPropertyControllerCount;
        }
    }
    // The object's own controllers use the same scheme, but without a revision check: a count of 0
    // holds until something resets it.
    if (m_iOwnControllerCount != 0) {
        bool counting = false;
        if (m_iOwnControllerCount < 0 && ++m_iOwnControllerCount == 0) counting = true;
        for (KyTimeController* controller = GetControllers(); controller != nullptr;
             controller = controller->GetNext()) {
            controller->Update(time);
            if (counting) ++m_iOwnControllerCount;
        }
    }
}

void KyAVObject::UpdateControllers(float time) {
    UpdateObjectControllers(time, true);
}

bool KyAVObject::HasTransformController() const {
    for (KyTimeController* controller = GetControllers(); controller != nullptr; controller = controller->GetNext())
        if (controller->AnimatesTransform()) return true;
    return false;
}

bool KyAVObject::PropertiesHaveControllers() const {
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next)
        if (node->item->GetControllers() != nullptr) return true;
    return false;
}

void KyAVObject::UpdateDownward(KyUpdateProcess& process) {
    // Controllers come first because they can change the local transform that the world transform
    // is built from. The parent's world transform must already be current.
    if (process.m_bUpdateControllers) UpdateObjectControllers(process.m_fTime, true);
    UpdateWorldData();
    UpdateWorldBound();
}

void KyAVObject::UpdateSelectedDownward(KyUpdateProcess& process) {
    if (process.m_bUpdateControllers)
        UpdateObjectControllers(process.m_fTime, GetFlag(kSelectivePropertyControllers));
    // When neither this object nor anything above it moves, the world transform and bound from the
    // last pass are kept.
    if (GetFlag(kSelectiveTransforms)) {
        UpdateWorldData();
        UpdateWorldBound();
    }
}

void KyAVObject::UpdateWorldData() {
    // An object without a parent has its local transform as its world transform. With no rotation
    // and scale 1, a parent at (10, 0, 0) and a local translation of (1, 0, 0) give (11, 0, 0).
    m_kWorld = m_pkParent != nullptr ? m_pkParent->GetWorldTransform() * m_kLocal : m_kLocal;
    // The collision object follows only once m_kWorld is new; the other way round it could work
    // from the previous position.
    if (m_spCollisionObject) m_spCollisionObject->UpdateWorldData();
}

void KyAVObject::SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) {
    // `rigid` and `selective` are results for the caller, while `transforms` comes in saying
    // whether something above moves. `rigid` tells whether this object stays fixed relative to its
    // parent.
    rigid = !(HasTransformController() || GetFlag(kAlwaysAnimated));
    // Movement is inherited: a leaf without controllers under a moving parent gets transforms =
    // true and is therefore marked for selective update, although it is rigid itself.
    transforms = transforms || !rigid;
    const bool propertyControllers = PropertiesHaveControllers();
    if (propertyControllers) {
        selective = true;
        SetFlag(kSelectiveUpdate, true);
        SetFlag(kSelectivePropertyControllers, true);
    } else if (transforms || GetControllers() != nullptr) {
        selective = true;
        SetFlag(kSelectiveUpdate, true);
    } else {
        selective = false;
        SetFlag(kSelectiveUpdate, false);
    }
    SetFlag(kSelectiveTransforms, transforms);
    // The flag needs clearing only here, since the branch for property controllers has set it.
    if (!propertyControllers) SetFlag(kSelectivePropertyControllers, false);
    // This flag is set whatever `rigid` came out as: `rigid` informs the caller, the flag makes
    // UpdateSelected take the rigid pass.
    SetFlag(kSelectiveRigid, true);
}

void KyAVObject::Update(float time, bool updateControllers) {
    // Without a default process the call does nothing, so one has to be set before the first
    // update by time.
    if (!s_defaultProcess) return;
    // The shared process keeps these three values after the call; whoever uses it directly must
    // set them first.
    s_defaultProcess->m_bUpdateControllers = updateControllers;
    s_defaultProcess->m_bUpdateSecondary = updateControllers;
    s_defaultProcess->m_fTime = time;
    Update(*s_defaultProcess);
}

void KyAVObject::Update(KyUpdateProcess& process) {
    process.PreUpdate(this);
    UpdateDownward(process);
    // The parent is told last, when this object's world transform and bound are final. PreUpdate
    // and PostUpdate enclose the upward step as well.
    if (m_pkParent != nullptr) m_pkParent->UpdateUpward();
    process.PostUpdate(this);
}

void KyAVObject::UpdateSelected(KyUpdateProcess& process) {
    process.PreUpdate(this);
    // The rigid flag selects the pass, so SetUpdateSelectionFlags should have run since the last
    // change to controllers or properties.
    if (GetFlag(kSelectiveRigid)) UpdateRigidDownwardPass(process);
    else UpdateSelectedDownward(process);
    if (m_pkParent != nullptr) m_pkParent->UpdateUpward();
    process.PostUpdate(this);
}

void KyAVObject::SetDefaultUpdateProcess(KyUpdateProcess* process) {
    // The static pointer keeps a reference to the process; setting null releases it and turns the
    // update by time into a no-op.
    s_defaultProcess = process;
}

KyUpdateProcess* KyAVObject::GetDefaultUpdateProcess() {
    return s_defaultProcess;
}

KyAVObject* KyAVObject::GetObjectByName(const KyFixedString& name) {
    // The Exists test keeps a missing name from matching an object that has no name either.
    return name.Exists() && GetName() == name ? this : nullptr;
}

void KyAVObject::GetObjectsByType(const KyRTTI* rtti, KyTArray<KyAVObject*>& found, bool exact) {
    if (exact ? IsExactKindOf(rtti) : IsKindOf(rtti)) found.Add(this);
}

// ---- Property state

KyPointer<KyPropertyState> KyAVObject::PushLocalProperties(KyPropertyState* state, bool copyOnWrite) {
    KyPointer<KyPropertyState> result(state);
    // With no properties of its own the object hands on the very state it was given, so a whole
    // subtree can share one.
    if (m_kPropertyList.IsEmpty()) return result;
    // With copyOnWrite the given state is left alone, which matters when siblings use it too.
    // Without it the local properties are written straight into that state; a null state is
    // replaced by a new one in both cases.
    if (copyOnWrite || !result) {
        result = state != nullptr ? new (std::nothrow) KyPropertyState(*state)
                                  : new (std::nothrow) KyPropertyState();
        // If no state can be allocated, the incoming one is passed on without this object's
        // properties.
        if (!result) return state;
    }
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next) {
        KyProperty* property = node->item;
        // Entries of other types stay, so inherited properties show through. If the state holds an
        // alpha and a material property and this object has only a material, the alpha remains and
        // the material is replaced.
        if (result->GetAt(property->Type()) != property) result->SetAt(property->Type(), property);
    }
    return result;
}

KyPointer<KyPropertyState> KyAVObject::UpdatePropertiesUpward() {
    KyPointer<KyPropertyState> state =
        m_pkParent != nullptr ? m_pkParent->UpdatePropertiesUpward()
                              : KyPointer<KyPropertyState>(new (std::nothrow) KyPropertyState());
    // Writing in place is fine here because the root made this state for the current walk alone.
    // The recursion returns from the root downwards, so the nearest property of a type wins.
    return PushLocalProperties(state, false);
}

void KyAVObject::UpdateProperties() {
    // The walk starts at the parent: this object's own properties are not in the state yet when it
    // goes to PushPropertiesDown.
    KyPointer<KyPropertyState> state =
        m_pkParent != nullptr ? m_pkParent->UpdatePropertiesUpward()
                              : KyPointer<KyPropertyState>(new (std::nothrow) KyPropertyState());
    PushPropertiesDown(state);
}

void KyAVObject::UpdateEffects() {
    // Unlike the property walk, a root begins with a null effect state and allocates nothing.
    KyPointer<KyDynamicEffectState> state =
        m_pkParent != nullptr ? m_pkParent->UpdateEffectsUpward() : KyPointer<KyDynamicEffectState>();
    PushEffectsDown(state);
}

void KyAVObject::ReleaseRendererData(KyRenderer& renderer) {
    // Of the attached properties only the material has its renderer data released here.
    if (KyProperty* material = GetProperty(KyProperty::kMaterial)) renderer.ReleasePropertyRendererData(material);
}

// ---- Properties and collision

void KyAVObject::AttachProperty(KyProperty* property) {
    // When AddHead adds nothing, no reference is taken, so the count matches the list. The
    // controller counts are reset because the new property may be animated.
    if (property == nullptr || !m_kPropertyList.AddHead(property)) return;
    property->IncRefCount();
    ResetControllerCounts();
}

KyProperty* KyAVObject::GetProperty(int32_t type) const {
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next)
        if (node->item->Type() == type) return node->item;
    return nullptr;
}

KyPointer<KyProperty> KyAVObject::RemoveProperty(int32_t type) {
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next) {
        if (node->item->Type() != type) continue;
        // Adopt takes over the list's reference without adding one, so the caller's pointer now
        // owns it and the property goes when that pointer lets go of the last reference.
        KyPointer<KyProperty> property = KyPointer<KyProperty>::Adopt(m_kPropertyList.RemoveNode(node));
        ResetControllerCounts();
        return property;
    }
    return nullptr;
}

void KyAVObject::DetachAllProperties() {
    while (!m_kPropertyList.IsEmpty()) m_kPropertyList.RemoveHead()->DecRefCount();
    ResetControllerCounts();
}

void KyAVObject::SetCollisionObject(KyCollisionObject* object) {
    m_spCollisionObject = object;
    // The back link is written only when it differs, after the member is set, so an object that
    // already points here is not set again.
    if (object != nullptr && object->GetSceneObject() != this) object->SetSceneObject(this);
}

void KyAVObject::Cull(KyCullingProcess& culler) {
    // The application's flag is tested before any frustum work, so a flagged object costs no plane
    // tests.
    if ((m_uFlags & kAppCulled) == 0) culler.Process(this);
}

void KyAVObject::SetParent(KyNode* parent) {
    // The old slot is emptied even when the parent stays the same: a child
    // attached again to its own node moves, it is never held twice.
    if (m_pkParent != nullptr) {
        // DetachChild may give up the parent's reference; the hold keeps this object alive while
        // that call runs.
        KyPointer<KyAVObject> hold(this);
        m_pkParent->DetachChild(this);
    }
    m_pkParent = parent;
}

// ---- Cloning

void KyAVObject::CopyMembers(KyAVObject* clone, KyCloneContext& context) {
    KyObjectNET::CopyMembers(clone, context);
    // The flags are copied whole, selective update bits included. The world transform and bound
    // are not copied here, so the clone needs an update before they are used.
    clone->m_uFlags = m_uFlags;
    clone->m_kLocal = m_kLocal;
    // Attaching puts each property at the front, so walking from the tail keeps the order: A, B, C
    // is attached as C, B, A and reads A, B, C again.
    for (auto* node = m_kPropertyList.GetTail(); node != nullptr; node = node->previous)
        clone->AttachProperty(static_cast<KyProperty*>(node->item->Clone(context)));
    if (m_spCollisionObject)
        clone->SetCollisionObject(static_cast<KyCollisionObject*>(m_spCollisionObject->CreateClone(context)));
}

void KyAVObject::CopyMembersSharedProperties(KyAVObject* clone, KyCloneContext& context) {
    // Each property is entered as its own clone. This has to happen before CopyMembers, which asks
    // the properties for their clones with the same context.
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next)
        context.m_cloneMap.SetAt(node->item, node->item);
    CopyMembers(clone, context);
    FixUpClone(context);
}

void KyAVObject::FixUpClone(KyCloneContext& context) {
    KyObjectNET::FixUpClone(context);
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next) {
        bool processed = false;
        // Only the presence of an entry counts, its value is not looked at. A property shared by
        // several objects is thereby not fixed up again once it is in the map.
        if (!context.m_processMap.GetAt(node->item, processed)) node->item->FixUpClone(context);
    }
    if (m_spCollisionObject) m_spCollisionObject->FixUpClone(context);
}

// ---- Equality and debug strings

bool KyAVObject::IsEqual(const KyObject* other) const {
    if (!KyObjectNET::IsEqual(other)) return false;
    // The cast counts on the base comparison having turned away null and objects of another class.
    const auto* placed = static_cast<const KyAVObject*>(other);
    // Of the flags only the application's culling flag is compared, and world data is left out, so
    // two objects at different places in a scene can be equal.
    if (GetAppCulled() != placed->GetAppCulled() || !(m_kLocal == placed->m_kLocal)) return false;
    if (m_kPropertyList.GetSize() != placed->m_kPropertyList.GetSize()) return false;
    auto* mine = m_kPropertyList.GetHead();
    auto* theirs = placed->m_kPropertyList.GetHead();
    // Properties are compared pair by pair, so the same set in a different order is unequal.
    for (; mine != nullptr && theirs != nullptr; mine = mine->next, theirs = theirs->next)
        if (!mine->item->IsEqual(theirs->item)) return false;
    // Two objects without a collision object match here; if just one has it, they differ.
    if (!m_spCollisionObject || !placed->m_spCollisionObject)
        return !m_spCollisionObject && !placed->m_spCollisionObject;
    return m_spCollisionObject->IsEqual(placed->m_spCollisionObject);
}

void KyAVObject::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObjectNET::GetDebugStrings(strings);
    // The header names this class rather than the object's actual one, which marks the strings
    // that follow as this level's part.
    strings.Add(KyGetDebugStringHeader(KyAVObject::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_bAppCulled", GetAppCulled()));
    strings.Add(KyGetDebugStringPoint3("m_localTranslate", m_kLocal.translate));
    strings.Add(KyGetDebugStringMatrix3("m_localRotate", m_kLocal.rotate));
    strings.Add(KyGetDebugStringFloat("m_fLocalScale", m_kLocal.scale));
    strings.Add(KyGetDebugStringPoint3("m_worldTranslate", m_kWorld.translate));
    strings.Add(KyGetDebugStringMatrix3("m_worldRotate", m_kWorld.rotate));
    strings.Add(KyGetDebugStringFloat("m_worldScale", m_kWorld.scale));
    strings.Add(KyGetDebugStringBound("m_kWorldBound", m_kWorldBound));
    strings.Add(KyGetDebugStringBool("SelUpdate", GetFlag(kSelectiveUpdate)));
    strings.Add(KyGetDebugStringBool("SelUpdateTransforms", GetFlag(kSelectiveTransforms)));
    strings.Add(KyGetDebugStringBool("SelUpdateRigid", GetFlag(kSelectiveRigid)));
    strings.Add(KyGetDebugStringBool("SelUpdatePropControllers", GetFlag(kSelectivePropertyControllers)));
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next)
        strings.Add(KyGetDebugStringPointer(node->item->GetRTTI()->GetName(), node->item));
    if (m_spCollisionObject) strings.Add(KyGetDebugStringPointer("m_spCollisionObject", m_spCollisionObject));
}

// ---- Streaming

void KyAVObject::LoadBinary(KyStream& stream) {
    KyObjectNET::LoadBinary(stream);
    // The node flag is the class's own (a node sets it as it loads): a file
    // that sets it on a leaf would have the leaf walked as a node.
    const uint16_t isNode = m_uFlags & kIsNode;
    // The reads must keep the order of the writes in SaveBinary: flags, translation, rotation,
    // scale, property links, collision link.
    stream.Read(m_uFlags);
    m_uFlags = static_cast<uint16_t>((m_uFlags & ~kIsNode) | isNode);
    KyLoad(stream, m_kLocal.translate);
    KyLoad(stream, m_kLocal.rotate);
    stream.Read(m_kLocal.scale);
    // Only link IDs are read at this point; ResolveLinks turns them into pointers in the same
    // order.
    stream.ReadLinkIDList();
    stream.ReadLinkID();
    // For files below that version the bit is not taken over, whatever the file holds.
    if (stream.GetFileVersion() < kVersionDepthSortBit) SetFlag(kNoDepthSort, false);
}

void KyAVObject::ResolveLinks(KyStream& stream) {
    KyObjectNET::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    // An ID that does not lead to a property is still consumed, which keeps the following ones in
    // step, and AttachProperty ignores the null.
    for (uint32_t i = 0; i < count; ++i) AttachProperty(KyDynamicCast<KyProperty>(stream.ResolveLinkID()));
    SetCollisionObject(KyDynamicCast<KyCollisionObject>(stream.ResolveLinkID()));
    // This waits until SetCollisionObject has run, so the collision object already knows its scene
    // object.
    if (m_spCollisionObject) m_spCollisionObject->PostLinkObject(stream.GetFileVersion(), 0);
}

bool KyAVObject::RegisterForSave(KyStream& stream) {
    // When the base registers nothing new, the walk ends here and the linked objects are not
    // visited again.
    if (!KyObjectNET::RegisterForSave(stream)) return false;
    for (auto* node = m_kPropertyList.GetHead(); node != nullptr; node = node->next)
        node->item->RegisterForSave(stream);
    if (m_spCollisionObject) m_spCollisionObject->RegisterForSave(stream);
    return true;
}

void KyAVObject::SaveBinary(KyStream& stream) {
    KyObjectNET::SaveBinary(stream);
    stream.Write(m_uFlags);
    KySave(stream, m_kLocal.translate);
    KySave(stream, m_kLocal.rotate);
    stream.Write(m_kLocal.scale);
    // The count goes first, because ReadLinkIDList needs it to know how many IDs follow.
    stream.Write(m_kPropertyList.GetSize());
    // Back to front: loading puts each at the front and rebuilds this order.
    for (auto* node = m_kPropertyList.GetTail(); node != nullptr; node = node->previous)
        stream.SaveLinkID(node->item);
    // The link is written even when there is no collision object, since loading reads one ID here
    // in every case.
    stream.SaveLinkID(m_spCollisionObject);
}
