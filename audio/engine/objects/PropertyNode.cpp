// Property nodes: modifier records, state groups, game parameters, effect
// slots, feedback and limits.
//
// Index
//   [records]     modifier records and state-group entries
//   [life]        construction and destruction
//   [params]      GetAudioParameters
//   [modifiers]   run-time offsets, resets and muting
//   [states]      state groups
//   [rtpc]        game parameters
//   [limits]      priority and instance limits
//   [fx]          effect slots
//   [feedback]    motion feedback
#include "audio/engine/objects/PropertyNode.h"

#include <cmath>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/objects/StateObject.h"

// Keeps a property node's base values together with what shifts them at run time, and sums them up
// the parent chain and the output bus when parameters are asked for. A change enters through a
// setter, lands in a base value, modifier record or state entry, at once or through a transition,
// and leaves as a delta or a recalculation. Records and state entries are transition users that
// call back into their owning node, so they leave the transition manager before they are freed.
// Effect questions go to the nearest ancestor that overrides effects; feedback data sits in a
// record made on first need.
IAuAttenuations* g_pNodeAttenuations = nullptr;

namespace {

// The bottom of the mute scale. Mute transitions run between this level and 0 dB, and TransUpdate
// maps the level linearly back to a ratio from 0 to 1.
constexpr float kSilenceDb = -96.3f;

// The notification kind of each record value.
constexpr uint32_t kRecordParam[CAuModifierRecord::NumValues] = {
    AuParamVolume, AuParamLFE, AuParamLPF, AuParamPitch, AuParamFeedbackVolume, 0};
// Indexed by record value, and searched the other way round by TransUpdate, which stops at the
// first match. The kinds must therefore differ, or the later value would miss its updates.
constexpr uint32_t kRecordKind[CAuModifierRecord::NumValues] = {
    AuTransitionKind_Volume,         AuTransitionKind_LFE,
    AuTransitionKind_LowPass,        AuTransitionKind_Pitch,
    AuTransitionKind_FeedbackVolume, AuTransitionKind_Mute};
// Indexed by the state entry's order: volume, pitch, LFE, low-pass. The record tables above use
// another order, so an index into one must not be used in the other.
constexpr uint32_t kStateKind[AuStateGroupEntry::NumValues] = {
    AuTransitionKind_Volume, AuTransitionKind_Pitch, AuTransitionKind_LFE,
    AuTransitionKind_LowPass};

// Sets the `decibels` flag of a record's transition in SetRecordValue. Pitch and low-pass are left
// out because their offsets are not levels.
bool IsDecibelValue(CAuModifierRecord::Value which) {
    return which == CAuModifierRecord::Volume || which == CAuModifierRecord::LFE ||
           which == CAuModifierRecord::FeedbackVolume || which == CAuModifierRecord::Mute;
}

// A null list means no exceptions, so SetMaxNumInstances can pass on what it was given without a
// check.
bool IsListed(const AuArray<AuGameObjectID>* list, AuGameObjectID gameObject) {
    if (list == nullptr) return false;
    for (AuGameObjectID each : *list) {
        if (each == gameObject) return true;
    }
    return false;
}

// A slot's id is meaningful only together with `shared`, which picks the index table. The object
// comes back with a reference that the caller must release; an empty slot, id 0, gives null.
CAuFxBase* FindSlotFx(const AuFxSlot& slot) {
    if (g_pIndex == nullptr || slot.id == 0) return nullptr;
    const AuIndexTable table = slot.shared != 0 ? AuIdxEffectShare : AuIdxEffect;
    return static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(table, slot.id));
}

}  // namespace

// SetParamFromRtpc asks this after its switch, so an id handled there does not get this far.
bool AuIsPositioningParam(uint32_t paramId) {
    return (paramId >= 11 && paramId <= 14) || paramId == AuParamPanX || paramId == AuParamPanY ||
           paramId == 32 || (paramId >= 34 && paramId <= AuParamLastPositioning);
}

// RtpcValue and SetParamFromRtpc both send raw game-parameter values through here, so a value read
// for a new sum and the delta sent for a later change are brought into range by the same rule.
float AuNodeParamValue(uint32_t paramId, float value) {
    switch (paramId) {
        case AuParamVolume:
        case AuParamLFE:
        case AuParamFeedbackVolume:
            return AuBankValue::Decibels(value);
        case AuParamPitch:
        case AuParamFeedbackPitch:
            return AuBankValue::Cents(value);
        case AuParamLPF:
        case AuParamFeedbackLPF:
            return AuBankValue::PercentOffset(value);
        default:
            return AuBankValue::Finite(value);
    }
}

//===-- [records] ---------------------------------------------------------===//

CAuModifierRecord::CAuModifierRecord(CAuPropertyNode* owner, AuGameObjectID gameObject,
                                     uint8_t bypassBits)
    : bypass(bypassBits), m_owner(owner), m_gameObject(gameObject) {}

// A transition keeps the record as its user. Taking the record off here stops the manager from
// calling TransUpdate on freed memory.
CAuModifierRecord::~CAuModifierRecord() {
    for (CAuTransition*& transition : m_transitions) {
        if (transition != nullptr && g_pTransitionMgr != nullptr) {
            (void)g_pTransitionMgr->RemoveTransitionUser(transition, this);
        }
        transition = nullptr;
    }
}

// Stores a value and tells the owner. Mute is sent as an absolute ratio with a key made of the
// node and whether the record is global, the same pair AddRecord puts in the modifier list; the
// other values are sent as deltas.
void CAuModifierRecord::Apply(Value value, float newValue) {
    if (value == Mute) {
        m_values[Mute] = newValue;
        const AuModifierKey key{m_owner, static_cast<uint8_t>(IsGlobal() ? 1 : 0)};
        if (IsGlobal()) {
            m_owner->GlobalModifierNotification(newValue, key);
        } else {
            m_owner->ObjectModifierNotification(newValue, m_gameObject, key, true);
        }
        return;
    }
    // The delta must be taken before the old value is overwritten. Going from -4 to -1 sends +3,
    // which listeners add to the sum they already hold.
    const float delta = newValue - m_values[value];
    m_values[value] = newValue;
    m_owner->NotifyParamDelta(kRecordParam[value], delta, m_gameObject, nullptr);
}

// Called by a running transition, and by SetRecordMute to set a level at once. A kind that no
// record value uses is ignored.
void CAuModifierRecord::TransUpdate(uint32_t kind, float value, bool done) {
    for (uint32_t i = 0; i < NumValues; ++i) {
        if (kRecordKind[i] != kind) continue;
        const auto which = static_cast<Value>(i);
        if (which == Mute) {
            // The transition moves the level; the record keeps its ratio.
            float ratio = (value - kSilenceDb) / -kSilenceDb;
            // A level of -96.3 gives (−96.3 + 96.3) / 96.3 = 0, -48.15 gives 0.5 and 0 gives 1.
            // The clamp keeps a level outside that span from producing a ratio below 0 or above 1.
            Apply(Mute, ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio));
        } else {
            Apply(which, value);
        }
        // Once the transition is done its pointer must go, or the next change would retarget a
        // transition that has ended.
        if (done) m_transitions[i] = nullptr;
        return;
    }
}

AuStateGroupEntry::AuStateGroupEntry(CAuPropertyNode* owner, AuUniqueID group)
    : m_owner(owner), m_group(group) {
    m_states.SetPool(g_DefaultPoolId);
}

AuStateGroupEntry::~AuStateGroupEntry() {
    // Transitions stop before the mapped states are released; stopping them also returns the
    // activity holds on the owner, which must therefore still be alive.
    StopTransitions();
    for (StateMapping& mapping : m_states) mapping.state->Release();
    m_states.Term();
}

// Forgets a transition and gives back the activity count MoveValue took for it. The null check
// keeps the count balanced when the same value is dropped twice.
void AuStateGroupEntry::DropTransition(Value value) {
    if (m_transitions[value] == nullptr) return;
    m_transitions[value] = nullptr;
    // The hold the transition took when it started.
    m_owner->DecrementActivityCount(AuCountOutputBus | AuCountFeedbackBus);
}

// Stores the transition's value as it is and has the owner recalculate, where a modifier record
// would send a delta. The value is stored before the notification so that the recalculation reads
// the new one.
void AuStateGroupEntry::TransUpdate(uint32_t kind, float value, bool done) {
    for (uint32_t i = 0; i < NumValues; ++i) {
        if (kStateKind[i] != kind) continue;
        m_values[i] = value;
        if (done) DropTransition(static_cast<Value>(i));
        break;
    }
    m_owner->RecalcNotification();
}

// Leaves the values where the transitions had brought them; RefreshStateValues sets them
// afterwards when the current state has no mapping.
void AuStateGroupEntry::StopTransitions() {
    for (uint32_t i = 0; i < NumValues; ++i) {
        CAuTransition* transition = m_transitions[i];
        if (transition == nullptr) continue;
        if (g_pTransitionMgr != nullptr) {
            (void)g_pTransitionMgr->RemoveTransitionUser(transition, this);
        }
        DropTransition(static_cast<Value>(i));
    }
}

