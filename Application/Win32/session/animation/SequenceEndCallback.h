// An actor's callback object that hears only the ends of sequences: the
// minigame worlds listen for a sequence to finish and for nothing else.
#pragma once

#include <cstdint>

#include "engine/animation/actors/KyActorManager.h"

class TQSequenceEndCallback : public KyActorManager::CallbackObject {
public:
    void AnimActivated(KyActorManager*, uint32_t, KyControllerSequence*, float) override {}
    void AnimDeactivated(KyActorManager*, uint32_t, KyControllerSequence*, float) override {}
    void AnimCompleted(KyActorManager*, uint32_t, KyControllerSequence*, float) override {}
    void TextKeyEvent(KyActorManager*, uint32_t, const KyFixedString&, KyTextKeyMatch*, KyControllerSequence*,
                      float) override {}
};
