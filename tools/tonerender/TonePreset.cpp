// Tone presets in JSON, read with the project's JSON library.
#include "tools/tonerender/TonePreset.h"

#include <cstring>

#include "data/json/JSON.h"

// The full vocabulary of a preset: a pair of group and name not found here is refused. The kind
// decides both the JSON type accepted and the C++ type handed to SetParam, so it must match what
// the parameter expects. "levels" has no "enabled" row, so "levels.enabled" is an unknown setting.
// A new setting needs only a row here, as long as one of the three kinds suits it.
const TonePresetSetting kTonePresetSettings[] = {
    {"cut", "enabled", kToneCutEnable, TonePresetSetting::kEnable},
    {"cut", "lowPassSlope", kToneCutLowPassSlope, TonePresetSetting::kInt},
    {"cut", "lowPassCutoff", kToneCutLowPassCutoff, TonePresetSetting::kFloat},
    {"cut", "lowPassResonance", kToneCutLowPassResonance, TonePresetSetting::kFloat},
    {"cut", "highPassSlope", kToneCutHighPassSlope, TonePresetSetting::kInt},
    {"cut", "highPassCutoff", kToneCutHighPassCutoff, TonePresetSetting::kFloat},
    {"cut", "highPassResonance", kToneCutHighPassResonance, TonePresetSetting::kFloat},
    {"drive", "enabled", kToneDriveEnable, TonePresetSetting::kEnable},
    {"drive", "type", kToneDriveType, TonePresetSetting::kInt},
    {"drive", "amount", kToneDriveAmount, TonePresetSetting::kFloat},
    {"drive", "tone", kToneDriveTone, TonePresetSetting::kFloat},
    {"drive", "asymmetry", kToneDriveAsymmetry, TonePresetSetting::kFloat},
    {"eq", "enabled", kToneEqEnable, TonePresetSetting::kEnable},
    {"eq", "type", kToneEqType, TonePresetSetting::kInt},
    {"eq", "frequency", kToneEqFrequency, TonePresetSetting::kFloat},
    {"eq", "resonance", kToneEqResonance, TonePresetSetting::kFloat},
    {"eq", "gain", kToneEqGain, TonePresetSetting::kFloat},
    {"noise", "enabled", kToneNoiseEnable, TonePresetSetting::kEnable},
    {"noise", "level", kToneNoiseLevel, TonePresetSetting::kFloat},
    {"noise", "lowPassCutoff", kToneNoiseLowPass, TonePresetSetting::kFloat},
    {"noise", "highPassCutoff", kToneNoiseHighPass, TonePresetSetting::kFloat},
    {"noise", "duckThreshold", kToneNoiseDuckThreshold, TonePresetSetting::kFloat},
    {"noise", "duckedLevel", kToneNoiseDuckedLevel, TonePresetSetting::kFloat},
    {"noise", "recovery", kToneNoiseRecovery, TonePresetSetting::kFloat},
    {"model", "enabled", kToneModelEnable, TonePresetSetting::kEnable},
    {"model", "index", kToneModelIndex, TonePresetSetting::kInt},
    {"model", "frequencyScale", kToneModelScale, TonePresetSetting::kFloat},
    {"gate", "enabled", kToneGateEnable, TonePresetSetting::kEnable},
    {"gate", "threshold", kToneGateThreshold, TonePresetSetting::kFloat},
    {"gate", "closedGain", kToneGateClosedGain, TonePresetSetting::kFloat},
    {"gate", "opening", kToneGateOpening, TonePresetSetting::kFloat},
    {"gate", "hold", kToneGateHold, TonePresetSetting::kFloat},
    {"gate", "closing", kToneGateClosing, TonePresetSetting::kFloat},
    {"lofi", "enabled", kToneLofiEnable, TonePresetSetting::kEnable},
    // These two arrive as floats, as the engine's game parameters send them.
    {"lofi", "bitDepth", kToneLofiBitDepth, TonePresetSetting::kFloat},
    {"lofi", "hold", kToneLofiHold, TonePresetSetting::kFloat},
    {"lofi", "bandLimit", kToneLofiBandLimit, TonePresetSetting::kFloat},
    {"levels", "inputGain", kToneInputGain, TonePresetSetting::kFloat},
    {"levels", "outputLevel", kToneOutputLevel, TonePresetSetting::kFloat},
    {"levels", "mix", kToneMix, TonePresetSetting::kFloat},
};
// Exported beside the table because the header declares the array without a bound, so other
// sources cannot use sizeof on it.
const size_t kTonePresetSettingCount = sizeof kTonePresetSettings / sizeof kTonePresetSettings[0];

