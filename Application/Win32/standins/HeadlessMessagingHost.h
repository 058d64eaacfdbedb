// Stand-in of the Flash kit's movie host until the Flash UI kit is built.
// The highway messaging component's host until the Flash kit: every entity
// counts as having its movie loaded, and each "ExecuteFunction" call is
// logged with its argument as the movie would receive it. The game clock,
// the music service's entity list and the shown state are the session's.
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
