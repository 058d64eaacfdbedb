/*
 * Builds player tones from catalogue presets and player slots, and writes knob edits back to the
 * records. Both creation calls find a borrowed record and hand it to one helper, which fills a new
 * tone from it and gives an empty reference when nothing was found. A knob edit goes the other
 * way: it changes the stored slot where it can, then sends a message.
 */
#include "audio/tone/ToneRecordSource.h"

#include "audio/tone/ToneRecords.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"

namespace {

TQPlayerToneRef MakeTone(const JSONObject* record, TQToneRecords& catalogue) {
    if (record == nullptr) return TQPlayerToneRef();
    TQPlayerToneRef tone(new TQPlayerTone());
    tone->LoadFromJSON(*record, catalogue);
    return tone;
}

}  // namespace

TQPlayerToneRef TQToneRecordSource::CreateToneByKey(const char* key) {
    if (key == nullptr) return TQPlayerToneRef();
    return MakeTone(m_records.FindPresetByExactKey(key), m_records);
}

TQPlayerToneRef TQToneRecordSource::CreateToneFromSlot(int32_t playerIndex, int32_t slotNumber) {
    // The records take the slot before the player, the reverse of this method's order.
    return MakeTone(m_records.GetPlayerToneSlot(slotNumber, playerIndex), m_records);
}

void TQToneRecordSource::OnKnobValueSet(int32_t slotNumber, int32_t effectSlot,
                                        const char* knobName, float value) {
    if (knobName == nullptr) return;
    // Checked before `effectSlot` indexes the name table; an unknown slot stores nothing but still
    // sends the message below.
    const bool knownSlot = effectSlot >= 0 && effectSlot < TQToneRecords::kEffectSlotCount;
    JSONObject* slot = m_records.GetPlayerToneSlot(slotNumber, 0);
    JSONObjectPtr pedalList, pedal, knobValues;
    // Only a knob the slot's pedal already lists is stored: an edit never
    // makes up a pedal the slot does not hold.
    if (knownSlot && slot != nullptr &&
        slot->GetObjectMember(JSONKey::Intern("PedalList"), pedalList) &&
        pedalList->GetObjectMember(JSONKey::Intern(TQToneRecords::kEffectSlotNames[effectSlot]),
                                   pedal) &&
        pedal->GetObjectMember(JSONKey::Intern("KnobValues"), knobValues)) {
        knobValues->SetNumberMember(JSONKey::Intern(knobName), double(value));
    }
    JSONObjectPtr payload(new JSONObject());
    payload->SetNumberMember(JSONKey::Intern("EffectSlot"), double(effectSlot));
    payload->SetStringMember(JSONKey::Intern("KnobName"), knobName);
    payload->SetNumberMember(JSONKey::Intern("Value"), double(value));
    m_services.SendDatabaseMessage("Tone", "OnKnobValueSet", payload);
}
