// Buses: children, parameters for the voices and the lower engine, ducking
// and the bank item.
//
// Index
//   [children]    CAuBusBase
//   [lower]       where changes go: the lower engine, or a test's recorder
//   [bus]         creation, the master bus, CanAddChild
//   [parameters]  volumes, notifications, effects
//   [ducking]     duck lists, glides, the duck state
//   [bank]        SetInitialValues and the item reader
#include "audio/engine/objects/Bus.h"

#include <algorithm>

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"

namespace {

// Answers any node kind filed under the id, not just buses, with one reference added that the
// caller must Release; null when the index is missing or the id is unknown. Callers that need a
// bus ask the node through AsBus.
CAuAudioNode* FindBusNode(AuUniqueID id) {
    if (g_pIndex == nullptr) return nullptr;
    return static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
}

}  // namespace

//===-- [children] --------------------------------------------------------===//

CAuBusBase::CAuBusBase(AuUniqueID id) : CAuPropertyNode(id) {
    m_children.SetPool(g_DefaultPoolId);
}

CAuBusBase::~CAuBusBase() {
    // Children live on without the bus; they must not keep naming it.
    for (CAuAudioNode* child : m_children) child->UnlinkFrom(this);
    m_children.Term();
}

// The reference from the lookup only covers this call and is released on both outcomes, because a
// bus does not own its children. The checks run before the list grows, so a refused child leaves
// no slot behind.
AURESULT CAuBusBase::AddChild(AuUniqueID childId) {
    if (childId == 0) return AU_InvalidID;
    CAuAudioNode* child = FindBusNode(childId);
    if (child == nullptr) return AU_IDNotFound;
    AURESULT result = CanAddChild(child);
    if (result == AU_Success) {
        CAuAudioNode** slot = m_children.AddLast(8);
        if (slot != nullptr) {
            *slot = child;
            LinkChild(child);
        } else {
            result = AU_Fail;
        }
    }
    child->Release();
    return result;
}

// Answers AU_Success even when no child has the id. The child is unlinked before its entry goes,
// so it does not keep naming a bus that no longer lists it.
AURESULT CAuBusBase::RemoveChild(AuUniqueID childId) {
    for (uint32_t i = 0; i < m_children.Length(); ++i) {
        CAuAudioNode* child = m_children[i];
        if (child->ID() != childId) continue;
        child->UnlinkFrom(this);
        m_children.RemoveAt(i);
        break;
    }
    return AU_Success;
}

// All or nothing: when a child fails, the ones prepared before it are undone in reverse order and
// the failure is returned. If child 2 fails, children 1 and 0 are unprepared; child 2 itself is
// not, since it never succeeded.
AURESULT CAuBusBase::PrepareData() {
    for (uint32_t i = 0; i < m_children.Length(); ++i) {
        const AURESULT result = m_children[i]->PrepareData();
        if (result == AU_Success) continue;
        while (i-- != 0) m_children[i]->UnPrepareData();
        return result;
    }
    return AU_Success;
}

void CAuBusBase::UnPrepareData() {
    for (CAuAudioNode* child : m_children) child->UnPrepareData();
}

//===-- [lower] -----------------------------------------------------------===//

namespace {

// The one place that names the lower engine's setters.
const AuBusLowerEngine kLowerEngineSetters{
    CAuLowerEngine::SetBusVolume, CAuLowerEngine::AddBusVolume,       CAuLowerEngine::SetBusLFE,
    CAuLowerEngine::AddBusLFE,    CAuLowerEngine::SetBusEffectBypass, CAuLowerEngine::SetBusEffect};

// Never null: it starts at the real setters and AuSetBusLowerEngine falls back to them, so the
// code below calls through it without a check.
const AuBusLowerEngine* g_busLowerEngine = &kLowerEngineSetters;
AuPostDuckRecovery g_postDuckRecovery = nullptr;

}  // namespace

// Null restores the real setters. The pointer is kept, not the table behind it, so a caller's
// table must live until another target is set.
void AuSetBusLowerEngine(const AuBusLowerEngine* target) {
    g_busLowerEngine = target != nullptr ? target : &kLowerEngineSetters;
}

// The hook gets the bus id, the delay in samples and a ticket, which has to come back through
// EndRecovery. With null, ducks are released as soon as the bus falls silent.
void AuSetPostDuckRecovery(AuPostDuckRecovery post) {
    g_postDuckRecovery = post;
}

