// The interactive music engine's exported entry points. The game starts it
// right after the sound engine and ends it before the sound engine.
//
// Thread safety: Init and Term on the game thread; GetPlayingSegmentInfo on
// any thread.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/music/MusicContext.h"

struct AuMusicSettings {
    // Multiplies every music track's look-ahead time as banks load.
    float lookAheadRatio = 1.0f;
};

namespace AU::MusicEngine {

void GetDefaultInitSettings(AuMusicSettings& settings);
// Null settings: the defaults. AU_Success; AU_Fail when the renderer could
// not be made.
AURESULT Init(AuMusicSettings* settings);
// Returns once every playing music context is released.
void Term();
// AU_Fail when the playing id was not posted with the music play position
// callback bit, or its music has ended. With `extrapolate`, the position
// grows with the time since the audio thread stored it.
AURESULT GetPlayingSegmentInfo(AuPlayingID playingId, AuSegmentInfo& info, bool extrapolate);

}  // namespace AU::MusicEngine