void AuStateGroupEntry::PauseTransitions(bool pause) {
    if (g_pTransitionMgr == nullptr) return;
    for (CAuTransition* transition : m_transitions) {
        if (transition == nullptr) continue;
        if (pause) {
            g_pTransitionMgr->PauseTransition(transition);
        } else {
            g_pTransitionMgr->ResumeTransition(transition);
        }
    }
}

// Moves one value and reports how. A running transition is retargeted from wherever it stands, so
// `from` is ignored then. A new one starts only if the ends differ and the time is above 0;
// otherwise, or if none can be made, the value jumps to `to`. No notification is sent from here,
// so the caller needs the result to know what happened.
AuStateMove AuStateGroupEntry::MoveValue(Value value, float from, float to, int32_t timeMs) {
    const uint32_t kind = kStateKind[value];
    if (m_transitions[value] != nullptr && g_pTransitionMgr != nullptr) {
        g_pTransitionMgr->ChangeTransitionTarget(m_transitions[value], kind, to, timeMs,
                                                 AuCurveInterpolation_Linear,
                                                 AuValueMeaning_Default);
        return AuStateMove_Retargeted;
    }
    if (from != to && timeMs > 0 && g_pTransitionMgr != nullptr) {
        AuTransitionParams params;
        params.user = this;
        params.kind = kind;
        params.start = from;
        params.target = to;
        params.timeMs = timeMs;
        params.shape = AuCurveInterpolation_Linear;
        params.decibels = value == Volume || value == LFE;
        params.mirror = true;
        CAuTransition* transition = g_pTransitionMgr->AddTransition(params, true, true);
        if (transition != nullptr) {
            // Holds the starting value until the first update arrives, so a recalculation in
            // between does not hear the end value early.
            m_values[value] = from;
            m_transitions[value] = transition;
            // Keeps the owner counted as active on its output and feedback buses while the value
            // moves. DropTransition gives the count back and must use the same flags.
            m_owner->IncrementActivityCount(AuCountOutputBus | AuCountFeedbackBus);
            return AuStateMove_Started;
        }
    }
    m_values[value] = to;
    return AuStateMove_SetAtOnce;
}

CAuState* AuStateGroupEntry::FindState(AuUniqueID stateId) const {
    for (const StateMapping& mapping : m_states) {
        if (mapping.stateId == stateId) return mapping.state;
    }
    return nullptr;
}

AURESULT AuStateGroupEntry::AddState(AuUniqueID stateObjectId, AuUniqueID stateId) {
    // The old mapping goes first, so a state id is held once at most and adding it again replaces
    // it. If the lookup or the allocation then fails, the state is left without a mapping.
    RemoveState(stateId);
    if (stateId == 0) return AU_InvalidID;
    auto* state = g_pIndex != nullptr
                      ? static_cast<CAuState*>(g_pIndex->GetPtrAndAddRef(AuIdxState, stateObjectId))
                      : nullptr;
    if (state == nullptr) return AU_StateObjectNotLoaded;
    StateMapping* mapping = m_states.AddLast();
    if (mapping == nullptr) {
        // With no mapping to own it, the lookup's reference has to go back here.
        state->Release();
        return AU_InsufficientMemory;
    }
    mapping->stateId = stateId;
    mapping->state = state;  // the lookup's reference becomes the owner's
    return AU_Success;
}

void AuStateGroupEntry::RemoveState(AuUniqueID stateId) {
    for (uint32_t i = 0; i < m_states.Length(); ++i) {
        if (m_states[i].stateId != stateId) continue;
        // The pointer is copied out because RemoveAt takes away the mapping that holds it, and the
        // release comes after.
        CAuState* state = m_states[i].state;
        m_states.RemoveAt(i);
        state->Release();
        return;
    }
}

void AuStateGroupEntry::ClearStates() {
    while (m_states.Length() != 0) RemoveState(m_states[0].stateId);
}

//===-- [life] ------------------------------------------------------------===//

CAuPropertyNode::CAuPropertyNode(AuUniqueID id) : CAuAudioNode(id) {
    m_stateGroups.SetPool(g_DefaultPoolId);
    m_objectRecords.SetPool(g_DefaultPoolId);
}

// Cuts the node's ties while its members are still usable: game parameters first, so that no
// change arrives at a half-destroyed node, then records, state groups and the motion bus. Records
// and entries call back into this node, so they have to go before it does.
CAuPropertyNode::~CAuPropertyNode() {
    AuDelete(g_DefaultPoolId, m_pFx);
    m_pFx = nullptr;
    if (m_rtpcBits != 0 && g_pRTPCMgr != nullptr) {
        g_pRTPCMgr->UnsubscribeRTPC(static_cast<const IAuRTPCTarget*>(this));
    }
    m_rtpcBits = 0;
    for (ObjectRecord& each : m_objectRecords) AuDelete(g_DefaultPoolId, each.record);
    m_objectRecords.Term();
    AuDelete(g_DefaultPoolId, m_pGlobalRecord);
    m_pGlobalRecord = nullptr;
    for (StateGroupPair& pair : m_stateGroups) {
        // Stopping here returns the activity holds and takes the entry out of the transition
        // manager; the entry's destructor repeats both steps and finds nothing left.
        pair.entry->StopTransitions();
        pair.entry->ClearStates();
        // Ends the membership AddStateGroup made. Without it the state manager would keep a
        // pointer to a destroyed node.
        if (g_pStateMgr != nullptr) g_pStateMgr->RemoveMember(pair.group, this);
        AuDelete(g_DefaultPoolId, pair.entry);
    }
    m_stateGroups.Term();
    if (m_pFeedback != nullptr) {
        // The bus lists this node as a child by id, so it has to be told before the feedback
        // record is deleted.
        if (m_pFeedback->bus != nullptr) m_pFeedback->bus->RemoveChild(ID());
        AuDelete(g_DefaultPoolId, m_pFeedback);
        m_pFeedback = nullptr;
    }
}

// Base levels are kept as whole tenths of a decibel in 16 bits and read back with * 0.1f. Rounding
// goes to the nearest tenth, halves away from zero: -3.25 becomes -32.5, then ceil(-33.0) = -33,
// read back as -3.3.
int16_t CAuPropertyNode::ToTenths(float decibels) {
    const float tenths = decibels * 10.0f;
    return SaturateS16(tenths < 0.0f ? std::ceil(tenths - 0.5f) : std::floor(tenths + 0.5f));
}

namespace {
// Converting a float that the target type cannot hold is undefined in C++, so NaN becomes 0 and
// the rest is clamped first. The cast then drops the fraction: for a byte, 300 gives 255, -4 gives
// 0 and 12.9 gives 12.
template <typename T>
T SaturateTo(float value, float low, float high) {
    if (!(value == value)) return 0;  // NaN
    return static_cast<T>(value < low ? low : (value > high ? high : value));
}
}  // namespace

int16_t CAuPropertyNode::SaturateS16(float value) {
    return SaturateTo<int16_t>(value, -32768.0f, 32767.0f);
}

uint8_t CAuPropertyNode::SaturateU8(float value) {
    return SaturateTo<uint8_t>(value, 0.0f, 255.0f);
}

uint16_t CAuPropertyNode::SaturateU16(float value) {
    return SaturateTo<uint16_t>(value, 0.0f, 65535.0f);
}

// The base value in the units a record's offset uses, so that SetRecordValue can turn an absolute
// request into an offset. Volumes are scaled back from tenths; mute has no base and gives 0.
float CAuPropertyNode::BaseOf(CAuModifierRecord::Value which) const {
    switch (which) {
        case CAuModifierRecord::Volume:
            return m_volume * 0.1f;
        case CAuModifierRecord::LFE:
            return m_lfe * 0.1f;
        case CAuModifierRecord::LowPass:
            return m_lowPass;
        case CAuModifierRecord::Pitch:
            return m_pitch;
        case CAuModifierRecord::FeedbackVolume:
            return m_pFeedback != nullptr ? m_pFeedback->volume * 0.1f : 0.0f;
        default:
            return 0.0f;
    }
}

//===-- [params] ----------------------------------------------------------===//

void CAuPropertyNode::AddRecord(const CAuModifierRecord& record, AuAudioParams& params,
                                AuArray<AuModifierItem>* modifiers) const {
    params.volume += record.Offset(CAuModifierRecord::Volume);
    params.lfe += record.Offset(CAuModifierRecord::LFE);
    params.pitch += record.Offset(CAuModifierRecord::Pitch);
    params.lowPass += record.Offset(CAuModifierRecord::LowPass);
    // A ratio of 1 changes nothing and is left out of the list. The others are listed with their
    // key instead of being added to the volume, so a later mute change can find its own item.
    if (record.MuteRatio() != 1.0f && modifiers != nullptr) {
        AuModifierItem* item = modifiers->AddLast(5);
        if (item != nullptr) {
            *item = AuModifierItem{this, static_cast<uint8_t>(record.IsGlobal() ? 1 : 0),
                                   record.MuteRatio()};
        }
    }
}

