// The tone effect's parameter block: single values by id and the packed block
// of the sound bank.
#include "audio/tone/ToneDesignerFXParams.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// Keeps the tone effect's parameter values and converts them between message values, the packed
// bank block and the form the effect reads. One table gives a parameter its id, block offset,
// conversion kind and place in the values, and SetParam, SetParamsBlock and WritePackedBlock work
// from it. Both ways in end in StoreParam, which converts the value, writes the field by byte
// offset and raises the stage's changed flag. A new parameter needs a table row; a new kind needs
// a case in both StoreParam and WritePackedBlock.
enum class ParamKind : uint8_t {
    kEnable,      // one byte, nonzero = on
    kInt,         // 32-bit signed
    kFloat,       // 32-bit IEEE
    kFloatToInt,  // a float in a message, an int in the block; kept as an int
    kDbToLinear,  // a float in dB, kept as 10^(dB/20)
};

// A real offset is never negative, so -1 cannot be mistaken for one.
constexpr int32_t kNoChangedFlag = -1;

// Where each parameter lives: in the packed block and in the values.
struct ParamSlot {
    uint16_t id;
    // The block has no padding, so a number may start at an odd offset such as 1 or 5 and has to
    // be read byte by byte.
    uint16_t blockOffset;
    ParamKind kind;
    int32_t valueOffset;    // byte offset in ToneParamValues
    int32_t changedOffset;  // the group's changed flag, or kNoChangedFlag
};

// Takes the changed flag from the same group as the field, so a row cannot flag the wrong stage.
#define TONE_PARAM(id, offset, kind, group, field)                                    \
    ParamSlot {                                                                       \
        id, offset, ParamKind::kind, int32_t(offsetof(ToneParamValues, group.field)), \
            int32_t(offsetof(ToneParamValues, group.changed))                         \
    }
// The levels belong to no stage and have no flag; they reach the effect with its copy of the whole
// values each buffer.
#define TONE_LEVEL(id, offset, kind, field)                                            \
    ParamSlot {                                                                        \
        id, offset, ParamKind::kind, int32_t(offsetof(ToneParamValues, levels.field)), \
            kNoChangedFlag                                                             \
    }

// In the order of the packed block.
const ParamSlot kParamSlots[] = {
    TONE_PARAM(kToneCutEnable, 0, kEnable, cut, enabled),
    TONE_PARAM(kToneCutLowPassSlope, 1, kInt, cut, settings.lowPassSlope),
    TONE_PARAM(kToneCutLowPassCutoff, 5, kFloat, cut, settings.lowPassCutoff),
    TONE_PARAM(kToneCutLowPassResonance, 9, kFloat, cut, settings.lowPassResonance),
    TONE_PARAM(kToneCutHighPassSlope, 13, kInt, cut, settings.highPassSlope),
    TONE_PARAM(kToneCutHighPassCutoff, 17, kFloat, cut, settings.highPassCutoff),
    TONE_PARAM(kToneCutHighPassResonance, 21, kFloat, cut, settings.highPassResonance),
    TONE_PARAM(kToneDriveEnable, 25, kEnable, drive, enabled),
    TONE_PARAM(kToneDriveType, 26, kInt, drive, settings.type),
    TONE_PARAM(kToneDriveAmount, 30, kFloat, drive, settings.amount),
    TONE_PARAM(kToneDriveTone, 34, kFloat, drive, settings.tone),
    TONE_PARAM(kToneDriveAsymmetry, 38, kFloat, drive, settings.asymmetry),
    TONE_PARAM(kToneEqEnable, 42, kEnable, eq, enabled),
    TONE_PARAM(kToneEqType, 43, kInt, eq, settings.filterType),
    TONE_PARAM(kToneEqFrequency, 47, kFloat, eq, settings.frequency),
    TONE_PARAM(kToneEqResonance, 51, kFloat, eq, settings.resonance),
    TONE_PARAM(kToneEqGain, 55, kFloat, eq, settings.gainDb),
    TONE_PARAM(kToneNoiseEnable, 59, kEnable, noise, enabled),
    TONE_PARAM(kToneNoiseLevel, 60, kFloat, noise, settings.levelDb),
    TONE_PARAM(kToneNoiseLowPass, 64, kFloat, noise, settings.lowPassCutoff),
    TONE_PARAM(kToneNoiseHighPass, 68, kFloat, noise, settings.highPassCutoff),
    TONE_PARAM(kToneNoiseDuckThreshold, 72, kFloat, noise, settings.duckThresholdDb),
    TONE_PARAM(kToneNoiseDuckedLevel, 76, kFloat, noise, settings.duckedLevelDb),
    TONE_PARAM(kToneNoiseRecovery, 80, kFloat, noise, settings.recoveryMs),
    TONE_PARAM(kToneModelEnable, 84, kEnable, model, enabled),
    TONE_PARAM(kToneModelIndex, 85, kInt, model, settings.model),
    TONE_PARAM(kToneModelScale, 89, kFloat, model, settings.frequencyScale),
    TONE_PARAM(kToneGateEnable, 93, kEnable, gate, enabled),
    TONE_PARAM(kToneGateThreshold, 94, kFloat, gate, settings.thresholdDb),
    TONE_PARAM(kToneGateClosedGain, 98, kFloat, gate, settings.closedGainDb),
    TONE_PARAM(kToneGateOpening, 102, kFloat, gate, settings.openingMs),
    TONE_PARAM(kToneGateHold, 106, kFloat, gate, settings.holdMs),
    TONE_PARAM(kToneGateClosing, 110, kFloat, gate, settings.closingMs),
    TONE_PARAM(kToneLofiEnable, 114, kEnable, lofi, enabled),
    TONE_PARAM(kToneLofiBitDepth, 115, kFloatToInt, lofi, settings.bitDepthIndex),
    TONE_PARAM(kToneLofiHold, 119, kFloatToInt, lofi, settings.holdCount),
    TONE_PARAM(kToneLofiBandLimit, 123, kFloat, lofi, settings.bandLimit),
    TONE_LEVEL(kToneInputGain, 127, kDbToLinear, inputGain),
    TONE_LEVEL(kToneOutputLevel, 131, kDbToLinear, outputLevel),
    TONE_LEVEL(kToneMix, 135, kFloat, mix),
};

