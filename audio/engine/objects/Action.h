// Actions: the steps of an event (bank items of type 3). One 32-bit type
// word chooses the class, the targets and whether the action acts for the
// posting game object only. Posting an event schedules each action after
// its delay; the audio manager later runs Execute with what the pending
// record holds.
//
// Everything an action does outside the node tree goes through
// `IAuActionHost`: the audio manager's pending actions, playback, node
// values, game parameters, states, switches and triggers.
//
// Thread safety: read on the bank thread and executed on the audio thread,
// both under the engine's global lock; references change under the action
// table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/TransitionMgr.h"  // AuValueMeaning

class AuExternalSourceArray;
class AuItemCursor;
class CAuAudioNode;
class CAuPath;
class CAuTransition;
class IAuFollowOnList;
class IAuPlayAndContinue;
struct AuActionRecord;
struct AuPlayHistory;
struct AuPendingAction;
class CAuDynamicSequence;

// Bits 12..19 of the type word: what the action does.
enum AuActionType : uint32_t {
    AuActionType_Stop = 0x01000,
    AuActionType_Pause = 0x02000,
    AuActionType_Resume = 0x03000,
    AuActionType_Play = 0x04000,
    AuActionType_PlayAndContinue = 0x05000,  // made by continuous playback only
    AuActionType_Mute = 0x06000,
    AuActionType_Unmute = 0x07000,
    AuActionType_SetPitch = 0x08000,
    AuActionType_ResetPitch = 0x09000,
    AuActionType_SetVolume = 0x0A000,
    AuActionType_ResetVolume = 0x0B000,
    AuActionType_SetLFE = 0x0C000,
    AuActionType_ResetLFE = 0x0D000,
    AuActionType_SetLPF = 0x0E000,
    AuActionType_ResetLPF = 0x0F000,
    AuActionType_UseState = 0x10000,
    AuActionType_UnuseState = 0x11000,
    AuActionType_SetState = 0x12000,
    AuActionType_SetGameParameter = 0x13000,
    AuActionType_ResetGameParameter = 0x14000,
    AuActionType_DuckingRelease = 0x50000,  // made by buses only
    AuActionType_SetSwitch = 0x60000,
    AuActionType_BypassFX = 0x70000,
    AuActionType_ResetBypassFX = 0x80000,
    AuActionType_Break = 0x90000,
    AuActionType_Trigger = 0xA0000,
    AuActionType_Seek = 0xB0000,
};

constexpr uint32_t AuActionKindMask = 0xFF000;
constexpr uint32_t AuActionScopeMask = 0xFF0;
constexpr uint32_t AuActionScopeTarget = 0x010;
constexpr uint32_t AuActionScopeAll = 0x020;
constexpr uint32_t AuActionScopeAllExcept = 0x040;
constexpr uint32_t AuActionForObjectBit = 0x1;     // acts for the pending record's object only
constexpr uint32_t AuActionCurveShift = 24;        // bits 24..28: the fade curve
constexpr uint32_t AuActionParamsRead = 1u << 29;  // the item's parameters were read

// What Execute reads of the pending record that runs the action.
struct AuActionContext {
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;  // none: every object
    AuPlayingID playingID = 0;                           // 0: made by the engine itself
    uint32_t playParams[3] = {};                         // copied from the post
    uint32_t sampleOffset = 0;                           // 0..255 into the launch buffer
    AuExternalSourceArray* externalSources = nullptr;    // the posting's, or null
    AuPendingAction* record = nullptr;                   // the record that runs, or null
};