//===-- [bus] -------------------------------------------------------------===//

CAuBus* CAuBus::Create(AuUniqueID id) {
    auto* bus = AuNew<CAuBus>(g_DefaultPoolId, id);
    if (bus == nullptr) return nullptr;
    // This reference goes to the caller, with or without an index.
    bus->AddRef();
    if (g_pIndex == nullptr) return bus;
    g_pIndex->Insert(bus);
    // The first bus created while there is no master becomes the master. Otherwise the lookup's
    // extra reference is simply given back.
    CAuAudioNode* master = AuGetMasterBusAndAddRef();
    if (master == nullptr) {
        AuSetMasterBus(bus);
    } else {
        master->Release();
    }
    return bus;
}

CAuBus::CAuBus(AuUniqueID id) : CAuBusBase(id) {
    m_ducks.SetPool(g_DefaultPoolId);
    m_duckedBy.SetPool(g_DefaultPoolId);
}

CAuBus::~CAuBus() {
    // A ducker that goes while it ducks would leave its targets down for
    // good: the recovery action finds no bus to end.
    if (m_duckState != DuckIdle) {
        m_duckState = DuckIdle;
        // Has to run before m_ducks is emptied, as it walks that list. With the state already
        // idle, each target that can be found is told to fade back up.
        UpdateDucks();
    }
    // A running glide holds a pointer to its DuckValue as its user, so it is taken off the
    // transition manager before the value is deleted; otherwise a later update would write into
    // freed memory.
    for (DuckValue* value : m_duckedBy) {
        if (value->glide != nullptr && g_pTransitionMgr != nullptr)
            (void)g_pTransitionMgr->RemoveTransitionUser(value->glide, value);
        AuDelete(g_DefaultPoolId, value);
    }
    m_duckedBy.Term();
    m_ducks.Term();
    if (g_pIndex != nullptr) {
        CAuAudioNode* master = AuGetMasterBusAndAddRef();
        if (master != nullptr) {
            // Not Release: the master's count is held by its bank, and this
            // bus is already on its way out.
            const bool wasMaster = master == this;
            if (!wasMaster) master->Release();
            if (wasMaster) {
                AuSetMasterBus(nullptr);
                if (g_pBankMgr != nullptr) g_pBankMgr->SetFirstBusLoaded(false);
            }
        }
    }
}

// A node has one output bus at most, so a child that names one is refused even if that bus is this
// one; it has to be removed there first.
AURESULT CAuBus::CanAddChild(CAuAudioNode* child) {
    if (child->OutputBus() != nullptr) return AU_ChildAlreadyHasAParent;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        if (ChildAt(i)->ID() == child->ID()) return AU_AlreadyConnected;
    }
    if (child == this) return AU_CannotAddItselfAsAChild;
    return AU_Success;
}

bool CAuBus::IsMasterBus() const {
    CAuAudioNode* master = AuGetMasterBusAndAddRef();
    if (master == nullptr) return false;
    const bool isMaster = master == this;
    master->Release();
    return isMaster;
}

//===-- [parameters] ------------------------------------------------------===//

bool CAuBus::IsMixedSeparately() const {
    // The master's stage is the output itself: it always applies the
    // master's volume, so the voices must not take it as well.
    return m_environment || HoldsAnyFx() || IsMasterBus();
}

// Adds up decibels along the output buses. Mode 1 goes to the top of the chain; other modes stop
// below the first parent that is mixed separately. With this bus at -3 and such a parent at -6,
// mode 0 gives -3 and mode 1 gives -9. A mask without the volume bit reads LFE, so callers pass
// one kind at a time.
float CAuBus::SumUp(uint32_t mask, uint32_t mode) {
    // The property layer alone (no output bus followed) gives this bus's
    // states, own value, game parameter and global record.
    AuAudioParams own;
    (void)CAuPropertyNode::GetAudioParameters(own, mask, nullptr, AU_INVALID_GAME_OBJECT, false,
                                              nullptr, false);
    float value = ((mask & AuMaskVolume) != 0 ? own.volume : own.lfe) + DuckTotal();
    CAuBus* parent = OutputBus() != nullptr ? OutputBus()->AsBus() : nullptr;
    // A parent mixed apart applies its own values in its stage.
    if (parent != nullptr && (mode == 1 || !parent->IsMixedSeparately()))
        value += parent->SumUp(mask, mode);
    return value;
}

