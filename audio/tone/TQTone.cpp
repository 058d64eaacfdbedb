/*
 * Turns a tone record into pedals, holds the sound banks they name and puts their effects into
 * slots the caller hands in. Loading joins two records: the tone's entry picks a pedal by key and
 * gives knob values, while the catalogue gives bank, effect names and parameter ids. Everything
 * later walks the pedal list built there. The calls go in that order: load, acquire the banks,
 * place once the banks are in, then clear and release.
 */
#include "audio/tone/TQTone.h"

#include <cmath>

#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQToneManager.h"
#include "audio/tone/TQToneServices.h"
#include "audio/tone/ToneRecords.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "tov/Log/Log.h"

namespace {

// Tones whose balance was never measured are fed back at this level.
constexpr float kUnmeasuredToneBalance = -36.0f;

// A knob carries a parameter id but no effect, so its value goes to each placed effect of the
// pedal. An unplaced effect has clone id 0 and is passed over.
void SendKnobs(ITQToneEngine* engine, const TQTonePedal& pedal, const TQPedalKnob& knob) {
    if (engine == nullptr) return;
    for (const TQToneEffect& effect : pedal.effects) {
        if (effect.IsPlaced())
            engine->SetEffectParam(effect.GetPlacedEffectId(), knob.parameterId, knob.value);
    }
}

// A missing member and a member of another type both give null, so callers need one test.
const JSONNumber* NumberOf(const JSONValuePtr& value) {
    return value != nullptr ? value->AsNumber() : nullptr;
}

// The pedal of one effect slot: the catalogue's record tells what the pedal
// is made of, the tone's own entry which knob values it holds.
bool ReadPedal(const JSONObject& entry, int32_t effectSlot, TQToneRecords& catalogue,
               TQTonePedal& pedal) {
    tov::utf8string pedalKey;
    if (!entry.GetStringMember(JSONKey::Intern("PedalKey"), pedalKey)) return false;
    const JSONObject* record = catalogue.FindPedalByKey(pedalKey.c_str());
    if (record == nullptr) {
        TOV_LOG(tov::kLogErr1, "tone: no pedal \"%s\" in the catalogue; the slot stays empty",
                pedalKey.c_str());
        return false;
    }
    // From here on the pedal is kept, even if the catalogue lists no effects or knobs for it.
    pedal.effectSlot = effectSlot;
    record->GetStringMember(JSONKey::Intern("Bank"), pedal.bankName);
    const JSONValuePtr effects = record->GetMember(JSONKey::Intern("Effects"));
    if (const JSONArray* list = effects != nullptr ? effects->AsArray() : nullptr) {
        for (uint32_t i = 0; i < list->GetCount(); ++i) {
            const JSONValuePtr name = JSONValuePtr(JSONResolved(list->GetAt(i).Get()));
            const JSONString* text = name != nullptr ? name->AsString() : nullptr;
            // Empty or non-text entries are dropped and later ones move up: "A", "", "B" gives two
            // effects, not three.
            if (text != nullptr && text->GetText() != nullptr && text->GetText()[0] != '\0')
                pedal.effects.emplace_back(tov::utf8string(text->GetText()));
        }
    }
    JSONObjectPtr knobIds;
    JSONObjectPtr knobValues;
    if (!record->GetObjectMember(JSONKey::Intern("Knobs"), knobIds) ||
        !entry.GetObjectMember(JSONKey::Intern("KnobValues"), knobValues)) {
        // Without both tables no knob can be paired with an id, but the effects alone still make a
        // pedal.
        return true;
    }
    // Walks the tone's values, not the catalogue's ids: a knob the tone gives no value for is not
    // listed, so SetKnob will not find it later.
    for (const JSONObject::Member& member : knobValues->GetMembers()) {
        const JSONNumber* value = NumberOf(JSONValuePtr(JSONResolved(member.value.Get())));
        const JSONNumber* id = NumberOf(knobIds->GetMember(member.key));
        // A knob value that is no finite number never reaches the effect.
        if (value == nullptr || !std::isfinite(value->GetValue()) || id == nullptr ||
            id->GetValue() < 0.0 ||
            id->GetValue() > 65535.0) {
            continue;
        }
        TQPedalKnob knob;
        knob.name = JSONKeyText(member.key.Get());
        // The cast drops a fraction: an id of 12.7 becomes 12.
        knob.parameterId = static_cast<uint16_t>(id->GetValue());
        knob.value = static_cast<float>(value->GetValue());
        pedal.knobs.push_back(std::move(knob));
    }
    return true;
}

}  // namespace

