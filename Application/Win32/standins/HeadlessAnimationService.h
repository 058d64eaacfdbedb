// Stand-in of the animation service until the animation subsystem is built.
// The animation service of a headless build: no entity has an actor, so
// every actor query answers none; the session's pause of all animations and
// the per-entity suspension are kept. Main thread.
#pragma once

#include <set>

#include "Application/Win32/session/music/SessionNeighbours.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "tov/Services/ISystemService.h"

class HeadlessAnimationService : public tov::ISystemService,
                                 public tun::IAnimationService,
                                 public ISessionAnimation {
    TOV_DECLARE_CLASS(HeadlessAnimationService, tun::kAnimationServiceClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1800;

    HeadlessAnimationService() { m_priority = kPriority; }

    int32_t OnTick() override { return tov::kStepPending; }
    const char* GetDisplayName() const override { return "AnimationService"; }

    tun::IActorAnimation* GetActorAnimation(tun::EntityID) override { return nullptr; }
    bool ActivateSequence(tun::EntityID, uint32_t, bool, int32_t, float, float, float, uint32_t,
                          float, float, bool, float) override {
        return false;
    }
    bool DeactivateSequence(tun::EntityID, uint32_t, float) override { return false; }
    bool ListenForTextKey(tun::EntityID, const tov::utf8string&, const tov::utf8string*,
                          uint32_t) override {
        return false;
    }

    // The session's freeze.
    void PauseAllAnimations() override { m_allPaused = true; }
    void ResumeAllAnimations() override { m_allPaused = false; }
    void SetAllPaused(bool paused) { m_allPaused = paused; }
    bool IsAllPaused() const { return m_allPaused; }
    void SetEntitySuspended(tun::EntityID entity, bool suspended);
    bool IsEntitySuspended(tun::EntityID entity) const { return m_suspended.count(entity) != 0; }

private:
    bool m_allPaused = false;
    std::set<tun::EntityID> m_suspended;
};
