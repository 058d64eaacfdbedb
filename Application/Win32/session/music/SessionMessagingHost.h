// The highway messaging component's host in the session: an entity's movie
// is its "GFxMovie" model's (none without the model, loading until the model
// has its movie) and "ExecuteFunction" calls reach it through
// toskGFx::InvokeActionscript; the game clock, the music service's entity
// list and the shown state are the session's. No actor is known to it until
// the animation service plays sequences: every sequence is "none".
//
// Main thread only.
#pragma once

#include "game/presentation/texts/NotewayMessaging.h"

class TQSessionMessagingHost : public ITQMessagingHost {
public:
    double GetGameTime() override;
    MovieState PrepareMovie(tun::Entity& owner) override;
    bool InvokeActionscript(tun::EntityID entity, const char* function,
                            const char* argument) override;
    void ShowEntity(tun::Entity& owner, bool shown) override;
    void JoinEntityList(tun::Entity& owner) override;
    void LeaveEntityList(tun::Entity& owner) override;
    int32_t FindSequence(tun::Entity& owner, const char* name) override;
    void PlaySequence(tun::Entity& owner, int32_t sequence, float frequency) override {}
    void DeactivateSequence(tun::Entity& owner, int32_t sequence) override {}
};