// Adds this node's share to `params` and then climbs, so the caller must hand in a set-up sum.
// With volumes of -2 here, -3 on the parent and -6 on the output bus, and no other offsets, a
// caller starting from 0 gets -11.
AURESULT CAuPropertyNode::GetAudioParameters(AuAudioParams& params, uint32_t mask,
                                             AuArray<AuModifierItem>* modifiers,
                                             AuGameObjectID gameObject, bool drawRandom,
                                             AuAudioParams* randomOffsets, bool followBus) {
    // State offsets count only while the node has AuLimitApplyStates set. What is added is the
    // entry's present value, which may be halfway through a transition.
    if (m_stateGroups.Length() != 0 && (LimitFlags() & AuLimitApplyStates) != 0) {
        for (const StateGroupPair& pair : m_stateGroups) {
            const AuStateGroupEntry& entry = *pair.entry;
            if ((mask & AuMaskVolume) != 0) params.volume += entry.Get(AuStateGroupEntry::Volume);
            if ((mask & AuMaskPitch) != 0) params.pitch += entry.Get(AuStateGroupEntry::Pitch);
            if ((mask & AuMaskLPF) != 0) params.lowPass += entry.Get(AuStateGroupEntry::LowPass);
            if ((mask & AuMaskLFE) != 0) params.lfe += entry.Get(AuStateGroupEntry::LFE);
        }
    }
    if ((mask & AuMaskVolume) != 0) {
        params.volume += m_volume * 0.1f;
        // The game parameter's value comes on top of the base value rather than replacing it.
        // HasRtpc saves the manager a lookup for parameters nothing drives.
        if (HasRtpc(AuParamVolume)) params.volume += RtpcValue(AuParamVolume, gameObject);
    }
    if ((mask & AuMaskPitch) != 0) {
        params.pitch += m_pitch;
        if (HasRtpc(AuParamPitch)) params.pitch += RtpcValue(AuParamPitch, gameObject);
    }
    if ((mask & AuMaskLPF) != 0) {
        params.lowPass += m_lowPass;
        if (HasRtpc(AuParamLPF)) params.lowPass += RtpcValue(AuParamLPF, gameObject);
    }
    if ((mask & AuMaskLFE) != 0) {
        params.lfe += m_lfe * 0.1f;
        if (HasRtpc(AuParamLFE)) params.lfe += RtpcValue(AuParamLFE, gameObject);
    }
    // Only the global record is added here; per-object records are not touched in this method.
    if (m_pGlobalRecord != nullptr) AddRecord(*m_pGlobalRecord, params, modifiers);
    AddActorParameters(params, mask, modifiers, gameObject, drawRandom, randomOffsets);

    CAuPropertyNode* parent = Parent() != nullptr ? Parent()->AsPropertyNode() : nullptr;
    CAuPropertyNode* bus = OutputBus() != nullptr ? OutputBus()->AsPropertyNode() : nullptr;
    // The nearest output bus counts once. When this node has one, the parent is asked with
    // followBus false, so that a bus set higher up is not added as well; the bus in turn climbs
    // through its own parents.
    if (followBus && bus != nullptr) {
        if (parent != nullptr) {
            parent->GetAudioParameters(params, mask, modifiers, gameObject, drawRandom,
                                       randomOffsets, false);
        }
        bus->GetAudioParameters(params, mask, modifiers, gameObject, drawRandom, randomOffsets,
                                false);
    } else if (parent != nullptr) {
        // No bus here, so the request to follow one is passed on and the first ancestor that has a
        // bus answers it.
        parent->GetAudioParameters(params, mask, modifiers, gameObject, drawRandom, randomOffsets,
                                   followBus);
    }
    return AU_Success;
}

//===-- [modifiers] -------------------------------------------------------===//

CAuModifierRecord* CAuPropertyNode::FindModifierRecord(AuGameObjectID gameObject) {
    // Nodes that keep no per-object records answer with the global one whatever object is named.
    // The result may be null, as this lookup creates nothing.
    if (gameObject == AU_INVALID_GAME_OBJECT || !m_perObjectRecords) return m_pGlobalRecord;
    for (ObjectRecord& each : m_objectRecords) {
        if (each.gameObject == gameObject) return each.record;
    }
    return nullptr;
}

// Finds or creates the record for an object, or the global one for AU_INVALID_GAME_OBJECT. A new
// record starts with the bypass bits of the effect block, so that making it does not change what
// is heard. Null means it could not be made, and callers then drop the change.
CAuModifierRecord* CAuPropertyNode::GetModifierRecord(AuGameObjectID gameObject) {
    uint8_t bypass = m_pFx != nullptr ? m_pFx->bypass : 0;
    if (gameObject == AU_INVALID_GAME_OBJECT || !m_perObjectRecords) {
        if (m_pGlobalRecord == nullptr) {
            if (!m_perObjectRecords) {
                // A bus starts from what each slot is now, parameters included.
                bypass &= 0x10;
                for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
                    // Bit 4, the bypass of all effects, is kept from the block, while bits 0 to 3
                    // are asked afresh. If a game parameter bypasses slot 2, 0x04 goes in. This
                    // must run before the record exists, as IsFxBypassed would otherwise read the
                    // record itself.
                    if (IsFxBypassed(slot, AU_INVALID_GAME_OBJECT)) bypass |= 1u << slot;
                }
            }
            // The registry tells the node when objects go; a node with global
            // changes is listed once.
            if (g_pRegistryMgr != nullptr) (void)g_pRegistryMgr->AddModifiedNode(ID());
            m_pGlobalRecord =
                AuNew<CAuModifierRecord>(g_DefaultPoolId, this, AU_INVALID_GAME_OBJECT, bypass);
        }
        return m_pGlobalRecord;
    }
    // One record per object: a second would be hidden behind the first in lookups, yet
    // ResetRecords and UnmuteAll would still walk over it.
    if (CAuModifierRecord* existing = FindModifierRecord(gameObject)) return existing;
    auto* record = AuNew<CAuModifierRecord>(g_DefaultPoolId, this, gameObject, bypass);
    if (record == nullptr) return nullptr;
    ObjectRecord* slot = m_objectRecords.AddLast(4);
    if (slot == nullptr) {
        AuDelete(g_DefaultPoolId, record);
        return nullptr;
    }
    *slot = ObjectRecord{gameObject, record};
    // The record lives only while the object is registered and knows the node.
    CAuRegisteredObj* object =
        g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObjAndAddref(gameObject) : nullptr;
    // The object has to list this node; that is how the node learns that the object is gone. An
    // unknown object, or one that fails to list the node, gets no record. The reference taken for
    // the check is released right after it.
    const bool registered = object != nullptr && object->AddModifiedNode(ID()) == AU_Success;
    if (object != nullptr) CAuRegistryMgr::ReleaseObject(object);
    if (!registered) {
        // Undoes the AddLast above: the new entry is still the last one.
        m_objectRecords.RemoveAt(m_objectRecords.Length() - 1);
        AuDelete(g_DefaultPoolId, record);
        return nullptr;
    }
    return record;
}

// Drops the record of an object that has gone. Deleting it also takes it off its transitions, and
// an object without a record is ignored.
void CAuPropertyNode::ForgetGameObject(AuGameObjectID gameObject) {
    for (uint32_t i = 0; i < m_objectRecords.Length(); ++i) {
        if (m_objectRecords[i].gameObject != gameObject) continue;
        CAuModifierRecord* record = m_objectRecords[i].record;
        // Taken out of the array before it is deleted, so no entry points at freed memory.
        m_objectRecords.RemoveAt(i);
        AuDelete(g_DefaultPoolId, record);
        return;
    }
}

// Sends the difference first, while the old base is still stored, and then overwrites it. From a
// stored -60 (-6.0 dB), setting -4 sends +2 and stores -40. SetBusLFE, SetBusPitch and SetBusLPF
// keep the same order.
void CAuPropertyNode::SetBusVolume(float value) {
    NotifyParamDelta(AuParamVolume, value - m_volume * 0.1f, AU_INVALID_GAME_OBJECT, nullptr);
    m_volume = ToTenths(value);
}

void CAuPropertyNode::SetBusLFE(float value) {
    NotifyParamDelta(AuParamLFE, value - m_lfe * 0.1f, AU_INVALID_GAME_OBJECT, nullptr);
    m_lfe = ToTenths(value);
}

void CAuPropertyNode::SetBusPitch(float value) {
    NotifyParamDelta(AuParamPitch, value - m_pitch, AU_INVALID_GAME_OBJECT, nullptr);
    // Pitch is stored in whole units without the factor of ten, and the cast drops the fraction:
    // 150.7 is kept as 150.
    m_pitch = SaturateS16(value);
}

void CAuPropertyNode::SetBusLPF(float value) {
    NotifyParamDelta(AuParamLPF, value - m_lowPass, AU_INVALID_GAME_OBJECT, nullptr);
    // Low-pass is stored as a byte, so a value outside 0 to 255 is clamped.
    m_lowPass = SaturateU8(value);
}

