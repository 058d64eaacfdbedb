// Layer containers, their layers, crossfades and bank items.
#include "audio/engine/objects/LayerContainer.h"

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/InternalActions.h"
#include "audio/engine/objects/PlaybackInstance.h"

namespace {

// The lowest curve value in dB counts as silence: GainAt maps it to a gain of 0 and 0 dB to 1,
// linearly in dB. The next constant is the reciprocal of this range, so the two must change
// together.
constexpr float kSilenceDb = -96.3f;
constexpr float kGainPerDb = 0.010384216f;  // 1 / 96.3: 0 dB is a gain of 1

// A node without an activity record counts as idle; otherwise either counter being nonzero makes
// it active.
bool HasActiveInstances(const CAuAudioNode* node) {
    const AuActivityRecord* activity = node->Activity();
    return activity != nullptr && (activity->playCount != 0 || activity->activityCount != 0);
}

// Bank curve points of 12 bytes; AU_BankReadShort when they run past the item.
AURESULT ReadPoints(AuItemCursor& cursor, uint32_t count, const uint8_t*& bytes) {
    // The product is taken in 64 bits because a count comes straight from the bank. In 32 bits,
    // 357913942 points of 12 bytes would wrap to 8 bytes and pass the check.
    if (!cursor.Has(uint64_t{count} * sizeof(AuCurvePoint))) return AU_BankReadShort;
    // This points into the item itself, with no copy and no promise of alignment, so callers copy
    // the points out with memcpy while the item is still there.
    bytes = cursor.Here();
    (void)cursor.Skip(uint64_t{count} * sizeof(AuCurvePoint));
    return AU_Success;
}

}  // namespace

//===-- layer --------------------------------------------------------------===//

CAuLayer* CAuLayer::Create(AuUniqueID id) {
    // The reference added here belongs to the caller, who passes it on with AddLayer or releases
    // it. The layer has no owner yet, so none of its children can be attached.
    auto* layer = AuNew<CAuLayer>(g_DefaultPoolId, id);
    if (layer == nullptr) return nullptr;
    layer->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(layer);
    return layer;
}

CAuLayer::CAuLayer(AuUniqueID id) : CAuIndexedObject(id, AuIdxLayer) {
    m_children.SetPool(g_DefaultPoolId);
}

CAuLayer::~CAuLayer() {
    // The manager and the children know this layer by address, so both must let go of it before
    // its memory goes. The listener is removed only if it was really registered.
    if (g_pRTPCMgr != nullptr) {
        // Subscriptions are filed under the target's own address.
        g_pRTPCMgr->UnsubscribeRTPC(static_cast<IAuRTPCTarget*>(this));
        if (m_listening) g_pRTPCMgr->RemoveRTPCListener(m_crossfadeId, this);
    }
    DetachAll();
    // Each curve is an allocation of its own, so it is freed before the array that holds the
    // pointers to them.
    for (Association& entry : m_children) {
        if (entry.points != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, entry.points);
    }
    m_children.Term();
}

CAuLayer::Association* CAuLayer::Find(AuUniqueID childId) {
    for (Association& entry : m_children) {
        if (entry.childId == childId) return &entry;
    }
    return nullptr;
}

const CAuLayer::Association* CAuLayer::Find(AuUniqueID childId) const {
    for (const Association& entry : m_children) {
        if (entry.childId == childId) return &entry;
    }
    return nullptr;
}

// An entry can exist with its curve while its child is null, as when the node is not loaded yet;
// only a bound child counts as attached.
bool CAuLayer::IsAttached(AuUniqueID childId) const {
    const Association* entry = Find(childId);
    return entry != nullptr && entry->child != nullptr;
}

// The entry and its curve stay, so AttachChild can bind the same child again later. A second call
// does nothing.
void CAuLayer::Detach(Association& entry) {
    if (entry.child == nullptr) return;
    (void)entry.child->DetachLayer(this);
    entry.child = nullptr;
}

void CAuLayer::DetachAll() {
    for (Association& entry : m_children) Detach(entry);
}