namespace {

// Searches the table row by row, with exact, case-sensitive comparison. A null result has two
// meanings that `groupKnown` separates: "drive" with "volume" leaves it true, while "reverb" with
// any name leaves it false.
const TonePresetSetting* FindPresetSetting(const char* group, const char* name, bool& groupKnown) {
    groupKnown = false;
    for (const TonePresetSetting& setting : kTonePresetSettings) {
        if (std::strcmp(setting.group, group) != 0) continue;
        // Set before the name is compared, so that a wrong name in a real group still reports the
        // group as known.
        groupKnown = true;
        if (std::strcmp(setting.name, name) == 0) return &setting;
    }
    return nullptr;
}

// Turns one JSON value into the type the table asks for and passes it on by address and size.
// SetParam sees only raw bytes, so each branch needs a local variable of exactly the right type.
bool ApplyPresetValue(const TonePresetSetting& setting, const JSONValue* value,
                      ToneDesignerFXParams& params, std::string& error) {
    const std::string where = std::string(setting.group) + "." + setting.name;
    if (setting.kind == TonePresetSetting::kEnable) {
        // A number does not count as a flag: "enabled": 1 ends in the message below, not in an
        // enabled stage.
        const JSONBoolean* flag = value->AsBoolean();
        if (flag == nullptr) {
            error = where + " must be true or false";
            return false;
        }
        // Enables are passed as a 32-bit 0 or 1, not as a C++ bool, whose size may differ.
        const int32_t on = flag->GetValue() ? 1 : 0;
        return params.SetParam(setting.id, &on, sizeof on) == AU_Success;
    }
    const JSONNumber* number = value->AsNumber();
    if (number == nullptr) {
        error = where + " must be a number";
        return false;
    }
    if (setting.kind == TonePresetSetting::kInt) {
        // Selectors such as "type": 3 must arrive as an integer. Sending the float 3.0 instead
        // would hand over the same number of bytes with a different bit pattern.
        const int32_t integer = JSONTruncateToInt32(number->GetValue());
        return params.SetParam(setting.id, &integer, sizeof integer) == AU_Success;
    }
    // The remaining kind is kFloat, so "amount": 65 is passed as the float 65.0.
    const float real = float(number->GetValue());
    return params.SetParam(setting.id, &real, sizeof real) == AU_Success;
}

}  // namespace

// Applies settings while walking the tree, with no checking pass beforehand. For {"drive":
// {"amount": 65, "volume": 1}} the amount is already 65 when "volume" is refused. A caller that
// needs all or nothing should work on a copy of the block. An empty object succeeds and changes
// nothing.
bool ApplyTonePreset(const char* text, ToneDesignerFXParams& params, std::string& error) {
    const char* cursor = text;
    // Owns the parsed tree. The object pointers and key texts used below are borrowed from it, so
    // it has to live until the function returns.
    JSONValuePtr root = JSONParseText(&cursor, nullptr);
    // The type is checked first because the static_cast below does no checking of its own; the
    // same holds for each group further down.
    if (root == nullptr || root->GetType() != kJSONTypeObject) {
        error = "the preset is not a JSON object";
        return false;
    }
    const JSONObject* groups = static_cast<const JSONObject*>(root.Get());
    for (const JSONObject::Member& group : groups->GetMembers()) {
        const char* groupName = group.key->GetText();
        // This comes before any name lookup, so "reverb": 3 is reported as not being an object,
        // not as an unknown group.
        if (group.value == nullptr || group.value->GetType() != kJSONTypeObject) {
            error = std::string(groupName) + " must be an object of settings";
            return false;
        }
        const JSONObject* settings = static_cast<const JSONObject*>(group.value.Get());
        for (const JSONObject::Member& member : settings->GetMembers()) {
            bool groupKnown = false;
            const TonePresetSetting* setting =
                FindPresetSetting(groupName, member.key->GetText(), groupKnown);
            if (setting == nullptr) {
                // Names the setting only when its group exists; otherwise the group itself is the
                // mistake to report.
                error = groupKnown ? "unknown setting " + std::string(groupName) + "." +
                                         member.key->GetText()
                                   : "unknown group " + std::string(groupName);
                return false;
            }
            if (!ApplyPresetValue(*setting, member.value.Get(), params, error)) return false;
        }
    }
    return true;
}