float CAuBus::GetVolume(uint32_t mode) {
    return SumUp(AuMaskVolume, mode);
}

float CAuBus::GetLFE(uint32_t mode) {
    return SumUp(AuMaskLFE, mode);
}

AURESULT CAuBus::GetAudioParameters(AuAudioParams& params, uint32_t mask,
                                    AuArray<AuModifierItem>* modifiers, AuGameObjectID gameObject,
                                    bool drawRandom, AuAudioParams* randomOffsets,
                                    bool /*followBus*/) {
    // Clearing the bits also affects the parent call at the end, which gets the reduced mask. Once
    // a bus is mixed separately, neither its own volume and LFE nor those of the buses above reach
    // the voice, as its stage output already carries them.
    if (IsMixedSeparately()) {
        mask &= ~(AuMaskVolume | AuMaskLFE);
    } else {
        const float duck = DuckTotal();
        if ((mask & AuMaskVolume) != 0) params.volume += duck;
        if ((mask & AuMaskLFE) != 0) params.lfe += duck;
    }
    // Collected apart from the caller's totals so that volume and LFE can be filtered by the mask
    // before they are added.
    AuAudioParams own;
    (void)CAuPropertyNode::GetAudioParameters(own, mask, modifiers, gameObject, drawRandom,
                                              randomOffsets, false);
    // The global record's offsets count only for the kinds asked for, save
    // pitch and low-pass, which a bus always passes on.
    if ((mask & AuMaskVolume) != 0) params.volume += own.volume;
    if ((mask & AuMaskLFE) != 0) params.lfe += own.lfe;
    params.pitch += own.pitch;
    params.lowPass += own.lowPass;
    // Recurses up the output buses until a bus has none. Each level adds to the same params, so
    // the order of the buses does not change the sums.
    CAuPropertyNode* parent = OutputBus() != nullptr ? OutputBus()->AsPropertyNode() : nullptr;
    if (parent == nullptr) return AU_Success;
    return parent->GetAudioParameters(params, mask, modifiers, gameObject, drawRandom,
                                      randomOffsets, false);
}

// Mode 0 is used because a parent with a stage of its own applies its values there. The base then
// still runs, since the instances below have other parameters to compute again.
void CAuBus::RecalcNotification() {
    if (IsMixedSeparately()) {
        g_busLowerEngine->setVolume(this, GetVolume(0));
        g_busLowerEngine->setLFE(this, GetLFE(0));
    }
    CAuBusBase::RecalcNotification();
}

// For a separately mixed bus the change ends here as a delta on its stage. Passing it on as well
// would apply it twice, once in the voices and once in the mix. Other kinds, such as pitch, still
// travel down.
void CAuBus::ParamNotification(AuNotificationRecord& record) {
    if (IsMixedSeparately() && record.kind == AuParamVolume) {
        g_busLowerEngine->addVolume(this, record.value);
        return;
    }
    if (IsMixedSeparately() && record.kind == AuParamLFE) {
        g_busLowerEngine->addLFE(this, record.value);
        return;
    }
    CAuBusBase::ParamNotification(record);
}

// Takes the same route as ParamNotification for the two kinds that a stage handles, so the
// children do not hear of them.
void CAuBus::BusParamNotification(AuNotificationRecord& record) {
    if (IsMixedSeparately() && (record.kind == AuParamVolume || record.kind == AuParamLFE)) {
        ParamNotification(record);
        return;
    }
    CAuBusBase::BusParamNotification(record);
}

// Effects sit on the bus's stage, so the object and its exceptions play no part and the children
// are not notified.
void CAuBus::BypassFxNotification(uint32_t bits, uint32_t mask, AuGameObjectID /*gameObject*/,
                                  const AuArray<AuGameObjectID>* /*exceptions*/) {
    g_busLowerEngine->setEffectBypass(this, bits, mask);
    if (m_environment) CAuEnvironmentsMgr::Get().SetGlobalBypass((bits & 0x11) != 0);
}

