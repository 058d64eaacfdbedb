#include "audio/tone/TQPlayerTone.h"

#include <cmath>
#include <cstring>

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

// The tone reads the description and the catalogue in place: the caller
// holds both for the whole read, and a counted read of a parsed tree's value
// costs two locked updates of the tree's count of held values.
const JSONValue* Resolved(const JSONValue* value) { return JSONResolved(const_cast<JSONValue*>(value)); }

const JSONNumber* NumberOf(const JSONValue* value) {
    const JSONValue* resolved = Resolved(value);
    return resolved != nullptr ? resolved->AsNumber() : nullptr;
}

// Numbers from the records are outside input: only finite ones count.
bool FiniteNumber(const JSONValue* value, double& out) {
    const JSONNumber* number = NumberOf(value);
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = number->GetValue();
    return true;
}

// The member names a tone reads are the catalogue's (GetToneMemberKeys),
// interned once for its life: interning was most of the cost of reading a
// tone, and the tone manager reads it under its lock.
using ToneKeys = TQToneMemberKeys;

bool StringMember(const JSONObject& object, const JSONKeyPtr& key, tov::utf8string& out) {
    return object.GetStringMember(key, out);
}

const JSONObject* ObjectMember(const JSONObject& object, const JSONKeyPtr& key) {
    const JSONValue* value = object.FindMemberValue(key.Get());
    return value != nullptr ? value->AsObject() : nullptr;
}

const JSONArray* ArrayMember(const JSONObject& object, const JSONKeyPtr& key) {
    const JSONValue* value = object.FindMemberValue(key.Get());
    return value != nullptr ? value->AsArray() : nullptr;
}

const JSONObject* ObjectAt(const JSONArray& array, uint32_t index) {
    const JSONValue* value = index < array.GetCount() ? Resolved(array.GetStoredAt(index)) : nullptr;
    return value != nullptr ? value->AsObject() : nullptr;
}

// The parser keeps every member of a name, the one written last first; a
// chain slot the list names twice keeps the one written first.
const JSONObject* FirstWrittenObjectMember(const JSONObject& object, const JSONKeyPtr& key) {
    const JSONObject* found = nullptr;
    for (const JSONObject::Member& member : object.GetMembers()) {
        if (member.key.Get() != key.Get()) continue;
        const JSONValue* value = Resolved(member.value.Get());
        found = value != nullptr ? value->AsObject() : nullptr;
    }
    return found;
}

// Whether the member name, as a text, is `name` (which holds no zero byte):
// what comparing the name with the key's text finds, from the key's stored
// size rather than the text's length (a name with a zero byte just after
// `name`'s bytes reads as `name`).
bool IsNamed(const JSONKey* key, const tov::utf8string& name) {
    if (key == nullptr) return name.empty();
    const size_t length = name.size();
    if (key->GetSize() < length || (key->GetSize() > length && key->GetText()[length] != '\0'))
        return false;
    return std::memcmp(key->GetText(), name.c_str(), length) == 0;
}

// The number stored under `name` in `object`, compared by text so that no
// name is interned per knob. A name with a zero byte in it is the text of no
// member name.
bool FiniteNumberNamed(const JSONObject& object, const tov::utf8string& name, double& out) {
    if (std::memchr(name.c_str(), '\0', name.size()) != nullptr) return false;
    for (const JSONObject::Member& member : object.GetMembers()) {
        if (IsNamed(member.key.Get(), name)) return FiniteNumber(member.value.Get(), out);
    }
    return false;
}

bool LoadPedal(TQTonePedal& pedal, const ToneKeys& keys, const char* key,
               TQToneRecords& catalogue, JSONArray* pedals);

}  // namespace

//===-- [SECTION] pedal ----------------------------------------------------===//

bool TQTonePedal::LoadFromDatabase(const char* key, TQToneRecords& catalogue) {
    JSONObjectPtr root;
    JSONArray* pedals = catalogue.GetPedalEntries(root);
    return LoadPedal(*this, catalogue.GetToneMemberKeys(), key, catalogue, pedals);
}

