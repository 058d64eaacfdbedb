// Speaker panning for the 5.1 layout: a direction, a spread or a 2-D pan
// setting turned into per-speaker levels.
//
// The panners' plane: x toward front right, y toward front left; front
// right sits at 0 degrees, front left at 90, rear left at 180, rear right at
// 270, the centre straight ahead at 45.
//
// Thread safety: pure functions over one table filled by Init at the lower
// engine's start, before the audio thread runs.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

enum AuSpeaker : uint32_t {
    AuSpeaker_FrontLeft = 0,
    AuSpeaker_FrontRight = 1,
    AuSpeaker_Center = 2,
    AuSpeaker_RearLeft = 3,
    AuSpeaker_RearRight = 4,
    AuSpeaker_Lfe = 5,
    AuNumSpeakerLanes = 8,  // the six speakers and two spare lanes, kept 0
};

// One source channel's level on every speaker, in AuSpeaker order; decibels
// or linear gains as the producer says. Two 4-float halves for 4-wide work.
struct alignas(16) AuSpeakerVector {
    float values[AuNumSpeakerLanes];
};

class CAuSpeakerPan {
public:
    // Fills the sine-squared table of the spread panner.
    static void Init();

    // Decibels of a point source in direction (x, y); `center` 0..1 is the
    // share the centre speaker takes of what lies in front. An emitter on the
    // listener gives -6 dB on the four corners.
    static void PanPointSource(float x, float y, float center, AuSpeakerVector& out);
    // Decibels for each of `channels` vectors of a source spread over
    // `spread` percent (0..100, as the callers clamp it) of the circle around
    // direction (x, y).
    static void PanSpread(float x, float y, float center, float spread, AuSpeakerVector* out,
                          uint32_t channels);
    // Linear gains of one channel: pan 0 full left .. 1 full right, fade 0
    // rear .. 1 front, `center` the centre's share.
    static void Pan2D(float pan, float fade, float center, AuSpeakerVector& out);
    // Linear gains for sources that have a centre channel of their own.
    static void Pan2DThreeFront(float pan, float fade, AuSpeakerVector& out);
    // One row of linear gains per channel of `channelMask` (LFE left out),
    // in mask order. Masks other than centre, stereo, three front, four
    // corners and 5.0 leave the rows as they are.
    static void Pan2DMatrix(float pan, float fade, float center, bool panning,
                            AuChannelMask channelMask, AuSpeakerVector* rows);

    static constexpr uint32_t kTableSize = 256;
};
