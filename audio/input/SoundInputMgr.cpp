// The sound-input manager's slots.
#include "audio/input/SoundInputMgr.h"

#include <cstdio>
#include <cstring>

#include "tov/Log/Log.h"

namespace {

// Taking the array by reference keeps its size known to sizeof, so the copy is bounded and
// terminated. Null becomes an empty name.
void CopyName(char (&out)[SoundInputMgr::kMaxEventName + 1], const char* name) {
    std::snprintf(out, sizeof out, "%s", name != nullptr ? name : "");
}

}  // namespace

SoundInputMgr& SoundInputMgr::GetInstance() {
    static SoundInputMgr s_instance;
    return s_instance;
}

SoundInputMgr::~SoundInputMgr() {
    Shutdown();
}

void SoundInputMgr::SetAnalysisCallback(int32_t slot, AnalysisCallback callback) {
    if (!IsValidSlot(slot)) return;
    tov::ScopedLock guard(m_lock);
    // Kept: a device plugged in later feeds the same receiver.
    m_analysis[slot] = callback;
    // The capture takes its own callback lock inside m_lock; this order is the same wherever both
    // are held.
    if (m_slots[slot] != nullptr) m_slots[slot]->SetAnalysisCallback(unsigned(slot), callback);
}

void SoundInputMgr::SetMonitorCallback(int32_t slot, MonitorCallback callback, void* context) {
    if (!IsValidSlot(slot)) return;
    tov::ScopedLock guard(m_lock);
    m_monitors[slot] = callback;
    m_monitorContexts[slot] = context;
    if (m_slots[slot] != nullptr)
        m_slots[slot]->SetMonitorCallback(unsigned(slot), callback, context);
}

int32_t SoundInputMgr::GetSampleRate(int32_t slot) {
    if (!IsValidSlot(slot)) return 0;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot] != nullptr ? m_slots[slot]->GetSampleRate() : 0;
}

bool SoundInputMgr::IsInputRunning(int32_t slot) {
    if (!IsValidSlot(slot)) return false;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot] != nullptr && m_slots[slot]->IsRunning();
}

SoundCapture* SoundInputMgr::GetSlotDevice(int32_t slot) {
    if (!IsValidSlot(slot)) return nullptr;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot];
}

void SoundInputMgr::SetSlotCapture(int32_t slot, SoundCapture* capture) {
    if (!IsValidSlot(slot)) {
        if (capture != nullptr) {
            // Ownership passes to the manager even for an invalid slot, so the capture is
            // destroyed here rather than leaked.
            capture->Stop();
            delete capture;
        }
        return;
    }
    SoundCapture* previous;
    {
        tov::ScopedLock guard(m_lock);
        previous = m_slots[slot];
        m_slots[slot] = capture;
        // The stored callbacks are attached under the same lock that publishes the capture, so a
        // callback change from another thread cannot fall between the two. A capture already
        // started delivers to nobody until this point; its samples are merely counted.
        if (capture != nullptr && m_monitors[slot] != nullptr)
            capture->SetMonitorCallback(unsigned(slot), m_monitors[slot], m_monitorContexts[slot]);
        if (capture != nullptr && m_analysis[slot] != nullptr)
            capture->SetAnalysisCallback(unsigned(slot), m_analysis[slot]);
    }
    // Outside the lock: stopping may wait for the capture's own thread.
    if (previous != nullptr) {
        previous->Stop();
        delete previous;
    }
}

const char* SoundInputMgr::GetSlotDeviceName(int32_t slot) const {
    // Bounded by the four instrument slots, since m_slotDevices has no entry for slot 4.
    if (slot < 0 || slot >= kInstrumentSlots || m_slots[slot] == nullptr) return "";
    return m_slotDevices[slot];
}

void SoundInputMgr::Shutdown() {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) SetSlotCapture(slot, nullptr);
    // SetSlotCapture does not touch the device names, so they are cleared separately.
    for (auto& name : m_slotDevices) name[0] = '\0';
}

void SoundInputMgr::SetDeviceSource(ICaptureDeviceSource* source) {
    // Not owned: the manager never deletes the source, so it must outlive the rescans that use it.
    m_devices = source;
}

void SoundInputMgr::SetInstrumentDeviceName(const char* namePart) {
    std::snprintf(m_instrumentName, sizeof m_instrumentName, "%s",
                  namePart != nullptr ? namePart : "");
}

void SoundInputMgr::DropDevice(int32_t slot, DeviceChangeCallback instrumentOff) {
    // Logged first, because the next line erases the name.
    TOV_LOG(tov::kLogLvl0, "audio input: %s left capture slot %d", m_slotDevices[slot], slot);
    m_slotDevices[slot][0] = '\0';
    m_deliveryLogged[slot] = false;
    // No stop event is posted here; clearing the flag lets a later ResetEvents start and post
    // again for the next device.
    m_events[slot].running = false;
    SetSlotCapture(slot, nullptr);
    // Told last, so the receiver finds the slot already empty.
    if (instrumentOff != nullptr) instrumentOff(slot);
}

void SoundInputMgr::Update(DeviceChangeCallback instrumentOff) {
    for (int32_t slot = 0; slot < kInstrumentSlots; ++slot) {
        // An empty name marks a slot that is free or was filled by hand; neither is this loop's
        // concern.
        if (m_slotDevices[slot][0] == '\0') continue;
        if (!IsInputPresent(slot)) {
            DropDevice(slot, instrumentOff);
        } else if (!m_deliveryLogged[slot] && IsDelivering(slot)) {
            m_deliveryLogged[slot] = true;
            TOV_LOG(tov::kLogLvl0, "audio input: %s in capture slot %d delivers its first samples",
                    m_slotDevices[slot], slot);
        }
    }
}

