// The four player input records (one per player input code 0-3) that start
// and stop the instrument inputs' play/stop events on the cable that carries
// each code, and set each instrument's calibration parameters.
//
// The main thread and the bank thread (through the tone manager, under its
// lock) both call in: the records keep a lock of their own, and a record is
// read as a copy.
#pragma once

#include <array>
#include <cstdint>

#include "audio/tone/TQToneServices.h"
#include "tov/Strings/utf8string.h"
#include "tov/Threads/CriticalSection.h"

class TQToneManager;

inline constexpr int32_t kTQInputCodeNone = 5;
inline constexpr int32_t kTQCableSlotCount = 4;
// The calibration used when a player has none stored.
inline constexpr float kTQUncalibratedInputVolume = -100000000.0f;
inline constexpr float kTQDefaultNoiseFloor = -65.0f;

struct TQPlayerInputRecord {
    tov::utf8string playEvent;  // empty while stopped
    tov::utf8string stopEvent;  // empty while stopped
    int32_t cableSlot = -1;     // the cable carrying this code, or -1
    float inputVolumeCalibration = 0.0f;
    float noiseFloor = 0.0f;
    bool active = false;  // started, whether or not a cable carries it
};

class TQPlayerInputRecords {
public:
    // `toneManager` tells single player from multiplayer; null counts as
    // single player.
    TQPlayerInputRecords(const TQToneServices& services, const TQToneManager* toneManager)
        : m_services(services), m_toneManager(toneManager) {}

    // The first cable slot whose player input code is `inputCode`, or -1.
    int32_t FindCableSlot(int32_t inputCode) const;

    [[nodiscard]] bool TQStartPlayerInput(int32_t inputCode, const char* playEvent,
                                          const char* stopEvent, float calibration,
                                          float noiseFloor);
    [[nodiscard]] bool TQStartPlayerInputCalibrated(int32_t inputCode, const char* playEvent,
                                                    const char* stopEvent);
    // After the cables changed: moves an active input to its code's cable.
    [[nodiscard]] bool TQRestartPlayerInput(int32_t inputCode);
    void TQStopPlayerInput(int32_t inputCode);
    // The cable went away: the input's events stop where they ran, and the
    // record stays active without a cable, so a restart finds it its new one.
    void TQUnbindPlayerInput(int32_t inputCode);
    // Unbinds every input that runs on the cable slot.
    void TQUnbindCableSlot(int32_t cableSlot);
    void TQSetInputCalibrationParameters(int32_t inputCode, float calibration, float noiseFloor);

    TQPlayerInputRecord GetRecord(int32_t inputCode) const;

private:
    static bool IsRecordCode(int32_t inputCode) { return inputCode >= 0 && inputCode < 4; }

    TQToneServices m_services;
    const TQToneManager* m_toneManager;
    mutable tov::CriticalSection m_lock;
    std::array<TQPlayerInputRecord, 4> m_records;  // m_lock
};
