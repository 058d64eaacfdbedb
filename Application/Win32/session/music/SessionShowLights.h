// The session's side of the show lights: the port the system reads (the
// pause flag and the entity manager), the song game it follows, the frame
// tick, and the start and end of a song's show that the headless flow
// calls in place of the venue script. Main thread only.
#pragma once

class TQGame;
namespace tun {
class EntityManager;
}

// The frame tick: follows the current game (a song game or none), then
// steps the system with the game time step. Nothing without an instance.
void TQTickSessionShowLights(bool paused, tun::EntityManager* entities, TQGame* current, float timeStep);
// The song game started: resolves the references of the venue's section
// sets and sequences, then Init and StartShow.
void TQStartSessionShowLights(tun::EntityManager* entities);
// The song game ended: Clear.
void TQClearSessionShowLights();
// The session's shutdown.
void TQDestroySessionShowLights();