// The one path by which volume, LFE, pitch, low-pass and feedback volume offsets change. Records
// hold offsets from the base, so an absolute value is converted first. The change then retargets a
// running transition, starts a new one or is applied at once.
void CAuPropertyNode::SetRecordValue(CAuModifierRecord& record, CAuModifierRecord::Value which,
                                     float value, AuValueMeaning meaning,
                                     AuCurveInterpolation curve, int32_t timeMs) {
    const uint32_t kind = kRecordKind[which];
    if (record.m_transitions[which] != nullptr && g_pTransitionMgr != nullptr) {
        // The transition runs on offsets too, so the base comes off here as well. `meaning` goes
        // along with the value, leaving an offset or default request for the transition manager to
        // resolve.
        if (meaning == AuValueMeaning_Independent) value -= BaseOf(which);
        g_pTransitionMgr->ChangeTransitionTarget(record.m_transitions[which], kind, value, timeMs,
                                                 curve, meaning);
        return;
    }
    const float current = record.Offset(which);
    // A default request leaves the target at 0, no offset. With a base of -6 and a current offset
    // of -4, an absolute -10 gives -10 + 6 = -4, so nothing moves, and a relative +3 gives -1.
    float target = 0.0f;
    if (meaning == AuValueMeaning_Independent) {
        target = value - BaseOf(which);
    } else if (meaning == AuValueMeaning_Offset) {
        target = current + value;
    }
    // A transition needs a distance to cover and a time to do it in. If the manager is absent or
    // cannot make one, the code falls through and applies the target at once, so the request is
    // not lost.
    if (target != current && timeMs != 0 && g_pTransitionMgr != nullptr) {
        AuTransitionParams params;
        params.user = &record;
        params.kind = kind;
        params.start = current;
        params.target = target;
        params.timeMs = timeMs;
        params.shape = curve;
        params.decibels = IsDecibelValue(which);
        params.mirror = true;
        record.m_transitions[which] = g_pTransitionMgr->AddTransition(params, true, false);
        if (record.m_transitions[which] != nullptr) return;
    }
    record.Apply(which, target);
}

// Mutes for a ratio of 0 and unmutes for any other; values in between are not kept as such. The
// transition works on a level in decibels, while the record stores the ratio TransUpdate derives
// from it.
void CAuPropertyNode::SetRecordMute(CAuModifierRecord& record, float ratio,
                                    AuCurveInterpolation curve, int32_t timeMs) {
    const float target = ratio != 0.0f ? 0.0f : kSilenceDb;
    CAuTransition*& running = record.m_transitions[CAuModifierRecord::Mute];
    if (running != nullptr && g_pTransitionMgr != nullptr) {
        g_pTransitionMgr->ChangeTransitionTarget(running, AuTransitionKind_Mute, target, timeMs,
                                                 curve, AuValueMeaning_Independent);
        return;
    }
    if (timeMs != 0 && g_pTransitionMgr != nullptr) {
        AuTransitionParams params;
        params.user = &record;
        params.kind = AuTransitionKind_Mute;
        // The reverse of the mapping in TransUpdate: ratio 1 starts at 0 dB, 0.5 at -48.15 and 0
        // at -96.3. A fade that begins from a partly muted record therefore starts without a jump.
        params.start = record.MuteRatio() * -kSilenceDb + kSilenceDb;
        params.target = target;
        params.timeMs = timeMs;
        params.shape = curve;
        params.decibels = true;
        params.mirror = true;
        running = g_pTransitionMgr->AddTransition(params, true, false);
        if (running != nullptr) return;
    }
    // Goes through TransUpdate so that the level is turned into a ratio in one place: 0 dB becomes
    // 1 and -96.3 becomes 0. Passing true also clears the mute transition's pointer.
    record.TransUpdate(AuTransitionKind_Mute, target, true);
}

// Creates the record if needed. On a node without per-object records the object is ignored and the
// change lands on the global record, which holds for the other setters built this way too.
void CAuPropertyNode::SetVolume(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                                AuCurveInterpolation curve, int32_t timeMs) {
    if (CAuModifierRecord* record = GetModifierRecord(gameObject)) {
        SetRecordValue(*record, CAuModifierRecord::Volume, value, meaning, curve, timeMs);
    }
}

void CAuPropertyNode::SetLFE(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                             AuCurveInterpolation curve, int32_t timeMs) {
    if (CAuModifierRecord* record = GetModifierRecord(gameObject)) {
        SetRecordValue(*record, CAuModifierRecord::LFE, value, meaning, curve, timeMs);
    }
}

void CAuPropertyNode::SetPitch(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                               AuCurveInterpolation curve, int32_t timeMs) {
    if (CAuModifierRecord* record = GetModifierRecord(gameObject)) {
        SetRecordValue(*record, CAuModifierRecord::Pitch, value, meaning, curve, timeMs);
    }
}

void CAuPropertyNode::SetLPF(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                             AuCurveInterpolation curve, int32_t timeMs) {
    if (CAuModifierRecord* record = GetModifierRecord(gameObject)) {
        SetRecordValue(*record, CAuModifierRecord::LowPass, value, meaning, curve, timeMs);
    }
}

void CAuPropertyNode::SetFeedbackVolume(AuGameObjectID gameObject, AuValueMeaning meaning,
                                        float value, AuCurveInterpolation curve, int32_t timeMs) {
    // The base for feedback volume sits in the feedback record, so that record is made before the
    // offset; without memory for it the request is dropped.
    if (EnsureFeedback() == nullptr) return;
    if (CAuModifierRecord* record = GetModifierRecord(gameObject)) {
        SetRecordValue(*record, CAuModifierRecord::FeedbackVolume, value, meaning, curve, timeMs);
    }
}

// Brings one offset back to 0 in the records that exist, and makes no new ones. Per-object records
// already at 0 are skipped, which saves their notifications.
void CAuPropertyNode::ResetRecords(CAuModifierRecord::Value which, AuCurveInterpolation curve,
                                   int32_t timeMs, bool perObjectAtOnce) {
    for (ObjectRecord& each : m_objectRecords) {
        if (each.record->Offset(which) == 0.0f) continue;
        // Per-object offsets may be made to jump while the global record still uses the given
        // curve and time.
        if (perObjectAtOnce) {
            SetRecordValue(*each.record, which, 0.0f, AuValueMeaning_Default,
                           AuCurveInterpolation_Linear, 0);
        } else {
            SetRecordValue(*each.record, which, 0.0f, AuValueMeaning_Default, curve, timeMs);
        }
    }
    if (m_pGlobalRecord != nullptr) {
        SetRecordValue(*m_pGlobalRecord, which, 0.0f, AuValueMeaning_Default, curve, timeMs);
    }
}

void CAuPropertyNode::ResetVolume(AuCurveInterpolation curve, int32_t timeMs) {
    ResetRecords(CAuModifierRecord::Volume, curve, timeMs, false);
}

void CAuPropertyNode::ResetLFE(AuCurveInterpolation curve, int32_t timeMs) {
    ResetRecords(CAuModifierRecord::LFE, curve, timeMs, false);
}

void CAuPropertyNode::ResetPitch(AuCurveInterpolation curve, int32_t timeMs) {
    // Passes true: per-object pitch offsets go back at once, and just the global one glides.
    ResetRecords(CAuModifierRecord::Pitch, curve, timeMs, true);
}

void CAuPropertyNode::ResetLPF(AuCurveInterpolation curve, int32_t timeMs) {
    ResetRecords(CAuModifierRecord::LowPass, curve, timeMs, false);
}

void CAuPropertyNode::Mute(AuGameObjectID gameObject, AuCurveInterpolation curve, int32_t timeMs) {
    // Without per-object records GetModifierRecord would hand back the global one, and muting a
    // single object would silence the node for all of them.
    if (gameObject != AU_INVALID_GAME_OBJECT && !m_perObjectRecords) return;
    if (CAuModifierRecord* record = GetModifierRecord(gameObject)) {
        SetRecordMute(*record, 0.0f, curve, timeMs);
    }
}

// Looks records up without creating them: where none exists nothing was muted, so there is nothing
// to undo.
void CAuPropertyNode::Unmute(AuGameObjectID gameObject, AuCurveInterpolation curve,
                             int32_t timeMs) {
    if (gameObject != AU_INVALID_GAME_OBJECT && !m_perObjectRecords) return;
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        if (CAuModifierRecord* record = FindModifierRecord(gameObject)) {
            SetRecordMute(*record, 1.0f, curve, timeMs);
        }
        return;
    }
    // A ratio of 1 is already unmuted and needs neither a transition nor a notification.
    if (m_pGlobalRecord != nullptr && m_pGlobalRecord->MuteRatio() != 1.0f) {
        if (g_pRegistryMgr != nullptr) (void)g_pRegistryMgr->AddModifiedNode(ID());
        SetRecordMute(*m_pGlobalRecord, 1.0f, curve, timeMs);
    }
}

// The global mute and the per-object mutes are separate ratios that both stay in force, so lifting
// one kind does not lift the other; this does both.
void CAuPropertyNode::UnmuteAll(AuCurveInterpolation curve, int32_t timeMs) {
    Unmute(AU_INVALID_GAME_OBJECT, curve, timeMs);
    for (ObjectRecord& each : m_objectRecords) {
        if (each.record->MuteRatio() != 1.0f) SetRecordMute(*each.record, 1.0f, curve, timeMs);
    }
}