#undef TONE_PARAM
#undef TONE_LEVEL

// Searches linearly because the rows follow the block's order, not the ids. The result points into
// static data and stays valid; null means an unknown id.
const ParamSlot* FindParamSlot(uint16_t id) {
    for (const ParamSlot& slot : kParamSlots) {
        if (slot.id == id) return &slot;
    }
    return nullptr;
}

// Building the word from bytes makes the source's alignment and the host's byte order irrelevant.
// The bytes 00 00 80 3F give 0x3F800000, the bits of 1.0f.
uint32_t ReadLittleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void WriteLittleEndian32(uint8_t* bytes, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

float BitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Truncates toward zero; values beyond the 32-bit range saturate, NaN is 0.
int32_t TruncateParamToInt(float value) {
    // The limits come before the cast because converting an out-of-range float to int is
    // undefined. 2147483647 has no exact float, so the test uses 2^31, the first value that no
    // longer fits.
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    // NaN fails both comparisons above and is the only value unequal to itself.
    return value == value ? int32_t(value) : 0;
}

// Stores one value given as its 32 bits (an enable: its first byte).
void StoreParam(ToneParamValues& values, const ParamSlot& slot, uint32_t bits, bool fromBlock) {
    uint8_t* field = reinterpret_cast<uint8_t*>(&values) + slot.valueOffset;
    switch (slot.kind) {
        case ParamKind::kEnable: {
            const bool on = (bits & 0xFF) != 0;
            std::memcpy(field, &on, sizeof on);
            break;
        }
        case ParamKind::kInt:
        case ParamKind::kFloat:
            // Int and float fields take the same four bytes unchanged, so the field must be four
            // bytes wide. Ranges are not checked here: the drive stage clamps its type and amount,
            // and the EQ stage treats an unknown type as flat.
            std::memcpy(field, &bits, 4);
            break;
        case ParamKind::kFloatToInt: {
            // A block already holds an int, while a message holds a float, so 12.7 becomes 12.
            // With the wrong origin the float 12.0 would be stored as its bit pattern, 1094713344.
            const int32_t value = fromBlock ? int32_t(bits) : TruncateParamToInt(BitsToFloat(bits));
            std::memcpy(field, &value, sizeof value);
            break;
        }
        case ParamKind::kDbToLinear: {
            // 0 dB gives 1, -6 dB about 0.501, and minus infinity gives 0.
            const float value = float(std::pow(10.0, 0.05 * double(BitsToFloat(bits))));
            std::memcpy(field, &value, sizeof value);
            break;
        }
    }
    // The flag is raised even when the new value equals the old one, since nothing is compared.
    if (slot.changedOffset != kNoChangedFlag) {
        const bool changed = true;
        std::memcpy(reinterpret_cast<uint8_t*>(&values) + slot.changedOffset, &changed, 1);
    }
}

}  // namespace

// Names the seven stage groups by hand, so a new stage has to be added here and in ClearChanged;
// left out there, it would stay flagged after its first write.
void ToneParamValues::MarkAllChanged() {
    cut.changed = drive.changed = eq.changed = noise.changed = true;
    model.changed = gate.changed = lofi.changed = true;
}