void TQTone::LoadFromRecord(const JSONObject& record, TQToneRecords& catalogue) {
    // ReleaseBanks walks this list, so banks acquired for the old pedals have to be released
    // before a reload.
    pedals.clear();
    const JSONNumber* volume = NumberOf(record.GetMember(JSONKey::Intern("Volume")));
    const bool finite = volume != nullptr && std::isfinite(volume->GetValue());
    // 1.0 stands for "not measured": PlaceIntoSlots takes only values below zero as a level.
    toneBalance.store(finite ? static_cast<float>(volume->GetValue()) : 1.0f);
    JSONObjectPtr pedalList;
    if (!record.GetObjectMember(JSONKey::Intern("PedalList"), pedalList)) return;
    for (int32_t slot = 0; slot < TQToneRecords::kEffectSlotCount; ++slot) {
        JSONObjectPtr entry;
        if (!pedalList->GetObjectMember(JSONKey::Intern(TQToneRecords::kEffectSlotNames[slot]),
                                        entry)) {
            continue;
        }
        TQTonePedal pedal;
        // The list has no gaps, so position and effect slot can differ: with slots 0 and 3 filled,
        // pedals[1].effectSlot is 3.
        if (ReadPedal(*entry, slot, catalogue, pedal)) pedals.push_back(std::move(pedal));
    }
}

// Acquires once per pedal, not per bank: two pedals sharing a bank count twice, and ReleaseBanks
// gives back both. Pending requests hold a reference to this tone, so the caller must already hold
// one.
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

// True at once when no pedal names a bank; a bank that failed to load keeps it false.
bool TQTone::AllBanksLoaded(const TQToneManager& manager) const {
    for (const TQTonePedal& pedal : pedals) {
        if (!pedal.bankName.empty() &&
            manager.GetBankState(pedal.bankName) != TQToneManager::kBankLoaded) {
            return false;
        }
    }
    return true;
}

// A tone without pedals passes, but a pedal without effects fails.
bool TQTone::AllEffectsPlaced() const {
    for (const TQTonePedal& pedal : pedals) {
        if (pedal.effects.empty()) return false;
        for (const TQToneEffect& effect : pedal.effects) {
            if (!effect.IsPlaced()) return false;
        }
    }
    return true;
}

// The list is this call's own copy and is used from the back: with slots A, B, C the first effect
// gets C, the second B.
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
            // The slot is used up even when the clone failed; the next effect goes to the next
            // one.
            slots.pop_back();
            allPlaced = allPlaced && effect.IsPlaced();
        }
        // A pedal that ran out of slots or lost a clone gets no knob values at all.
        if (allPlaced) {
            for (const TQPedalKnob& knob : pedal.knobs) SendKnobs(engine, pedal, knob);
        }
    }
    const float balance = toneBalance.load();
    // A balance of -12 is sent as -12; the starting 1.0 is sent as -36.
    const float meter = balance < 0.0f ? balance : kUnmeasuredToneBalance;
    if (ITQAudioService* audio = manager.GetServices().audio) {
        audio->SetGlobalRTPC("Meter_Tone_Balance", meter);
        audio->SetRTPC("Meter_Tone_Balance", meter);
    }
    // Set even when slots ran out; AllEffectsPlaced tells whether every effect got in.
    applied = true;
}

void TQTone::ClearEffects(TQToneManager& manager) {
    ITQToneEngine* engine = manager.GetServices().engine;
    for (TQTonePedal& pedal : pedals) {
        // Clear forgets the placement even without an engine, so no later knob is sent to an old
        // clone.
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
                // Stored before it is sent: a knob turned while nothing is placed goes out with
                // the next PlaceIntoSlots.
                knob.value = value;
                SendKnobs(manager.GetServices().engine, pedal, knob);
            }
        }
    }
}