bool SoundInputMgr::IsDelivering(int32_t slot) {
    if (!IsValidSlot(slot)) return false;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot] != nullptr && m_slots[slot]->GetDeliveredSamples() > 0;
}

bool SoundInputMgr::Rescan(DeviceChangeCallback instrumentOn, DeviceChangeCallback instrumentOff) {
    std::vector<CaptureDeviceInfo> devices;
    // A list that cannot be read ends the rescan before any slot is touched, so a passing failure
    // does not drop working devices.
    if (m_devices == nullptr || !m_devices->List(devices)) return false;
    bool changed = false;
    // Lost devices are dropped before cables are placed, so a slot freed here can be filled again
    // in the same call.
    for (int32_t slot = 0; slot < kInstrumentSlots; ++slot) {
        if (m_slotDevices[slot][0] == '\0') continue;
        bool listed = false;
        // Devices are matched by name, because an index is valid just for the list it came from.
        for (const CaptureDeviceInfo& device : devices)
            listed = listed || std::strcmp(device.name, m_slotDevices[slot]) == 0;
        if (!listed || !IsInputPresent(slot)) {
            DropDevice(slot, instrumentOff);
            changed = true;
        }
    }
    bool anyCable = false;
    for (const CaptureDeviceInfo& device : devices) {
        if (!IsInstrumentCable(device, m_instrumentName)) continue;
        anyCable = true;
        int32_t freeSlot = -1;
        bool placed = false;
        // Counting down leaves the lowest free slot in freeSlot: with 1 and 3 free it is first 3,
        // then 1. Free means no capture object, not an empty name, so a capture placed by hand
        // keeps its slot.
        for (int32_t slot = kInstrumentSlots - 1; slot >= 0; --slot) {
            placed = placed || std::strcmp(m_slotDevices[slot], device.name) == 0;
            if (GetSlotDevice(slot) == nullptr) freeSlot = slot;
        }
        if (placed || freeSlot < 0) continue;
        SoundCapture* capture = m_devices->Open(device);
        if (capture == nullptr) continue;
        // Started before it is placed, so a device that refuses never occupies a slot. It stays
        // unplaced, and a later rescan tries it again.
        if (!capture->Start()) {
            delete capture;
            continue;
        }
        std::snprintf(m_slotDevices[freeSlot], sizeof m_slotDevices[freeSlot], "%s", device.name);
        m_deliveryLogged[freeSlot] = false;
        SetSlotCapture(freeSlot, capture);
        TOV_LOG(tov::kLogLvl0, "audio input: %s is the instrument of capture slot %d", device.name,
                freeSlot);
        // Called once the name and the running capture are in place, so the receiver can query the
        // slot.
        if (instrumentOn != nullptr) instrumentOn(freeSlot);
        changed = true;
    }
    // anyCable also covers cables already placed or failing to open, so this advice appears when
    // no device was recognised at all.
    if (!anyCable && !m_noCableLogged) {
        m_noCableLogged = true;
        TOV_LOG(tov::kLogErr1,
                "audio input: no instrument cable among %zu capture devices; name yours with "
                "InstrumentDevice in the [Audio] section of Fretvault.ini",
                devices.size());
    }
    return changed;
}

bool SoundInputMgr::IsInputPresent(int32_t slot) {
    if (!IsValidSlot(slot)) return false;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot] != nullptr && m_slots[slot]->IsPresent();
}

bool SoundInputMgr::HasInstrument(int32_t slot) {
    if (!IsValidSlot(slot)) return false;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot] != nullptr && m_slots[slot]->IsPresent() && m_slots[slot]->IsInstrument();
}

void SoundInputMgr::SetEventPoster(InputEventPoster poster) {
    m_poster = poster;
}

bool SoundInputMgr::ResetEvents(int32_t slot, const char* playEvent, const char* stopEvent) {
    if (!IsValidSlot(slot)) return false;
    SlotEvents& events = m_events[slot];
    // The names are stored before any check, so they are replaced even when the events already run
    // or the start below fails.
    CopyName(events.playEvent, playEvent);
    CopyName(events.stopEvent, stopEvent);
    if (events.running) return true;
    bool open = false;
    {
        tov::ScopedLock guard(m_lock);
        SoundCapture* capture = m_slots[slot];
        // An active capture is not started again. The lock is held through Start so that the
        // capture cannot be replaced and deleted meanwhile.
        open = capture != nullptr && (capture->IsRunning() || capture->Start());
    }
    if (!open || m_poster == nullptr) {
        TOV_LOG(tov::kLogErr1, "************* SoundInputMgr::ResetEvents Failed\n");
        return false;
    }
    // The stop first: whatever an earlier play left on the object ends.
    if (events.stopEvent[0] != '\0') m_poster(slot, events.stopEvent);
    if (events.playEvent[0] != '\0') m_poster(slot, events.playEvent);
    events.running = true;
    return true;
}

void SoundInputMgr::StopEvents(int32_t slot, bool keepNames) {
    if (!IsValidSlot(slot)) return;
    SlotEvents& events = m_events[slot];
    if (events.running) {
        // Posted before the names are cleared below. The capture itself keeps running; just the
        // events end.
        if (m_poster != nullptr && events.stopEvent[0] != '\0') m_poster(slot, events.stopEvent);
        events.running = false;
    }
    if (!keepNames) {
        events.playEvent[0] = '\0';
        events.stopEvent[0] = '\0';
    }
}

bool SoundInputMgr::AreEventsRunning(int32_t slot) {
    // The slot check comes first and guards the array access.
    return IsValidSlot(slot) && m_events[slot].running;
}