// A bus has one limit for all objects, so calls for a single object are ignored. A game parameter
// can only move a limit that was set directly: with 0 stored it is dropped. It changes the live
// record but not the stored count, so a limit of 5 driven to 2 still has 5 in m_maxInstances.
void CAuBus::SetMaxNumInstances(uint16_t count, AuGameObjectID gameObject,
                                const AuArray<AuGameObjectID>* /*exceptions*/, bool fromRtpc) {
    if (gameObject != AU_INVALID_GAME_OBJECT) return;
    if (fromRtpc && m_maxInstances == 0) return;
    if (AuActivityRecord* activity = MutableActivity()) activity->limit.limit = count;
    if (!fromRtpc) m_maxInstances = count;
}

void CAuBus::UpdateFxNotification(uint32_t slot) {
    g_busLowerEngine->setEffect(this, slot);
}

//===-- [ducking] ---------------------------------------------------------===//

float CAuBus::DuckTotal() const {
    float sum = 0.0f;
    for (const DuckValue* value : m_duckedBy) sum += value->current;
    return std::max(m_maxDuckVolume, sum);
}

float CAuBus::DuckOf(AuUniqueID ducker) const {
    const DuckValue* value = FindDuckValue(ducker);
    return value != nullptr ? value->current : 0.0f;
}

CAuBus::DuckValue* CAuBus::FindDuckValue(AuUniqueID ducker) const {
    for (DuckValue* value : m_duckedBy) {
        if (value->ducker == ducker) return value;
    }
    return nullptr;
}

// Called by the transition manager for each step, and directly by this class for a jump. The total
// must be read before the new value is stored, or DuckMoved would see no difference. The last step
// clears the glide, so the next duck starts a new one.
void CAuBus::DuckValue::TransUpdate(uint32_t /*kind*/, float value, bool done) {
    const float previous = owner->DuckTotal();
    current = value;
    if (done) glide = nullptr;
    owner->DuckMoved(previous);
}

// Reports the change of the clamped total, not of the single duck. With a floor of -10 and ducks
// of -6 and -8, lifting the second to 0 moves the total from -10 to -6, so +4 is sent and not +8.
// While the total stays at the floor nothing is sent.
void CAuBus::DuckMoved(float previousTotal) {
    const float delta = DuckTotal() - previousTotal;
    if (delta == 0.0f) return;
    NotifyParamDelta(AuParamVolume, delta, AU_INVALID_GAME_OBJECT, nullptr);
    NotifyParamDelta(AuParamLFE, delta, AU_INVALID_GAME_OBJECT, nullptr);
}

// Retargets a running glide, so the level continues from where it is instead of starting over.
// Without one, a new transition starts from the current value. A time of 0 or less, a target
// already reached, a missing manager or a failed transition all end in a jump to the target.
void CAuBus::Glide(DuckValue& value, float target, int32_t timeMs, AuCurveInterpolation curve) {
    if (value.glide != nullptr && g_pTransitionMgr != nullptr) {
        (void)g_pTransitionMgr->ChangeTransitionTarget(value.glide, AuTransitionKind_Volume, target,
                                                       timeMs, curve, AuValueMeaning_Independent);
        return;
    }
    if (value.current != target && timeMs > 0 && g_pTransitionMgr != nullptr) {
        AuTransitionParams params;
        params.user = &value;
        params.kind = AuTransitionKind_Volume;
        params.start = value.current;
        params.target = target;
        params.timeMs = timeMs;
        params.shape = curve;
        value.glide = g_pTransitionMgr->AddTransition(params, true);
        if (value.glide != nullptr) return;
    }
    value.TransUpdate(AuTransitionKind_Volume, target, true);
}

// One entry per target: a second call for the same target replaces its settings, even when the
// list is full. Only the stored settings change; the target hears of them at the next UpdateDucks.
AURESULT CAuBus::AddDuck(AuUniqueID target, float volume, int32_t fadeOutMs, int32_t fadeInMs,
                         AuCurveInterpolation curve) {
    const DuckEntry entry{target, volume, fadeOutMs, fadeInMs, curve};
    for (DuckEntry& existing : m_ducks) {
        if (existing.target != target) continue;
        existing = entry;
        return AU_Success;
    }
    if (m_ducks.Length() >= kMaxDucks) return AU_Fail;
    DuckEntry* slot = m_ducks.AddLast(4);
    if (slot == nullptr) return AU_Fail;
    *slot = entry;
    return AU_Success;
}