// The owner is a plain pointer without a reference, so a container that goes away must call this
// with null. The old children are left first, and the new owner is stored before attaching because
// AttachChild searches its child list.
void CAuLayer::SetOwner(CAuLayerContainer* owner) {
    DetachAll();
    m_owner = owner;
    if (owner == nullptr) return;
    // A failure here leaves just that entry unbound; the other children are still tried.
    for (Association& entry : m_children) (void)AttachChild(entry.childId);
}

// Binds the entry to the owner's child of that ID. An ID without an entry, an entry already bound
// and a layer without owner all count as success, so the container can offer every child to every
// layer.
AURESULT CAuLayer::AttachChild(AuUniqueID childId) {
    Association* entry = Find(childId);
    if (entry == nullptr || entry->child != nullptr || m_owner == nullptr) return AU_Success;
    CAuAudioNode* node = nullptr;
    for (uint32_t i = 0; i < m_owner->ChildCount(); ++i) {
        if (m_owner->ChildAt(i)->ID() == childId) node = m_owner->ChildAt(i);
    }
    if (node == nullptr) {
        // Not loaded, or not under the owner yet: the owner's AddChild
        // attaches it later. Under another parent it can never be ours.
        CAuAudioNode* loaded =
            g_pIndex != nullptr
                ? static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, childId))
                : nullptr;
        if (loaded == nullptr) return AU_Success;
        // The parent is compared before the release, since the lookup's reference may be the last
        // one keeping the node alive.
        const bool elsewhere = loaded->Parent() != nullptr && loaded->Parent() != m_owner;
        loaded->Release();
        return elsewhere ? AU_Fail : AU_Success;
    }
    CAuPropertyNode* property = node->AsPropertyNode();
    CAuActorNode* actor = property != nullptr ? property->AsActorNode() : nullptr;
    // Layers attach to actor nodes only; a child of another kind is refused and its entry stays
    // unbound.
    if (actor == nullptr) return AU_Fail;
    const AURESULT result = actor->AttachLayer(this);
    // Set only after the node has accepted the layer, so Detach never calls DetachLayer on a node
    // that refused it.
    if (result == AU_Success) entry->child = actor;
    return result;
}

AURESULT CAuLayer::DetachChild(AuUniqueID childId) {
    Association* entry = Find(childId);
    if (entry == nullptr) return AU_StateObjectNotLoaded;
    Detach(*entry);
    return AU_Success;
}

// Adds the child's entry or replaces its curve. It never binds the child: that is left to SetOwner
// and AttachChild. A count of 0 leaves the child without a curve, which CrossfadeGain treats as no
// crossfade.
AURESULT CAuLayer::SetChildCurve(AuUniqueID childId, const AuCurvePoint* points, uint32_t count) {
    Association* entry = Find(childId);
    if (entry == nullptr) {
        entry = m_children.AddLast(2);
        if (entry == nullptr) return AU_InsufficientMemory;
        entry->childId = childId;
    }
    // Copied before the old curve is freed, so running out of memory leaves an existing curve in
    // use. A null copy is an error only when there were points to copy.
    AuCurvePoint* copy = AuBankValue::CopyCurvePoints(points, count);
    if (count != 0 && copy == nullptr) return AU_InsufficientMemory;
    if (entry->points != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, entry->points);
    entry->points = copy;
    entry->count = count;
    if (entry->child != nullptr) entry->child->RecalcNotification();
    return AU_Success;
}

void CAuLayer::SetCrossfade(AuUniqueID rtpcId, float defaultValue) {
    // The old listener has to be removed under the old ID, so m_crossfadeId is changed only
    // afterwards. An ID of 0 means no crossfade and registers nothing.
    if (rtpcId != m_crossfadeId && g_pRTPCMgr != nullptr) {
        if (m_listening) g_pRTPCMgr->RemoveRTPCListener(m_crossfadeId, this);
        m_listening = rtpcId != 0 && g_pRTPCMgr->AddRTPCListener(rtpcId, this) == AU_Success;
    }
    m_crossfadeId = rtpcId;
    // The default shapes the gain of objects for which the manager finds no value, so a new one
    // makes the attached children recalculate.
    if (defaultValue == m_defaultCrossfade) return;
    m_defaultCrossfade = defaultValue;
    for (Association& entry : m_children) {
        if (entry.child != nullptr) entry.child->RecalcNotification();
    }
}