// What a play action asks of the node it starts.
struct AuActionPlayRequest {
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;
    AuPlayingID playingID = 0;
    uint32_t playParams[3] = {};
    uint32_t sampleOffset = 0;
    int32_t fadeInMs = 0;      // the fade-in transition's time
    uint32_t fadeInCurve = 4;  // AuCurveInterpolation
    AuBankID bankId = 0xFFFFFFFF;
    AuExternalSourceArray* externalSources = nullptr;  // the posting's, or null
    uint32_t startOffset = 0;                          // samples the start waits, past sampleOffset
    uint32_t chainId = 0;                              // items chained in one voice; 0: none
    // The next child of a continuous play (play-and-continue only).
    bool continuous = false;
    const AuPlayHistory* history = nullptr;  // the levels chosen so far, or null
    IAuFollowOnList* followOn = nullptr;     // what comes after; not handed over
    // The fades the item before was running; each instance the request
    // makes attaches itself to them and goes on with them.
    CAuTransition* playStopFade = nullptr;
    CAuTransition* pauseResumeFade = nullptr;
    uint8_t fadeOutFlags = 0;      // bit 0 the play/stop fade is a stop, bit 1 the other a pause
    uint32_t pauseCount = 0;       // pauses the item before had not seen resumed
    CAuPath* pathState = nullptr;  // the path the item before moved along, or null
    bool afterBreak = false;       // the item before ended by a break (or was ended)
    uint32_t playNumber = 0;       // shared by the items of one continuous play
    CAuAudioNode* continuousOwner = nullptr;        // the container whose play this is
    CAuDynamicSequence* dynamicSequence = nullptr;  // the sequence whose item this is
    // A switch container starts at most one child of its list for this
    // request (the first that plays); it travels down with the request.
    bool playOneChild = false;
};

// A node value change of a value action. `gameObject` is
// AU_INVALID_GAME_OBJECT for the global value.
struct AuActionValueChange {
    AuActionType kind = AuActionType_SetVolume;
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;
    AuValueMeaning meaning = AuValueMeaning_Offset;
    float value = 0.0f;
    int32_t fadeMs = 0;
    uint32_t curve = 4;
};

// The engine around the actions. Node ids of 0 and objects of
// AU_INVALID_GAME_OBJECT select every node or object. Exception lists are
// node ids.
class IAuActionHost {
public:
    // The audio manager's pending and paused actions.
    virtual void StopPendingActions(AuUniqueID node, AuGameObjectID object) = 0;
    virtual void StopPendingActionsOfNode(AuUniqueID node) = 0;
    virtual void StopPausedActionsOfNode(AuUniqueID node) = 0;
    virtual void StopPendingPlayActions(AuUniqueID node, AuGameObjectID object) = 0;
    virtual void PausePendingActions(AuUniqueID node, AuGameObjectID object, bool allKinds) = 0;
    virtual void ResumePausedActions(AuUniqueID node, AuGameObjectID object, bool force) = 0;
    virtual void StopPendingActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                          uint32_t count) = 0;
    virtual void PausePendingActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                           uint32_t count, bool allKinds) = 0;
    virtual void ResumePausedActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                           uint32_t count, bool force) = 0;

    // Every dynamic sequence takes the action for the object.
    virtual void ActOnDynamicSequences(const AuActionRecord& record) = 0;
    // The root of motion output with one more reference, or null.
    virtual CAuAudioNode* GetMasterMotionBusAndAddRef() = 0;

    // Starts the node for the request; the node's answer.
    virtual AURESULT Play(CAuAudioNode& node, const AuActionPlayRequest& request) = 0;

    // Node values. A set or reset for one object, or for the global value;
    // ResetValueAllObjects resets the global value and every object's.
    virtual void SetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) = 0;
    virtual void ResetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) = 0;
    virtual void ResetNodeValueAllObjects(CAuAudioNode& node,
                                          const AuActionValueChange& change) = 0;
    // The nodes that keep values of one object, or (AU_INVALID_GAME_OBJECT)
    // of the global list and of every object; the action may change values
    // while it walks the copy it is given.
    virtual void GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) = 0;

    // Effect bypass bits of a node, for one object or globally.
    virtual void SetBypass(CAuAudioNode& node, uint32_t value, uint32_t mask,
                           AuGameObjectID object) = 0;
    virtual void ResetBypass(CAuAudioNode& node, uint32_t mask, AuGameObjectID object) = 0;
    // Whether the node follows its state groups; it recomputes its values.
    virtual void SetStateUsage(CAuAudioNode& node, bool useState) = 0;

    // Game syncs.
    virtual void SetGameParameter(AuUniqueID parameter, float value, AuGameObjectID object,
                                  int32_t fadeMs, uint32_t curve, AuValueMeaning meaning) = 0;
    virtual void ResetGameParameter(AuUniqueID parameter, AuGameObjectID object, int32_t fadeMs,
                                    uint32_t curve) = 0;
    virtual void SetState(AuUniqueID group, AuUniqueID state) = 0;
    virtual void SetSwitch(AuUniqueID group, AuUniqueID value, AuGameObjectID object) = 0;
    virtual void PostTrigger(AuUniqueID trigger, AuGameObjectID object) = 0;

