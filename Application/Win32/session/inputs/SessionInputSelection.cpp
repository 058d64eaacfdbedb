// The session's side of the guitar input selection.
#include "Application/Win32/session/inputs/SessionInputSelection.h"

#include <algorithm>

#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "audio/tone/TQToneManager.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONNumber.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "tov/Services/ServiceManager.h"

namespace {

// The detector's quiet limit, and how many frames count as steady.
constexpr float kQuietPercent = 50.0f;
// Serves twice: IsSteadyQuiet needs an average strictly below it, so exactly -55.0 is not quiet,
// and GetMeasuredLevel returns it when the code has no detector.
constexpr float kQuietVolume = -55.0f;
constexpr int32_t kSteadyFrames = 10;

}  // namespace

// The detector is looked up again on each call and no pointer is kept here. The result is null
// when the code has no host, so each caller checks it.
TQNoteDetector* TQSessionInputSelection::Detector(int32_t code) const {
    TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(code);
    return host != nullptr ? host->GetDetector() : nullptr;
}

int32_t TQSessionInputSelection::CountConnectedInputs() {
    return m_session.GetPlayerInputs().CountConnectedInputs();
}

void TQSessionInputSelection::RefreshInputSlots() {
    m_session.GetPlayerInputs().RefreshSlots();
}

void TQSessionInputSelection::SwapInstrumentCodes() {
    TQPlayerInputs& inputs = m_session.GetPlayerInputs();
    // Both slots are found before either is written. With code 0 in slot 0 and code 2 in slot 1,
    // writing first would put code 2 in both slots, and a later search for 2 could return the slot
    // just changed. If either code has no slot, nothing is swapped.
    const int32_t first = inputs.FindSlotByCode(0);
    const int32_t second = inputs.FindSlotByCode(2);
    if (first < 0 || second < 0) return;
    inputs.SetInputCode(first, 2);
    inputs.SetInputCode(second, 0);
}

void TQSessionInputSelection::StartDetection(int32_t code, int32_t player) {
    ITQPlayerInputServices& services = m_session.GetPlayerInputServices();
    // The host is chosen by input code but the mode is asked for by player number, so the two
    // arguments are separate numbers and must not be exchanged.
    services.StartDetectionHost(code, services.GetPlayerInstrumentMode(player));
}

void TQSessionInputSelection::StopDetection(int32_t code) {
    m_session.GetPlayerInputServices().StopDetectionHost(code);
}

void TQSessionInputSelection::ClearCalibratingFlags() {
    m_session.GetPlayerInputServices().ClearCalibratingFlags();
}

void TQSessionInputSelection::ResetCalibration(int32_t code) {
    m_levels[code] = 0.0f;
}

float TQSessionInputSelection::GetCalibrationLevel(int32_t code) {
    // A code not seen before gets an entry of 0. The level rises only when this method is called:
    // readings of 20, 35 and 30 return 20, 35 and 35, until ResetCalibration sets it back to 0.
    // Without a detector the last level is returned unchanged.
    float& level = m_levels[code];
    if (TQNoteDetector* detector = Detector(code))
        level = std::max(level, detector->GetVolumePercentAboveFloor());
    return level;
}

bool TQSessionInputSelection::IsSteadyQuiet(int32_t code) {
    TQNoteDetector* detector = Detector(code);
    // Both tests must pass: the detector's own quiet check and the average volume over the steady
    // frames. A code without a detector is never quiet, so a missing input cannot pass for a
    // silent one.
    return detector != nullptr && detector->IsQuiet(kQuietPercent) &&
           detector->GetAverageVolume(0, kSteadyFrames) < kQuietVolume;
}

float TQSessionInputSelection::GetMeasuredLevel(int32_t code) {
    TQNoteDetector* detector = Detector(code);
    return detector != nullptr ? detector->GetAverageVolume(0, kSteadyFrames) : kQuietVolume;
}

float TQSessionInputSelection::GetInputGain(int32_t code) {
    TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(code);
    return host != nullptr ? static_cast<float>(host->GetInputGain()) : 0.0f;
}

void TQSessionInputSelection::SetParameter(const char* name, float value) {
    // The value is stored even when there is no audio service, so GetParameter returns what was
    // last set here whether or not the engine received it.
    m_parameters[name] = value;
    if (AudioService* audio = TQMusicService::GetAudioService()) audio->SetGlobalRTPC(name, value);
}

float TQSessionInputSelection::GetParameter(const char* name) {
    const auto found = m_parameters.find(name);
    // A name that was never set reads as 0, the same as one set to 0.
    return found != m_parameters.end() ? found->second : 0.0f;
}

void TQSessionInputSelection::PostSoundEvent(const char* name) {
    if (AudioService* audio = TQMusicService::GetAudioService())
        audio->PostEvent(name, 0, nullptr, nullptr);
}

void TQSessionInputSelection::StopInputEvent(int32_t code) {
    m_session.GetPlayerInputServices().StopInputRouting(code);
}

void TQSessionInputSelection::EnterTwoPlayerTones() {
    if (TQToneSystem* tones = TQToneSystem::Get()) tones->GetManager().BeginMultiplayerMode();
}

void TQSessionInputSelection::ActivateTone(int32_t player, const char* name) {
    // Keeps the index inside the two entries of m_tones; other players are ignored.
    if (player < 0 || player > 1) return;
    // The name is remembered before the tone system is looked up, so ReapplyTones can still apply
    // a tone that was asked for while there was no tone system.
    m_tones[player] = name;
    if (TQToneSystem* tones = TQToneSystem::Get()) tones->GetManager().ActivateByName(player, name);
}

void TQSessionInputSelection::DeactivateTone(int32_t player) {
    if (TQToneSystem* tones = TQToneSystem::Get()) tones->GetManager().DeactivateTones(player);
}

void TQSessionInputSelection::LeaveTwoPlayerTones() {
    if (TQToneSystem* tones = TQToneSystem::Get()) tones->GetManager().EndMultiplayerMode();
}

void TQSessionInputSelection::ReapplyTones() {
    for (int32_t player = 0; player < 2; ++player) {
        if (!m_tones[player].empty()) ActivateTone(player, m_tones[player].c_str());
    }
}

void TQSessionInputSelection::SetPlayerOption(int32_t player, const char* name, float value) {
    DatabaseService* database = TQSessionDatabase();
    JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : nullptr;
    if (profile == nullptr) return;
    // The option name becomes a path below the profile's options: "Foo" is written to
    // "Options.Foo". Without a database or a profile the value is dropped.
    profile->SetPath(tov::utf8string(tov::utf8string::kFormatted, "Options.%s", name).c_str(),
                     JSONNumber::Create(value));
}

void TQSessionInputSelection::SetPumpValue(float value) {
    DatabaseService* database = TQSessionDatabase();
    JSONObjectPtr transient = database != nullptr ? database->GetTransientRoot() : nullptr;
    if (transient != nullptr) transient->SetPath("PumpValue", JSONNumber::Create(value));
}

void TQSessionInputSelection::SendUIMessage(const char* message) {
    if (DatabaseService* database = TQSessionDatabase()) database->SendMessage("UI", message, nullptr);
}

TQDialogHandlePtr TQSessionInputSelection::ShowDialog(const char* id) {
    return m_session.ShowDialog(id);
}

void TQSessionInputSelection::HideDialog(const char* id) {
    m_session.HideDialog(id);
}