//===-- [states] ----------------------------------------------------------===//

AuStateGroupEntry* CAuPropertyNode::GetStateEntry(AuUniqueID group) const {
    for (const StateGroupPair& pair : m_stateGroups) {
        if (pair.group == group) return pair.entry;
    }
    return nullptr;
}

// Looks for the group on this node and then along its output buses, without visiting parents. The
// nearest entry wins; null means none of them belongs to the group.
AuStateGroupEntry* CAuPropertyNode::FindStateSync(AuUniqueID group) {
    if (AuStateGroupEntry* entry = GetStateEntry(group)) return entry;
    for (CAuAudioNode* bus = OutputBus(); bus != nullptr; bus = bus->OutputBus()) {
        CAuPropertyNode* property = bus->AsPropertyNode();
        AuStateGroupEntry* entry = property != nullptr ? property->GetStateEntry(group) : nullptr;
        if (entry != nullptr) return entry;
    }
    return nullptr;
}

// Gives back the existing entry if the node already belongs to the group, so calling it twice does
// not register twice. `out` may be null and is left untouched on failure.
AURESULT CAuPropertyNode::AddStateGroup(AuUniqueID group, AuStateGroupEntry** out) {
    AuStateGroupEntry* entry = GetStateEntry(group);
    if (entry == nullptr) {
        if (g_pStateMgr == nullptr || g_pStateMgr->AddMember(group, this) != AU_Success) {
            return AU_Fail;
        }
        entry = AuNew<AuStateGroupEntry>(g_DefaultPoolId, this, group);
        StateGroupPair* pair = entry != nullptr ? m_stateGroups.AddLast() : nullptr;
        // Either the entry or its place in the list could not be made. The membership made above
        // is taken back too, or the state manager would keep a member without an entry.
        if (pair == nullptr) {
            AuDelete(g_DefaultPoolId, entry);
            g_pStateMgr->RemoveMember(group, this);
            return AU_Fail;
        }
        *pair = StateGroupPair{group, entry};
        // The current state must be set before the refresh, which uses it to find the values to
        // apply.
        entry->SetCurrentState(g_pStateMgr->GetState(group));
        RefreshStateValues();
    }
    if (out != nullptr) *out = entry;
    return AU_Success;
}

// The owner is refreshed right after a successful add because the new mapping may be for the state
// the group is in now.
AURESULT CAuPropertyNode::AddState(AuStateGroupEntry& entry, AuUniqueID stateObjectId,
                                   AuUniqueID stateId) {
    AURESULT result = entry.AddState(stateObjectId, stateId);
    if (result == AU_Success) entry.Owner()->RefreshStateValues();
    return result;
}

void CAuPropertyNode::RemoveState(AuStateGroupEntry& entry, AuUniqueID stateId) {
    entry.RemoveState(stateId);
}

void CAuPropertyNode::ClearStates() {
    for (StateGroupPair& pair : m_stateGroups) pair.entry->ClearStates();
    // With the mappings gone no current state can be found, so this sets the values to 0 and stops
    // running transitions.
    RefreshStateValues();
}

// Brings the entries in line with their current states without any fade and asks for one
// recalculation at the end. It is called after mappings change and when the apply flag is set.
void CAuPropertyNode::RefreshStateValues() {
    for (StateGroupPair& pair : m_stateGroups) {
        AuStateGroupEntry& entry = *pair.entry;
        const CAuState* state = entry.FindState(entry.CurrentState());
        if (state == nullptr) {
            // The current state has no mapping on this node, so it contributes nothing.
            // Transitions stop first, as their next update would overwrite the zeros.
            entry.StopTransitions();
            for (uint32_t i = 0; i < AuStateGroupEntry::NumValues; ++i) {
                entry.Set(static_cast<AuStateGroupEntry::Value>(i), 0.0f);
            }
            continue;
        }
        const float values[AuStateGroupEntry::NumValues] = {state->Volume(), state->Pitch(),
                                                            state->LFE(), state->LPF()};
        for (uint32_t i = 0; i < AuStateGroupEntry::NumValues; ++i) {
            CAuTransition* running = entry.m_transitions[i];
            // A value in motion is changed through its transition, with time 0; written directly,
            // it would be overwritten by the next update. `values` follows the entry's order, the
            // same as kStateKind.
            if (running != nullptr && g_pTransitionMgr != nullptr) {
                g_pTransitionMgr->ChangeTransitionTarget(running, kStateKind[i], values[i], 0,
                                                         AuCurveInterpolation_Linear,
                                                         AuValueMeaning_Default);
            } else {
                entry.m_values[i] = values[i];
            }
        }
    }
    RecalcNotification();
}

namespace {
// The entry's order of values for each state property.
constexpr AuStateGroupEntry::Value kEntryValue[AuNumStateProperties] = {
    AuStateGroupEntry::Volume, AuStateGroupEntry::LFE, AuStateGroupEntry::Pitch,
    AuStateGroupEntry::LowPass};
}  // namespace

void CAuPropertyNode::GetStateValues(AuUniqueID group, AuUniqueID state,
                                     float values[AuNumStateProperties]) {
    // Zeros first, so an unknown group or a state without a mapping reads as no offset. The
    // numbers come from the state object and not from the entry, whose values may still be in
    // transition.
    for (uint32_t i = 0; i < AuNumStateProperties; ++i) values[i] = 0.0f;
    const AuStateGroupEntry* entry = GetStateEntry(group);
    const CAuState* object = entry != nullptr ? entry->FindState(state) : nullptr;
    if (object == nullptr) return;
    values[AuStateProperty_Volume] = object->Volume();
    values[AuStateProperty_LFE] = object->LFE();
    values[AuStateProperty_Pitch] = object->Pitch();
    values[AuStateProperty_LowPass] = object->LPF();
}

void CAuPropertyNode::SetMemberState(AuUniqueID group, AuUniqueID state) {
    // Records which state is current and nothing more; the values move separately through
    // MoveStateValue.
    if (AuStateGroupEntry* entry = GetStateEntry(group)) entry->SetCurrentState(state);
}

// Translates the property into the entry's own order through kEntryValue, as LFE and pitch change
// places between the two. An unknown group or property stores nothing and still answers
// AuStateMove_SetAtOnce.
AuStateMove CAuPropertyNode::MoveStateValue(AuUniqueID group, AuStateProperty property, float from,
                                            float to, int32_t timeMs) {
    AuStateGroupEntry* entry = GetStateEntry(group);
    if (entry == nullptr || property >= AuNumStateProperties) return AuStateMove_SetAtOnce;
    return entry->MoveValue(kEntryValue[property], from, to, timeMs);
}

void CAuPropertyNode::PauseTransitions(bool pause) {
    for (StateGroupPair& pair : m_stateGroups) pair.entry->PauseTransitions(pause);
}

// Gathers the distinct sync kinds this node, its ancestors and its buses use for a group. Kinds 2,
// 3 and 2 give {2, 3}. A kind of 0 anywhere overrides the others: the list becomes {0} and the
// walk ends with true.
bool CAuPropertyNode::CollectSyncKinds(AuUniqueID group, AuArray<uint32_t>& kinds) {
    bool busDone = false;
    auto visit = [&](CAuAudioNode* node) {
        CAuPropertyNode* property = node->AsPropertyNode();
        const AuStateGroupEntry* entry =
            property != nullptr ? property->GetStateEntry(group) : nullptr;
        // A node that is not in the group has no say, and the walk goes on.
        if (entry == nullptr) return false;
        if (entry->SyncKind() == 0) {
            kinds.RemoveAll();
            if (uint32_t* slot = kinds.AddLast()) *slot = 0;
            return true;
        }
        for (uint32_t kind : kinds) {
            if (kind == entry->SyncKind()) return false;
        }
        if (uint32_t* slot = kinds.AddLast()) *slot = entry->SyncKind();
        return false;
    };
    for (CAuAudioNode* node = this; node != nullptr; node = node->Parent()) {
        if (visit(node)) return true;
        // Only the first output bus met on the way up is followed, along with the buses it feeds,
        // which matches how GetAudioParameters picks its bus.
        if (!busDone && node->OutputBus() != nullptr) {
            busDone = true;
            for (CAuAudioNode* bus = node->OutputBus(); bus != nullptr; bus = bus->OutputBus()) {
                if (visit(bus)) return true;
            }
        }
    }
    return false;
}

// The flag decides whether GetAudioParameters adds state offsets, so the refresh must come after
// it is stored for the recalculation to see the new setting.
void CAuPropertyNode::SetApplyStates(bool apply) {
    uint8_t flags = LimitFlags();
    flags = apply ? (flags | AuLimitApplyStates) : (flags & ~AuLimitApplyStates);
    SetLimitFlags(flags);
    RefreshStateValues();
}

//===-- [rtpc] ------------------------------------------------------------===//