// Turns the curve's dB value into a gain that is linear in dB, not in amplitude: -96.3 gives 0,
// -48.15 gives (-48.15 + 96.3) / 96.3 = 0.5, and 0 gives 1. Nothing is clamped, so a point above 0
// dB gives more than 1.
float CAuLayer::GainAt(const Association& entry, float x) const {
    const AuCurve curve{entry.points, entry.count, AuCurveScaling_dBToLin};
    return (curve.Evaluate(x) - kSilenceDb) * kGainPerDb;
}

// Looks up the parameter for the object and evaluates the child's curve there. `applies` tells
// whether the caller should add a modifier; without a crossfade parameter, an entry or points it
// is false and the gain is 1.
float CAuLayer::CrossfadeGain(AuUniqueID childId, AuGameObjectID gameObject, bool& applies) const {
    applies = false;
    const Association* entry = Find(childId);
    if (m_crossfadeId == 0 || entry == nullptr || entry->count == 0) return 1.0f;
    float x = m_defaultCrossfade;
    bool objectSpecific = false;
    const bool found = g_pRTPCMgr != nullptr &&
                       g_pRTPCMgr->GetRTPCValue(m_crossfadeId, gameObject, x, objectSpecific);
    // Set again because the failed lookup was given x to write to.
    if (!found) x = m_defaultCrossfade;
    const float gain = GainAt(*entry, x);
    // A gain of exactly 1 needs no modifier when the manager had a value; when the default was
    // used, the gain is reported even if it is 1.
    applies = gain != 1.0f || !found;
    return gain;
}

// Adds this layer's share to what the child has gathered so far: driven parameters are summed into
// `params`, while the crossfade gain goes into the modifier list as an item of its own.
void CAuLayer::AddLayerParameters(const CAuActorNode& child, AuAudioParams& params, uint32_t mask,
                                  AuArray<AuModifierItem>* modifiers, AuGameObjectID gameObject) {
    if (g_pRTPCMgr != nullptr) {
        auto add = [&](uint32_t maskBit, uint32_t paramId, float& value) {
            // m_drivenParams has a bit for each parameter with a subscribed curve, so the manager
            // is asked only about parameters this layer drives.
            if ((mask & maskBit) != 0 && (m_drivenParams & (1u << paramId)) != 0)
                value += AuNodeParamValue(
                    paramId, g_pRTPCMgr->GetRTPCConvertedValue(static_cast<IAuRTPCTarget*>(this),
                                                               paramId, gameObject));
        };
        add(AuMaskVolume, AuParamVolume, params.volume);
        add(AuMaskLFE, AuParamLFE, params.lfe);
        add(AuMaskPitch, AuParamPitch, params.pitch);
        add(AuMaskLPF, AuParamLPF, params.lowPass);
    }
    if (modifiers == nullptr || (mask & AuMaskVolume) == 0) return;
    bool applies = false;
    const float gain = CrossfadeGain(child.ID(), gameObject, applies);
    if (!applies) return;
    // The item is keyed by this layer and 0, the same key GiveCrossfadeGain uses, so later changes
    // find this modifier. If the list cannot grow, the gain is left out.
    if (AuModifierItem* item = modifiers->AddLast(4)) *item = AuModifierItem{this, 0, gain};
}

// Clears the pointer without calling DetachLayer on the child, unlike Detach.
void CAuLayer::ForgetChild(const CAuActorNode& child) {
    for (Association& entry : m_children) {
        if (entry.child == &child) entry.child = nullptr;
    }
}

