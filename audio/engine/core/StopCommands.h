// Stopping everything of one game object or of all of them (command 27) and
// everything of one playing id (command 32), on the audio thread.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

// An object the registry does not know stops nothing; -1 stops every object.
void AuExecuteStopAll(AuGameObjectID object);
// Drops what waits for the playing id, then stops what it plays.
void AuExecuteStopPlayingID(AuPlayingID playingId, int32_t fadeMs, uint32_t curve);
// Installs the handlers of types 27 and 32; at engine start.
void AuInstallStopCommandHandlers();
