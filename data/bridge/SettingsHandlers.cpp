// The bridge handlers of the options menus: the [Audio] keys of the settings
// file, the player options, the mixer's instrument mode and volume, and the
// restore of a player's defaults.
#include <strings.h>

#include <cmath>
#include <cstdio>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONString.h"
#include "data/modules/TQDisplaySettings.h"
#include "data/modules/TQModulePorts.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/modules/TQOptions.h"
#include "game/presentation/highway/InstrumentChoice.h"
#include "platform/profile/PrivateProfile.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"

namespace {

constexpr const char* kAudioSection = "Audio";
// This is compared with the class number from GuitarClassOf. Every other number is treated as a
// guitar that is not a bass.
constexpr int32_t kBassClass = 2;
// The audio settings' own range of capture buffers.
constexpr int32_t kMinimumLatencyBuffer = 1;
// Both bounds are inclusive. They are applied when SetAudioLatency writes the key, not when
// GetAudioLatency reads it.
constexpr int32_t kMaximumLatencyBuffer = 16;

// The fallback serves two cases: no path to the settings file, and a file without the key. Callers
// therefore pass the key's default value and need no error handling.
int32_t ReadAudioKey(const char* key, int32_t fallback) {
    const std::string path = DatabaseCommandHandler::GetIniFilePath();
    return path.empty() ? fallback
                        : win32::GetPrivateProfileIntA(kAudioSection, key, fallback, path.c_str());
}

// Without a path the write is dropped silently, and callers are not told.
void WriteAudioKey(const char* key, int32_t value) {
    const std::string path = DatabaseCommandHandler::GetIniFilePath();
    if (path.empty()) return;
    // The longest 32-bit value, "-2147483648", takes 11 characters and a terminator, so 16 bytes
    // hold every int32_t.
    char text[16];
    std::snprintf(text, sizeof(text), "%i", value);
    win32::WritePrivateProfileStringA(kAudioSection, key, text, path.c_str());
}

int32_t GuitarClassOf(DatabaseService* service, int32_t player) {
    // Without a service the class is 1, which is not kBassClass, so callers take their guitar
    // branch.
    return service != nullptr ? service->GetEnvironment().GetPlayerGuitarClass(player) : 1;
}

float FloatOption(int32_t player, const char* name) {
    // The value starts at 0.0 because the success of the lookup is not checked.
    float value = 0.0f;
    TQOptions::GetPlayerOption(player, name, value);
    return value;
}

}  // namespace

// An empty string means that the executable's folder could not be found. ReadAudioKey and
// WriteAudioKey test for it before they use the path.
std::string DatabaseCommandHandler::GetIniFilePath() {
    char folder[tov::File::kMaxPath * 4];
    if (!tov::FilePath::GetExecutableDirectory(folder, sizeof(folder))) return std::string();
    // The file name is appended without a separator, so the folder text has to end with one
    // already.
    return tov::ToNativePath((tov::utf8string(folder) + "Fretvault.ini").c_str()).c_str();
}

// ---- Player options and the mixer.

// (player, name, value): the option's existing type decides; the value's
// kind must match it.
void DatabaseCommandHandler::SetOption(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* name = nullptr;
    // The order matters: the count is checked first, so that the third argument exists when At(2)
    // reads it. A null value is refused for every option type.
    if (!arguments.CountIs(3) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &name) || arguments.At(2).IsNull()) {
        return;
    }
    const uikit::Value& value = arguments.At(2);
    switch (TQOptions::GetPlayerOptionType(player, name)) {
        case kJSONTypeBoolean:
            if (!value.IsBoolean()) return;
            TQOptions::SetPlayerOption(player, name, value.GetBool());
            break;
        case kJSONTypeNumber: {
            double number = 0.0;
            if (!arguments.FiniteNumber(2, &number)) return;
            // Options hold floats, so a number that is finite as a double can still overflow here.
            // 1e39 becomes infinity and is refused, and the option keeps its value.
            const float narrowed = static_cast<float>(number);
            if (!std::isfinite(narrowed)) return;
            TQOptions::SetPlayerOption(player, name, narrowed);
            // The mixer is updated after the option is stored, so that it works from the new
            // number. This happens for every numeric option, whatever its name; Boolean and String
            // options leave the mixer alone.
            TQSession().ApplyMixerOptions(player);
            break;
        }
        case kJSONTypeString:
            // An empty text is refused with a null result, so a String option cannot be cleared
            // through this handler.
            if (IsEmptyFlashString(value)) return;
            TQOptions::SetPlayerOption(player, name, value.GetString());
            break;
        default:
            // A name whose option has none of the three types is refused, so this handler does not
            // create options. The result stays null, while each accepted change ends in true.
            return;
    }
    *params.result = uikit::Value(true);
}