float CAuPropertyNode::RtpcValue(uint32_t paramId, AuGameObjectID gameObject) {
    // A parameter nothing drives gives 0, which leaves the sums it is added to unchanged.
    if (g_pRTPCMgr == nullptr || !HasRtpc(paramId)) return 0.0f;
    return AuNodeParamValue(paramId, g_pRTPCMgr->GetRTPCConvertedValue(
                                         static_cast<const IAuRTPCTarget*>(this), paramId, gameObject));
}

// Routes a changed game parameter by what it drives: levels, pitch and filters leave as deltas,
// the rest as new values. Objects in `exceptions` are passed along so that a global change can
// skip them. AU_Fail means the parameter is not one this node handles.
AURESULT CAuPropertyNode::SetParamFromRtpc(uint32_t paramId, AuGameObjectID gameObject,
                                           float newValue, float previousValue,
                                           const AuArray<AuGameObjectID>* exceptions) {
    // Both values are converted before they are subtracted, so the delta is the change after range
    // rules have been applied. From -6 to -4 it is +2.
    newValue = AuNodeParamValue(paramId, newValue);
    previousValue = AuNodeParamValue(paramId, previousValue);
    switch (paramId) {
        case AuParamVolume:
        case AuParamLFE:
        case AuParamPitch:
        case AuParamLPF:
        case AuParamFeedbackVolume:
        case AuParamFeedbackLPF:
            NotifyParamDelta(paramId, newValue - previousValue, gameObject, exceptions);
            return AU_Success;
        case AuParamPriority:
            // Matches GetPriority: a node with a parent and no override takes its priority from
            // above, so a change here would not be heard.
            if ((LimitFlags() & AuLimitOverridePriority) != 0 || Parent() == nullptr) {
                AuNotificationRecord record;
                record.kind = AuParamPriority;
                record.value = newValue;
                record.gameObject = gameObject;
                record.exceptions = exceptions;
                BusParamNotification(record);
            }
            return AU_Success;
        case AuParamMaxInstances:
            // Instances are limited at the node that holds the limit or at the top, so elsewhere
            // the parameter has nothing to act on. The value is cut to a whole number: 3.7 becomes
            // 3.
            if ((LimitFlags() & AuLimitHeldHere) != 0 || Parent() == nullptr) {
                SetMaxNumInstances(SaturateU16(newValue), gameObject, exceptions, true);
            }
            return AU_Success;
        default:
            break;
    }
    if (AuIsPositioningParam(paramId)) {
        PositioningNotification(newValue, paramId, gameObject, exceptions);
        return AU_Success;
    }
    if (paramId >= AuParamBypassFx0 && paramId <= AuParamBypassAllFx) {
        // The distance from the first bypass parameter is the bit number, so slot 2 gives 1 << 2 =
        // 0x04. The mask limits the notification to that one bit.
        const uint32_t mask = 1u << (paramId - AuParamBypassFx0);
        BypassFxNotification(newValue != 0.0f ? mask : 0, mask, gameObject, exceptions);
        return AU_Success;
    }
    return AU_Fail;
}

AURESULT CAuPropertyNode::SetParamFromRtpc(const AuRTPCChange& change) {
    return SetParamFromRtpc(change.paramId, change.gameObject, change.value, change.previousValue,
                            change.exceptions);
}

bool CAuPropertyNode::IsRtpcActive() const {
    const AuActivityRecord* activity = Activity();
    return activity != nullptr && activity->playCount != 0;
}

void CAuPropertyNode::RefreshRtpc(uint32_t /*paramId*/, float /*value*/) {
    RecalcNotification();
}

AURESULT CAuPropertyNode::SetRtpc(AuUniqueID rtpcId, uint32_t paramId, uint32_t curveId,
                                  uint32_t scaling, const AuCurvePoint* points, uint32_t count) {
    // The driven parameters are bits in a 64-bit word, and shifting by 64 or more is undefined.
    if (paramId >= 64) return AU_InvalidParameter;
    m_rtpcBits |= uint64_t{1} << paramId;
    AURESULT result = AU_Success;
    if (g_pRTPCMgr != nullptr) {
        result = g_pRTPCMgr->SubscribeRTPC(this, RtpcSubscriberKind(), rtpcId, paramId, curveId,
                                           scaling, points, count, AU_INVALID_GAME_OBJECT);
    }
    UpdatePanRtpcFlag();
    return result;
}

void CAuPropertyNode::UnsetRtpc(uint32_t paramId, uint32_t curveId) {
    if (paramId >= 64) return;
    // Several curves may drive one parameter. The bit is cleared only when the manager reports no
    // other subscription; without a manager it stays false and the bit goes.
    bool stillSubscribed = false;
    if (g_pRTPCMgr != nullptr) {
        g_pRTPCMgr->UnsubscribeRTPC(static_cast<const IAuRTPCTarget*>(this), paramId, curveId,
                                    stillSubscribed);
    }
    if (!stillSubscribed) m_rtpcBits &= ~(uint64_t{1} << paramId);
    // Comes after the bit is cleared, so the recalculation no longer adds the parameter's value.
    RecalcNotification();
    UpdatePanRtpcFlag();
}

//===-- [limits] ----------------------------------------------------------===//

AuPriorityAnswer CAuPropertyNode::GetPriority(AuGameObjectID gameObject) {
    // Climbs until a node overrides the priority or has no property-node parent, and that node
    // answers in full. The distance offset therefore comes from the same node as the priority.
    CAuPropertyNode* parent = Parent() != nullptr ? Parent()->AsPropertyNode() : nullptr;
    if (parent != nullptr && (LimitFlags() & AuLimitOverridePriority) == 0) {
        return parent->GetPriority(gameObject);
    }
    AuPriorityAnswer answer;
    // A game parameter replaces the stored priority here, unlike volume and pitch, where it is
    // added.
    answer.priority =
        HasRtpc(AuParamPriority) ? RtpcValue(AuParamPriority, gameObject) : m_priority;
    if ((LimitFlags() & AuLimitDistanceOffset) != 0) {
        answer.hasDistanceOffset = true;
        answer.distanceOffset = m_distanceOffset;
    }
    return answer;
}

void CAuPropertyNode::SetPriority(float priority, float distanceOffset) {
    // An unchanged pair sends nothing, which saves a recalculation of what is playing.
    if (priority == m_priority && distanceOffset == m_distanceOffset) return;
    m_priority = priority;
    m_distanceOffset = distanceOffset;
    RecalcNotification();
}

uint16_t CAuPropertyNode::GetMaxNumInstances(AuGameObjectID gameObject) {
    // A stored limit of 0 is returned as it is and the game parameter is not asked. Otherwise a
    // driven limit replaces the stored one, clamped to 0 to 65535.
    if (m_maxInstances == 0 || !HasRtpc(AuParamMaxInstances)) return m_maxInstances;
    const float value = RtpcValue(AuParamMaxInstances, gameObject);
    return SaturateU16(value);
}

AuInstanceLimit CAuPropertyNode::CurrentInstanceLimit(AuGameObjectID gameObject) const {
    // Takes the limit the base class gives and replaces just the count with the one for this
    // object. The cast is needed because reading a game parameter is not a const call.
    AuInstanceLimit limit = CAuAudioNode::CurrentInstanceLimit(gameObject);
    limit.limit = const_cast<CAuPropertyNode*>(this)->GetMaxNumInstances(gameObject);
    return limit;
}

// Updates the limits in the live activity record. A direct change also becomes the stored base,
// whereas one from a game parameter leaves m_maxInstances alone and touches just the activity.
void CAuPropertyNode::SetMaxNumInstances(uint16_t count, AuGameObjectID gameObject,
                                         const AuArray<AuGameObjectID>* exceptions, bool fromRtpc) {
    AuActivityRecord* activity = MutableActivity();
    const bool allObjects = (LimitFlags() & AuLimitGlobal) != 0;
    if (!fromRtpc) {
        if (activity != nullptr) {
            if (allObjects) {
                activity->limit.limit = count;
            } else {
                for (AuActivityRecord::PerObject& each : activity->perObject) {
                    each.limit.limit = count;
                }
            }
        }
        m_maxInstances = count;
        return;
    }
    // Nothing is active, so there is no live limit to change; GetMaxNumInstances reads the
    // parameter again when it is asked.
    if (activity == nullptr) return;
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        const bool holds = (LimitFlags() & AuLimitHeldHere) != 0 || Parent() == nullptr;
        // A limit shared by all objects cannot follow the value of one object, so a per-object
        // change is ignored in that mode.
        if (allObjects || !holds) return;
        for (AuActivityRecord::PerObject& each : activity->perObject) {
            if (each.gameObject == gameObject) each.limit.limit = count;
        }
        return;
    }
    if (allObjects) {
        activity->limit.limit = count;
        return;
    }
    for (AuActivityRecord::PerObject& each : activity->perObject) {
        // A global change must not overwrite the limits of the objects it lists as exceptions.
        if (!IsListed(exceptions, each.gameObject)) each.limit.limit = count;
    }
}

