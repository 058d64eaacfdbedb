// The tone manager's source of tones over the tone records of the content
// database: presets by exact key, a player's tone slots, and knob edits
// stored back into the first player's slot.
//
// Main thread only, like the records.
#pragma once

#include "audio/tone/TQToneManager.h"

class IToneRecordServices;
class TQToneRecords;

class TQToneRecordSource final : public ITQToneSource {
public:
    // Both must outlive the source.
    TQToneRecordSource(TQToneRecords& records, IToneRecordServices& services)
        : m_records(records), m_services(services) {}

    TQPlayerToneRef CreateToneByKey(const char* key) override;
    TQPlayerToneRef CreateToneFromSlot(int32_t playerIndex, int32_t slotNumber) override;
    void OnKnobValueSet(int32_t slotNumber, int32_t effectSlot, const char* knobName,
                        float value) override;

private:
    TQToneRecords& m_records;
    IToneRecordServices& m_services;
};
