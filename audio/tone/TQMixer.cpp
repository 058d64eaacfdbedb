/*
 * Feeds the mixer, the instrument mode and the game's sound events to the sound engine by two
 * routes. Events and the time stretch, slow motion, music and master levels go straight to the
 * audio service, while the instrument mode and the Mixer_ parameters are stored through the
 * session. TQApplyMixerOptions reads one player's options, writes a parameter for each and ends
 * with the single player instrument volume. Nothing is kept here between calls, so a changed
 * option is heard only after another call.
 */
#include "audio/tone/TQMixer.h"

namespace {

constexpr int32_t kGuitarClassBass = 2;

// Sets the parameter in both scopes, globally and on the audio service's own object. TQSetSloMo
// and TQSetMusicVolume set the global one alone.
void SetGlobalAndOwn(const TQToneServices& services, const char* name, float value) {
    if (services.audio == nullptr) return;
    services.audio->SetGlobalRTPC(name, value);
    services.audio->SetRTPC(name, value);
}

void SetStored(const TQToneServices& services, const char* name, float value) {
    if (services.session != nullptr) services.session->SetStoredRTPCValue(name, value);
}

}  // namespace

void TQPostSoundEvent(const TQToneServices& services, const char* eventName) {
    if (services.audio != nullptr) services.audio->PostEvent(eventName, 0, nullptr, nullptr);
}

void TQPlayCrowd(const TQToneServices& services) {
    TQPostSoundEvent(services, "Play_Crowd");
}

void TQSetTimeStretch(const TQToneServices& services, float value) {
    SetGlobalAndOwn(services, "Time_Stretch", value);
}

void TQSetSloMo(const TQToneServices& services, float value) {
    if (services.audio != nullptr) services.audio->SetGlobalRTPC("SloMo", value);
}

void TQSetMusicVolume(const TQToneServices& services, float value) {
    if (services.audio != nullptr) services.audio->SetGlobalRTPC("MusicVolume", value);
}

void TQSetMasterVolume(const TQToneServices& services, float value) {
    SetGlobalAndOwn(services, "Master_Volume", value);
}

void TQSelectNoInstrumentMode(const TQToneServices& services) {
    SetStored(services, "Instrument_Mode", 0.0f);
}

void TQSelectSPInstrumentMode(const TQToneServices& services, int32_t guitarClass) {
    if (guitarClass < 0) {
        TQSelectNoInstrumentMode(services);
        return;
    }
    // Bass gives 2 and every other class from 0 up gives 1, so class 0 stores 1.0. With 0 for no
    // instrument and 3 for multiplayer, the four modes stay distinct.
    SetStored(services, "Instrument_Mode", guitarClass == kGuitarClassBass ? 2.0f : 1.0f);
}

void TQSelectMPInstrumentMode(const TQToneServices& services) {
    SetStored(services, "Instrument_Mode", 3.0f);
}

// Multiplayer reads player 0's guitar volume, with no regard to bass or to the other players.
void TQRebuildMPInstrumentVolume(const TQToneServices& services) {
    if (services.session == nullptr) return;
    float volume = 0.0f;
    if (!services.session->GetPlayerOptionFloat(0, "GuitarVolume", volume)) volume = 0.0f;
    SetStored(services, "Mixer_Instrument", volume);
}

void TQRebuildSPInstrumentVolume(const TQToneServices& services, int32_t guitarClass,
                                 int32_t playerIndex) {
    if (services.session == nullptr) return;
    const char* option = guitarClass == kGuitarClassBass ? "BassVolume" : "GuitarVolume";
    float volume = 0.0f;
    // A missing option is stored as 0, so the parameter never keeps the level of an earlier player
    // or instrument.
    if (!services.session->GetPlayerOptionFloat(playerIndex, option, volume)) volume = 0.0f;
    SetStored(services, "Mixer_Instrument", volume);
}

void TQApplyMixerOptions(const TQToneServices& services, int32_t playerIndex) {
    ITQToneSession* session = services.session;
    if (session == nullptr) return;
    const bool entityMusicMute = session->GetEntityMusicMute();
    float value = 0.0f;
    if (session->GetPlayerOptionFloat(playerIndex, "MicrophoneVolume", value)) {
        // Starts as true so that a missing MicrophoneEnabled leaves the volume alone; only a
        // stored false turns it to 0.
        bool enabled = true;
        if (session->GetPlayerOptionBool(playerIndex, "MicrophoneEnabled", enabled) && !enabled)
            value = 0.0f;
        SetStored(services, "Mixer_Mic", value);
    }
    if (session->GetPlayerOptionFloat(playerIndex, "GuitarVolume", value))
        SetStored(services, "Mixer_Guitar", value);
    if (session->GetPlayerOptionFloat(playerIndex, "SoundEffectsVolume", value))
        SetStored(services, "Mixer_SFX", value);
    if (session->GetPlayerOptionFloat(playerIndex, "MusicVolume", value)) {
        // Both flags must be set to silence the music. The parameter is still written, as 0, and
        // the player's option is untouched.
        if (entityMusicMute && session->GetMusicFlag()) value = 0.0f;
        SetStored(services, "Mixer_Music", value);
    }
    if (session->GetPlayerOptionFloat(playerIndex, "BassVolume", value))
        SetStored(services, "Mixer_Bass", value);
    // Mixer_Instrument repeats the guitar or bass volume, chosen by the player's current class, so
    // it has to be rebuilt whenever that class changes.
    TQRebuildSPInstrumentVolume(services, session->GetPlayerGuitarClass(playerIndex), playerIndex);
}
