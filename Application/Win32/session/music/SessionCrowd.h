// The session's side of the crowd: the process-wide crowd system and its
// mesh work, the world it asks (the audio service's sounds and "Crowd_Size",
// the pause flag, the master time), the texture loader on the streaming
// thread, the handler entity and the venue's crowd boxes, the animation
// file, and the frame tick. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/tun/Ids.h"

class ITQCrowd;
class TQCrowdScene;
class TQCrowdSystem;
struct TQCrowdBox;
class TQCrowdMeshModifier;
namespace tov {
class ServiceManager;
}
namespace tun {
class EntityManager;
}

// The system, made on first use with its streaming thread; null when it
// cannot be made.
TQCrowdSystem* TQSessionCrowd();
// The system when one exists; never makes one.
TQCrowdSystem* TQFindSessionCrowd();
TQCrowdMeshModifier* TQFindSessionCrowdMesh();

// The handler entity's settings (model 0x95F8176E) and, with it, the
// venue's crowd boxes (entities of the flat model "TQCrowdBox"). An id of
// no entity, or of an entity of another model, changes nothing.
void TQRegisterSessionCrowdHandler(tun::EntityManager* entities, tun::EntityID id);
// The reading itself, on any crowd: the handler's values go to `system`,
// the boxes to `boxes` (which keeps them) and to the system. False, and
// nothing changed, for an id of no entity or of another model.
bool TQReadCrowdHandler(TQCrowdSystem& system, tun::EntityManager& entities, tun::EntityID id,
                        std::vector<std::shared_ptr<TQCrowdBox>>& boxes);
void TQUnregisterSessionCrowdHandler(tun::EntityID id);
// The built-in's fans: the tempo index becomes the mode; without sets the
// animation file "Data/TQCrowd/Windows/Anims.bin" is read (whole or refused
// with one log line), with sets the boxes are filled again.
void TQCreateSessionCrowdFans(int32_t mode);
// The song game started: the handler hears "OnCreateCrowd" and its script
// creates the fans.
void TQStartSessionCrowd(tun::EntityManager* entities);
// The frame: the system's update and the mesh's tasks (complete before
// the frame's draw reads them).
void TQTickSessionCrowd(bool paused, tov::ServiceManager* services, float timeStep);
// The fans into the scene: their meshes' root goes into the render frame's
// background view (once) and is shown. Nothing without a crowd.
void TQActivateSessionCrowd();
// Out of the scene: hidden, and out of the background view.
void TQClearSessionCrowd();
// The fans' meshes; null before the first activation.
TQCrowdScene* TQFindSessionCrowdScene();
// The song flow's crowd port: its spawn and clear are ActivateCrowd and
// ClearCrowd, reset, mood and chart events reach the system (ResetCrowd,
// SetCrowdMode, PlaySongEventReaction); nothing without one.
ITQCrowd* TQSessionCrowdPort();
// The session's shutdown: the mesh work completes, the thread stops.
void TQDestroySessionCrowd();
