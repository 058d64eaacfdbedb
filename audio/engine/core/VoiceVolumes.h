// The speaker gains of a positioned voice for one buffer: attenuation by
// distance and cone, obstruction and occlusion, panning per listener, the
// low-pass they ask for, and whether the voice is below the engine's volume
// threshold (the virtual-voice decision).
//
// Thread safety: the audio thread under the engine's global lock, which
// keeps the listeners, the registry, the attenuations and the environment
// curves still while a computation reads them.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/SpatialTypes.h"
#include "audio/engine/core/SpeakerPan.h"

struct AuAttenuationCurves;
class CAuPlaybackInstance;
class CAuRegisteredObj;

// What the volume computation reads of an instance's positioning each buffer
// (CAuPlaybackInstance::GetVoicePositioning fills it).
struct AuVoicePositioning {
    uint32_t kind = 1;               // 1 2-D, 2 relative to the listener (paths), 3 game-defined
    bool spatialized = false;        // 3-D spatialisation on
    bool fixedMatrix = false;        // heard through the fixed listener matrix only
    AuUniqueID attenuationId = 0;    // 0: none
    float coneOutsideVolume = 0.0f;  // dB added at and past the cone's outside angle
    float coneLowPass = 0.0f;        // low-pass at and past the outside angle; 0: none
    float centerPercent = 0.0f;      // 0..1: the centre speaker's share of the front
    float panX = 0.0f;               // the 2-D pans, -100..100
    float panY = 0.0f;
    uint8_t listenerMask = 1;      // bit n: listener n hears the voice
    uint8_t positionFlags = 0xF8;  // bits 0-2 multi-position type, 3-7 listener (31: every)
    const AuSoundPosition* positions = nullptr;  // the instance's; null with a count of 0
    uint32_t positionCount = 0;
};

// The voice's levels before positioning; Compute raises the low-pass.
struct AuBaseVolumes {
    float volume = 0.0f;   // dB, added to every speaker entry
    float lfe = 0.0f;      // dB, added to the LFE entries
    float lowPass = 0.0f;  // 0..100
};

// One buffer's speaker gains of a voice, for the game's speaker-volume
// matrix callback.
struct AuSpeakerMatrix;

class CAuVoiceVolumes {
public:
    static constexpr uint32_t kMaxChannels = 6;
    // Every entry starts here: 0 as a gain.
    static constexpr float kSilenceDb = -97.0f;

    // The dry and wet speaker gains of every channel of `channelMask` (one
    // vector per channel, the LFE channel last, its level in the LFE entry of
    // the last vector), and the low-pass of the dry path alone (0 for other
    // kinds than game-defined). `gameObject` may be null: scaling 1, no
    // obstruction or occlusion, dry level 1.
    static void Compute(const CAuRegisteredObj* gameObject, AuBaseVolumes& base,
                        const AuVoicePositioning& positioning, AuChannelMask channelMask,
                        AuSpeakerVector* dry, AuSpeakerVector* wet, float& obstructionLowPass,
                        bool applyDryLevel);
    static void Compute(CAuPlaybackInstance& instance, AuBaseVolumes& base,
                        const AuVoicePositioning& positioning, AuChannelMask channelMask,
                        AuSpeakerVector* dry, AuSpeakerVector* wet, float& obstructionLowPass,
                        bool applyDryLevel);

    // One emitter/listener pair: the distance (scaled down by `scaling`), the
    // dry and wet levels of the distance curves, and the cone. `coneFactor`
    // is 0 when no cone applies, else 0 (inside) .. 1 (outside).
    static void Attenuate(const AuVoicePositioning& positioning,
                          const AuAttenuationCurves* attenuation, const AuSoundPosition& emitter,
                          const AuMath::Vector3& listener, float& coneFactor, float& distance,
                          float& dryDb, float& wetDb, float scaling);
    // The cone of `emitter` seen along `toListener`. The cosine is taken
    // against the scaled distance, not the vector's length: banks are tuned
    // to it, so a scaled emitter's cone widens with its scaling.
    static void Cone(const AuVoicePositioning& positioning, const AuAttenuationCurves& attenuation,
                     const AuSoundPosition& emitter, const AuMath::Vector3& toListener,
                     float distance, float& coneFactor, float& dryDb);

    // The instance's base volumes go into `base`. 2-D: the threshold against
    // the volume (and the LFE volume with an LFE channel); 3-D: every gain of
    // a centre channel against the linear threshold. A motion-only voice is
    // never below (its motion output decides, and there is none here).
    static bool IsBelowThreshold(CAuPlaybackInstance& instance, AuBaseVolumes& base);

    // Hands the rows to the game's callback of the playing id; `wet` may be
    // null. AU_Fail without a playing manager.
    static AURESULT SendSpeakerMatrix(AuPlayingID playingId, uint32_t channelCount,
                                      AuChannelMask channelMask, bool hasWet, AuSpeakerVector* dry,
                                      AuSpeakerVector* wet);

    // The attenuation the positioning names; null without one or while it is
    // not loaded. Looked up each buffer: an attenuation may go with its bank.
    static const AuAttenuationCurves* GetAttenuation(const AuVoicePositioning& positioning);
};