AURESULT CAuBus::Duck(AuUniqueID ducker, float volume, int32_t fadeOutMs,
                      AuCurveInterpolation curve) {
    DuckValue* value = FindDuckValue(ducker);
    if (value == nullptr) {
        if (m_duckedBy.Length() >= kMaxDucks) return AU_Fail;
        // The slot is reserved before the value is made and taken back if that fails, because
        // DuckTotal dereferences each entry and must not meet an empty one.
        DuckValue** slot = m_duckedBy.AddLast(4);
        if (slot == nullptr) return AU_Fail;
        value = AuNew<DuckValue>(g_DefaultPoolId, this, ducker);
        if (value == nullptr) {
            m_duckedBy.RemoveAt(m_duckedBy.Length() - 1);
            return AU_Fail;
        }
        *slot = value;
    }
    // Must follow the store into the list: a jump reports the change at once through DuckTotal,
    // which only counts listed values.
    Glide(*value, volume, fadeOutMs, curve);
    return AU_Success;
}

// The entry stays in the list after fading to 0, so the same ducker finds it again and takes no
// further slot.
void CAuBus::Unduck(AuUniqueID ducker, int32_t fadeInMs, AuCurveInterpolation curve) {
    if (DuckValue* value = FindDuckValue(ducker)) Glide(*value, 0.0f, fadeInMs, curve);
}

// Freezes the duck where it is, even halfway through its fade. At -4 on the way to -9 it stays at
// -4 until the ducker fades it back or ducks again.
void CAuBus::HoldDuck(AuUniqueID ducker) {
    DuckValue* value = FindDuckValue(ducker);
    if (value == nullptr) return;
    if (value->glide != nullptr && g_pTransitionMgr != nullptr) {
        (void)g_pTransitionMgr->ChangeTransitionTarget(value->glide, AuTransitionKind_Volume,
                                                       value->current, 0, value->glide->Shape(),
                                                       AuValueMeaning_Independent);
        return;
    }
    value->TransUpdate(AuTransitionKind_Volume, value->current, true);
}

// Applies the current state to each target, looked up by id every time, so a target that is not
// loaded or is no bus is passed over. Callers set m_duckState first.
void CAuBus::UpdateDucks() {
    for (const DuckEntry& entry : m_ducks) {
        CAuAudioNode* node = FindBusNode(entry.target);
        if (node == nullptr) continue;
        if (CAuBus* target = node->AsBus()) {
            switch (m_duckState) {
                case DuckIdle:
                    target->Unduck(ID(), entry.fadeInMs, entry.curve);
                    break;
                case Ducking:
                    (void)target->Duck(ID(), entry.volume, entry.fadeOutMs, entry.curve);
                    break;
                case DuckHolding:
                    target->HoldDuck(ID());
                    break;
            }
        }
        node->Release();
    }
}

// Acts only for the newest ticket and only while holding. If the bus falls silent (ticket 1),
// plays again and falls silent (ticket 2), the action for ticket 1 finds 2 stored and is ignored;
// ticket 2 then releases the ducks.
void CAuBus::EndRecovery(uint32_t ticket) {
    if (m_duckState != DuckHolding || ticket != m_recoveryTicket) return;
    m_duckState = DuckIdle;
    UpdateDucks();
}

// Only the edges matter: the first instance starts the ducking and the last one to end releases
// it. Going from 1 to 2 or from 2 to 1 changes nothing.
void CAuBus::PlayCountChanged(uint32_t playCount, bool increased) {
    if (increased) {
        if (playCount != 1) return;
        m_duckState = Ducking;
        UpdateDucks();
        return;
    }
    if (playCount != 0) return;
    // Each recovery has its own ticket, so an earlier one still waiting
    // cannot end this one early.
    const bool holds = m_recoverySamples != 0 && m_ducks.Length() != 0 &&
                       g_postDuckRecovery != nullptr &&
                       g_postDuckRecovery(ID(), m_recoverySamples, ++m_recoveryTicket) == AU_Success;
    // Holding is entered only when the recovery was accepted, since nothing else would end it
    // while the bus stays silent. With no recovery time, no ducks, no hook or a refused post, the
    // fade back starts now.
    m_duckState = holds ? DuckHolding : DuckIdle;
    UpdateDucks();
}