protected:
    ~IAuActionHost() = default;
};

// The host every action runs against; null until the engine installs one,
// and then actions that need it answer AU_Fail.
void AuSetActionHost(IAuActionHost* host);
IAuActionHost* AuGetActionHost();

// Fade and delay drawn around their values; only made when one is not 0.
struct AuActionRandomizer {
    int32_t fadeMs = 0;
    int32_t fadeMinOffset = 0;
    int32_t fadeMaxOffset = 0;
    int32_t delay = 0;  // samples
    int32_t delayMinOffset = 0;
    int32_t delayMaxOffset = 0;
};

class CAuAction : public CAuIndexedObject {
public:
    // Makes the class of the type word's kind, registered when the id is not
    // 0; null for a kind banks never hold, or without memory.
    static CAuAction* Create(uint32_t typeWord, AuUniqueID id);
    ~CAuAction() override;

    // Reads the whole item body (its id first). AU_BankReadShort for an
    // item that ends early, AU_Fail when the randomiser cannot be made.
    AURESULT SetInitialValues(const uint8_t* body, uint32_t size);
    // Whether a bank meeting this action again reads it again: only a plain
    // play action whose parameters were never read.
    bool ReadsAgain() const;

    // Runs the action; the target's result, AU_IDNotFound when the target
    // node is not loaded.
    virtual AURESULT Execute(const AuActionContext& context) = 0;
    // Only play-and-continue actions answer one.
    virtual IAuPlayAndContinue* AsPlayAndContinue() { return nullptr; }

    uint32_t TypeWord() const { return m_type; }
    AuActionType Kind() const { return static_cast<AuActionType>(m_type & AuActionKindMask); }
    uint32_t Scope() const { return m_type & AuActionScopeMask; }
    uint32_t FadeCurve() const { return (m_type >> AuActionCurveShift) & 0x1F; }
    void SetType(uint32_t typeWord) { m_type = (m_type & 0xFF000000) | (typeWord & 0x00FFFFFF); }
    AuUniqueID TargetID() const { return m_targetId; }
    void SetTarget(AuUniqueID id) { m_targetId = id; }

    // Milliseconds and samples drawn around the stored values, rounded to
    // the nearest; 0 without a randomiser.
    int32_t GetFadeTime() const;
    int32_t GetDelay() const;
    const AuActionRandomizer* Randomizer() const { return m_random; }

protected:
    CAuAction(uint32_t typeWord, AuUniqueID id);

    // Fade time, offsets and curve; AU_Fail without memory.
    AURESULT ReadFade(AuItemCursor& cursor);
    // The rest of the item after its delays and has-parameters word.
    virtual AURESULT SetActionParams(AuItemCursor& cursor) = 0;
    AuActionRandomizer* EnsureRandomizer();

    uint32_t m_type;
    AuUniqueID m_targetId = 0;
    AuActionRandomizer* m_random = nullptr;  // default pool, owned
};

// Actions that act on playing nodes and carry a list of nodes they skip.
class CAuActiveAction : public CAuAction {
public:
    ~CAuActiveAction() override;
    AURESULT AddException(AuUniqueID id);
    void RemoveException(AuUniqueID id);
    void ClearExceptions() { m_exceptions.RemoveAll(); }

protected:
    using CAuAction::CAuAction;
    // The u32 count and the node ids.
    AURESULT SetExceptParams(AuItemCursor& cursor);

    AuArray<AuUniqueID> m_exceptions;
};

