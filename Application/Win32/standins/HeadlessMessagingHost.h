// The highway messaging component's host. Its movie half is real: an
// entity's movie is its "GFxMovie" model's (none without the model, loading
// until the model has its movie) and "ExecuteFunction" calls reach it through
// toskGFx::InvokeActionscript. A stand-in still in its sequences (no actors
// until the animation service: none is known). The game clock, the music
// service's entity list and the shown state are the session's.
//
// Main thread only.
#pragma once

#include "game/presentation/texts/NotewayMessaging.h"

class HeadlessMessagingHost : public ITQMessagingHost {
public:
    double GetGameTime() override;
    MovieState PrepareMovie(tun::Entity& owner) override;
    bool InvokeActionscript(tun::EntityID entity, const char* function,
                            const char* argument) override;
    void ShowEntity(tun::Entity& owner, bool shown) override;
    void JoinEntityList(tun::Entity& owner) override;
    void LeaveEntityList(tun::Entity& owner) override;
    // No actors yet: no sequence is known.
    int32_t FindSequence(tun::Entity& owner, const char* name) override;
    void PlaySequence(tun::Entity& owner, int32_t sequence, float frequency) override {}
    void DeactivateSequence(tun::Entity& owner, int32_t sequence) override {}
};
