/*
 * Carries motion feedback through a tree of buses, in which children point up at their motion bus.
 * Volume and pitch changes are passed on as their feedback kinds, while a query for feedback
 * parameters climbs the links and sums what each bus adds. Create and the destructor share the
 * engine's default motion bus slot: the first bus registered fills it and empties it on leaving.
 * The bank reader at the end connects creation and loading to the bank manager.
 */
#include "audio/engine/objects/MotionBus.h"

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SoundEngine.h"

CAuMotionBus* CAuMotionBus::Create(AuUniqueID id) {
    auto* bus = AuNew<CAuMotionBus>(g_DefaultPoolId, id);
    if (bus == nullptr) return nullptr;
    bus->AddRef();
    // Without the node table the bus is returned unregistered and never offered as master.
    if (g_pIndex == nullptr) return bus;
    g_pIndex->Insert(bus);
    CAuAudioNode* master = AuGetDefaultMotionBusAndAddRef();
    if (master == nullptr) {
        AuSetDefaultMotionBus(bus);
    } else {
        // The lookup added a reference just to test the slot; it has to be given back.
        master->Release();
    }
    return bus;
}

CAuMotionBus::CAuMotionBus(AuUniqueID id) : CAuBus(id) {}

CAuMotionBus::~CAuMotionBus() {
    if (g_pIndex == nullptr) return;
    CAuAudioNode* master = AuGetDefaultMotionBusAndAddRef();
    if (master == nullptr) return;
    // The reference just taken must not be the last: this bus is going.
    const bool mine = master == this;
    if (!mine) master->Release();
    // With the slot empty, the next bus that Create registers becomes master.
    if (mine) AuSetDefaultMotionBus(nullptr);
}

AURESULT CAuMotionBus::CanAddChild(CAuAudioNode* child) {
    if (child == this) return AU_CannotAddItselfAsAChild;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        // Compared by id, not by pointer.
        if (ChildAt(i)->ID() == child->ID()) return AU_AlreadyConnected;
    }
    // LinkChild uses the property node without a null check, so such a child must be refused here.
    return child->AsPropertyNode() != nullptr ? AU_Success : AU_Fail;
}

void CAuMotionBus::LinkChild(CAuAudioNode* child) {
    child->AsPropertyNode()->SetFeedbackBus(this);
}

void CAuMotionBus::ParamNotification(AuNotificationRecord& record) {
    // Works on a copy, so the caller's record keeps its original kind.
    AuNotificationRecord motion = record;
    if (record.kind == AuParamVolume) motion.kind = AuParamFeedbackVolume;
    if (record.kind == AuParamPitch) motion.kind = AuParamFeedbackPitch;
    CAuBus::ParamNotification(motion);
}

void CAuMotionBus::GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                                         bool /*first*/) {
    // A motion bus under another names it as its feedback bus. Banks can
    // link buses in a ring, so the walk up is bounded.
    constexpr uint32_t kMaxDepth = 32;
    CAuAudioNode* bus = this;
    for (uint32_t depth = 0;
         depth < kMaxDepth && bus != nullptr && bus->NodeType() == AuNodeMotionBus; ++depth) {
        // The loop condition has checked the node type, which this cast depends on.
        auto* motionBus = static_cast<CAuMotionBus*>(bus);
        motionBus->AddOwnFeedback(params, gameObject);
        bus = motionBus->FeedbackBus();
    }
}

void CAuMotionBus::AddOwnFeedback(AuFeedbackParams& params, AuGameObjectID gameObject) {
    // Everything is added to `params`, so the caller's values and those of buses lower down stay
    // in the sum.
    params.volume += GetFeedbackVolume(gameObject);
    params.lowPass += GetFeedbackLPF(gameObject);
    // The property layer alone: no duck, no output bus followed.
    AuAudioParams own;
    (void)CAuPropertyNode::GetAudioParameters(own, AuMaskVolume | AuMaskPitch, nullptr, gameObject,
                                              false, nullptr, false);
    params.volume += own.volume;
    params.pitch += own.pitch;
}

namespace {

AURESULT ReadMotionBusItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                           bool /*existing*/) {
    AuItemCursor cursor(body, size);
    // Steps over the id at the head of the item; the initial values follow it.
    if (!cursor.Skip(sizeof(AuUniqueID))) return AU_BankReadShort;
    return static_cast<CAuMotionBus*>(object)->SetInitialValues(cursor, AuLoadingBankHasMotion());
}

}  // namespace

void AuInstallMotionBusReader() {
    // Static, so the address handed to the bank manager stays valid after this function returns.
    static const AuBankItemReader reader{
        AuIdxAudioNode, [](AuUniqueID id) -> CAuIndexedObject* { return CAuMotionBus::Create(id); },
        ReadMotionBusItem, nullptr, false};
    CAuBankMgr::SetItemReader(AuBankItem_MotionBus, &reader);
}
