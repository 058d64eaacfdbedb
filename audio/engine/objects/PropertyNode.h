// The layer of the node tree that owns sound properties: base values, the
// run-time offsets of modifier records (moved at once or through
// transitions), the values of state groups, the game parameters that drive
// properties, the four effect slots, motion feedback and the instance limit.
// Sounds, containers, actor-mixers, music objects and buses all build on it.
//
// Index
//   records   CAuModifierRecord, AuStateGroupEntry, effect and feedback blocks
//   node      CAuPropertyNode: values, states, game parameters, effects, limits
//
// Thread safety: the audio thread or the bank thread, always under the
// engine's global lock; references under the node table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/Curves.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/NodeServices.h"

class AuItemCursor;
class CAuActorNode;
class CAuFxBase;
class CAuState;

// Parameter ids shared by game-parameter subscriptions and notifications.
enum AuNodeParam : uint32_t {
    AuParamVolume = 0,
    AuParamLFE = 1,
    AuParamPitch = 2,
    AuParamLPF = 3,
    // AuParamPriority = 8 lives with the notification record
    AuParamMaxInstances = 9,
    AuParamPositioningFirst = 11,  // 11-14, 20, 21, 32, 34-37 are positioning
    AuParamPanX = 20,
    AuParamPanY = 21,
    AuParamBypassFx0 = 24,  // 24-27: slot 0-3
    AuParamBypassAllFx = 28,
    AuParamFeedbackVolume = 29,
    AuParamFeedbackLPF = 30,
    // A motion bus's pitch change: only the motion instances under it hear it.
    AuParamFeedbackPitch = 31,
    AuParamLastPositioning = 37,
};

// True for the ids that move positioning or source settings.
bool AuIsPositioningParam(uint32_t paramId);
// What a game parameter's curves answer for a node parameter, in that
// parameter's meaning: levels and pitch within what a node stores, low-pass
// offsets within -100..100, anything else finite.
float AuNodeParamValue(uint32_t paramId, float value);

// Bits of the mask of GetAudioParameters.
enum AuParamMask : uint32_t {
    AuMaskVolume = 1 << 0,
    AuMaskPitch = 1 << 1,
    AuMaskLPF = 1 << 2,
    AuMaskLFE = 1 << 3,
    AuMaskAll = 0xF,
};

// The sum a playing sound gathers up the tree.
struct AuAudioParams {
    float volume = 0.0f;  // dB
    float lfe = 0.0f;     // dB
    float pitch = 0.0f;   // cents
    float lowPass = 0.0f;
};

// A mute ratio other than 1, filed by the node and record that set it.
struct AuModifierItem {
    const void* key;
    uint8_t flags;  // bit 0: the node's global record
    float ratio;
};

// Run-time offsets of one node for one game object, or for all of them.
class CAuModifierRecord final : public IAuTransitionUser {
public:
    enum Value : uint32_t { Volume, LFE, LowPass, Pitch, FeedbackVolume, Mute, NumValues };

    CAuModifierRecord(CAuPropertyNode* owner, AuGameObjectID gameObject, uint8_t bypass);
    // Leaves every transition it still runs.
    ~CAuModifierRecord();
    CAuModifierRecord(const CAuModifierRecord&) = delete;
    CAuModifierRecord& operator=(const CAuModifierRecord&) = delete;

    void TransUpdate(uint32_t kind, float value, bool done) override;

    float Offset(Value value) const { return m_values[value]; }
    float MuteRatio() const { return m_values[Mute]; }
    bool IsTransitioning(Value value) const { return m_transitions[value] != nullptr; }
    const CAuTransition* TransitionOf(Value value) const { return m_transitions[value]; }
    // AU_INVALID_GAME_OBJECT for the node's global record.
    AuGameObjectID GameObject() const { return m_gameObject; }
    bool IsGlobal() const { return m_gameObject == AU_INVALID_GAME_OBJECT; }

