// The program's animation service: the core runtime's AnimationService as
// the session pauses it (every actor together, when the session freezes).
// Main thread.
#pragma once

#include "Application/Win32/session/music/SessionNeighbours.h"
#include "runtime/tiv/animation/AnimationService.h"

class SessionAnimationService : public AnimationService, public ISessionAnimation {
public:
    void PauseAllAnimations() override { SetAllPaused(true); }
    void ResumeAllAnimations() override { SetAllPaused(false); }
};
