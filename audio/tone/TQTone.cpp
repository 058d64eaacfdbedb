#include "audio/tone/TQTone.h"

#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQToneManager.h"
#include "audio/tone/TQToneServices.h"

namespace {

// Tones whose balance was never measured are fed back at this level.
constexpr float kUnmeasuredToneBalance = -36.0f;

void SendKnobs(ITQToneEngine* engine, const TQTonePedal& pedal, const TQPedalKnob& knob) {
    if (engine == nullptr) return;
    for (const TQToneEffect& effect : pedal.effects) {
        if (effect.IsPlaced())
            engine->SetEffectParam(effect.GetPlacedEffectId(), knob.parameterId, knob.value);
    }
}

}  // namespace

void TQTone::AcquireBanks(TQToneManager& manager) {
    for (const TQTonePedal& pedal : pedals) {
        if (!pedal.bankName.empty()) manager.AcquireBank(pedal.bankName, this);
    }
}

void TQTone::ReleaseBanks(TQToneManager& manager) {
    for (const TQTonePedal& pedal : pedals) {
        if (!pedal.bankName.empty()) manager.ReleaseBank(pedal.bankName, this);
    }
}

bool TQTone::AllBanksLoaded(const TQToneManager& manager) const {
    for (const TQTonePedal& pedal : pedals) {
        if (!pedal.bankName.empty() &&
            manager.GetBankState(pedal.bankName) != TQToneManager::kBankLoaded) {
            return false;
        }
    }
    return true;
}

bool TQTone::AllEffectsPlaced() const {
    for (const TQTonePedal& pedal : pedals) {
        if (pedal.effects.empty()) return false;
        for (const TQToneEffect& effect : pedal.effects) {
            if (!effect.IsPlaced()) return false;
        }
    }
    return true;
}

void TQTone::PlaceIntoSlots(TQToneManager& manager, std::vector<TQEffectSlot> slots) {
    if (playerIndex < 0) return;
    ITQToneEngine* engine = manager.GetServices().engine;
    for (TQTonePedal& pedal : pedals) {
        bool allPlaced = true;
        for (TQToneEffect& effect : pedal.effects) {
            if (slots.empty()) {
                allPlaced = false;
                break;
            }
            effect.Place(engine, slots.back());
            slots.pop_back();
            allPlaced = allPlaced && effect.IsPlaced();
        }
        if (allPlaced) {
            for (const TQPedalKnob& knob : pedal.knobs) SendKnobs(engine, pedal, knob);
        }
    }
    const float balance = toneBalance.load();
    const float meter = balance < 0.0f ? balance : kUnmeasuredToneBalance;
    if (ITQAudioService* audio = manager.GetServices().audio) {
        audio->SetGlobalRTPC("Meter_Tone_Balance", meter);
        audio->SetRTPC("Meter_Tone_Balance", meter);
    }
    applied = true;
}

void TQTone::ClearEffects(TQToneManager& manager) {
    ITQToneEngine* engine = manager.GetServices().engine;
    for (TQTonePedal& pedal : pedals) {
        for (TQToneEffect& effect : pedal.effects) effect.Clear(engine);
    }
    applied = false;
}

void TQTone::SetKnob(TQToneManager& manager, int32_t effectSlot, float value,
                     const char* knobName) {
    for (TQTonePedal& pedal : pedals) {
        if (pedal.effectSlot != effectSlot) continue;
        for (TQPedalKnob& knob : pedal.knobs) {
            if (knob.name == knobName) {
                knob.value = value;
                SendKnobs(manager.GetServices().engine, pedal, knob);
            }
        }
    }
}