    uint8_t bypass;  // bits 0-3 slots 0-3, bit 4 every effect

private:
    friend class CAuPropertyNode;
    // Stores the value and tells the node's instances what changed.
    void Apply(Value value, float newValue);

    CAuPropertyNode* m_owner;
    AuGameObjectID m_gameObject;
    float m_values[NumValues] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    CAuTransition* m_transitions[NumValues] = {};
};

// The node's values for one state group it listens to.
class AuStateGroupEntry final : public IAuTransitionUser {
public:
    enum Value : uint32_t { Volume, Pitch, LFE, LowPass, NumValues };

    AuStateGroupEntry(CAuPropertyNode* owner, AuUniqueID group);
    // Stops the transitions and releases the state objects.
    ~AuStateGroupEntry();
    AuStateGroupEntry(const AuStateGroupEntry&) = delete;
    AuStateGroupEntry& operator=(const AuStateGroupEntry&) = delete;

    void TransUpdate(uint32_t kind, float value, bool done) override;

    // The state object mapped to a state id; null when none is.
    CAuState* FindState(AuUniqueID stateId) const;
    // AU_InvalidID for state 0, AU_StateObjectNotLoaded, AU_InsufficientMemory.
    AURESULT AddState(AuUniqueID stateObjectId, AuUniqueID stateId);
    void RemoveState(AuUniqueID stateId);
    void ClearStates();

    // A state change of the group moves one value from the old state's value
    // to the new one: through a transition when they differ or one already
    // runs, at once otherwise. A new transition holds the node active until
    // it ends.
    AuStateMove MoveValue(Value value, float from, float to, int32_t timeMs);
    void StopTransitions();
    void PauseTransitions(bool pause);

    float Get(Value value) const { return m_values[value]; }
    void Set(Value value, float newValue) { m_values[value] = newValue; }
    bool IsTransitioning(Value value) const { return m_transitions[value] != nullptr; }
    const CAuTransition* TransitionOf(Value value) const { return m_transitions[value]; }
    AuUniqueID Group() const { return m_group; }
    AuUniqueID CurrentState() const { return m_currentState; }
    void SetCurrentState(AuUniqueID state) { m_currentState = state; }
    uint8_t SyncKind() const { return m_syncKind; }
    void SetSyncKind(uint8_t kind) { m_syncKind = kind & 0x1F; }
    CAuPropertyNode* Owner() const { return m_owner; }

private:
    friend class CAuPropertyNode;
    struct StateMapping {
        AuUniqueID stateId;
        CAuState* state;  // one owner reference
    };
    void DropTransition(Value value);

    CAuPropertyNode* m_owner;
    AuUniqueID m_group;
    AuUniqueID m_currentState = 0;
    uint8_t m_syncKind = 0;
    float m_values[NumValues] = {};
    CAuTransition* m_transitions[NumValues] = {};
    AuArray<StateMapping> m_states;
};

// The four effect slots of a node.
struct AuFxSlot {
    uint8_t rendered;  // the effect is baked into the media; the slot stays empty
    uint8_t shared;    // the id names a shared effect
    AuUniqueID id;
};
struct AuFxBlock {
    AuFxSlot slots[4];
    uint8_t bypass;  // bits 0-3 slots 0-3, bit 4 every effect
};

// What an effect query answers: the effect with one reference (null for an
// empty slot) and whether it is bypassed.
struct AuFxAnswer {
    CAuFxBase* fx = nullptr;
    bool bypassed = false;
};

// Motion feedback: how much of the node reaches the motion bus, and which.
struct AuFeedbackRecord {
    int16_t volume = 0;  // tenths of a dB
    CAuAudioNode* bus = nullptr;
    float lowPass = 0.0f;
};

// What a voice's motion output gathers up the tree.
struct AuFeedbackParams {
    float volume = 0.0f;  // dB
    float lowPass = 0.0f;
    float busVolume = 0.0f;               // dB, the output buses up to one with effects
    float pitch = 0.0f;                   // cents, the motion buses' own; motion instances take it
    CAuAudioNode* feedbackBus = nullptr;  // the first node's, once taken
};

