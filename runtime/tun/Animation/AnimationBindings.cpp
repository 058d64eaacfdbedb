// The animation behaviour functions.
#include "runtime/tun/Animation/AnimationBindings.h"

#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Services/ServiceManager.h"

namespace tukAnimationBindings {

namespace {

using tun::IActorAnimation;
using tun::IAnimationSequence;
using tun::IAnimationService;
using tun::kNoSequence;

// Looked up afresh on each call, so no pointer is kept across a service's shutdown. Null when the
// scheduler context has no service manager, or when the service is absent or of another type;
// dynamic_cast passes a null through.
IAnimationService* AnimationService() {
    tov::ServiceManager* services = tun::SchedulerContext::GetServiceManager();
    tov::IBase* service =
        services != nullptr ? services->GetSystemService(tun::kAnimationServiceClassID) : nullptr;
    return dynamic_cast<IAnimationService*>(service);
}

// The common entry of these functions. Null covers both a missing service and an entity without an
// animation actor, so each caller needs just one check.
IActorAnimation* Actor(EntityID entity) {
    IAnimationService* service = AnimationService();
    return service != nullptr ? service->GetActorAnimation(entity) : nullptr;
}

// A missing actor gives kNoSequence, so the by-name functions can pass the result straight to
// their by-id versions, which look up the actor again and handle its absence.
uint32_t IdOf(IActorAnimation* actor, const tov::utf8string& name) {
    return actor != nullptr ? actor->GetSequenceID(name) : kNoSequence;
}

// Returns a fresh empty string on failure, so anything a failed lookup may have written to the
// local name is not passed on.
tov::utf8string NameOf(IActorAnimation* actor, uint32_t sequence) {
    tov::utf8string name;
    if (actor == nullptr || sequence == kNoSequence || !actor->GetSequenceName(sequence, name)) {
        return tov::utf8string();
    }
    return name;
}

// Sets the output in every case: the value read, or the fallback when there is no actor or the
// sequence is not active. The result tells the two apart, which matters when the real value equals
// the fallback.
template <typename Read>
bool ReadSequence(EntityID entity, uint32_t sequence, float fallback, float& out, Read read) {
    IActorAnimation* actor = Actor(entity);
    IAnimationSequence* found = actor != nullptr ? actor->GetActiveSequence(sequence) : nullptr;
    out = found != nullptr ? read(*found) : fallback;
    return found != nullptr;
}

}  // namespace

tov::utf8string GetAnimationNameFromId(EntityID entity, uint32_t sequence) {
    return NameOf(Actor(entity), sequence);
}

uint32_t GetAnimationIdFromName(EntityID entity, const tov::utf8string& name) {
    return IdOf(Actor(entity), name);
}

tov::utf8string GetCurrentAnimationName(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    // NameOf accepts a null actor, but its second argument is fetched through the actor first, so
    // the check has to stand here.
    return actor != nullptr ? NameOf(actor, actor->GetCurrentSequenceID()) : tov::utf8string();
}

tov::utf8string GetNextAnimationName(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    return actor != nullptr ? NameOf(actor, actor->GetNextSequenceID()) : tov::utf8string();
}

tov::utf8string GetTargetAnimationName(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    return actor != nullptr ? NameOf(actor, actor->GetTargetSequenceID()) : tov::utf8string();
}

uint32_t GetCurrentAnimationId(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    return actor != nullptr ? actor->GetCurrentSequenceID() : kNoSequence;
}

uint32_t GetNextAnimationId(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    return actor != nullptr ? actor->GetNextSequenceID() : kNoSequence;
}

uint32_t GetTargetAnimationId(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    return actor != nullptr ? actor->GetTargetSequenceID() : kNoSequence;
}

// Without an actor this gives 0, which the caller cannot tell from an actor whose state is 0.
int32_t GetTransitionState(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    return actor != nullptr ? actor->GetTransitionState() : 0;
}

void SetTargetAnimationById(EntityID entity, uint32_t sequence) {
    if (IActorAnimation* actor = Actor(entity)) actor->SetTargetAnimation(sequence);
}

void SetTargetAnimationByName(EntityID entity, const tov::utf8string& name) {
    // An unknown name asks for kNoSequence, which clears the target.
    if (IActorAnimation* actor = Actor(entity)) actor->SetTargetAnimation(IdOf(actor, name));
}

// Checks for the actor first, so an entity without one never reaches the service. The settings are
// passed by position, so their order here has to follow the parameters of ActivateSequence.
bool ActivateLayeredSequenceById(EntityID entity, uint32_t sequence, bool endFlag,
                                 const LayeredSequenceSettings& settings) {
    IAnimationService* service = AnimationService();
    if (service == nullptr || service->GetActorAnimation(entity) == nullptr) return false;
    return service->ActivateSequence(entity, sequence, endFlag, settings.priority, settings.weight,
                                     settings.easeIn, settings.easeOut, settings.timeSyncSequence,
                                     settings.frequency, settings.startA, settings.startB,
                                     settings.startC);
}

bool ActivateLayeredSequence(EntityID entity, const tov::utf8string& name, bool endFlag,
                             const LayeredSequenceSettings& settings) {
    // An unknown name is not stopped here: it goes on as kNoSequence, and the result is whatever
    // the service answers to that id.
    return ActivateLayeredSequenceById(entity, IdOf(Actor(entity), name), endFlag, settings);
}

bool DeactivateLayeredSequenceById(EntityID entity, uint32_t sequence, float easeOut) {
    IAnimationService* service = AnimationService();
    if (service == nullptr || service->GetActorAnimation(entity) == nullptr) return false;
    return service->DeactivateSequence(entity, sequence, easeOut);
}

bool DeactivateLayeredSequence(EntityID entity, const tov::utf8string& name, float easeOut) {
    return DeactivateLayeredSequenceById(entity, IdOf(Actor(entity), name), easeOut);
}

// Resets the actor as a whole and takes no ease-out time, unlike the functions for a single
// sequence. True says that the actor exists, not that a layer was active.
bool DeactivateAllLayeredSequences(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    if (actor == nullptr) return false;
    actor->Reset();
    return true;
}

// A null or empty sequence name listens on any sequence. A name that is given but unknown fails,
// so a misspelt name does not silently widen to all of them. A null or empty behavior is passed on
// as null.
bool ListenForTextKeyEvents(EntityID entity, const tov::utf8string& textKey,
                            const tov::utf8string* behavior, const tov::utf8string* sequence) {
    IAnimationService* service = AnimationService();
    IActorAnimation* actor = service != nullptr ? service->GetActorAnimation(entity) : nullptr;
    // An actor can only have come from the service, so this one check also covers the use of the
    // service at the end.
    if (actor == nullptr) return false;
    uint32_t id = IAnimationService::kAnySequence;
    if (sequence != nullptr && !sequence->empty()) {
        id = actor->GetSequenceID(*sequence);
        if (id == kNoSequence) return false;
    }
    const bool named = behavior != nullptr && !behavior->empty();
    return service->ListenForTextKey(entity, textKey, named ? behavior : nullptr, id);
}

bool ClearRegisteredTextKeys(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    if (actor == nullptr) return false;
    actor->ClearTextKeyCallbacks();
    return true;
}

// Works on active sequences only and returns false for the others. The frequency is passed on as
// given, with no lower limit, unlike the weight.
bool SetSequenceFrequencyById(EntityID entity, uint32_t sequence, float frequency) {
    IActorAnimation* actor = Actor(entity);
    IAnimationSequence* found = actor != nullptr ? actor->GetActiveSequence(sequence) : nullptr;
    if (found == nullptr) return false;
    found->SetFrequency(frequency);
    return true;
}

bool SetSequenceFrequency(EntityID entity, const tov::utf8string& name, float frequency) {
    return SetSequenceFrequencyById(entity, IdOf(Actor(entity), name), frequency);
}

bool SetSequenceWeightById(EntityID entity, uint32_t sequence, float weight) {
    IActorAnimation* actor = Actor(entity);
    IAnimationSequence* found = actor != nullptr ? actor->GetActiveSequence(sequence) : nullptr;
    if (found == nullptr) return false;
    // Negative weights become 0, so -0.5 gives 0 while 1.5 stays 1.5; there is no upper limit. A
    // NaN fails the comparison and becomes 0 as well.
    found->SetWeight(weight > 0.0f ? weight : 0.0f);
    return true;
}

bool SetSequenceWeight(EntityID entity, const tov::utf8string& name, float weight) {
    return SetSequenceWeightById(entity, IdOf(Actor(entity), name), weight);
}

// With a fallback of 1.0 and a sequence that is not active, the output is 1.0 and the result is
// false.
bool GetSequenceFrequencyById(EntityID entity, uint32_t sequence, float fallback, float& out) {
    return ReadSequence(entity, sequence, fallback, out,
                        [](const IAnimationSequence& s) { return s.GetFrequency(); });
}

bool GetSequenceFrequency(EntityID entity, const tov::utf8string& name, float fallback,
                          float& out) {
    return GetSequenceFrequencyById(entity, IdOf(Actor(entity), name), fallback, out);
}

bool GetSequenceWeightById(EntityID entity, uint32_t sequence, float fallback, float& out) {
    return ReadSequence(entity, sequence, fallback, out,
                        [](const IAnimationSequence& s) { return s.GetWeight(); });
}

bool GetSequenceWeight(EntityID entity, const tov::utf8string& name, float fallback, float& out) {
    return GetSequenceWeightById(entity, IdOf(Actor(entity), name), fallback, out);
}

// Asks GetSequence and not GetActiveSequence, so it cannot share ReadSequence, which serves active
// sequences only. The fallback works the same way.
bool GetSequenceDurationById(EntityID entity, uint32_t sequence, float fallback, float& out) {
    IActorAnimation* actor = Actor(entity);
    IAnimationSequence* found = actor != nullptr ? actor->GetSequence(sequence) : nullptr;
    out = found != nullptr ? found->GetDuration() : fallback;
    return found != nullptr;
}

bool GetSequenceDuration(EntityID entity, const tov::utf8string& name, float fallback, float& out) {
    return GetSequenceDurationById(entity, IdOf(Actor(entity), name), fallback, out);
}

void GetActiveSequences(EntityID entity, tun::TextList& names) {
    // Cleared before the lookup, so an entity without an actor yields an empty list and not the
    // caller's old entries.
    names.clear();
    if (IActorAnimation* actor = Actor(entity)) actor->GetActiveSequenceNames(names);
}

// An entity without an actor counts as not paused.
bool IsPaused(EntityID entity) {
    IActorAnimation* actor = Actor(entity);
    return actor != nullptr && actor->IsControllerPaused();
}

void SetPaused(EntityID entity, bool paused) {
    IActorAnimation* actor = Actor(entity);
    if (actor == nullptr) return;
    // The pause time is taken only on the change from running to paused; pausing again keeps the
    // first one. If the last update was at 12 and a second pause comes later, the pause time stays
    // 12. This has to run before the flag is set, or the controller would already read as paused.
    if (paused && !actor->IsControllerPaused()) actor->SetPauseTime(actor->GetLastUpdateTime());
    actor->SetControllerPaused(paused);
    // Every call with false marks the controller, even if it was not paused before.
    if (!paused) actor->MarkControllerForUpdate();
}

}  // namespace tukAnimationBindings