// Stop, pause and resume.
class CAuActionStop : public CAuActiveAction {
public:
    CAuActionStop(uint32_t typeWord, AuUniqueID id)
        : CAuActiveAction(typeWord, id),
          m_flag((typeWord & AuActionKindMask) == AuActionType_Pause) {}
    AURESULT Execute(const AuActionContext& context) override;
    // Pause: pending actions of the target pause too; resume: a master
    // resume undoes every pause at once.
    bool Flag() const { return m_flag; }

protected:
    AURESULT SetActionParams(AuItemCursor& cursor) override;

private:
    bool m_flag;
};

class CAuActionPlay : public CAuActiveAction {
public:
    CAuActionPlay(uint32_t typeWord, AuUniqueID id) : CAuActiveAction(typeWord, id) {}
    AURESULT Execute(const AuActionContext& context) override;
    AuBankID BankID() const { return m_bankId; }

protected:
    AURESULT SetActionParams(AuItemCursor& cursor) override;

private:
    AuBankID m_bankId = 0xFFFFFFFF;
};

// Mute, pitch, volume, LFE, low-pass and game-parameter changes.
class CAuActionValue : public CAuActiveAction {
public:
    CAuActionValue(uint32_t typeWord, AuUniqueID id) : CAuActiveAction(typeWord, id) {}
    AURESULT Execute(const AuActionContext& context) override;
    AuValueMeaning Meaning() const { return m_meaning; }
    // The value drawn between its offsets (exactly the value when they are equal).
    float DrawValue() const;
    bool IsReset() const;

protected:
    AURESULT SetActionParams(AuItemCursor& cursor) override;

private:
    AURESULT ExecuteGameParameter(const AuActionContext& context);
    void ResetListed(AuActionValueChange change, AuGameObjectID object, bool skipExcepted);

    AuValueMeaning m_meaning = AuValueMeaning_Offset;
    float m_value = 0.0f;
    float m_minOffset = 0.0f;
    float m_maxOffset = 0.0f;
};

// Set state and set switch: a group and a value.
class CAuActionGroupValue : public CAuAction {
public:
    CAuActionGroupValue(uint32_t typeWord, AuUniqueID id) : CAuAction(typeWord, id) {}
    AURESULT Execute(const AuActionContext& context) override;

protected:
    AURESULT SetActionParams(AuItemCursor& cursor) override;

private:
    AuUniqueID m_group = 0;
    AuUniqueID m_value = 0;
};

// Use state, stop using state, break and trigger: nothing to read.
class CAuActionPlain : public CAuAction {
public:
    CAuActionPlain(uint32_t typeWord, AuUniqueID id) : CAuAction(typeWord, id) {}
    AURESULT Execute(const AuActionContext& context) override;

protected:
    AURESULT SetActionParams(AuItemCursor& cursor) override;
};

class CAuActionBypassFX : public CAuActiveAction {
public:
    CAuActionBypassFX(uint32_t typeWord, AuUniqueID id) : CAuActiveAction(typeWord, id) {}
    AURESULT Execute(const AuActionContext& context) override;

protected:
    AURESULT SetActionParams(AuItemCursor& cursor) override;

private:
    bool m_bypass = false;
    uint8_t m_mask = 0xFF;
};

class CAuActionSeek : public CAuActiveAction {
public:
    CAuActionSeek(uint32_t typeWord, AuUniqueID id) : CAuActiveAction(typeWord, id) {}
    AURESULT Execute(const AuActionContext& context) override;

protected:
    AURESULT SetActionParams(AuItemCursor& cursor) override;

private:
    bool m_relative = false;
    float m_value = 0.0f;
    float m_minOffset = 0.0f;
    float m_maxOffset = 0.0f;
    bool m_snapToMarker = false;
};

// Installs the reader of action items; at engine start.
void AuInstallActionReader();

// Calls `visit` on the top of every node tree that a playing instance sits in
// and that no master bus leads to (a node routed to no bus, or to a bus
// outside the master buses' trees), once each and held for the call: what a
// walk down from the master buses misses. Audio thread, under the global
// lock.
using AuNodeVisit = void (*)(CAuAudioNode& node, void* data);
void AuForEachUnroutedTop(AuNodeVisit visit, void* data);