// A priority read: the value and, when the node applies it, the offset at
// the largest distance.
struct AuPriorityAnswer {
    float priority = 50.0f;
    float distanceOffset = 0.0f;
    bool hasDistanceOffset = false;
};

class CAuPropertyNode : public CAuAudioNode, public IAuRTPCTarget, public IAuStateMember {
public:
    static constexpr uint32_t kNumFxSlots = 4;

    explicit CAuPropertyNode(AuUniqueID id);
    // Ends game-parameter subscriptions and state-group memberships, leaves
    // the feedback bus and frees the records.
    ~CAuPropertyNode() override;

    CAuPropertyNode* AsPropertyNode() override { return this; }
    virtual CAuActorNode* AsActorNode() { return nullptr; }
    // Actor nodes subscribe as kind 2, buses as kind 1.
    virtual AuRTPCSubscriberKind RtpcSubscriberKind() const { return AuRTPCSubscriber_ObjectNode; }

    // --- base values (tenths of a dB, cents, 0..100) ---
    int16_t BaseVolume() const { return m_volume; }
    int16_t BaseLFE() const { return m_lfe; }
    int16_t BasePitch() const { return m_pitch; }
    uint8_t BaseLPF() const { return m_lowPass; }
    uint16_t MaxNumInstances() const { return m_maxInstances; }

    // Gathers the node's values into `params` and walks on up the tree:
    // state values, base values and game parameters (for the kinds of
    // `mask`), the global record's offsets and, on actor nodes, the object's
    // record, random draws and attached layers. `randomOffsets` receives the
    // draws when `drawRandom` is set. With `followBus` and an output bus here,
    // the parent chain and then the bus chain add once each.
    virtual AURESULT GetAudioParameters(AuAudioParams& params, uint32_t mask,
                                        AuArray<AuModifierItem>* modifiers,
                                        AuGameObjectID gameObject, bool drawRandom,
                                        AuAudioParams* randomOffsets, bool followBus);

    // --- bus base values: the instances hear of the change, then the value
    // is stored (volume and LFE in tenths of a dB, rounded) ---
    void SetBusVolume(float value);
    void SetBusLFE(float value);
    void SetBusPitch(float value);
    void SetBusLPF(float value);

    // --- run-time offsets; AU_INVALID_GAME_OBJECT is every object. A node
    // without per-object records (a bus) takes every setter as global and
    // ignores muting for one object. ---
    virtual void SetVolume(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                           AuCurveInterpolation curve, int32_t timeMs);
    virtual void SetLFE(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                        AuCurveInterpolation curve, int32_t timeMs);
    virtual void SetPitch(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                          AuCurveInterpolation curve, int32_t timeMs);
    virtual void SetLPF(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                        AuCurveInterpolation curve, int32_t timeMs);
    virtual void SetFeedbackVolume(AuGameObjectID gameObject, AuValueMeaning meaning, float value,
                                   AuCurveInterpolation curve, int32_t timeMs);
    virtual void ResetVolume(AuCurveInterpolation curve, int32_t timeMs);
    virtual void ResetLFE(AuCurveInterpolation curve, int32_t timeMs);
    // Per-object pitch offsets go back at once; the global one moves.
    virtual void ResetPitch(AuCurveInterpolation curve, int32_t timeMs);
    virtual void ResetLPF(AuCurveInterpolation curve, int32_t timeMs);
    virtual void Mute(AuGameObjectID gameObject, AuCurveInterpolation curve, int32_t timeMs);
    virtual void Unmute(AuGameObjectID gameObject, AuCurveInterpolation curve, int32_t timeMs);
    virtual void UnmuteAll(AuCurveInterpolation curve, int32_t timeMs);
    // The record of a game object (made on first use and registered with the
    // object), or the global one; null when it cannot be made.
    virtual CAuModifierRecord* GetModifierRecord(AuGameObjectID gameObject);
    // The record if it exists; never makes one.
    virtual CAuModifierRecord* FindModifierRecord(AuGameObjectID gameObject);
    CAuModifierRecord* GlobalRecord() const { return m_pGlobalRecord; }
    // Drops the object's record.
    void ForgetGameObject(AuGameObjectID gameObject) override;

