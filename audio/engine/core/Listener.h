// The listeners: up to eight ears of the game, each with its frame,
// position, speaker volumes for when it does not spatialise, and a scaling
// factor; and the masks of the listeners that render audio and motion.
//
// Thread safety: changed only by the audio thread (command handlers) under
// the engine's global lock; game-thread readers take the same lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/SpatialTypes.h"

class CAuListener {
public:
    struct Record {
        AuMath::Vector3 front;  // unit length, orthogonal to top
        AuMath::Vector3 top;    // unit length
        AuMath::Vector3 position;
        float speakerVolumes[8];  // AuSpeakerVolumes order and two spare 0
        bool spatialized;
        AuMath::Matrix3 rotation;  // R . (side, top, front)
        float scalingFactor;
    };

    // Every listener at the origin facing +z with +y up, spatialised, scaling
    // 1; every listener renders audio, none motion. Registers the handlers
    // of the listener commands. Lower engine start.
    static AURESULT Init();

    // AU_InvalidParameter for an index of AU_MAX_LISTENERS or more.
    static AURESULT SetPosition(uint32_t index, const AuListenerPosition& position);
    static AURESULT GetPosition(uint32_t index, AuListenerPosition& position);
    // Volumes may be null: only the flag changes.
    static AURESULT SetSpatialization(uint32_t index, bool spatialized,
                                      const AuSpeakerVolumes* volumes);
    static AURESULT GetSpatialization(uint32_t index, bool& spatialized, AuSpeakerVolumes& volumes);
    static AURESULT SetScalingFactor(uint32_t index, float factor);
    static float GetScalingFactor(uint32_t index);
    static AURESULT SetPipeline(uint32_t index, bool audio, bool motion);

    static const Record& Get(uint32_t index);
    static uint32_t AudioListenerMask();
    static uint32_t MotionListenerMask();

    // The rotation every listener frame is turned by: 45 degrees about the
    // vertical, so the listener's front lies on the panners' centre line.
    static const AuMath::Matrix3& BaseRotation();
};
