// The tone effect's parameter block: the settings of its seven stages, each
// with an enabled and a changed flag, and its levels. The sound bank supplies
// the initial values as a packed block; the tone manager and the engine's
// game parameters change single values by id while the effect runs.
#pragma once

#include <cstdint>

#include "audio/engine/plugin/AuPlugin.h"
#include "audio/tone/ToneStageSettings.h"

// Parameter ids; any other id is invalid.
enum ToneParamId : uint16_t {
    kToneDriveEnable = 0,
    kToneDriveType = 1,       // int, 0 to 9
    kToneDriveAmount = 2,     // percent
    kToneDriveTone = 3,       // percent
    kToneDriveAsymmetry = 4,  // percent
    kToneGateEnable = 10,
    kToneGateThreshold = 11,   // dB
    kToneGateClosedGain = 12,  // dB
    kToneGateOpening = 13,     // ms
    kToneGateHold = 14,        // ms
    kToneGateClosing = 15,     // ms
    kToneModelEnable = 20,
    kToneModelIndex = 21,  // int, 0 to 163
    kToneModelScale = 22,  // percent
    kToneLofiEnable = 30,
    kToneLofiBitDepth = 31,   // arrives as a float, kept as an int; 0 to 15
    kToneLofiHold = 32,       // arrives as a float, kept as an int
    kToneLofiBandLimit = 33,  // percent
    kToneInputGain = 40,      // dB, kept as a linear factor
    kToneOutputLevel = 41,    // dB, kept as a linear factor
    kToneMix = 42,            // wet share, percent
    kToneCutEnable = 50,
    kToneCutLowPassSlope = 51,  // int: 1 = two sections
    kToneCutLowPassCutoff = 52,
    kToneCutLowPassResonance = 53,
    kToneCutHighPassSlope = 54,  // int: 1 = two sections
    kToneCutHighPassCutoff = 55,
    kToneCutHighPassResonance = 56,
    kToneEqEnable = 60,
    kToneEqType = 61,  // int: 0 high-pass, 1 peak, 2 low-pass, else flat
    kToneEqFrequency = 62,
    kToneEqResonance = 63,
    kToneEqGain = 64,
    kToneNoiseEnable = 70,
    kToneNoiseLevel = 71,
    kToneNoiseLowPass = 72,
    kToneNoiseHighPass = 73,
    kToneNoiseDuckThreshold = 74,
    kToneNoiseDuckedLevel = 75,
    kToneNoiseRecovery = 76,
};

// One stage's settings with its flags.
template <class Settings>
struct ToneStageGroup {
    Settings settings;
    bool changed = true;   // set by every write to the group, cleared by the effect each buffer
    bool enabled = false;  // stage on
};

struct ToneLevelGroup {
    float inputGain = 1.0f;    // linear factor
    float outputLevel = 1.0f;  // linear factor, scales the processed signal only
    float mix = 100.0f;        // wet share, percent
};

// Every value of a parameter block, copied whole by the effect each buffer.
struct ToneParamValues {
    ToneStageGroup<ToneCutSettings> cut;
    ToneStageGroup<ToneDriveSettings> drive;
    ToneStageGroup<ToneEqSettings> eq;
    ToneStageGroup<ToneNoiseSettings> noise;
    ToneStageGroup<ToneModelSettings> model;
    ToneStageGroup<ToneGateSettings> gate;
    ToneStageGroup<ToneLofiSettings> lofi;
    ToneLevelGroup levels;

    void MarkAllChanged();
    void ClearChanged();
};

class ToneDesignerFXParams : public AU::IAuPluginParam {
public:
    // Bytes of the packed block in a sound bank.
    static constexpr uint32_t kPackedBlockSize = 139;

    ToneDesignerFXParams() = default;
    ToneDesignerFXParams(const ToneDesignerFXParams&) = default;
    ~ToneDesignerFXParams() override = default;

    // Stores one value; the size is not needed: four bytes are read for
    // numbers, the first byte for an enable (so a float 1.0 reads as off).
    // AU_InvalidParameter for a null value or an unknown id.
    AURESULT SetParam(uint16_t paramId, const void* value, uint32_t valueSize) override;
    // A copy through the allocator with every stage group marked changed.
    IAuPluginParam* Clone(AU::IAuPluginMemAlloc* allocator) override;
    // Reads the bank's block, or without one writes the defaults with every
    // stage off. A block shorter than a packed block is refused: the
    // defaults are written and AU_InvalidParameter answered.
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, const void* paramsBlock,
                  uint32_t blockSize) override;
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    // Reads a whole packed block and marks every stage changed. A null or
    // short block changes nothing and answers AU_InvalidParameter.
    AURESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) override;

    // The effect reads and clears the changed flags here, on the audio thread.
    ToneParamValues& Values() { return m_values; }
    const ToneParamValues& Values() const { return m_values; }

    // Writes a packed block of these values (the tools and tests make bank
    // data with it); ids 40 and 41 go back to dB.
    void WritePackedBlock(uint8_t out[kPackedBlockSize]) const;

private:
    ToneParamValues m_values;
};

// The factory handed to the engine's registration: the block's values are set
// later by Init. Null when the allocation fails.
AU::IAuPluginParam* CreateToneDesignerFXParams(AU::IAuPluginMemAlloc* allocator);
