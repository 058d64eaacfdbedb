// What the program needs to play an instrument through a tone, written into
// a content folder: the tone bank (the instrument input's sound, the three
// buses whose effect slots carry the tone, the pedals' effects and the input
// events), the player audio nodes naming those buses, and the tone records
// of the database (the preset manifest with "Crunch" and "Clean", and the
// pedal manifest).
#pragma once

#include <string>
#include <vector>

#include "tools/bankgen/BankDescription.h"

namespace tonekit {

inline constexpr const char* kBankName = "ToneDesigner.bnk";
inline constexpr const char* kInputSound = "Instrument_Input_P1";
inline constexpr const char* kPlayEvent = "Play_Player1_Input";
inline constexpr const char* kStopEvent = "Stop_Player1_Input";
// The buses of the chain, from the master down to the one the input feeds.
inline constexpr const char* kMasterBus = "Master_Audio_Bus";
inline constexpr const char* kChainBuses[3] = {"Tone_Chain_Post", "Tone_Chain_Amp",
                                               "Tone_Chain_Pre"};

bankgen::BankDescription MakeToneBank();
std::string MakePlayerAudioNodes();
std::string MakeTonePresets();
std::string MakePedals();

// Writes the files below `folder`'s "Data" folder (in "Audio",
// "TQ/Media/Effects" and "Manifests", replacing the two manifests) and makes
// sure the load list names the manifests; false with a message when a file
// cannot be written.
bool WriteToneKit(const std::string& folder, std::string& error);

}  // namespace tonekit
