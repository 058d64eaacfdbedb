// The two action kinds the engine makes for itself and banks never hold: the
// end of a bus's duck recovery, and play-and-continue, which starts the next
// child of a continuous play at the right time.
//
// Thread safety: made, scheduled and run on the audio thread under the
// engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/PendingActions.h"
#include "audio/engine/objects/Action.h"

class CAuTransition;

// ---------------------------------------------------------------- ducking release

// Ends a bus's duck recovery; the buses install it. Without one a ducking
// release changes nothing.
using AuDuckRecoveryEnd = void (*)(CAuAudioNode& bus, uint32_t ticket);
void AuSetDuckRecoveryEnd(AuDuckRecoveryEnd end);

class CAuActionDuckingRelease final : public CAuAction {
public:
    // Not indexed; one reference, the caller's. Null without memory.
    static CAuActionDuckingRelease* Create(AuUniqueID bus, uint32_t recoverySamples,
                                           uint32_t ticket);
    // AU_IDNotFound when the bus is gone, AU_Fail when the target is not a bus.
    AURESULT Execute(const AuActionContext& context) override;

protected:
    AURESULT SetActionParams(AuItemCursor& /*cursor*/) override { return AU_Success; }

public:
    // Made through Create only.
    CAuActionDuckingRelease() : CAuAction(AuPendingDuckingReleaseType, 0) {}

private:
    uint32_t m_ticket = 0;  // which of the bus's recoveries this one ends
};

// Buses post their recovery's end through AuPostDuckingRelease and the
// release ends it; at engine start (false at its end undoes it).
void AuInstallBusDuckRecovery(bool install);

// What a bus does when its last sound stops: its recovery `ticket` ends after
// `recoverySamples`. Stops and pauses of its nodes leave it waiting.
// AU_Fail when the action or its record cannot be made, or no pending list
// runs.
AURESULT AuPostDuckingRelease(AuUniqueID bus, uint32_t recoverySamples, uint32_t ticket);

// ---------------------------------------------------------------- play and continue

// The child chosen at each level of nested containers in one play.
struct AuPlayHistory {
    static constexpr uint32_t kMaxLevels = 32;
    uint32_t depth = 0;                   // levels; counted past 32, recorded up to it
    uint16_t positions[kMaxLevels] = {};  // entry d-1: the child chosen at level d
    uint32_t continuous = 0;              // bit d-1: level d plays continuously

    bool IsContinuous(uint32_t level) const {
        return level >= 1 && level <= kMaxLevels && (continuous & (1u << (level - 1))) != 0;
    }
};

// What a continuous play keeps of what comes next, owned by continuous
// playback: reference counted, its items are the containers of the play,
// the innermost last.
class IAuFollowOnList {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual uint32_t NumItems() const = 0;
    // The container of item `index` picks its next child for the object;
    // false when that item has nothing more to play.
    virtual bool SelectContinuous(uint32_t index, AuGameObjectID object, AuUniqueID& child,
                                  uint16_t& position) = 0;
    // Removes the last item.
    virtual void PopItem() = 0;

protected:
    ~IAuFollowOnList() = default;
};

// A fade handed from one child to the next: while the action waits it is
// one of the transition's users, so the fade lives on after the child that
// ran it is gone.
struct AuContinueFade {
    CAuTransition* transition = nullptr;
    bool fadeOut = false;  // a stop (play/stop fade) or a pause (pause/resume fade)
};

// What continuous playback gives a new play-and-continue action.
struct AuPlayAndContinueParams {
    CAuAudioNode* container = nullptr;  // the owner of the continuous play; referenced
    CAuAudioNode* node = nullptr;       // the child to play; referenced
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;
    const AuPlayHistory* history = nullptr;   // copied
    IAuFollowOnList* followOn = nullptr;      // referenced
    CAuPlaybackInstance* instance = nullptr;  // the one that asked; not held
    AuContinueFade playStopFade;              // handed over by the child that ends
    AuContinueFade pauseResumeFade;
    uint32_t pauseCount = 0;  // of the child that ends
    CAuPath* path = nullptr;  // its path, handed over; the action holds a reference
    bool afterBreak = false;  // the child that ends was broken off (or ended)
    uint32_t saveFlags = 0;   // the follow-on list's
    uint32_t delaySamples = 0;
    uint32_t playNumber = 0;  // of the continuous play
    uint32_t chainId = 0;     // the child continues the voice of this chain; 0: none
    // An overlap: the child fades in and `instance` fades out over this time.
    int32_t crossfadeMs = 0;
    uint32_t crossfadeCurve = 4;  // AuCurveInterpolation
};