AURESULT CAuLayer::SetParamFromRtpc(const AuRTPCChange& change) {
    // The layer's values are added to the child's, so a change travels as a difference: converted
    // values going from -6 to -2 send +4. Conversion comes before the subtraction, as in
    // AddLayerParameters.
    const float delta = AuNodeParamValue(change.paramId, change.value) -
                        AuNodeParamValue(change.paramId, change.previousValue);
    for (Association& entry : m_children) {
        if (entry.child != nullptr && HasActiveInstances(entry.child))
            entry.child->NotifyParamDelta(change.paramId, delta, change.gameObject,
                                          change.exceptions);
    }
    return AU_Success;
}

// Uses the same test as SetParamFromRtpc: active means at least one child would receive a delta.
bool CAuLayer::IsRtpcActive() const {
    for (const Association& entry : m_children) {
        if (entry.child != nullptr && HasActiveInstances(entry.child)) return true;
    }
    return false;
}

// Whatever parameter changed, every attached child recalculates in full, idle ones included.
void CAuLayer::RefreshRtpc(uint32_t /*paramId*/, float /*value*/) {
    for (Association& entry : m_children) {
        if (entry.child != nullptr) entry.child->RecalcNotification();
    }
}

namespace {

// Lives on the stack of OnRTPCChange and reaches the callback as a plain pointer, so the callback
// must not keep it.
struct CrossfadeUpdate {
    const CAuLayer* layer;
    AuUniqueID childId;
    AuUniqueID rtpcId;
    float value;  // the parameter's new value (global, or of the object told)
    bool global;  // every object without a value of its own follows `value`
};

void GiveCrossfadeGain(CAuPlaybackInstance* instance, void* userData) {
    auto* update = static_cast<CrossfadeUpdate*>(userData);
    float x = update->value;
    // A global change must not override an object's own value: if the global goes to 80 while this
    // object has its own 20, its instances are evaluated at 20. A result that is not object
    // specific is ignored in favour of the value told.
    if (update->global && g_pRTPCMgr != nullptr) {
        float own = 0.0f;
        bool objectSpecific = false;
        if (g_pRTPCMgr->GetRTPCValue(update->rtpcId, instance->GameObjectID(), own,
                                     objectSpecific) &&
            objectSpecific) {
            x = own;
        }
    }
    instance->ModifierNotification(update->layer->CrossfadeGainAt(update->childId, x),
                                   AuModifierKey{update->layer, 0}, false);
}

}  // namespace

// Evaluates at a given x without asking the manager, which is what a change notification needs
// while the stored value is still the old one.
float CAuLayer::CrossfadeGainAt(AuUniqueID childId, float x) const {
    const Association* entry = Find(childId);
    if (entry == nullptr || entry->count == 0) return 1.0f;
    return GainAt(*entry, x);
}

void CAuLayer::OnRTPCChange(AuUniqueID rtpcId, AuGameObjectID gameObject, float value) {
    if (rtpcId != m_crossfadeId) return;
    // The manager tells of a change before it stores the value: the value
    // told is the one to follow.
    for (Association& entry : m_children) {
        // A child without points has no crossfade modifier to update, and an idle one has no
        // instances to tell.
        if (entry.child == nullptr || entry.count == 0 || !HasActiveInstances(entry.child))
            continue;
        CrossfadeUpdate update{this, entry.childId, rtpcId, value,
                               gameObject == AU_INVALID_GAME_OBJECT};
        entry.child->ForEachPlaybackInstance(&GiveCrossfadeGain, gameObject, &update);
    }
}

