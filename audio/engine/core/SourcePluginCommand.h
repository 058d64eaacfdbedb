// Command 38: a source plug-in the game plays or stops by its ids, without a
// bank. The engine makes the plug-in's effect object and a sound of it under
// one key, the first time they are asked for; both stay until the engine
// ends.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

// The id the effect object and the sound share: the source plug-in's key
// with the top bit set, as every object the engine makes itself has.
constexpr AuUniqueID AuSourcePluginObjectID(uint32_t pluginId, uint32_t companyId) {
    return ((pluginId << 16) + (companyId << 4) + 2) | 0x80000000u;
}

// Plays the plug-in on the object (which must be registered) under the
// playing id; the sound's answer, or AU_Fail when the object or the plug-in
// is unknown or its objects cannot be made.
AURESULT AuExecutePlaySourcePlugin(uint32_t pluginId, uint32_t companyId, AuGameObjectID object,
                                   AuPlayingID playingId);
// Stops what the plug-in's sound plays under the playing id, at once.
void AuExecuteStopSourcePlugin(uint32_t pluginId, uint32_t companyId, AuPlayingID playingId);
// Installs the handler of type 38; at engine start.
void AuInstallSourcePluginHandler();