    // A value of a record moves to `value` as `meaning` says, over `timeMs`.
    void SetRecordValue(CAuModifierRecord& record, CAuModifierRecord::Value which, float value,
                        AuValueMeaning meaning, AuCurveInterpolation curve, int32_t timeMs);
    // The record's mute ratio goes to 1 for a non-zero `ratio`, else to 0.
    void SetRecordMute(CAuModifierRecord& record, float ratio, AuCurveInterpolation curve,
                       int32_t timeMs);

    // --- state groups ---
    // Joins the group (once) and takes the group's current state.
    // AU_Fail when the node cannot become a member.
    AURESULT AddStateGroup(AuUniqueID group, AuStateGroupEntry** entry = nullptr);
    AuStateGroupEntry* GetStateEntry(AuUniqueID group) const;
    // The entry of the group kept by this node or, failing that, by the
    // first bus up its output-bus chain; null when none keeps one.
    AuStateGroupEntry* FindStateSync(AuUniqueID group);
    // Maps a state of the entry's group to a state object.
    AURESULT AddState(AuStateGroupEntry& entry, AuUniqueID stateObjectId, AuUniqueID stateId);
    void RemoveState(AuStateGroupEntry& entry, AuUniqueID stateId);
    void ClearStates();
    // Every entry takes the values of its group's current state.
    virtual void RefreshStateValues();
    // What the state manager calls on a state change of a group the node is
    // a member of.
    void GetStateValues(AuUniqueID group, AuUniqueID state,
                        float values[AuNumStateProperties]) override;
    void SetMemberState(AuUniqueID group, AuUniqueID state) override;
    AuStateMove MoveStateValue(AuUniqueID group, AuStateProperty property, float from, float to,
                               int32_t timeMs) override;
    void RecalcStateValues() override { RecalcNotification(); }
    void PauseTransitions(bool pause) override;
    uint32_t NumStateGroups() const { return m_stateGroups.Length(); }
    // Appends the synchronisation kinds of the group's entries from here up;
    // true when one of them asks for an immediate change.
    bool CollectSyncKinds(AuUniqueID group, AuArray<uint32_t>& kinds);

    // --- game parameters ---
    // A subscribed game parameter moved: `newValue` is the subscription's
    // value now and `previousValue` the one it had. AU_Fail for an id that is
    // not a property of the node.
    virtual AURESULT SetParamFromRtpc(uint32_t paramId, AuGameObjectID gameObject, float newValue,
                                      float previousValue,
                                      const AuArray<AuGameObjectID>* exceptions);
    // What the game-parameter manager calls: the change above; whether an
    // instance plays below the node; a subscription changed, so the
    // instances compute their values again.
    AURESULT SetParamFromRtpc(const AuRTPCChange& change) override;
    bool IsRtpcActive() const override;
    void RefreshRtpc(uint32_t paramId, float value) override;
    // Subscribes the node to a game parameter through a curve (bank items).
    AURESULT SetRtpc(AuUniqueID rtpcId, uint32_t paramId, uint32_t curveId, uint32_t scaling,
                     const AuCurvePoint* points, uint32_t count);
    virtual void UnsetRtpc(uint32_t paramId, uint32_t curveId);
    bool HasRtpc(uint32_t paramId) const {
        return paramId < 64 && (m_rtpcBits & (uint64_t{1} << paramId)) != 0;
    }
    // 0 without a subscription or a manager.
    float RtpcValue(uint32_t paramId, AuGameObjectID gameObject);
    virtual void UpdatePanRtpcFlag() {}