// Reads the parameter curves, then the crossfade, then one curve per child. On failure, what was
// read earlier stays in place, and releasing the layer cleans it up.
AURESULT CAuLayer::SetInitialValues(AuItemCursor& cursor) {
    uint16_t rtpcCount = 0;
    if (!cursor.Read(rtpcCount)) return AU_BankReadShort;
    for (uint32_t i = 0; i < rtpcCount; ++i) {
        uint32_t effectId = 0;
        AuUniqueID rtpcId = 0;
        uint32_t paramId = 0;
        uint8_t scaling = 0;
        uint16_t pointCount = 0;
        const uint8_t* points = nullptr;
        if (!cursor.Read(effectId) || !cursor.Read(rtpcId) || !cursor.Read(paramId) ||
            !cursor.Read(scaling) || !cursor.Read(pointCount)) {
            return AU_BankReadShort;
        }
        // The points are consumed before the entry is judged, so a skipped entry still leaves the
        // cursor at the start of the next one.
        AURESULT result = ReadPoints(cursor, pointCount, points);
        if (result != AU_Success) return result;
        // m_drivenParams has 32 bits, and shifting by 32 or more would be undefined, so such
        // parameters are passed over, as are empty curves.
        if (paramId >= 32 || pointCount == 0) continue;
        AuArray<AuCurvePoint> copy;
        copy.SetPool(g_DefaultPoolId);
        if (!copy.Reserve(pointCount)) return AU_InsufficientMemory;
        for (uint32_t p = 0; p < pointCount; ++p) {
            std::memcpy(copy.AddLast(), points + p * sizeof(AuCurvePoint), sizeof(AuCurvePoint));
        }
        // Each entry is a curve of its own, so two game parameters may
        // drive one parameter.
        if (g_pRTPCMgr == nullptr ||
            g_pRTPCMgr->SubscribeRTPC(this, AuRTPCSubscriber_Layer, rtpcId, paramId, i, scaling,
                                      copy.begin(), pointCount,
                                      AU_INVALID_GAME_OBJECT) != AU_Success) {
            return AU_Fail;
        }
        // Marked only once the subscription stands, because AddLayerParameters queries the manager
        // for each marked parameter.
        m_drivenParams |= 1u << paramId;
    }
    AuUniqueID crossfadeId = 0;
    float defaultValue = 0.0f;
    uint32_t childCount = 0;
    if (!cursor.Read(crossfadeId) || !cursor.Read(defaultValue) || !cursor.Read(childCount)) {
        return AU_BankReadShort;
    }
    SetCrossfade(crossfadeId, AuBankValue::Finite(defaultValue));
    // Each pass consumes at least 8 bytes, so an oversized count ends in AU_BankReadShort rather
    // than a long loop. A child listed twice keeps its last curve.
    for (uint32_t i = 0; i < childCount; ++i) {
        AuUniqueID childId = 0;
        uint32_t pointCount = 0;
        const uint8_t* points = nullptr;
        if (!cursor.Read(childId) || !cursor.Read(pointCount)) return AU_BankReadShort;
        AURESULT result = ReadPoints(cursor, pointCount, points);
        if (result != AU_Success) return result;
        AuArray<AuCurvePoint> copy;
        copy.SetPool(g_DefaultPoolId);
        if (!copy.Reserve(pointCount)) return AU_InsufficientMemory;
        for (uint32_t p = 0; p < pointCount; ++p) {
            std::memcpy(copy.AddLast(), points + p * sizeof(AuCurvePoint), sizeof(AuCurvePoint));
        }
        // SetChildCurve makes its own copy, so this array is only needed to give the points proper
        // alignment.
        if ((result = SetChildCurve(childId, copy.begin(), pointCount)) != AU_Success)
            return result;
    }
    return AU_Success;
}

//===-- layer container ----------------------------------------------------===//

CAuLayerContainer* CAuLayerContainer::Create(AuUniqueID id) {
    auto* container = AuNew<CAuLayerContainer>(g_DefaultPoolId, id);
    if (container == nullptr) return nullptr;
    container->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(container);
    return container;
}

CAuLayerContainer::CAuLayerContainer(AuUniqueID id) : CAuMultiPlayContainer(id) {
    m_layerObjects.SetPool(g_DefaultPoolId);
}

CAuLayerContainer::~CAuLayerContainer() {
    // Clearing the owner first matters when someone else still holds a reference: the layer lives
    // on and would otherwise keep a pointer to this container.
    for (CAuLayer* layer : m_layerObjects) {
        layer->SetOwner(nullptr);
        layer->Release();
    }
    m_layerObjects.Term();
}

// Takes over the caller's reference on success, without adding one; the destructor releases it. On
// failure the caller still owns the layer.
AURESULT CAuLayerContainer::AddLayer(CAuLayer* layer) {
    CAuLayer** slot = m_layerObjects.AddLast(8);
    if (slot == nullptr) return AU_Fail;
    *slot = layer;
    layer->SetOwner(this);
    return AU_Success;
}

