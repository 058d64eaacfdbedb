// Finds a song's own audio and a played instrument in a recording of the
// game's mix. The song is found where a copy of its audio, placed at the
// best lag and scaled window by window (the game fades its music), explains
// the mix. What the song leaves over is the rest of the mix: the instrument
// is found there when that rest rises and falls with the player's take (its
// loudness envelope, at the best lag up to half a second behind) more than
// with the song, and is loud enough to be heard.
#pragma once

#include <cstddef>

struct MixParts {
    bool songFound = false;
    double songLagSeconds = 0.0;  // where the song's first frame lies in the mix
    double songMatch = 0.0;       // median correlation of the song's windows with the mix
    bool takeFound = false;
    double takeLagSeconds = 0.0;     // of the take's envelope behind the song's time
    double takeMatch = 0.0;          // correlation of the rest's envelope with the take's
    double songEnvelopeMatch = 0.0;  // the same with the song's, for comparison
    double restLevelDb = -200.0;     // of the rest while the take plays
};

// Mono samples at one rate. `take` may be null: only the song is looked for.
// The take's time is the song's (a take of the chart).
MixParts FindMixParts(const float* mix, size_t mixCount, const float* song, size_t songCount,
                      const float* take, size_t takeCount, int sampleRate);
