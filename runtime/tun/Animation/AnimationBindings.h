// The native functions behind the animation script module's behaviour
// functions: each finds the animation service and the entity's actor and
// reads or changes one thing of its animation. Without the service, or for
// an entity without actor, they answer kNoSequence, the empty text, 0, false
// or an empty list, and change nothing. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tun/Animation/AnimationServices.h"

namespace tukAnimationBindings {

using tun::EntityID;

tov::utf8string GetAnimationNameFromId(EntityID entity, uint32_t sequence);
uint32_t GetAnimationIdFromName(EntityID entity, const tov::utf8string& name);
tov::utf8string GetCurrentAnimationName(EntityID entity);
tov::utf8string GetNextAnimationName(EntityID entity);
tov::utf8string GetTargetAnimationName(EntityID entity);
uint32_t GetCurrentAnimationId(EntityID entity);
uint32_t GetNextAnimationId(EntityID entity);
uint32_t GetTargetAnimationId(EntityID entity);
int32_t GetTransitionState(EntityID entity);
void SetTargetAnimationById(EntityID entity, uint32_t sequence);
void SetTargetAnimationByName(EntityID entity, const tov::utf8string& name);

// The optional settings of a layered activation, at their defaults.
struct LayeredSequenceSettings {
    int32_t priority = 0;
    float weight = 1.0f;
    float easeIn = 0.0f;
    float easeOut = 0.0f;
    uint32_t timeSyncSequence = tun::kNoSequence;
    float frequency = -1.0f;
    float startA = 0.0f;
    bool startB = false;
    float startC = 0.0f;
};
bool ActivateLayeredSequenceById(EntityID entity, uint32_t sequence, bool endFlag,
                                 const LayeredSequenceSettings& settings = {});
bool ActivateLayeredSequence(EntityID entity, const tov::utf8string& name, bool endFlag,
                             const LayeredSequenceSettings& settings = {});
bool DeactivateLayeredSequenceById(EntityID entity, uint32_t sequence, float easeOut = 0.0f);
bool DeactivateLayeredSequence(EntityID entity, const tov::utf8string& name, float easeOut = 0.0f);
bool DeactivateAllLayeredSequences(EntityID entity);
// Behaviour and sequence names are optional (null or empty: none).
bool ListenForTextKeyEvents(EntityID entity, const tov::utf8string& textKey,
                            const tov::utf8string* behavior = nullptr,
                            const tov::utf8string* sequence = nullptr);
bool ClearRegisteredTextKeys(EntityID entity);
bool SetSequenceFrequencyById(EntityID entity, uint32_t sequence, float frequency);
bool SetSequenceFrequency(EntityID entity, const tov::utf8string& name, float frequency);
// A weight of 0 or below is stored as 0.
bool SetSequenceWeightById(EntityID entity, uint32_t sequence, float weight);
bool SetSequenceWeight(EntityID entity, const tov::utf8string& name, float weight);
// True and the value, or false and the fallback.
bool GetSequenceFrequencyById(EntityID entity, uint32_t sequence, float fallback, float& out);
bool GetSequenceFrequency(EntityID entity, const tov::utf8string& name, float fallback, float& out);
bool GetSequenceWeightById(EntityID entity, uint32_t sequence, float fallback, float& out);
bool GetSequenceWeight(EntityID entity, const tov::utf8string& name, float fallback, float& out);
bool GetSequenceDurationById(EntityID entity, uint32_t sequence, float fallback, float& out);
bool GetSequenceDuration(EntityID entity, const tov::utf8string& name, float fallback, float& out);
void GetActiveSequences(EntityID entity, tun::TextList& names);
bool IsPaused(EntityID entity);
// Pausing remembers the last update time once; resuming marks the
// controllers for an update.
void SetPaused(EntityID entity, bool paused);

}  // namespace tukAnimationBindings
