// The process-wide sound-input manager: one capture object per input slot,
// and the analysis callbacks through which note detection receives samples.
#pragma once

#include <cstdint>

#include "audio/input/SoundCapture.h"
#include "tov/Threads/CriticalSection.h"

class SoundInputMgr {
public:
    // Slots 0 to 3 are the instrument inputs, 4 the default input.
    static constexpr int32_t kSlotCount = 5;

    static SoundInputMgr& GetInstance();

    // Sets the callback of the slot's capture object; nothing when the slot
    // has none. Removing a callback (null) waits for a delivery in progress.
    void SetAnalysisCallback(int32_t slot, AnalysisCallback callback);
    // The capture rate, 0 without a capture object.
    int32_t GetSampleRate(int32_t slot);
    // The slot's capture stream is open and active.
    bool IsInputRunning(int32_t slot);
    // The slot's capture object or null; callers on other threads only test
    // it against null.
    SoundCapture* GetSlotDevice(int32_t slot);

    // Places a capture object in the slot and takes ownership of it; the
    // previous one is stopped and destroyed. Null empties the slot.
    void SetSlotCapture(int32_t slot, SoundCapture* capture);
    // Stops and destroys every capture object.
    void Shutdown();

    ~SoundInputMgr();

private:
    SoundInputMgr() = default;
    SoundInputMgr(const SoundInputMgr&) = delete;
    SoundInputMgr& operator=(const SoundInputMgr&) = delete;

    static bool IsValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }

    // Guards m_slots: the main thread replaces captures while the detection
    // threads ask about them.
    tov::CriticalSection m_lock;
    SoundCapture* m_slots[kSlotCount] = {};
};
