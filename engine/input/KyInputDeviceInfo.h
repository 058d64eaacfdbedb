// What the input system knows of one physical device: its kind, its place
// in the registry (port and slot), its names and its controls. Made by the
// back end, shared by the system's registry and the device object that uses
// it; "in use" while a device object refers to it.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyPointerList.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"

// One control of a device.
class KyInputControlInfo {
public:
    TOV_DECLARE_ALLOCATION

    enum Kind : int32_t { kButton = 0, kAxis = 1, kPov = 2 };
    static constexpr uint32_t kAxisFlags = 0x12;
    static constexpr uint32_t kButtonFlags = 0x11;

    // The name is copied; null is kept as null.
    KyInputControlInfo(int32_t index, const char* name, int32_t kind, uint32_t flags,
                       uint32_t objectType);
    ~KyInputControlInfo();
    KyInputControlInfo(const KyInputControlInfo&) = delete;
    KyInputControlInfo& operator=(const KyInputControlInfo&) = delete;

    int32_t GetIndex() const { return m_index; }  // place in the device's list
    const char* GetName() const { return m_name; }
    int32_t GetKind() const { return m_kind; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetObjectType() const { return m_objectType; }  // the back end's object type

private:
    int32_t m_index;
    char* m_name;  // tov::Malloc, may be null
    int32_t m_kind;
    uint32_t m_flags;
    uint32_t m_objectType;
};

class KyInputDeviceInfo : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    enum Kind : int32_t { kKeyboard = 1, kMouse = 2, kGamePad = 3 };

    KyInputDeviceInfo(int32_t kind, int32_t port, int32_t slot);
    ~KyInputDeviceInfo() override;

    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetPort() const { return m_port; }
    void SetPort(int32_t port) { m_port = port; }
    int32_t GetSlot() const { return m_slot; }
    // slot << 16 | port.
    uint32_t GetDeviceID() const {
        return static_cast<uint32_t>(m_slot) << 16 | (static_cast<uint32_t>(m_port) & 0xFFFF);
    }
    // Copied; an empty or null name is kept as null.
    void SetProductName(const char* name);
    void SetInstanceName(const char* name);
    const char* GetInstanceName() const { return m_instanceName; }
    void SetInUse(bool inUse) { m_inUse = inUse; }

    // Takes ownership; false (the caller keeps it) when a control of the same
    // name, kind and flags is listed. A new control counts as a button, axis
    // or POV by its kind.
    bool AddControlInfo(KyInputControlInfo* control);
    uint32_t GetControlCount() const { return m_controls.GetSize(); }
    int32_t GetButtonCount() const { return m_buttonCount; }
    int32_t GetAxisCount() const { return m_axisCount; }
    int32_t GetPovCount() const { return m_povCount; }
    // Keys are counted as buttons without a control of their own.
    void AddButtonCount() { ++m_buttonCount; }

private:
    int32_t m_kind;
    int32_t m_port;
    int32_t m_slot;
    char* m_productName = nullptr;   // tov::Malloc
    char* m_instanceName = nullptr;  // tov::Malloc
    bool m_inUse = false;
    KyPointerList<KyInputControlInfo*> m_controls;  // owned
    int32_t m_buttonCount = 0;
    int32_t m_axisCount = 0;
    int32_t m_povCount = 0;
};

using KyInputDeviceInfoPtr = KyPointer<KyInputDeviceInfo>;

// Copies a name into a tov::Malloc block; null for a null or empty name.
char* KyInputCopyName(const char* name);