namespace {

// `pedals` are the catalogue's entries (GetPedalEntries).
bool LoadPedal(TQTonePedal& pedal, const ToneKeys& keys, const char* key,
               TQToneRecords& catalogue, JSONArray* pedals) {
    const JSONObject* entry = catalogue.FindPedalByExactKey(pedals, key);
    if (entry == nullptr) {
        TOV_LOG(tov::kLogErr1, "tone: no pedal \"%s\" in the catalogue; its slot stays empty", key);
        return false;
    }
    StringMember(*entry, keys.soundBank, pedal.soundBank);
    if (const JSONArray* list = ArrayMember(*entry, keys.effects)) {
        for (uint32_t i = 0; i < list->GetCount(); ++i) {
            const JSONObject* effect = ObjectAt(*list, i);
            tov::utf8string name;
            if (effect != nullptr && StringMember(*effect, keys.name, name))
                pedal.effects.emplace_back(std::move(name));
        }
    }
    if (const JSONArray* list = ArrayMember(*entry, keys.knobs)) {
        for (uint32_t i = 0; i < list->GetCount(); ++i) {
            const JSONObject* knobEntry = ObjectAt(*list, i);
            TQToneKnob knob;
            if (knobEntry == nullptr || !StringMember(*knobEntry, keys.rtpcName, knob.rtpcName))
                continue;
            double value = TQTonePedal::kDefaultKnobValue;
            if (!FiniteNumber(knobEntry->FindMemberValue(keys.defaultValue.Get()), value))
                value = TQTonePedal::kDefaultKnobValue;
            knob.value = static_cast<float>(value);
            if (!StringMember(*knobEntry, keys.name, knob.name)) knob.name = knob.rtpcName;
            bool known = false;
            for (const TQToneKnob& other : pedal.knobs) known = known || other.rtpcName == knob.rtpcName;
            if (!known) pedal.knobs.push_back(std::move(knob));
        }
    }
    return true;
}

}  // namespace

void TQTonePedal::SetKnobValue(ITQToneSession* session, const char* rtpcName, float value) {
    for (TQToneKnob& knob : knobs) {
        if (knob.rtpcName != rtpcName) continue;
        knob.value = value;
        if (session != nullptr) session->SetRTPCValue(knob.rtpcName.c_str(), value);
        return;
    }
}

void TQTonePedal::DetachEffects(ITQToneEngine* engine) {
    for (TQToneEffect& effect : effects) effect.Clear(engine);
}

//===-- [SECTION] tone -----------------------------------------------------===//

void TQPlayerTone::LoadFromJSON(const JSONObject& description, TQToneRecords& catalogue) {
    pedals.clear();
    const ToneKeys& keys = catalogue.GetToneMemberKeys();
    // The catalogue's pedal entries are found once a tone, not once a pedal.
    JSONObjectPtr root;
    JSONArray* entries = nullptr;
    bool entriesFound = false;
    if (const JSONObject* pedalList = ObjectMember(description, keys.pedalList)) {
        for (int32_t slot = 0; slot < TQToneRecords::kEffectSlotCount; ++slot) {
            const JSONObject* member =
                FirstWrittenObjectMember(*pedalList, keys.slots[slot]);
            if (member == nullptr) continue;
            TQTonePedal pedal;
            pedal.chainSlot = slot;
            // The key's text read in place (the search reads it as a C text).
            const JSONValue* keyValue = member->FindMemberValue(keys.pedalKey.Get());
            const JSONString* pedalKey = keyValue != nullptr ? keyValue->AsString() : nullptr;
            if (pedalKey != nullptr) {
                if (!entriesFound) {
                    entries = catalogue.GetPedalEntries(root);
                    entriesFound = true;
                }
                const char* text = pedalKey->GetText();
                (void)LoadPedal(pedal, keys, text != nullptr ? text : "", catalogue, entries);
            }
            if (const JSONObject* knobValues = ObjectMember(*member, keys.knobValues)) {
                for (TQToneKnob& knob : pedal.knobs) {
                    double value = 0.0;
                    // A value that is no finite number leaves the knob as it was.
                    if (FiniteNumberNamed(*knobValues, knob.rtpcName, value)) {
                        knob.value = static_cast<float>(value);
                    }
                }
            }
            pedals.push_back(std::move(pedal));
        }
    }
    double volume = 0.0;
    toneBalance.store(
        FiniteNumber(description.FindMemberValue(keys.volume.Get()), volume)
            ? static_cast<float>(volume)
            : 1.0f);
}