    // --- priority and limits ---
    AuPriorityAnswer GetPriority(AuGameObjectID gameObject);
    void SetPriority(float priority, float distanceOffset);
    // The stored maximum, or the game parameter's value when one drives it
    // (a maximum of 0 stays unlimited).
    uint16_t GetMaxNumInstances(AuGameObjectID gameObject);
    virtual void SetMaxNumInstances(uint16_t count, AuGameObjectID gameObject,
                                    const AuArray<AuGameObjectID>* exceptions, bool fromRtpc);
    void SetKillNewest(bool kill);
    void SetVirtualiseOverLimit(bool virtualise);
    // Both report whether the flag changed.
    bool SetLimitHeldHere(bool held);
    bool SetOverrideVirtualBehaviour(bool override);
    void SetApplyStates(bool apply);
    void SetOverridePriority(bool override);
    void SetApplyDistanceOffset(bool apply);
    uint8_t OverrideFlags() const { return m_overrideFlags; }
    void SetOverrideFlag(uint8_t bit, bool set);

    // --- effects ---
    // AU_InvalidParameter for a slot above 3, AU_InsufficientMemory.
    AURESULT SetFx(uint32_t slot, AuUniqueID fxId, bool shared);
    AURESULT RemoveFx(uint32_t slot);
    AURESULT SetFxRendered(uint32_t slot, bool rendered);
    void SetBypassBits(uint8_t bits, uint8_t mask);
    void SetObjectBypassBits(uint8_t bits, uint8_t mask, AuGameObjectID gameObject);
    void ResetObjectBypass(uint8_t mask, AuGameObjectID gameObject);
    // bypass = bits | (bypass & ~mask) in every record.
    virtual void SetFxBypass(uint8_t bits, uint8_t mask);
    virtual bool IsFxBypassed(uint32_t slot, AuGameObjectID gameObject);
    virtual bool GetBypassAllFx(AuGameObjectID gameObject);
    // Releases what `answer` held before.
    virtual void GetFx(uint32_t slot, AuFxAnswer& answer, AuGameObjectID gameObject);
    // `mediaId` is -1 (all bits) without an effect, else the id the effect
    // keeps for `key` (0 when it keeps none). Answers 0 without an effect.
    virtual uint32_t GetFxMediaId(uint32_t slot, uint32_t key, AuUniqueID& mediaId);
    const AuFxBlock* FxBlock() const { return m_pFx; }
    bool OverridesParentFx() const override { return (m_overrideFlags & kOverrideFx) != 0; }

    // --- motion feedback ---
    virtual void SetFeedbackVolumeAndRange(float value, float minimum, float maximum);
    virtual void SetFeedbackLPFAndRange(float value, float minimum, float maximum);
    void SetFeedbackBus(CAuAudioNode* bus);
    // A node that needs motion output and names no feedback bus joins the
    // engine's default motion bus. AU_Fail without one; the bus's refusal.
    AURESULT UseDefaultFeedbackBus();
    void UnlinkFrom(const CAuAudioNode* owner) override;
    CAuAudioNode* FeedbackBus() const override {
        return m_pFeedback != nullptr ? m_pFeedback->bus : nullptr;
    }
    virtual float GetFeedbackVolume(AuGameObjectID gameObject);
    // The first node with a feedback record sets the values and takes its
    // feedback bus, whose values add, and the volumes of its output-bus chain;
    // every node above adds its own values. Actor nodes add their records'
    // feedback offsets.
    virtual void GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                                       bool first);
    virtual float GetFeedbackLPF(AuGameObjectID gameObject);

    // --- bank blocks: a block that runs past its item is refused with
    // AU_BankReadShort before anything past the item is read ---
    // The bus layouts; actor nodes read their own.
    virtual AURESULT SetInitialParams(AuItemCursor& cursor);
    virtual AURESULT SetInitialFxParams(AuItemCursor& cursor, bool alreadyExists);
    virtual AURESULT SetPositioningParams(AuItemCursor& /*cursor*/) { return AU_Success; }
    virtual AURESULT SetAdvancedSettingsParams(AuItemCursor& /*cursor*/) { return AU_Success; }
    // The tail of every node item: effects, output bus, parent, priority,
    // then the parameter, positioning, advanced-settings, state,
    // game-parameter and (in banks with motion data) feedback blocks.
    // `fxOnly` stops after the effects.
    AURESULT SetNodeBaseParams(AuItemCursor& cursor, bool alreadyExists, bool fxOnly,
                               bool feedbackData);
    AURESULT ReadStateBlock(AuItemCursor& cursor);
    AURESULT ReadRtpcBlock(AuItemCursor& cursor);
    AURESULT ReadFeedbackBlock(AuItemCursor& cursor);
    // What only a bus keeps of its block.
    virtual void SetChannelMask(uint16_t /*mask*/) {}
    virtual bool IsEnvironmentBus() const { return false; }
    virtual void SetEnvironmentBus(bool /*environment*/) {}

    static constexpr uint8_t kOverridePositioning = 1 << 1;
    static constexpr uint8_t kOverrideFx = 1 << 2;

