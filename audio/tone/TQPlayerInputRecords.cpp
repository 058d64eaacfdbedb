/*
 * Keeps one record per input code and ties it to whichever cable slot the session reports for that
 * code. Starting fills the record and resets the events on its cable; restarting looks the cable
 * up again and reuses the stored events and calibration. Unbinding drops just the cable, whereas
 * stopping clears the whole record. The record methods hold m_lock across their calls into the
 * input service, so the record and the running events change together.
 */
#include "audio/tone/TQPlayerInputRecords.h"

#include <string>

#include "audio/tone/TQToneManager.h"

TQPlayerInputRecord TQPlayerInputRecords::GetRecord(int32_t inputCode) const {
    if (!IsRecordCode(inputCode)) return {};
    tov::ScopedLock lock(m_lock);
    return m_records[inputCode];
}

// Asks the session afresh on each call and reads no record, so it needs no lock. When two slots
// report the same code, the lower one wins.
int32_t TQPlayerInputRecords::FindCableSlot(int32_t inputCode) const {
    if (m_services.session == nullptr) return -1;
    for (int32_t slot = 0; slot < kTQCableSlotCount; ++slot) {
        if (m_services.session->GetPlayerInputCode(slot) == inputCode) return slot;
    }
    return -1;
}

// False does not mean that nothing happened: for a valid code the record is filled and active even
// when no cable carries it, and a later TQRestartPlayerInput can start it from there.
bool TQPlayerInputRecords::TQStartPlayerInput(int32_t inputCode, const char* playEvent,
                                              const char* stopEvent, float calibration,
                                              float noiseFloor) {
    if (!IsRecordCode(inputCode)) return false;
    tov::ScopedLock lock(m_lock);
    TQPlayerInputRecord& record = m_records[inputCode];
    record.playEvent = playEvent;
    record.stopEvent = stopEvent;
    record.inputVolumeCalibration = calibration;
    record.noiseFloor = noiseFloor;
    record.active = true;
    record.cableSlot = FindCableSlot(inputCode);
    // Set before the cable check, so the calibration is in place even while the input waits for a
    // cable.
    TQSetInputCalibrationParameters(inputCode, calibration, noiseFloor);
    if (record.cableSlot < 0 || m_services.input == nullptr) return false;
    return m_services.input->ResetEvents(record.cableSlot, playEvent, stopEvent);
}

bool TQPlayerInputRecords::TQStartPlayerInputCalibrated(int32_t inputCode, const char* playEvent,
                                                        const char* stopEvent) {
    float calibration = kTQUncalibratedInputVolume;
    float noiseFloor = kTQDefaultNoiseFloor;
    // Codes 0 and 2 belong to players 0 and 1. Codes 1 and 3 read no options and start with the
    // two defaults.
    if ((inputCode == 0 || inputCode == 2) && m_services.session != nullptr) {
        const int32_t player = inputCode == 0 ? 0 : 1;
        float value = 0.0f;
        if (m_services.session->GetPlayerOptionFloat(player, "InputVolumeCalibration", value))
            calibration = value;
        if (m_services.session->GetPlayerOptionFloat(player, "NoiseFloor", value))
            noiseFloor = value;
    }
    return TQStartPlayerInput(inputCode, playEvent, stopEvent, calibration, noiseFloor);
}

bool TQPlayerInputRecords::TQRestartPlayerInput(int32_t inputCode) {
    if (!IsRecordCode(inputCode)) return false;
    tov::ScopedLock lock(m_lock);
    TQPlayerInputRecord& record = m_records[inputCode];
    if (!record.active) return false;
    // The old slot is known only from the record, so its events must stop before the next lookup
    // overwrites it.
    if (record.cableSlot >= 0 && m_services.input != nullptr) {
        m_services.input->StopEvents(record.cableSlot, false);
    }
    record.cableSlot = FindCableSlot(inputCode);
    // The record stays active with slot -1 here, so the restart can be tried again once a cable
    // appears.
    if (record.cableSlot < 0 || m_services.input == nullptr) return false;
    const bool started = m_services.input->ResetEvents(record.cableSlot, record.playEvent.c_str(),
                                                       record.stopEvent.c_str());
    TQSetInputCalibrationParameters(inputCode, record.inputVolumeCalibration, record.noiseFloor);
    return started;
}

void TQPlayerInputRecords::TQStopPlayerInput(int32_t inputCode) {
    if (!IsRecordCode(inputCode)) return;
    tov::ScopedLock lock(m_lock);
    TQPlayerInputRecord& record = m_records[inputCode];
    if (record.cableSlot >= 0 && m_services.input != nullptr) {
        m_services.input->StopEvents(record.cableSlot, false);
    }
    // Clears the active flag and the event names too, so a restart after this returns false until
    // the input is started anew.
    record = TQPlayerInputRecord{};
}

void TQPlayerInputRecords::TQUnbindPlayerInput(int32_t inputCode) {
    if (!IsRecordCode(inputCode)) return;
    tov::ScopedLock lock(m_lock);
    TQPlayerInputRecord& record = m_records[inputCode];
    if (record.cableSlot >= 0 && m_services.input != nullptr) {
        m_services.input->StopEvents(record.cableSlot, false);
    }
    record.cableSlot = -1;
}

void TQPlayerInputRecords::TQUnbindCableSlot(int32_t cableSlot) {
    if (cableSlot < 0) return;
    tov::ScopedLock lock(m_lock);
    for (int32_t code = 0; code < static_cast<int32_t>(m_records.size()); ++code) {
        // TQUnbindPlayerInput takes m_lock again on this thread, so the lock has to allow
        // re-entry. It sets the record's slot to -1, and the loop goes on because several records
        // may name the same slot.
        if (m_records[code].cableSlot == cableSlot) TQUnbindPlayerInput(code);
    }
}

void TQPlayerInputRecords::TQSetInputCalibrationParameters(int32_t inputCode, float calibration,
                                                           float noiseFloor) {
    // Only codes 0 and 2 have calibration parameters; for the others this returns without setting
    // any.
    if ((inputCode != 0 && inputCode != 2) || m_services.session == nullptr) return;
    std::string prefix;
    // The mode is read at each call, so the names follow the current mode: code 2 sets
    // P2_NoiseFloor in single player and Multi_P2_NoiseFloor in multiplayer.
    if (m_toneManager != nullptr && m_toneManager->IsMultiplayerMode()) prefix = "Multi_";
    prefix += inputCode == 0 ? "P1" : "P2";
    m_services.session->SetRTPCValue((prefix + "_InputVol_Calibration").c_str(), calibration);
    m_services.session->SetRTPCValue((prefix + "_InputVol_Calibration_Return").c_str(),
                                     calibration);
    m_services.session->SetRTPCValue((prefix + "_NoiseFloor").c_str(), noiseFloor);
}
