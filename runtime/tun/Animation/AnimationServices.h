// What the animation behaviour functions need of the animation subsystem:
// the animation service (found by class id) with its actors and their
// sequences. The animation subsystem implements these; the framework only
// calls them.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "runtime/tun/TextList.h"
#include "tov/Object/ClassInfo.h"

namespace tun {

// The animation service's class id.
constexpr tov::ClassID kAnimationServiceClassID = 0x0700200E;
// The id of no sequence.
constexpr uint32_t kNoSequence = 0xFFFFFFFE;

// One sequence of an actor.
class IAnimationSequence {
public:
    virtual ~IAnimationSequence() = default;
    virtual float GetFrequency() const = 0;
    virtual void SetFrequency(float frequency) = 0;
    virtual float GetWeight() const = 0;
    virtual void SetWeight(float weight) = 0;
    virtual float GetDuration() const = 0;
};

// An entity's actor: its sequence names and the state of its actor manager.
class IActorAnimation {
public:
    virtual ~IActorAnimation() = default;
    // The actor's name maps; kNoSequence for an unknown name, false for an
    // unknown id. The maps are never changed by a lookup.
    virtual uint32_t GetSequenceID(const tov::utf8string& name) const = 0;
    virtual bool GetSequenceName(uint32_t id, tov::utf8string& name) const = 0;
    virtual uint32_t GetCurrentSequenceID() const = 0;
    virtual uint32_t GetNextSequenceID() const = 0;
    virtual uint32_t GetTargetSequenceID() const = 0;
    virtual int32_t GetTransitionState() const = 0;
    virtual void SetTargetAnimation(uint32_t id) = 0;
    // Every sequence stops; current, next and target become kNoSequence.
    virtual void Reset() = 0;
    // An active layered sequence of that id, else the current or next one
    // when the id is theirs; null otherwise.
    virtual IAnimationSequence* GetActiveSequence(uint32_t id) = 0;
    // The sequence registered under the id, or null.
    virtual IAnimationSequence* GetSequence(uint32_t id) = 0;
    virtual void ClearTextKeyCallbacks() = 0;
    // The names of the controller manager's sequences, in list order.
    virtual void GetActiveSequenceNames(TextList& names) const = 0;
    virtual bool IsControllerPaused() const = 0;
    virtual void SetControllerPaused(bool paused) = 0;
    virtual double GetLastUpdateTime() const = 0;
    virtual void SetPauseTime(double time) = 0;
    virtual void MarkControllerForUpdate() = 0;
};

// The animation service, as the animation functions use it.
class IAnimationService {
public:
    virtual ~IAnimationService() = default;
    // The entity's actor (made on first use when the entity has one), or null.
    virtual IActorAnimation* GetActorAnimation(EntityID entity) = 0;
    // The actor manager's activation with all but the end flag and the
    // ease-out time; with the end flag set a successful activation also
    // remembers the ease-out time and listens for the sequence's end.
    virtual bool ActivateSequence(EntityID entity, uint32_t sequence, bool endFlag,
                                  int32_t priority, float weight, float easeIn, float easeOut,
                                  uint32_t timeSyncSequence, float frequency, float startA,
                                  bool startB, float startC) = 0;
    // False when there is no actor or the sequence was not playing.
    virtual bool DeactivateSequence(EntityID entity, uint32_t sequence, float easeOut) = 0;
    // A named text-key callback, for one sequence or (kAnySequence) all.
    virtual bool ListenForTextKey(EntityID entity, const tov::utf8string& textKey,
                                  const tov::utf8string* behavior, uint32_t sequence) = 0;

    static constexpr uint32_t kAnySequence = 0xFFFFFFFF;
};

}  // namespace tun
