// Progress and end events of the playing techniques: while a technique note
// is inside its window the scripts hear its progress every frame and the
// highway shows the string held or bent; once its sustain is over one end
// event tells the result.
//
// Main thread only; the matcher values are read without locking.
#pragma once

#include <cstdint>
#include <random>

#include "game/play/NoteGem.h"

class ITQGameEntityPort;
class ITQStringEffectsPort;

class TQTechniqueEvents {
public:
    // The ports outlive the object.
    TQTechniqueEvents(ITQGameEntityPort& entity, ITQStringEffectsPort& strings);

    // Per frame while the gem is in its window; T is the song time.
    void UpdateTechniqueEvents(TQGem& gem, float T);
    // Raises the end event once, in the first frame after the note's end.
    void EndTechniqueEvents(TQGem& gem, float T);

    // Under auto-play no matcher is read: detected, quality 100.
    bool autoPlay = false;
    int32_t inputCode = 5;

    // What the matcher says of a gem's technique this frame.
    struct Reading {
        bool detected = false;
        float quality = -1.0f;  // -1 without an active record
        int32_t tremoloCount = 0;
        float intensity = -1.0f;     // percent
        float bendProgress = -1.0f;  // fraction of the way to the target
    };
    Reading Read(const TQGem& gem);

private:
    // Only cosmetic: the shimmer of auto-played strings.
    float Random01();

    ITQGameEntityPort& m_entity;
    ITQStringEffectsPort& m_strings;
    std::minstd_rand m_random{12345u};
};

// The fret ("0" for an open string) and one "/" per bend unit.
void TQBendText(int32_t fret, int32_t bendUnits, char* text, size_t size);