void DatabaseCommandHandler::GetOption(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* name = nullptr;
    if (!arguments.CountIs(2) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &name)) {
        return;
    }
    // The option's type picks the overload of GetPlayerOption to call. An unknown name and a
    // failed lookup both leave null, the same as refused arguments.
    switch (TQOptions::GetPlayerOptionType(player, name)) {
        case kJSONTypeBoolean: {
            bool value = false;
            if (TQOptions::GetPlayerOption(player, name, value)) *params.result = uikit::Value(value);
            break;
        }
        case kJSONTypeNumber: {
            // The number is read as a float and widened, so the script sees the float's value: a
            // stored 0.1 comes back as about 0.100000001.
            float value = 0.0f;
            if (TQOptions::GetPlayerOption(player, name, value))
                *params.result = uikit::Value(static_cast<double>(value));
            break;
        }
        case kJSONTypeString: {
            tov::utf8string value;
            if (TQOptions::GetPlayerOption(player, name, value))
                *params.result = uikit::Value(value.c_str());
            break;
        }
        default:
            break;
    }
}

void DatabaseCommandHandler::RebuildSPInstrumentVolume(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    // The two volumes are separate options that feed the same mixer parameter, so the player's
    // class decides which one is sent.
    const char* option = GuitarClassOf(m_service, player) == kBassClass ? "BassVolume" : "GuitarVolume";
    TQSession().SetMixerParameter("Mixer_Instrument", FloatOption(player, option));
}

// This always sends player 0's guitar volume, whatever that player's class is, and reads no
// arguments.
void DatabaseCommandHandler::RebuildMPInstrumentVolume(const Params&) {
    TQSession().SetMixerParameter("Mixer_Instrument", FloatOption(0, "GuitarVolume"));
}

void DatabaseCommandHandler::PreviewGuitarVolume(const Params& params) {
    // The option has to be stored first, because the next line reads the volume back from player
    // 0's options. SetOption also sets the result. If it refuses the arguments, the volume already
    // stored is sent again.
    SetOption(params);
    TQSession().SetMixerParameter("Mixer_Instrument", FloatOption(0, "GuitarVolume"));
}

void DatabaseCommandHandler::PreviewBassVolume(const Params& params) {
    // Same order as in PreviewGuitarVolume, but "BassVolume" is read back, whatever option name
    // the script passed.
    SetOption(params);
    TQSession().SetMixerParameter("Mixer_Instrument", FloatOption(0, "BassVolume"));
}

void DatabaseCommandHandler::SelectSPInstrumentMode(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    // "Instrument_Mode" is one parameter shared with the next two handlers: 2.0 for a bass player,
    // 1.0 for other classes, 3.0 from SelectMPInstrumentMode and 0.0 from SelectNoInstrumentMode.
    // The last call decides the mode.
    TQSession().SetMixerParameter("Instrument_Mode",
                                  GuitarClassOf(m_service, player) == kBassClass ? 2.0f : 1.0f);
}

void DatabaseCommandHandler::SelectMPInstrumentMode(const Params&) {
    TQSession().SetMixerParameter("Instrument_Mode", 3.0f);
}

void DatabaseCommandHandler::SelectNoInstrumentMode(const Params&) {
    TQSession().SetMixerParameter("Instrument_Mode", 0.0f);
}