void ToneParamValues::ClearChanged() {
    cut.changed = drive.changed = eq.changed = noise.changed = false;
    model.changed = gate.changed = lofi.changed = false;
}

AURESULT ToneDesignerFXParams::SetParam(uint16_t paramId, const void* value, uint32_t) {
    const ParamSlot* slot = FindParamSlot(paramId);
    if (value == nullptr || slot == nullptr) return AU_InvalidParameter;
    uint32_t bits = 0;
    if (slot->kind == ParamKind::kEnable) {
        // Only one byte is read, because the caller may pass a plain bool with nothing readable
        // behind it.
        bits = *static_cast<const uint8_t*>(value);
    } else {
        // Message values are in the host's byte order, unlike the block's; memcpy also accepts an
        // unaligned pointer.
        std::memcpy(&bits, value, sizeof bits);
    }
    StoreParam(m_values, *slot, bits, false);
    return AU_Success;
}

AU::IAuPluginParam* ToneDesignerFXParams::Clone(AU::IAuPluginMemAlloc* allocator) {
    ToneDesignerFXParams* copy = AU::AuPluginNew<ToneDesignerFXParams>(allocator, *this);
    // The copied flags may already have been cleared on the source, yet whoever uses the copy has
    // not seen any of its settings.
    if (copy != nullptr) copy->m_values.MarkAllChanged();
    return copy;
}

AURESULT ToneDesignerFXParams::Init(AU::IAuPluginMemAlloc*, const void* paramsBlock,
                                    uint32_t blockSize) {
    if (paramsBlock != nullptr) {
        // SetParamsBlock checks the size before it writes, so a refusal leaves no half-read
        // values; the defaults below then replace whatever was there.
        const AURESULT result = SetParamsBlock(paramsBlock, blockSize);
        if (result == AU_Success) return result;
    }
    m_values = ToneParamValues();
    m_values.MarkAllChanged();
    return paramsBlock == nullptr ? AU_Success : AU_InvalidParameter;
}

AURESULT ToneDesignerFXParams::Term(AU::IAuPluginMemAlloc* allocator) {
    // The object ends its own life here, so no member may be used afterwards and the caller's
    // pointer is dead.
    AU::AuPluginDelete(allocator, this);
    return AU_Success;
}

AURESULT ToneDesignerFXParams::SetParamsBlock(const void* paramsBlock, uint32_t blockSize) {
    // A bank's block always has every value: a shorter one would be read past
    // its end.
    if (paramsBlock == nullptr || blockSize < kPackedBlockSize) return AU_InvalidParameter;
    const uint8_t* block = static_cast<const uint8_t*>(paramsBlock);
    for (const ParamSlot& slot : kParamSlots) {
        const uint8_t* at = block + slot.blockOffset;
        // An enable takes one byte; reading four would mix in the parameter that follows it.
        const uint32_t bits = slot.kind == ParamKind::kEnable ? at[0] : ReadLittleEndian32(at);
        StoreParam(m_values, slot, bits, true);
    }
    m_values.MarkAllChanged();
    return AU_Success;
}

// The inverse of SetParamsBlock. The 7 enables and 33 four-byte values fill all 139 bytes without
// gaps, so the buffer need not be cleared first, but it must have the full size: the array
// parameter is only a pointer.
void ToneDesignerFXParams::WritePackedBlock(uint8_t out[kPackedBlockSize]) const {
    const uint8_t* values = reinterpret_cast<const uint8_t*>(&m_values);
    for (const ParamSlot& slot : kParamSlots) {
        const uint8_t* field = values + slot.valueOffset;
        uint8_t* at = out + slot.blockOffset;
        switch (slot.kind) {
            case ParamKind::kEnable: {
                bool on;
                std::memcpy(&on, field, sizeof on);
                at[0] = on ? 1 : 0;
                break;
            }
            case ParamKind::kInt:
            case ParamKind::kFloat:
            // Written as an int, which is what StoreParam expects of this kind when the value
            // comes from a block.
            case ParamKind::kFloatToInt: {
                uint32_t bits;
                std::memcpy(&bits, field, sizeof bits);
                WriteLittleEndian32(at, bits);
                break;
            }
            case ParamKind::kDbToLinear: {
                float factor;
                std::memcpy(&factor, field, sizeof factor);
                // A factor of 0.5 becomes about -6.02 dB. Zero becomes minus infinity, which
                // StoreParam turns back into 0; other factors may differ in the last digits after
                // a round trip.
                const float db = float(20.0 * std::log10(double(factor)));
                uint32_t bits;
                std::memcpy(&bits, &db, sizeof bits);
                WriteLittleEndian32(at, bits);
                break;
            }
        }
    }
}

AU::IAuPluginParam* CreateToneDesignerFXParams(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<ToneDesignerFXParams>(allocator);
}