//===-- [bank] ------------------------------------------------------------===//

namespace {

// Target id, volume, fade-out and fade-in at 4 bytes each, plus 1 byte for the curve. Must match
// the reads in SetInitialValues.
constexpr uint32_t kDuckEntryBytes = 17;

AuCurveInterpolation CurveFromBank(uint8_t value) {
    // A shape the engine does not know glides straight.
    return value <= AuCurveInterpolation_Constant ? static_cast<AuCurveInterpolation>(value)
                                                  : AuCurveInterpolation_Linear;
}

}  // namespace

// The order of the reads is the layout of the bank item and cannot be changed alone. The parent
// comes first and must already be in the node table, or the load fails; an id of 0 means a bus
// without a parent.
AURESULT CAuBus::SetInitialValues(AuItemCursor& cursor, bool feedbackData) {
    uint32_t parentId = 0;
    if (!cursor.Read(parentId)) return AU_BankReadShort;
    if (parentId != 0) {
        CAuAudioNode* parent = FindBusNode(parentId);
        if (parent == nullptr) return AU_Fail;
        const AURESULT result = parent->AddChild(ID());
        parent->Release();
        if (result != AU_Success) return result;
    }
    AURESULT result = SetInitialParams(cursor);
    if (result != AU_Success) return result;

    uint32_t recoveryMs = 0;
    float maxDuck = 0.0f;
    uint32_t duckCount = 0;
    // Checks the room for all duck entries at once, so the loop below need not test each read. The
    // product is made in 64 bits because a huge count times 17 would wrap in 32 bits and pass the
    // check.
    if (!cursor.Read(recoveryMs) || !cursor.Read(maxDuck) || !cursor.Read(duckCount) ||
        !cursor.Has(uint64_t{kDuckEntryBytes} * duckCount)) {
        return AU_BankReadShort;
    }
    // Milliseconds to samples: at 48000 Hz, 500 ms becomes 500 * 48 = 24000.
    m_recoverySamples = recoveryMs * (CAuLowerEngine::GetSampleRate() / 1000);
    // A NaN floor would hold every duck total at NaN.
    m_maxDuckVolume = maxDuck == maxDuck ? AuBankValue::Decibels(maxDuck) : kDefaultMaxDuckVolume;
    for (uint32_t i = 0; i < duckCount; ++i) {
        uint32_t target = 0;
        float volume = 0.0f;
        int32_t fadeOut = 0;
        int32_t fadeIn = 0;
        uint8_t curve = 0;
        (void)cursor.Read(target);  // the room was checked above
        (void)cursor.Read(volume);
        (void)cursor.Read(fadeOut);
        (void)cursor.Read(fadeIn);
        (void)cursor.Read(curve);
        // Entries naming the same target collapse into the last one; more than kMaxDucks different
        // targets fail the load.
        result = AddDuck(target, AuBankValue::Decibels(volume), fadeOut, fadeIn,
                         CurveFromBank(curve));
        if (result != AU_Success) return result;
    }
    if ((result = SetInitialFxParams(cursor, false)) != AU_Success) return result;
    if ((result = ReadRtpcBlock(cursor)) != AU_Success) return result;
    if ((result = ReadStateBlock(cursor)) != AU_Success) return result;
    // The feedback block is the last part of the item, read only when the caller says the bank
    // carries motion data.
    if (feedbackData) result = ReadFeedbackBlock(cursor);
    return result;
}

namespace {

AURESULT ReadBusItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                     bool /*existing*/) {
    AuItemCursor cursor(body, size);
    // The body starts with the bus's own id. The object is already at hand, so the id is stepped
    // over and the cursor stands at the parent id that SetInitialValues reads first.
    if (!cursor.Skip(sizeof(AuUniqueID))) return AU_BankReadShort;
    return static_cast<CAuBus*>(object)->SetInitialValues(cursor, AuLoadingBankHasMotion());
}

}  // namespace

void AuInstallBusReader() {
    // Static because the bank manager is given its address, which must stay valid after this
    // function returns.
    static const AuBankItemReader reader{
        AuIdxAudioNode, [](AuUniqueID id) -> CAuIndexedObject* { return CAuBus::Create(id); },
        ReadBusItem, nullptr, false};
    CAuBankMgr::SetItemReader(AuBankItem_Bus, &reader);
}
