// The post-effect calls of the song game's venue port: they reach the
// post-effects service's manager (nothing without the service). The crowd
// calls reach the session's crowd (SessionCrowd.h; none before a script
// made it). The program's port (HeadlessVenue) adds the clip-fade calls.
// Main thread.
#pragma once

#include <functional>

#include "game/play/SongGamePorts.h"

class PostEffectManager;

class TQSessionVenue : public ITQVenue {
public:
    void FadePostEffects(float time, bool in) override;
    void ResetPostEffects() override;
    void BindPostEffectEntities() override;
    void ReleasePostEffectEntities() override;

    // The crowd: the song's scene waits (a while) for it to be ready after
    // StartCrowd, which has the venue's handler create the fans.
    bool HasCrowd() override;
    bool IsCrowdReady() override;
    void StartCrowd() override;
    bool IsCrowdActive() override;
    void SetCrowdState(int32_t state, float transition) override;

    // The manager the calls reach (tests give their own); null: the
    // service's.
    void SetManager(PostEffectManager* manager) { m_pkManager = manager; }
    // The entity the effects follow once bound (the game's entity), asked
    // at the call.
    void SetEntitySource(std::function<tun::EntityID()> source) { m_entitySource = std::move(source); }

private:
    PostEffectManager* Manager() const;
    PostEffectManager* m_pkManager = nullptr;
    std::function<tun::EntityID()> m_entitySource;
};