void TQPlayerTone::LoadCalibration(ITQToneSession* session, int32_t player) {
    if (session == nullptr) return;
    float value = 0.0f;
    if (session->GetPlayerOptionFloat(player, "InputVolumeCalibration", value))
        inputVolumeCalibration = value;
    if (session->GetPlayerOptionFloat(player, "NoiseFloor", value)) noiseFloor = value;
}

void TQPlayerTone::LoadBanks(TQToneManager& manager) {
    for (const TQTonePedal& pedal : pedals) {
        if (!pedal.soundBank.empty()) manager.AcquireBank(pedal.soundBank, this);
    }
}

void TQPlayerTone::UnloadBanks(TQToneManager& manager) {
    for (const TQTonePedal& pedal : pedals) {
        if (!pedal.soundBank.empty()) manager.ReleaseBank(pedal.soundBank, this);
    }
}

bool TQPlayerTone::AreBanksLoaded(const TQToneManager& manager) const {
    for (const TQTonePedal& pedal : pedals) {
        if (!pedal.soundBank.empty() &&
            manager.GetBankState(pedal.soundBank) != TQToneManager::kBankLoaded) {
            return false;
        }
    }
    return true;
}

bool TQPlayerTone::AreEffectsAttached() const {
    for (const TQTonePedal& pedal : pedals) {
        if (pedal.effects.empty()) return false;
        for (const TQToneEffect& effect : pedal.effects) {
            if (!effect.IsPlaced()) return false;
        }
    }
    return true;
}

void TQPlayerTone::Apply(TQToneManager& manager, std::vector<TQPedalSlot> slots) {
    if (playerIndex < 0) return;
    ITQToneEngine* engine = manager.GetServices().engine;
    for (TQTonePedal& pedal : pedals) {
        bool allAttached = !pedal.effects.empty();
        for (TQToneEffect& effect : pedal.effects) {
            if (slots.empty()) {
                allAttached = false;
                break;
            }
            effect.Place(engine, slots.back());
            slots.pop_back();
            allAttached = allAttached && effect.IsPlaced();
        }
        if (!allAttached) continue;
        for (TQToneKnob& knob : pedal.knobs) {
            const tov::utf8string rtpcName = knob.rtpcName;
            pedal.SetKnobValue(manager.GetServices().session, rtpcName.c_str(), knob.value);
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

void TQPlayerTone::Deactivate(TQToneManager& manager) {
    for (TQTonePedal& pedal : pedals) pedal.DetachEffects(manager.GetServices().engine);
    applied = false;
}

tov::utf8string TQPlayerTone::SetKnobValue(TQToneManager& manager, int32_t chainSlot,
                                           const char* knobName, float value) {
    tov::utf8string rtpcName;
    ITQAudioService* audio = manager.GetServices().audio;
    for (TQTonePedal& pedal : pedals) {
        if (pedal.chainSlot != chainSlot) continue;
        for (TQToneKnob& knob : pedal.knobs) {
            if (knob.name != knobName) continue;
            knob.value = value;
            if (audio != nullptr) {
                audio->SetGlobalRTPC(knob.rtpcName.c_str(), value);
                audio->SetRTPC(knob.rtpcName.c_str(), value);
            }
            rtpcName = knob.rtpcName;
        }
    }
    return rtpcName;
}