// The guitar class survives the reset; the audio keys and their options
// return to their defaults. (The display part follows the display
// settings.)
void DatabaseCommandHandler::RestoreDefaultOptions(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    // The class is read before the reset and selected again after it; read later, it would no
    // longer be the player's choice.
    const char* guitarClass =
        TQGuitarClassName(static_cast<uint32_t>(GuitarClassOf(m_service, player)));
    TQOptions::ResetPlayerOptions(player);
    TQSession().ApplyMixerOptions(player);
    TQOptions::SelectGuitarClass(guitarClass, player);
    TQDisplaySettings::ResetIniDefaults();
    // These values must agree with the three options written below: 1280 by 720 with "1280x720",
    // medium quality with "MEDIUM", and true with "FULLSCREEN". Change them together, or the
    // options menu will show something other than what was applied.
    TQDisplaySettings::ApplyDisplaySettings(1280, 720, TQDisplaySettings::kQualityMedium, true);
    // The numbers pick what is saved, as SaveVideoSettingsAsDefault shows: 1 is the resolution, 2
    // the visual quality and 0 the screen mode.
    TQDisplaySettings::SaveToIni(1);
    TQDisplaySettings::SaveToIni(2);
    TQDisplaySettings::SaveToIni(0);
    TQOptions::SetPlayerOption(player, "ScreenResolution", "1280x720");
    TQOptions::SetPlayerOption(player, "VisualQuality", "MEDIUM");
    TQOptions::SetPlayerOption(player, "ScreenMode", "FULLSCREEN");
    // Each audio default goes both to the settings file and to the player's option, so the two
    // agree. The values 0, 4 and 1 are also the fallbacks of the getters below, so a file without
    // these keys reads the same as a restored one.
    WriteAudioKey("EnableMicrophone", 0);
    TQOptions::SetPlayerOption(player, "MicrophoneEnabled", false);
    WriteAudioKey("LatencyBuffer", 4);
    TQOptions::SetPlayerOption(player, "AudioLatency", int32_t{4});
    WriteAudioKey("ExclusiveMode", 1);
    TQOptions::SetPlayerOption(player, "AudioExclusivity", true);
    *params.result = uikit::Value(true);
}

// ---- Display settings.

namespace {

// "LOW", "MEDIUM", "HIGH" after upper-casing: 2, 4, 8; 0 for another word.
uint32_t QualityCode(const char* word) {
    if (strcasecmp(word, "LOW") == 0) return TQDisplaySettings::kQualityLow;
    if (strcasecmp(word, "MEDIUM") == 0) return TQDisplaySettings::kQualityMedium;
    if (strcasecmp(word, "HIGH") == 0) return TQDisplaySettings::kQualityHigh;
    // 0 tells SetVisualQuality that the word was not recognised, and the current quality is kept.
    return 0;
}

}  // namespace

void DatabaseCommandHandler::GetScreenMode(const Params& params) {
    *params.result = uikit::Value(TQDisplaySettings::IsFullscreen() ? "FULLSCREEN" : "WINDOWED");
}

void DatabaseCommandHandler::GetScreenResolution(const Params& params) {
    *params.result = uikit::Value(TQDisplaySettings::GetResolutionText());
}

void DatabaseCommandHandler::GetVisualQuality(const Params& params) {
    // A code other than the three known ones gives the empty text, not null.
    const uint32_t code = TQDisplaySettings::GetVisualQuality();
    *params.result = uikit::Value(code == TQDisplaySettings::kQualityLow      ? "LOW"
                                  : code == TQDisplaySettings::kQualityMedium ? "MEDIUM"
                                  : code == TQDisplaySettings::kQualityHigh   ? "HIGH"
                                                                              : "");
}

void DatabaseCommandHandler::GetCompatibleScreenResolutionList(const Params& params) {
    std::vector<std::string> texts;
    // The list keeps the order in which the display settings report it. If nothing is reported,
    // the script gets an empty array.
    TQDisplaySettings::ListResolutions(texts);
    JSONPtr<JSONArray> list = new JSONArray();
    for (const std::string& text : texts) list->Append(JSONValuePtr(new JSONString(text.c_str())));
    GFxReturnJSON(params, list);
}

void DatabaseCommandHandler::SetScreenMode(const Params& params) {
    const char* word = nullptr;
    // A missing or non-String argument, or any word but these two, changes nothing. The result is
    // not set, so the script gets no sign of a refusal.
    if (!GFxBridgeArguments(params).String(0, &word)) return;
    if (strcasecmp(word, "FULLSCREEN") == 0) TQDisplaySettings::SetFullscreen(true);
    if (strcasecmp(word, "WINDOWED") == 0) TQDisplaySettings::SetFullscreen(false);
}

// Two finite Numbers, truncated; sizes the display settings refuse change
// nothing.
void DatabaseCommandHandler::SetScreenResolution(const Params& params) {
    const GFxBridgeArguments arguments(params);
    double width = 0.0;
    double height = 0.0;
    if (arguments.Count() < 2 || !arguments.FiniteNumber(0, &width) ||
        !arguments.FiniteNumber(1, &height)) {
        return;
    }
    // The limit keeps the casts below within range and lies one above the largest dimension, so a
    // size just too large still reaches SetResolution, which decides. Truncation comes first:
    // 1280.9 is passed as 1280, and -0.5 becomes zero and passes the sign test.
    const double limit = TQDisplaySettings::kMaximumDimension + 1.0;
    width = std::trunc(width);
    height = std::trunc(height);
    if (width < 0.0 || height < 0.0 || width > limit || height > limit) return;
    TQDisplaySettings::SetResolution(static_cast<int64_t>(width), static_cast<int64_t>(height));
}