protected:
    // Steps of GetAudioParameters that only actor nodes take: the object's
    // record, random draws and attached layers.
    virtual void AddActorParameters(AuAudioParams& /*params*/, uint32_t /*mask*/,
                                    AuArray<AuModifierItem>* /*modifiers*/,
                                    AuGameObjectID /*gameObject*/, bool /*drawRandom*/,
                                    AuAudioParams* /*randomOffsets*/) {}
    // Adds a record's offsets, and its mute ratio when it is not 1.
    void AddRecord(const CAuModifierRecord& record, AuAudioParams& params,
                   AuArray<AuModifierItem>* modifiers) const;
    // The node's instance lists follow a new kill-newest flag.
    virtual void SortInstanceLists() {}
    AuInstanceLimit CurrentInstanceLimit(AuGameObjectID gameObject) const override;
    // Base value of a record value, in the record's units.
    float BaseOf(CAuModifierRecord::Value which) const;
    AuFxBlock* EnsureFxBlock();
    bool HoldsAnyFx() const;
    AuFeedbackRecord* EnsureFeedback();
    // The node whose effects this node uses: itself, or up the parents while
    // a node does not override them.
    CAuPropertyNode* FxOwner();
    // Rounds half away from zero to tenths of a dB.
    static int16_t ToTenths(float decibels);
    // Values from banks and game parameters saturate into the stored widths,
    // truncated toward 0; NaN is 0.
    static int16_t SaturateS16(float value);
    static uint8_t SaturateU8(float value);
    static uint16_t SaturateU16(float value);

    int16_t m_volume = 0;
    int16_t m_lfe = 0;
    int16_t m_pitch = 0;
    uint16_t m_maxInstances = 0;
    float m_priority = 50.0f;
    float m_distanceOffset = 0.0f;
    uint8_t m_lowPass = 0;
    uint8_t m_overrideFlags = 0;
    // Bit n: a game parameter drives parameter n (ids reach 37).
    uint64_t m_rtpcBits = 0;

private:
    friend class CAuModifierRecord;
    friend class AuStateGroupEntry;
    struct StateGroupPair {
        AuUniqueID group;
        AuStateGroupEntry* entry;  // default pool
    };
    void ResetRecords(CAuModifierRecord::Value which, AuCurveInterpolation curve, int32_t timeMs,
                      bool perObjectAtOnce);

    AuArray<StateGroupPair> m_stateGroups;
    CAuModifierRecord* m_pGlobalRecord = nullptr;
    AuFxBlock* m_pFx = nullptr;
    AuFeedbackRecord* m_pFeedback = nullptr;

protected:
    // Per-object records, made on first use (actor nodes only).
    struct ObjectRecord {
        AuGameObjectID gameObject;
        CAuModifierRecord* record;  // default pool
    };
    AuArray<ObjectRecord> m_objectRecords;
    bool m_perObjectRecords = false;  // actor nodes keep records per object
};
