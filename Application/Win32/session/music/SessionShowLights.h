// The session's side of the show lights: the port the system reads (the
// pause flag and the entity manager), the song game it follows, the frame
// tick, and the start and end of a song's show that the headless flow
// calls in place of the venue script. Main thread only.
#pragma once

#include "runtime/tun/Ids.h"

class TQGame;
namespace tov {
class ServiceManager;
}
namespace tun {
class EntityManager;
}

// The frame tick: follows the current game (a song game or none), then
// steps the system with the game time step. Nothing without an instance.
// The lights draw through the render frame's camera background.
void TQTickSessionShowLights(bool paused, tov::ServiceManager* services, tun::EntityManager* entities,
                             TQGame* current, tun::EntityID backgroundCamera, float timeStep);
// The song game started: resolves the references of the venue's section
// sets and sequences, then Init and StartShow; the system's renderer finds
// the lights' scenes through the scene-graph service.
void TQStartSessionShowLights(tov::ServiceManager* services, tun::EntityManager* entities);
// The song game ended: Clear.
void TQClearSessionShowLights();
// The session's shutdown.
void TQDestroySessionShowLights();