void DatabaseCommandHandler::SetVisualQuality(const Params& params) {
    const char* word = nullptr;
    if (!GFxBridgeArguments(params).String(0, &word)) return;
    const uint32_t code = QualityCode(word);
    if (code != 0) TQDisplaySettings::SetVisualQuality(code);
}

void DatabaseCommandHandler::SaveVideoSettingsAsDefault(const Params& params) {
    const char* name = nullptr;
    if (!GFxBridgeArguments(params).String(0, &name)) return;
    // Each name saves one setting under the number that SaveToIni expects. An unknown name saves
    // nothing.
    if (strcasecmp(name, "VISUALQUALITY") == 0) TQDisplaySettings::SaveToIni(2);
    if (strcasecmp(name, "SCREENMODE") == 0) TQDisplaySettings::SaveToIni(0);
    if (strcasecmp(name, "SCREENRESOLUTION") == 0) TQDisplaySettings::SaveToIni(1);
}

// ---- The [Audio] keys.

void DatabaseCommandHandler::GetAudioRecordingDeviceName(const Params& params) {
    GFxReturnText(params, TQSession().GetAudioRecordingDeviceName().c_str());
}

void DatabaseCommandHandler::GetAudioRecordingDeviceStatus(const Params& params) {
    *params.result = uikit::Value(ReadAudioKey("EnableMicrophone", 0) != 0);
}

// The stored number is returned without a range check. A file edited to hold 40 yields 40,
// although SetAudioLatency would refuse it.
void DatabaseCommandHandler::GetAudioLatency(const Params& params) {
    *params.result = uikit::Value(static_cast<double>(ReadAudioKey("LatencyBuffer", 4)));
}

// True also when the settings file cannot be found (exclusive is the
// default).
void DatabaseCommandHandler::GetAudioExclusivityStatus(const Params& params) {
    *params.result = uikit::Value(ReadAudioKey("ExclusiveMode", 1) != 0);
}

// Only the settings file is written; the player's "MicrophoneEnabled" option is not changed here.
// A value that is not a Boolean leaves the key as it was.
void DatabaseCommandHandler::SetAudioRecordingDeviceStatus(const Params& params) {
    const GFxBridgeArguments arguments(params);
    bool on = false;
    if (arguments.Count() >= 1 && arguments.Boolean(0, &on)) WriteAudioKey("EnableMicrophone", on ? 1 : 0);
}

// A finite number within the audio settings' range of buffers, truncated.
void DatabaseCommandHandler::SetAudioLatency(const Params& params) {
    const GFxBridgeArguments arguments(params);
    double number = 0.0;
    if (arguments.Count() < 1 || !arguments.FiniteNumber(0, &number)) return;
    // Truncation comes before the range test, so 16.9 is stored as 16, while 0.9 becomes 0 and is
    // refused. Refused numbers are not clamped; the key keeps its old value.
    const double buffers = std::trunc(number);
    if (buffers < kMinimumLatencyBuffer || buffers > kMaximumLatencyBuffer) return;
    WriteAudioKey("LatencyBuffer", static_cast<int32_t>(buffers));
}

// Like the microphone setter, this stores 1 or 0 in the file, which GetAudioExclusivityStatus
// reads back as nonzero or zero.
void DatabaseCommandHandler::SetAudioExclusivityStatus(const Params& params) {
    const GFxBridgeArguments arguments(params);
    bool on = false;
    if (arguments.Count() >= 1 && arguments.Boolean(0, &on)) WriteAudioKey("ExclusiveMode", on ? 1 : 0);
}

// The setters above write the file already; the names are only recognised.
void DatabaseCommandHandler::SaveAudioSettingsAsDefault(const Params& params) {
    const char* name = nullptr;
    if (!GFxBridgeArguments(params).String(0, &name)) return;
    (void)(strcasecmp(name, "MICROPHONEENABLED") == 0 || strcasecmp(name, "AUDIOLATENCY") == 0);
}
