// The process-wide sound-input manager: one capture object per input slot,
// the analysis callbacks through which note detection receives samples, and
// the play and stop events that let the sound engine hear an input.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/input/CaptureDevices.h"
#include "audio/input/SoundCapture.h"
#include "tov/Threads/CriticalSection.h"

// Posts a sound event on the game object of an input slot; true when the
// engine took it. The program installs the sound engine's; this library
// knows no engine.
using InputEventPoster = bool (*)(int32_t slot, const char* eventName);
// A capture slot (0-3) whose instrument came or went.
using DeviceChangeCallback = void (*)(int32_t slot);

class SoundInputMgr {
public:
    // Slots 0 to 3 are the instrument inputs, 4 the default input.
    static constexpr int32_t kSlotCount = 5;
    // Longest event name kept; longer names are cut.
    static constexpr size_t kMaxEventName = 260;

    static SoundInputMgr& GetInstance();

    // Sets the callback of the slot's capture object; nothing when the slot
    // has none. Removing a callback (null) waits for a delivery in progress.
    void SetAnalysisCallback(int32_t slot, AnalysisCallback callback);
    // Kept for the slot: a capture placed later hears it too.
    void SetMonitorCallback(int32_t slot, MonitorCallback callback, void* context);
    // The capture rate, 0 without a capture object.
    int32_t GetSampleRate(int32_t slot);
    // The slot's capture stream is open and active.
    bool IsInputRunning(int32_t slot);
    // The slot's capture object or null; callers on other threads only test
    // it against null.
    SoundCapture* GetSlotDevice(int32_t slot);
    // The name of the machine's device in an instrument slot (0-3); empty
    // for an empty slot or a capture placed by hand. Main thread.
    const char* GetSlotDeviceName(int32_t slot) const;

    // Places a capture object in the slot and takes ownership of it; the
    // previous one is stopped and destroyed. Null empties the slot.
    void SetSlotCapture(int32_t slot, SoundCapture* capture);
    // Stops and destroys every capture object.
    void Shutdown();

    // ---- The machine's devices in the instrument slots 0-3. Slots that
    // hold a capture placed by hand (a file, a buffer) are left alone.

    // Null: no devices are looked for (a run whose instrument is a file).
    void SetDeviceSource(ICaptureDeviceSource* source);
    // The part of a device's name the player chose; empty: any cable.
    void SetInstrumentDeviceName(const char* namePart);
    // Lists the devices: a slot whose device is gone (or lost its stream)
    // is emptied and told to `instrumentOff`; each instrument cable not yet
    // in a slot takes the first free one, starts, and is told to
    // `instrumentOn`. True when a slot changed. Without any cable the log
    // says so once.
    bool Rescan(DeviceChangeCallback instrumentOn, DeviceChangeCallback instrumentOff);
    // Each frame: only the slots whose device was lost. A device the rescan
    // placed is said once in the log when its first samples arrive: a
    // stream reports itself started well before a sound server gives it
    // anything (a second and more).
    void Update(DeviceChangeCallback instrumentOff);
    // The slot's capture has delivered samples.
    bool IsDelivering(int32_t slot);
    // A device in the slot that is still there, and whether it reports an
    // instrument (every cable does; a capture placed by hand is one unless
    // it says otherwise, as a microphone's file does).
    bool IsInputPresent(int32_t slot);
    bool HasInstrument(int32_t slot);

    // Null removes the poster; events are then never running.
    void SetEventPoster(InputEventPoster poster);
    // Keeps the event names of the slot. When its events run already, that is
    // all; otherwise starts the slot's capture (false, and a log line, when
    // there is none or it does not start), posts the stop event and then the
    // play event.
    bool ResetEvents(int32_t slot, const char* playEvent, const char* stopEvent);
    // Posts the stop event when the slot's events run; forgets the names
    // unless asked to keep them.
    void StopEvents(int32_t slot, bool keepNames);
    bool AreEventsRunning(int32_t slot);

    ~SoundInputMgr();

private:
    SoundInputMgr() = default;
    SoundInputMgr(const SoundInputMgr&) = delete;
    SoundInputMgr& operator=(const SoundInputMgr&) = delete;

    static bool IsValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
    static constexpr int32_t kInstrumentSlots = 4;
    // Empties a device's slot and tells `instrumentOff`.
    void DropDevice(int32_t slot, DeviceChangeCallback instrumentOff);

    // Guards m_slots: the main thread replaces captures while the detection
    // threads ask about them.
    struct SlotEvents {
        char playEvent[kMaxEventName + 1] = {};
        char stopEvent[kMaxEventName + 1] = {};
        bool running = false;
    };

    tov::CriticalSection m_lock;
    SoundCapture* m_slots[kSlotCount] = {};
    MonitorCallback m_monitors[kSlotCount] = {};  // m_lock
    void* m_monitorContexts[kSlotCount] = {};     // m_lock
    AnalysisCallback m_analysis[kSlotCount] = {};  // m_lock
    // Main thread only: the devices the rescans placed, by name.
    ICaptureDeviceSource* m_devices = nullptr;
    char m_instrumentName[CaptureDeviceInfo::kNameLength] = {};
    char m_slotDevices[kInstrumentSlots][CaptureDeviceInfo::kNameLength] = {};
    bool m_noCableLogged = false;
    bool m_deliveryLogged[kInstrumentSlots] = {};
    // Main thread only.
    SlotEvents m_events[kSlotCount];
    InputEventPoster m_poster = nullptr;
};
