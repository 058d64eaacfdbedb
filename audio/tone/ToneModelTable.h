// The 164 voicing models: fixed equaliser chains of seven sections (a low
// cut, resonances, notches or shelves, a high cut) with an output trim, whose
// frequencies may follow a scale.
#pragma once

#include <cstdint>

#include "audio/tone/ToneFilterDesigner.h"

// The design a section of a model uses.
enum class ToneSectionDesign : uint8_t {
    kHighPass1,
    kLowPass1,
    kHighPass2,
    kLowPass2,
    kPeak,
    kLowShelf,
    kHighShelf,
};

// One section of a model as stored.
struct ToneSectionEntry {
    ToneSectionDesign design;
    bool scaled;       // the frequency is multiplied by the model's frequency scale
    double frequency;  // Hz, or the base frequency when scaled
    double shape;      // damping (second-order pass), width q (peak) or slope S (shelf)
    double gainDb;     // peak and shelf gain; 0 for the pass designs
};

struct ToneModel {
    ToneSectionEntry sections[7];  // in chain order
    double trimDb;                // negative, or ToneModelTable::kNoTrim
};

class ToneModelTable {
public:
    static constexpr int32_t kModelCount = 164;
    static constexpr int32_t kSectionCount = 7;
    // The marker of a model that plays at unity.
    static constexpr double kNoTrim = 1.0;

    // Designs the seven sections of the model at the frequency scale
    // (1 = as stored) and the rate. An index outside the table writes nothing
    // and answers false.
    [[nodiscard]] static bool DesignModel(int32_t model, double scale, int32_t sampleRate,
                                          BiquadDesign out[kSectionCount]);
    // The model's trim in dB, or kNoTrim for a model without one and for an
    // index outside the table.
    static double ModelTrimDb(int32_t model);
    // The trim as a linear factor: 1 without a trim.
    static double TrimFactor(int32_t model);

    // The stored model; null outside the table.
    static const ToneModel* GetModel(int32_t model);
};