void CAuPropertyNode::SetKillNewest(bool kill) {
    const uint8_t flags = LimitFlags();
    const uint8_t next = kill ? (flags | AuLimitKillNewest) : (flags & ~AuLimitKillNewest);
    // Setting the flag to what it already is would sort the instance lists for nothing.
    if (next == flags) return;
    SetLimitFlags(next);
    if (AuActivityRecord* activity = MutableActivity()) {
        activity->limit.killNewest = kill;
        for (AuActivityRecord::PerObject& each : activity->perObject) {
            each.limit.killNewest = kill;
        }
        // Sorted only after the flag and the live limits hold the new choice, so that they agree
        // while the lists are put in order.
        SortInstanceLists();
    }
}

void CAuPropertyNode::SetVirtualiseOverLimit(bool virtualise) {
    const uint8_t flags = LimitFlags();
    const uint8_t next = virtualise ? (flags | AuLimitUseVirtual) : (flags & ~AuLimitUseVirtual);
    if (next == flags) return;
    SetLimitFlags(next);
    if (AuActivityRecord* activity = MutableActivity()) {
        // The live limits carry their own copy of this choice, so the flag alone would not reach
        // the objects already active.
        activity->limit.virtualise = virtualise;
        for (AuActivityRecord::PerObject& each : activity->perObject) {
            each.limit.virtualise = virtualise;
        }
    }
}

namespace {
// Sets or clears one limit flag and reports whether that changed anything. SetOverridePriority and
// SetApplyDistanceOffset recalculate only if it did, while the two that return bool leave the
// follow-up to their caller.
bool ChangeFlag(CAuPropertyNode& node, uint8_t bit, bool set) {
    const uint8_t flags = node.LimitFlags();
    const uint8_t next = set ? (flags | bit) : (flags & ~bit);
    node.SetLimitFlags(next);
    return next != flags;
}
}  // namespace

bool CAuPropertyNode::SetLimitHeldHere(bool held) {
    return ChangeFlag(*this, AuLimitHeldHere, held);
}

bool CAuPropertyNode::SetOverrideVirtualBehaviour(bool override) {
    return ChangeFlag(*this, AuLimitOverrideVirtual, override);
}

void CAuPropertyNode::SetOverridePriority(bool override) {
    if (ChangeFlag(*this, AuLimitOverridePriority, override)) RecalcNotification();
}

void CAuPropertyNode::SetApplyDistanceOffset(bool apply) {
    if (ChangeFlag(*this, AuLimitDistanceOffset, apply)) RecalcNotification();
}

void CAuPropertyNode::SetOverrideFlag(uint8_t bit, bool set) {
    m_overrideFlags = set ? (m_overrideFlags | bit) : (m_overrideFlags & ~bit);
}

//===-- [fx] --------------------------------------------------------------===//

AuFxBlock* CAuPropertyNode::EnsureFxBlock() {
    // The block is made on first need, so a node without effects carries just a null pointer. It
    // is set to defaults here, which means empty slots and no bypass.
    if (m_pFx == nullptr) {
        m_pFx = AuNew<AuFxBlock>(g_DefaultPoolId);
        if (m_pFx != nullptr) *m_pFx = AuFxBlock{};
    }
    return m_pFx;
}

// Puts an effect in a slot by id; no reference is taken here, and GetFx looks the object up when
// asked. The same id from the same table is a no-op, which spares listeners an effect update.
AURESULT CAuPropertyNode::SetFx(uint32_t slot, AuUniqueID fxId, bool shared) {
    if (slot >= kNumFxSlots) return AU_InvalidParameter;
    if (EnsureFxBlock() == nullptr) return AU_InsufficientMemory;
    AuFxSlot& entry = m_pFx->slots[slot];
    const uint8_t flag = shared ? 1 : 0;
    if (entry.id == fxId && entry.shared == flag) return AU_Success;
    // A clone made for this node dies with the slot: the lookup's reference
    // and the slot's own.
    if (entry.shared == 0 && (entry.id & 0x80000000u) != 0 && g_pIndex != nullptr) {
        if (CAuIndexedObject* clone = g_pIndex->GetPtrAndAddRef(AuIdxEffect, entry.id)) {
            clone->Release();
            clone->Release();
        }
    }
    // Both fields change before the notifications go out, as listeners may ask for the slot again
    // and must not find an old table with a new id.
    entry.shared = flag;
    entry.id = fxId;
    RecalcNotification();
    UpdateFxNotification(slot);
    return AU_Success;
}

AURESULT CAuPropertyNode::RemoveFx(uint32_t slot) {
    if (slot >= kNumFxSlots) return AU_InvalidParameter;
    if (m_pFx == nullptr) return AU_Fail;
    AuFxSlot& entry = m_pFx->slots[slot];
    // An already empty slot sends no notifications.
    if (entry.id != 0 || entry.shared != 0) {
        entry.id = 0;
        entry.shared = 0;
        RecalcNotification();
        UpdateFxNotification(slot);
    }
    return AU_Success;
}

// Marks a slot rendered, and a rendered slot holds no effect. RemoveFx clears the id and the
// shared flag but leaves `rendered` set. Clearing the mark on a node without a block does nothing,
// so no block is made for it.
AURESULT CAuPropertyNode::SetFxRendered(uint32_t slot, bool rendered) {
    if (slot >= kNumFxSlots) return AU_InvalidParameter;
    if (m_pFx == nullptr && !rendered) return AU_Success;
    if (EnsureFxBlock() == nullptr) return AU_InsufficientMemory;
    m_pFx->slots[slot].rendered = rendered ? 1 : 0;
    if (rendered && m_pFx->slots[slot].id != 0) return RemoveFx(slot);
    return AU_Success;
}

// Copies bits into the records that exist, since IsFxBypassed prefers a record to the block. It
// sends nothing; its callers notify. `bits` is expected to lie within `mask`: record 0x05 with
// mask 0x02 and bits 0x02 becomes 0x07.
void CAuPropertyNode::SetFxBypass(uint8_t bits, uint8_t mask) {
    if (m_pGlobalRecord != nullptr) {
        m_pGlobalRecord->bypass = static_cast<uint8_t>(bits | (m_pGlobalRecord->bypass & ~mask));
    }
    for (ObjectRecord& each : m_objectRecords) {
        each.record->bypass = static_cast<uint8_t>(bits | (each.record->bypass & ~mask));
    }
}

// Changes the node's own setting: block, then records, then the notification. A change for the
// node overrides what was set for single objects. With no block and no bits to set, nothing is
// bypassed by it anyway and no block is made.
void CAuPropertyNode::SetBypassBits(uint8_t bits, uint8_t mask) {
    if (m_pFx == nullptr && bits == 0) return;
    if (EnsureFxBlock() == nullptr) return;
    m_pFx->bypass = static_cast<uint8_t>((m_pFx->bypass & ~mask) | bits);
    SetFxBypass(bits, mask);
    BypassFxNotification(bits, mask, AU_INVALID_GAME_OBJECT, nullptr);
}

// Changes the bits for one object, creating its record. For AU_INVALID_GAME_OBJECT the per-object
// records are brought into line as well, so no object keeps an older choice.
void CAuPropertyNode::SetObjectBypassBits(uint8_t bits, uint8_t mask, AuGameObjectID gameObject) {
    CAuModifierRecord* record = GetModifierRecord(gameObject);
    if (record != nullptr) record->bypass = static_cast<uint8_t>((record->bypass & ~mask) | bits);
    if (gameObject == AU_INVALID_GAME_OBJECT) SetFxBypass(bits, mask);
    BypassFxNotification(bits, mask, gameObject, nullptr);
}

// Goes back to the block's setting for the masked bits. Block 0x05 with mask 0x06 gives bits 0x04:
// slot 2 is bypassed again, slot 1 is not, and slot 0 stays as the object had it.
void CAuPropertyNode::ResetObjectBypass(uint8_t mask, AuGameObjectID gameObject) {
    const uint8_t block = m_pFx != nullptr ? m_pFx->bypass : 0;
    SetObjectBypassBits(static_cast<uint8_t>(block & mask), mask, gameObject);
}

// The most specific source wins: a game parameter on a filled slot, then the object's record, then
// the global record, then the block. The sources are not combined, so a record with the bit clear
// beats a block with it set.
bool CAuPropertyNode::IsFxBypassed(uint32_t slot, AuGameObjectID gameObject) {
    if (m_pFx == nullptr || slot >= kNumFxSlots) return false;
    if (m_pFx->slots[slot].id != 0 && HasRtpc(AuParamBypassFx0 + slot)) {
        return RtpcValue(AuParamBypassFx0 + slot, gameObject) != 0.0f;
    }
    const uint8_t bit = static_cast<uint8_t>(1u << slot);
    if (const CAuModifierRecord* record = FindModifierRecord(gameObject)) {
        return (record->bypass & bit) != 0;
    }
    if (m_pGlobalRecord != nullptr) return (m_pGlobalRecord->bypass & bit) != 0;
    return (m_pFx->bypass & bit) != 0;
}