AURESULT CAuLayerContainer::AddChild(AuUniqueID childId) {
    // The base class goes first because AttachChild looks for the node among the container's
    // children. A layer that cannot attach does not undo the add.
    const AURESULT result = CAuMultiPlayContainer::AddChild(childId);
    if (result != AU_Success) return result;
    for (CAuLayer* layer : m_layerObjects) (void)layer->AttachChild(childId);
    return AU_Success;
}

AURESULT CAuLayerContainer::RemoveChild(AuUniqueID childId) {
    // The reverse order of AddChild: layers let go while the node is still a child here, before
    // the base class removes it.
    for (CAuLayer* layer : m_layerObjects) (void)layer->DetachChild(childId);
    return CAuMultiPlayContainer::RemoveChild(childId);
}

// Starts every child with a copy of the request, so all of them play together. In a continuous
// play, BeginBranches opens the work and FinishBranches must close it on every path after it
// succeeded, hence the breaks instead of returns.
AURESULT CAuLayerContainer::Play(const AuActionPlayRequest& request) {
    const bool continuousPlay = request.followOn != nullptr;
    if (continuousPlay) {
        const AURESULT held = BeginBranches(request);
        if (held != AU_Success) return held;
    }
    AURESULT result = ChildCount() == 0 ? AU_Fail : AU_Success;
    bool started = false;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        AuActionPlayRequest copy = request;
        // A single child carries the play's own list on; several split it.
        const bool branched = continuousPlay && ChildCount() > 1;
        if (branched) {
            result = Branch(copy, request);
            if (result != AU_Success) break;
        }
        result = AuPlayChildNode(*ChildAt(i), copy);
        // The child's instances hold the branch now, or it ends here.
        if (branched) copy.followOn->Release();
        // The first failure ends the loop. With three children and the second failing, `started`
        // is true, `result` is the second's error and the third is never tried; FinishBranches
        // gets both to settle the outcome.
        if (result != AU_Success) break;
        started = true;
    }
    return FinishBranches(request, started, false, result);
}

// The field order is fixed: ID, node parameters, children, layers. The ID is read just to move
// past it, as the object was created with it.
AURESULT CAuLayerContainer::SetInitialValues(AuItemCursor& cursor) {
    AuUniqueID id = 0;
    if (!cursor.Read(id)) return AU_BankReadShort;
    AURESULT result = SetNodeBaseParams(cursor, false, false, AuLoadingBankHasMotion());
    if (result != AU_Success) return result;
    if ((result = ReadChildren(cursor)) != AU_Success) return result;
    uint32_t layerCount = 0;
    if (!cursor.Read(layerCount)) return AU_BankReadShort;
    for (uint32_t i = 0; i < layerCount; ++i) {
        AuUniqueID layerId = 0;
        if (!cursor.Read(layerId)) return AU_BankReadShort;
        CAuLayer* layer = CAuLayer::Create(layerId);
        if (layer == nullptr) return AU_Fail;
        result = layer->SetInitialValues(cursor);
        // The layer gets its curves before its owner, so its entries exist when AddLayer makes it
        // attach to the children. If either step fails, the reference is still ours and is
        // released below.
        if (result == AU_Success) result = AddLayer(layer);
        if (result != AU_Success) {
            layer->Release();
            return result;
        }
    }
    return AU_Success;
}

namespace {

AURESULT ReadLayerContainerItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                                bool /*existing*/) {
    AuItemCursor cursor(body, size);
    return static_cast<CAuLayerContainer*>(object)->SetInitialValues(cursor);
}

}  // namespace

void AuInstallLayerContainerReader() {
    // Static because its address is what the bank manager receives. The cast in
    // ReadLayerContainerItem relies on this creator, which makes layer containers although the
    // index type covers all audio nodes.
    static const AuBankItemReader reader{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuLayerContainer::Create(id); },
        ReadLayerContainerItem, nullptr, false};
    CAuBankMgr::SetItemReader(AuBankItem_LayerContainer, &reader);
}
