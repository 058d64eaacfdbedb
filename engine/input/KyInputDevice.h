// The common record of an input device: its device info, status, modifier
// word, binding list and last error, and the operations every device class
// answers. The back end's classes read the hardware in Update.
#pragma once

#include <cstdint>

#include "engine/input/KyInputBinding.h"
#include "engine/input/KyInputDeviceInfo.h"
#include "engine/input/KyInputResult.h"
#include "engine/input/KyInputStates.h"
#include "engine/main/containers/KyPointerList.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"

class KyInputSystem;

class KyInputDevice : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    enum Status : int32_t {
        kStatusNotOpened = -1,  // until the back end sets it
        kStatusReady = 0,
        kStatusLost = 2,          // lost, or not connected
        kStatusDisconnected = 3,  // since the previous update; the next one reports it
    };

    // Marks the info in use (null is allowed: a device without a record).
    explicit KyInputDevice(KyInputDeviceInfo* info);
    ~KyInputDevice() override;

    // ---- Operations, in their order.

    // Reads the hardware.
    virtual KyInputResult Update() { return kKyInputSuccess; }
    // Update, then the binding evaluation when it succeeded and there are
    // bindings; a failed evaluation answers kKyInputBindingEvaluationFailed.
    virtual KyInputResult UpdateBindings(KyInputSystem* system);
    virtual KyInputResult Unacquire() { return kKyInputSuccess; }
    virtual KyInputResult Acquire() { return kKyInputSuccess; }
    // Current state becomes the previous state.
    virtual void SaveLastState() {}
    // Whether a binding of the same family and control conflicts.
    virtual bool IsControlBound(int32_t control, uint32_t semantic, bool useModifiers,
                                uint32_t modifiers, bool useRange, int32_t low, int32_t high) {
        return false;
    }
    // Appends the binding (the list is made on first use).
    virtual KyInputResult AddBinding(KyInputBinding* binding);

    // ---- Bindings.

    // Empties the list; a device without a list answers (and keeps)
    // kKyInputInvalidArgument.
    KyInputResult ClearBindings();
    bool HasBindings() const { return m_bindings != nullptr && !m_bindings->IsEmpty(); }
    // A device-specific binding applies only to its device; a
    // modifier-qualified one only with exactly its modifiers, or those plus
    // the control's own bit.
    bool BindingApplies(const KyInputBinding& binding, uint32_t modifiers) const;

    // ---- State.

    // Down now and not before; false for an index without a button.
    bool IsButtonPressed(int32_t index) const;
    KyInputDeviceInfo* GetInfo() const { return m_info.Get(); }
    int32_t GetStatus() const { return m_status; }
    void SetStatus(int32_t status) { m_status = status; }
    uint32_t GetModifiers() const { return m_modifiers; }
    void SetModifiers(uint32_t modifiers) { m_modifiers = modifiers; }
    KyInputResult GetLastError() const { return m_lastError; }
    void SetLastError(KyInputResult error) { m_lastError = error; }

protected:
    // The class's evaluation of its bindings after a successful Update.
    virtual KyInputResult EvaluateBindings(KyInputSystem* system) { return kKyInputSuccess; }
    // The keyboard's and the mouse's conflict test: a binding of the same
    // family and control that is (with useModifiers) modifier-qualified with
    // exactly these modifiers, or (without) not modifier-qualified.
    bool HasConflictingBinding(int32_t control, uint32_t semantic, bool useModifiers,
                               uint32_t modifiers, uint32_t KyInputBinding::*deviceModifiers) const;

    KyInputDeviceInfoPtr m_info;
    int32_t m_status = kStatusNotOpened;
    uint32_t m_modifiers = 0;
    KyPointerList<KyInputBinding*>* m_bindings = nullptr;  // owned list, bindings not owned
    KyInputResult m_lastError = kKyInputSuccess;
    // The button states of the class (mouse, pad), for IsButtonPressed.
    KyInputButtonState* m_buttonStates = nullptr;
    int32_t m_buttonStateCount = 0;
};

using KyInputDevicePtr = KyPointer<KyInputDevice>;

// Same family: the two semantics differ in no bit above bit 11.
inline bool KyInputSameFamily(uint32_t a, uint32_t b) {
    return ((a ^ b) & ~0xFFFu) == 0;
}