class CAuActionPlayAndContinue final : public CAuAction,
                                       public IAuPlayAndContinue,
                                       public IAuTransitionUser {
public:
    // Not indexed; one reference, the caller's. Null without memory, or when
    // a fade cannot take the action as a user.
    static CAuActionPlayAndContinue* Create(const AuPlayAndContinueParams& params);
    // Gives back whatever Execute did not use.
    ~CAuActionPlayAndContinue() override;

    // Plays the child continuously with the history, the follow-on list and
    // the fades, then lets go of the node, the container and the object.
    AURESULT Execute(const AuActionContext& context) override;
    IAuPlayAndContinue* AsPlayAndContinue() override { return this; }

    // Whether stopping `node` for `object` takes this action along. Before
    // answering yes the action tries to move on to a next child of its
    // follow-on list that lies outside `node`; found, it stays pending.
    bool BelongsTo(AuUniqueID node, AuGameObjectID object) override;
    // Undoes one pause received while pending.
    void ResumeContinuation() override;
    void ForgetPlaybackInstance(CAuPlaybackInstance* instance) override;
    uint32_t& PendingPauseCount() override { return m_pendingPauses; }
    void ClearFlag(uint32_t bit) override;
    // A handed-over fade that ends while the action waits: a stop that ended
    // drops the action, a pause that ended puts it aside (through its
    // pending record).
    void TransUpdate(uint32_t kind, float value, bool done) override;

    const AuPlayHistory& History() const { return m_history; }
    CAuPlaybackInstance* Instance() const { return m_instance; }
    IAuFollowOnList* FollowOn() const { return m_followOn; }
    uint32_t Flags() const { return m_flags; }
    int32_t CrossfadeMs() const { return m_crossfadeMs; }
    uint32_t ChainID() const { return m_chainId; }
    uint32_t Counter(uint32_t bit) const { return m_counters[bit & 1]; }
    const AuContinueFade& PlayStopFade() const { return m_playStopFade; }
    const AuContinueFade& PauseResumeFade() const { return m_pauseResumeFade; }

protected:
    AURESULT SetActionParams(AuItemCursor& /*cursor*/) override { return AU_Success; }

public:
    // Made through Create only.
    CAuActionPlayAndContinue() : CAuAction(AuPendingPlayAndContinueType, 0) {}

private:
    // A next child outside `stopped`; false when the list ran out.
    bool MoveOn(AuUniqueID stopped);
    void ReleaseNodes();
    void ReleaseFollowOn();
    // Leaves the handed-over fades (the last user leaving ends them) and
    // the path.
    void ReleaseFades();
    // The record that holds this action in the pending or paused list.
    AuPendingAction* FindRecord() const;

    CAuAudioNode* m_container = nullptr;
    CAuAudioNode* m_node = nullptr;
    AuGameObjectID m_gameObject = AU_INVALID_GAME_OBJECT;
    CAuRegisteredObj* m_object = nullptr;  // one reference, or null
    AuPlayHistory m_history;
    IAuFollowOnList* m_followOn = nullptr;
    CAuPlaybackInstance* m_instance = nullptr;
    AuContinueFade m_playStopFade;
    AuContinueFade m_pauseResumeFade;
    CAuPath* m_path = nullptr;  // one reference (the path manager's count)
    bool m_afterBreak = false;
    uint32_t m_saveFlags = 0;
    uint32_t m_flags = 0;  // bit 0: the play/stop fade is a stop, bit 1: the other a pause
    uint32_t m_counters[2] = {};
    uint32_t m_pendingPauses = 0;  // the pauses the next child starts with
    uint32_t m_playNumber = 0;
    uint32_t m_chainId = 0;
    int32_t m_crossfadeMs = 0;
    uint32_t m_crossfadeCurve = 4;
};
