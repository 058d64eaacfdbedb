// The menu flows' world in the session: the music service's clock, entity
// list and menu registry (the container entity's "Menus"), flat models and
// spawned reward models, entities of the entity manager, the animation
// service's actors, the Flash movies and the database's pending rewards.
// The music service installs it (TQInstallSessionFlowWorld) and takes it
// back at its end. Main thread only.
#pragma once

#include "game/career/flows/TQFlowWorld.h"

void TQInstallSessionFlowWorld();
void TQRemoveSessionFlowWorld();
// The flows' log lines go to the program's log (a headless run shows them).
ITQFlowWorld& TQGetSessionFlowWorld();
