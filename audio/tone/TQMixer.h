// The game parameters of the mixer and of the instrument mode, and the
// sound events the game posts on the audio service's own object. Each call
// does nothing when the service it needs is absent.
//
// Main thread.
#pragma once

#include <cstdint>

#include "audio/tone/TQToneServices.h"

void TQPostSoundEvent(const TQToneServices& services, const char* eventName);
void TQPlayCrowd(const TQToneServices& services);
void TQSetTimeStretch(const TQToneServices& services, float value);
void TQSetSloMo(const TQToneServices& services, float value);
void TQSetMusicVolume(const TQToneServices& services, float value);
void TQSetMasterVolume(const TQToneServices& services, float value);

void TQSelectNoInstrumentMode(const TQToneServices& services);
// `guitarClass` below 0 stands for no player: the same as no instrument.
void TQSelectSPInstrumentMode(const TQToneServices& services, int32_t guitarClass);
void TQSelectMPInstrumentMode(const TQToneServices& services);

void TQRebuildMPInstrumentVolume(const TQToneServices& services);
void TQRebuildSPInstrumentVolume(const TQToneServices& services, int32_t guitarClass,
                                 int32_t playerIndex);
// Every mixer parameter from the player's options; missing options are
// skipped.
void TQApplyMixerOptions(const TQToneServices& services, int32_t playerIndex);