// Climbs to the nearest node with its own effects, or else to the highest property node, so the
// result is not null. Asking the owner again gives the owner itself, which is why the methods that
// forward to it go one step and no further.
CAuPropertyNode* CAuPropertyNode::FxOwner() {
    CAuPropertyNode* node = this;
    while ((node->m_overrideFlags & kOverrideFx) == 0 && node->Parent() != nullptr) {
        CAuPropertyNode* parent = node->Parent()->AsPropertyNode();
        if (parent == nullptr) break;
        node = parent;
    }
    return node;
}

// Same order of sources as IsFxBypassed, read from bit 4. It is decided by the node that owns the
// effects, so a setting made on a node that inherits them is not consulted.
bool CAuPropertyNode::GetBypassAllFx(AuGameObjectID gameObject) {
    CAuPropertyNode* owner = FxOwner();
    if (owner != this) return owner->GetBypassAllFx(gameObject);
    if (m_pFx == nullptr) return false;
    if (HasRtpc(AuParamBypassAllFx)) return RtpcValue(AuParamBypassAllFx, gameObject) != 0.0f;
    constexpr uint8_t kAll = 1 << 4;
    if (const CAuModifierRecord* record = FindModifierRecord(gameObject)) {
        return (record->bypass & kAll) != 0;
    }
    if (m_pGlobalRecord != nullptr) return (m_pGlobalRecord->bypass & kAll) != 0;
    return (m_pFx->bypass & kAll) != 0;
}

// Fills in the effect of a slot as its owner holds it. `answer.fx` carries a reference that must
// be released later, either by the caller or by handing the same answer in again.
void CAuPropertyNode::GetFx(uint32_t slot, AuFxAnswer& answer, AuGameObjectID gameObject) {
    CAuPropertyNode* owner = FxOwner();
    if (owner != this) {
        owner->GetFx(slot, answer, gameObject);
        return;
    }
    // Because the old effect is released here, a new answer must come in with `fx` null or a
    // reference of its own.
    if (answer.fx != nullptr) answer.fx->Release();
    answer = AuFxAnswer{};
    if (m_pFx == nullptr || slot >= kNumFxSlots || m_pFx->slots[slot].id == 0) return;
    answer.fx = FindSlotFx(m_pFx->slots[slot]);
    // Asked even if the effect object is not loaded, so `bypassed` can be set while `fx` is null.
    answer.bypassed = IsFxBypassed(slot, gameObject);
}

// Finds the media an effect uses under `key`. Without an effect `mediaId` is 0xFFFFFFFF; with an
// effect that lacks the key it is 0. If a key occurs more than once, the last one counts.
uint32_t CAuPropertyNode::GetFxMediaId(uint32_t slot, uint32_t key, AuUniqueID& mediaId) {
    CAuPropertyNode* owner = FxOwner();
    if (owner != this) return owner->GetFxMediaId(slot, key, mediaId);
    mediaId = 0xFFFFFFFFu;
    if (m_pFx == nullptr || slot >= kNumFxSlots) return 0;
    CAuFxBase* fx = FindSlotFx(m_pFx->slots[slot]);
    if (fx == nullptr) return 0;
    mediaId = 0;
    for (const AuFxMediaRef& ref : fx->Media()) {
        if (ref.index == key) mediaId = ref.mediaId;
    }
    // Returns the reference taken by FindSlotFx; the media id was copied out before, as the list
    // belongs to the effect.
    return fx->Release();
}

//===-- [feedback] --------------------------------------------------------===//

AuFeedbackRecord* CAuPropertyNode::EnsureFeedback() {
    // Made on first need. Readers treat a missing record as 0 dB, no filter and no bus, so nodes
    // without motion need none; null means there was no memory.
    if (m_pFeedback == nullptr) {
        m_pFeedback = AuNew<AuFeedbackRecord>(g_DefaultPoolId);
    }
    return m_pFeedback;
}

void CAuPropertyNode::SetFeedbackVolumeAndRange(float value, float /*minimum*/, float /*maximum*/) {
    // Zero is what a missing record already stands for, so no record is made for it.
    if (m_pFeedback == nullptr && value == 0.0f) return;
    if (EnsureFeedback() == nullptr) return;
    // The old level is read before it is replaced; listeners get the difference. A stored -30 and
    // a new value of -1 send +2.
    const float old = m_pFeedback->volume * 0.1f;
    m_pFeedback->volume = ToTenths(value);
    NotifyParamDelta(AuParamFeedbackVolume, value - old, AU_INVALID_GAME_OBJECT, nullptr);
}

void CAuPropertyNode::SetFeedbackLPFAndRange(float value, float /*minimum*/, float /*maximum*/) {
    if (EnsureFeedback() == nullptr) return;
    const float old = m_pFeedback->lowPass;
    m_pFeedback->lowPass = value;
    NotifyParamDelta(AuParamFeedbackLPF, value - old, AU_INVALID_GAME_OBJECT, nullptr);
}

// Stores the pointer without taking a reference. UnlinkFrom clears it when the bus goes, which is
// why the node should also be a child of the bus, as UseDefaultFeedbackBus arranges.
void CAuPropertyNode::SetFeedbackBus(CAuAudioNode* bus) {
    if (m_pFeedback == nullptr && bus == nullptr) return;
    if (EnsureFeedback() == nullptr) return;
    m_pFeedback->bus = bus;
}

// Gives a node without a motion bus the default one, and leaves an existing choice alone.
AURESULT CAuPropertyNode::UseDefaultFeedbackBus() {
    if (FeedbackBus() != nullptr) return AU_Success;
    CAuAudioNode* bus = AuGetDefaultMotionBusAndAddRef();
    if (bus == nullptr) return AU_Fail;
    const AURESULT result = bus->AddChild(ID());
    // Checked again because AddChild may have set the bus itself. The lookup's reference is then
    // released, as the node holds the bus unreferenced.
    if (result == AU_Success && FeedbackBus() == nullptr) SetFeedbackBus(bus);
    bus->Release();
    return result;
}

void CAuPropertyNode::UnlinkFrom(const CAuAudioNode* owner) {
    CAuAudioNode::UnlinkFrom(owner);
    // A motion bus that goes first must not stay named here.
    if (m_pFeedback != nullptr && m_pFeedback->bus == owner) m_pFeedback->bus = nullptr;
}

// Sums feedback volume and filter up the parents. The first node starts the sum and adds its
// motion bus; nodes reached from it are called with `first` false and just add. With -2 here, -3
// on the parent and -1 on the motion bus the volume is -6.
void CAuPropertyNode::GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                                            bool first) {
    if (m_pFeedback != nullptr) {
        const float volume = m_pFeedback->volume * 0.1f;
        if (first) {
            params.volume = volume;
            params.lowPass = m_pFeedback->lowPass;
            // A bus already named by the caller is kept in the answer, although the levels added
            // below are those of this node's own bus.
            if (params.feedbackBus == nullptr) params.feedbackBus = m_pFeedback->bus;
            CAuPropertyNode* bus =
                m_pFeedback->bus != nullptr ? m_pFeedback->bus->AsPropertyNode() : nullptr;
            if (bus != nullptr) bus->GetFeedbackParameters(params, gameObject, false);
            // The buses that mix this node, up to one that mixes with effects.
            CAuAudioNode* routed = this;
            while (routed != nullptr && routed->OutputBus() == nullptr) routed = routed->Parent();
            for (CAuAudioNode* each = routed != nullptr ? routed->OutputBus() : nullptr;
                 each != nullptr; each = each->OutputBus()) {
                CAuPropertyNode* property = each->AsPropertyNode();
                // The bus with effects is itself left out: with -3 and -6 on two plain buses and a
                // third that holds an effect, busVolume grows by -9.
                if (property == nullptr || property->HoldsAnyFx()) break;
                params.busVolume += property->m_volume * 0.1f;
            }
        } else {
            // Here the sum exists already, so values are added, and neither the bus pointer nor
            // busVolume is touched.
            params.volume += volume;
            params.lowPass += m_pFeedback->lowPass;
        }
    }
    CAuPropertyNode* parent = Parent() != nullptr ? Parent()->AsPropertyNode() : nullptr;
    if (parent != nullptr) parent->GetFeedbackParameters(params, gameObject, false);
}

// Counts a slot as used by its id, whether or not the effect is bypassed.
bool CAuPropertyNode::HoldsAnyFx() const {
    if (m_pFx == nullptr) return false;
    for (const AuFxSlot& slot : m_pFx->slots) {
        if (slot.id != 0) return true;
    }
    return false;
}

// This node's own share alone: base plus game parameter, without parents, buses or modifier
// records. GetFeedbackLPF is built the same way.
float CAuPropertyNode::GetFeedbackVolume(AuGameObjectID gameObject) {
    float volume = m_pFeedback != nullptr ? m_pFeedback->volume * 0.1f : 0.0f;
    if (HasRtpc(AuParamFeedbackVolume)) volume += RtpcValue(AuParamFeedbackVolume, gameObject);
    return volume;
}

float CAuPropertyNode::GetFeedbackLPF(AuGameObjectID gameObject) {
    float lowPass = m_pFeedback != nullptr ? m_pFeedback->lowPass : 0.0f;
    if (HasRtpc(AuParamFeedbackLPF)) lowPass += RtpcValue(AuParamFeedbackLPF, gameObject);
    return lowPass;
}
