// DirectInput 8 over the input layer's machine: the interface object, and
// one device class that serves the keyboard, the mouse and game controllers.
//
// Index: [Devices] buffering, acquisition and reads; [Objects] the objects a
// device lists; [Action maps] semantics to objects; [Interface] enumeration.
#include "platform/input/DirectInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/input/InputHardware.h"
#include "platform/window/Focus.h"

namespace dinput {

namespace {

using inputlayer::DeviceKind;
using inputlayer::Hardware;
using inputlayer::RawItem;

// Taking the array by reference makes sizeof the full 260 bytes, so a longer text is cut to 259
// characters plus the terminator. The "%s" keeps a percent sign in a device name from being read
// as a format, and null gives an empty name.
void CopyName(char (&target)[260], const char* text) {
    std::snprintf(target, sizeof(target), "%s", text != nullptr ? text : "");
}

// ---- [Action maps]

// Where the layer's device map puts an axis semantic: the roles X, Y and
// "any" (bits 14-16) with their instance (low byte), so that a controller's
// axes 0-7 serve the two sticks of X and Y and the pairs of "any" axes.
int32_t AxisForSemantic(uint32_t semantic) {
    // The result is an object number, which equals the axis index in EnumObjects, or -1 when the
    // semantic has no axis. For example 0xC002 holds role 3 and instance 2, which gives axis 6.
    // Instances count from 1, so instance 0 gives -1.
    const uint32_t role = (semantic >> 14) & 0x7;
    const uint32_t instance = semantic & 0xFF;
    switch (role) {
        case 3:  // X
            return instance == 1 ? 0 : instance == 2 ? 6 : -1;
        case 5:  // Y
            return instance == 1 ? 1 : instance == 2 ? 7 : -1;
        case 1: {  // any: A1 and A2 the second stick, A3 and A4 the third
            static constexpr int32_t kAnyAxes[] = {3, 2, 5, 4};
            return instance >= 1 && instance <= 4 ? kAnyAxes[instance - 1] : -1;
        }
        default:
            return -1;
    }
}

// ---- [Devices]

// The most items a device buffers.
constexpr int32_t kMaxBufferSize = 4096;

// Moves items from the hardware layer to the caller. A device first needs a format (SetDataFormat,
// or SetActionMap for a controller), then Acquire; from then on OnItem puts arriving items in the
// ring and GetDeviceData takes them out. While m_acquired is set m_lost is clear, and once
// acquisition ends m_lost tells a device that was taken away (DIERR_INPUTLOST) from one that was
// released or not yet acquired (DIERR_NOTACQUIRED).
class Device final : public IDirectInputDevice8, public inputlayer::DeviceListener {
public:
    Device(DeviceKind kind, uint32_t joystick) : m_kind(kind), m_joystick(joystick) {
        // The layer is given a bare pointer to this object, so the destructor has to take it back
        // before the memory goes.
        Hardware::Get().AddListener(this);
    }

    uint32_t AddRef() override { return ++m_refCount; }
    uint32_t Release() override {
        // The count is kept in a local because m_refCount no longer exists after the delete. The
        // destructor is private, so outside code ends a device through Release.
        const uint32_t count = --m_refCount;
        if (count == 0) delete this;
        return count;
    }

    Result EnumObjects(EnumObjectsCallback callback, void* reference, uint32_t flags) override;
    Result SetProperty(Property property, const PropertyValue& value) override;
    Result Acquire() override;
    Result Unacquire() override {
        // After a loss m_acquired is already false, so this returns S_FALSE and leaves m_lost set;
        // reads go on reporting DIERR_INPUTLOST until Acquire succeeds.
        if (!m_acquired) return S_FALSE;
        m_acquired = false;
        return DI_OK;
    }
    Result GetDeviceState(uint32_t size, void* data) override;
    Result GetDeviceData(uint32_t itemSize, ObjectData* items, uint32_t* count,
                         uint32_t flags) override;
    Result SetDataFormat(DataFormat format) override;
    Result SetCooperativeLevel(win32::WindowHandle window, uint32_t flags) override;
    Result Poll() override;
    Result BuildActionMap(ActionFormat* format, const char* user, uint32_t flags) override;
    Result SetActionMap(ActionFormat* format, const char* user, uint32_t flags) override;

    void OnItem(const RawItem& item) override;
    void OnLost(DeviceKind kind) override {
        // The kind alone decides, so a loss of the joystick kind takes every acquired controller,
        // whatever its handle.
        if (kind == m_kind && m_acquired) {
            m_acquired = false;
            m_lost = true;
        }
    }

private:
    ~Device() override { Hardware::Get().RemoveListener(this); }

    const Hardware::Joystick* GetJoystick() const {
        return Hardware::Get().FindJoystick(m_joystick);
    }
    // A foreground device whose window lost the keyboard is taken away.
    bool LostTheForeground() const {
        // Focus counts only under DISCL_FOREGROUND, so a device with no cooperative level set
        // behaves like a background one. Acquire and the two reads ask this; Poll reports just
        // what they have already found.
        return (m_cooperativeFlags & DISCL_FOREGROUND) != 0 && win32::GetFocus() != m_window;
    }
    // Keeps up to the buffer size; the newest are dropped beyond it.
    void Push(uint32_t offset, uint32_t data, uintptr_t appData) {
        // A buffer of size 0 ends here as well, since 0 >= 0, which keeps the modulo below from
        // dividing by zero. The dropped item leaves a mark for GetDeviceData to report.
        if (m_count >= m_buffer.size()) {
            m_overflow = true;
            return;
        }
        Hardware& hardware = Hardware::Get();
        // The free slot follows the newest item and wraps at the end: with size 8, m_first 6 and
        // m_count 3 it is 9 % 8 = 1. Time and sequence are taken when the item arrives, not when
        // it is read.
        m_buffer[(m_first + m_count) % m_buffer.size()] =
            ObjectData{offset, data, hardware.GetTime(), hardware.NextSequence(), appData};
        ++m_count;
    }
    // Takes the oldest `count` items out (into `items` when not null).
    void Take(ObjectData* items, uint32_t count, bool peek) {
        // The caller must keep count within m_count, or old slots would be handed out as items;
        // GetDeviceData does so with std::min. With a null items nothing is copied, but the items
        // are still dropped below unless peek is set.
        for (uint32_t i = 0; i < count && items != nullptr; ++i) {
            items[i] = m_buffer[(m_first + i) % m_buffer.size()];
        }
        // The test for zero is needed too: with a buffer of size 0 the modulo below would divide
        // by zero.
        if (peek || count == 0) return;
        m_first = (m_first + count) % m_buffer.size();
        m_count -= count;
    }
    void SetBufferSize(uint32_t size) {
        // Replaces the ring and discards what it held. Position and count must be reset with it,
        // as they refer to the old size. Both callers refuse while the device is acquired, so no
        // item arrives for a ring about to be discarded.
        m_buffer.assign(size, ObjectData());
        m_first = 0;
        m_count = 0;
    }
    int32_t ScaleAxis(int32_t raw) const;

    uint32_t m_refCount = 1;
    DeviceKind m_kind;
    uint32_t m_joystick;  // its handle for a game controller
    bool m_formatted = false;
    bool m_acquired = false;
    bool m_lost = false;
    bool m_overflow = false;
    uint32_t m_cooperativeFlags = 0;
    win32::WindowHandle m_window = win32::kNoWindow;
    // The buffered items: a ring of the buffer size, made when it is set, so
    // that reading allocates nothing.
    std::vector<ObjectData> m_buffer;
    uint32_t m_first = 0;
    uint32_t m_count = 0;
    int32_t m_deadZone = 0;  // ten-thousandths of the half range
    int32_t m_axisMin = -32768;
    int32_t m_axisMax = 32767;
    // The action of each object under the action map: its application data
    // plus one, 0 for an unmapped object.
    uintptr_t m_objectActions[Hardware::kFirstPovObject + Hardware::kMaxJoystickPovs] = {};
};

void Device::OnItem(const RawItem& item) {
    // Items that arrive while the device is not acquired are dropped, not kept for later.
    if (!m_acquired || item.kind != m_kind) return;
    switch (m_kind) {
        case DeviceKind::Keyboard:
        case DeviceKind::Mouse:
            Push(item.object, static_cast<uint32_t>(item.value), 0);
            return;
        case DeviceKind::Joystick: {
            // Each controller device hears the items of all controllers, so the handle picks out
            // its own. The bound on the object number protects the lookup in m_objectActions.
            if (item.joystick != m_joystick || item.object >= std::size(m_objectActions)) return;
            const uintptr_t action = m_objectActions[item.object];
            // A controller buffers just the objects its action map names; before SetActionMap
            // every entry is 0 and nothing gets through.
            if (action == 0) return;
            // Objects are numbered with axes first, then buttons, then POVs, so one comparison
            // finds the axes. Button and POV values pass through unscaled.
            const bool axis = item.object < Hardware::kFirstButtonObject;
            const uint32_t data =
                axis ? static_cast<uint32_t>(ScaleAxis(item.value)) : static_cast<uint32_t>(item.value);
            // Undoes the plus one of SetActionMap, so an action whose application data is 0 still
            // differs from an unmapped object.
            Push(item.object, data, action - 1);
            return;
        }
    }
}

int32_t Device::ScaleAxis(int32_t raw) const {
    // The dead zone around the centre reads as the centre.
    const int64_t zone = static_cast<int64_t>(32768) * m_deadZone / 10000;
    // With m_deadZone 2000 the zone is 32768 * 2000 / 10000 = 6553, so 6552 reads as 0 while 6553
    // passes unchanged: values outside are not stretched to close the step. With a dead zone of 0
    // the test is never true.
    if (raw > -zone && raw < zone) raw = 0;
    const int64_t span = static_cast<int64_t>(m_axisMax) - m_axisMin;
    // Shifts raw from -32768..32767 to 0..65535, then spreads it over the range. For -1000..1000
    // the span is 2000: raw -32768 gives -1000, raw 0 gives -1000 + 1000 = 0 and raw 32767 gives
    // 1000. The product needs 64 bits, as a wide range would overflow 32.
    const int64_t scaled = m_axisMin + (static_cast<int64_t>(raw) + 32768) * span / 65535;
    return static_cast<int32_t>(scaled);
}

Result Device::SetProperty(Property property, const PropertyValue& value) {
    switch (property) {
        case Property::BufferSize:
            // Refused while acquired, because a new ring would throw away items not yet read. Size
            // 0 is allowed and turns buffering off.
            if (m_acquired || value.value < 0 || value.value > kMaxBufferSize) return DIERR_INVALIDPARAM;
            SetBufferSize(static_cast<uint32_t>(value.value));
            return DI_OK;
        case Property::DeadZone:
            if (value.value < 0 || value.value > 10000) return DIERR_INVALIDPARAM;
            // Dead zone and range may change while acquired. Axis values are scaled on arrival, so
            // items already in the ring keep the old scaling.
            m_deadZone = value.value;
            return DI_OK;
        case Property::Range:
            if (value.value >= value.high) return DIERR_INVALIDPARAM;
            m_axisMin = value.value;
            m_axisMax = value.high;
            return DI_OK;
    }
    return DIERR_INVALIDPARAM;
}

Result Device::Acquire() {
    if (!m_formatted) return DIERR_INVALIDPARAM;
    if (m_kind == DeviceKind::Joystick) {
        const Hardware::Joystick* joystick = GetJoystick();
        if (joystick == nullptr || !joystick->attached) return DIERR_UNPLUGGED;
    }
    // This return comes before m_lost is cleared, so a device that lost its window goes on
    // reporting DIERR_INPUTLOST until an Acquire gets past it.
    if (LostTheForeground()) return DIERR_OTHERAPPHASPRIO;
    m_lost = false;
    // A repeated Acquire leaves before the ring is emptied, so it costs no unread items; a fresh
    // one below drops whatever an earlier acquisition left behind.
    if (m_acquired) return S_FALSE;
    m_acquired = true;
    m_first = 0;
    m_count = 0;
    return DI_OK;
}

Result Device::GetDeviceState(uint32_t size, void* data) {
    if (data == nullptr) return DIERR_INVALIDPARAM;
    // Focus is checked at the time of the read, so the loss is noticed here even if no OnLost
    // came.
    if (m_acquired && LostTheForeground()) {
        m_acquired = false;
        m_lost = true;
    }
    if (!m_acquired) return m_lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    const Hardware& hardware = Hardware::Get();
    // The size selects the layout and must match exactly: 256 bytes, one per scan code, with the
    // high bit set for a key that is down.
    if (m_kind == DeviceKind::Keyboard && size == 256) {
        auto* keys = static_cast<uint8_t*>(data);
        for (uint32_t scan = 0; scan < 256; ++scan) keys[scan] = hardware.IsKeyDown(scan) ? 0x80 : 0;
        return DI_OK;
    }
    // The 20 bytes are three 4-byte axes followed by 8 button bytes, in line with the axis offsets
    // 0, 4 and 8 that EnumObjects lists.
    if (m_kind == DeviceKind::Mouse && size == 20) {
        auto* bytes = static_cast<uint8_t*>(data);
        std::memset(bytes, 0, 12);  // no motion since the last read
        for (uint32_t button = 0; button < 8; ++button) {
            bytes[12 + button] = hardware.IsMouseButtonDown(button) ? 0x80 : 0;
        }
        return DI_OK;
    }
    return DIERR_INVALIDPARAM;
}

Result Device::GetDeviceData(uint32_t itemSize, ObjectData* items, uint32_t* count,
                             uint32_t flags) {
    // The item size matters only when there is an array to fill; a caller that just wants to empty
    // the buffer passes null items.
    if (count == nullptr || (items != nullptr && itemSize != sizeof(ObjectData))) {
        return DIERR_INVALIDPARAM;
    }
    if (m_acquired && LostTheForeground()) {
        m_acquired = false;
        m_lost = true;
    }
    // An unplugged controller is turned into a loss here, so the caller sees DIERR_INPUTLOST and,
    // on trying Acquire again, DIERR_UNPLUGGED until it is back.
    if (m_acquired && m_kind == DeviceKind::Joystick) {
        const Hardware::Joystick* joystick = GetJoystick();
        if (joystick == nullptr || !joystick->attached) {
            m_acquired = false;
            m_lost = true;
        }
    }
    if (!m_acquired) {
        *count = 0;
        return m_lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    }
    const bool peek = (flags & 0x1) != 0;
    // The count goes in as the room in items and comes out as the number taken: with room for 16
    // and 5 items waiting it becomes 5.
    const uint32_t taken = std::min(*count, m_count);
    Take(items, taken, peek);
    *count = taken;
    // An overflow is reported once, then forgotten. S_FALSE still delivers items and a valid
    // count, so callers must not treat it as a failure.
    const bool overflowed = m_overflow;
    m_overflow = false;
    return overflowed ? S_FALSE : DI_OK;
}

Result Device::SetDataFormat(DataFormat format) {
    if (m_acquired) return DIERR_INVALIDPARAM;
    // No format fits a game controller; it becomes ready for Acquire through SetActionMap instead.
    const bool fits = (format == DataFormat::Keyboard && m_kind == DeviceKind::Keyboard) ||
                      (format == DataFormat::Mouse2 && m_kind == DeviceKind::Mouse);
    if (!fits) return DIERR_INVALIDPARAM;
    m_formatted = true;
    return DI_OK;
}

Result Device::SetCooperativeLevel(win32::WindowHandle window, uint32_t flags) {
    // Comparing two booleans with != demands exactly one flag of the pair: both set gives true !=
    // true, which is false and refused, and so does neither.
    const bool oneScope = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
    const bool oneSharing = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
    if (!oneScope || !oneSharing) return DIERR_INVALIDPARAM;
    // LostTheForeground compares the focus with this window, so a foreground device needs a real
    // one.
    if ((flags & DISCL_FOREGROUND) != 0 && window == win32::kNoWindow) return DIERR_INVALIDPARAM;
    m_cooperativeFlags = flags;
    m_window = window;
    Hardware::Get().SetGameWindow(window);
    return DI_OK;
}

Result Device::Poll() {
    if (!m_acquired) return m_lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    // Items arrive through OnItem without polling, so there is nothing to fetch; S_FALSE says the
    // call had no effect and is no error.
    return S_FALSE;
}

// ---- [Objects]

Result Device::EnumObjects(EnumObjectsCallback callback, void* reference, uint32_t flags) {
    if (callback == nullptr) return DIERR_INVALIDPARAM;
    // DIDFT_ALL is compared as a whole value, not tested as a bit, because it is 0 in DirectInput.
    const bool axes = flags == DIDFT_ALL || (flags & DIDFT_AXIS) != 0;
    const bool buttons = flags == DIDFT_ALL || (flags & DIDFT_BUTTON) != 0;
    const bool povs = flags == DIDFT_ALL || (flags & DIDFT_POV) != 0;
    // One object is refilled for every callback, so a callback must copy what it wants to keep. A
    // callback that stops the listing still yields DI_OK.
    ObjectInstance object;
    auto offer = [&](const Guid& type, uint32_t kind, uint32_t instance, uint32_t offset,
                     const char* name) {
        object.guidType = type;
        // Kind in the low byte, instance above it: instance 3 gives 0x0300 | kind. BuildActionMap
        // writes the same form and SetActionMap takes it apart.
        object.type = kind | (instance << 8);
        object.offset = offset;
        CopyName(object.name, name);
        return callback(&object, reference) != DIENUM_STOP;
    };
    char name[64];
    switch (m_kind) {
        case DeviceKind::Keyboard:
            if (!buttons) return DI_OK;
            for (uint32_t scan = 1; scan < 256; ++scan) {
                std::snprintf(name, sizeof(name), "Key %u", scan);
                if (!offer(GUID_Key, DIDFT_BUTTON, scan, scan, name)) return DI_OK;
            }
            return DI_OK;
        case DeviceKind::Mouse: {
            static constexpr const char* kAxisNames[] = {"X-axis", "Y-axis", "Wheel"};
            const Guid axisTypes[] = {GUID_XAxis, GUID_YAxis, GUID_ZAxis};
            for (uint32_t axis = 0; axes && axis < 3; ++axis) {
                if (!offer(axisTypes[axis], DIDFT_AXIS, axis, 4 * axis, kAxisNames[axis])) return DI_OK;
            }
            for (uint32_t button = 0; buttons && button < 8; ++button) {
                std::snprintf(name, sizeof(name), "Button %u", button);
                if (!offer(GUID_Button, DIDFT_BUTTON, button, DIMOFS_BUTTON0 + button, name)) {
                    return DI_OK;
                }
            }
            return DI_OK;
        }
        case DeviceKind::Joystick: {
            const Hardware::Joystick* joystick = GetJoystick();
            if (joystick == nullptr) return DIERR_INPUTLOST;
            static constexpr const char* kAxisNames[] = {"X Axis",   "Y Axis",   "Z Axis",
                                                         "X Rotation", "Y Rotation", "Z Rotation",
                                                         "Slider",   "Slider"};
            const Guid axisTypes[] = {GUID_XAxis,  GUID_YAxis,  GUID_ZAxis,  GUID_RxAxis,
                                      GUID_RyAxis, GUID_RzAxis, GUID_Slider, GUID_Slider};
            // The type and name tables have eight entries each, so shape.axes must not exceed 8.
            for (int32_t axis = 0; axes && axis < joystick->shape.axes; ++axis) {
                const uint32_t index = static_cast<uint32_t>(axis);
                if (!offer(axisTypes[index], DIDFT_AXIS, index, index, kAxisNames[index])) return DI_OK;
            }
            for (int32_t button = 0; buttons && button < joystick->shape.buttons; ++button) {
                const uint32_t index = static_cast<uint32_t>(button);
                std::snprintf(name, sizeof(name), "Button %u", index);
                // The offset is the layer's own object number, the same one that OnItem receives
                // and m_objectActions is indexed by.
                if (!offer(GUID_Button, DIDFT_BUTTON, index, Hardware::kFirstButtonObject + index,
                           name)) {
                    return DI_OK;
                }
            }
            for (int32_t pov = 0; povs && pov < joystick->shape.povs; ++pov) {
                const uint32_t index = static_cast<uint32_t>(pov);
                std::snprintf(name, sizeof(name), "POV %u", index);
                if (!offer(GUID_POV, DIDFT_POV, index, Hardware::kFirstPovObject + index, name)) {
                    return DI_OK;
                }
            }
            return DI_OK;
        }
    }
    return DI_OK;
}

// ---- [Action maps]

Result Device::BuildActionMap(ActionFormat* format, const char* user, uint32_t flags) {
    if (format == nullptr || format->actions == nullptr || format->actionSize != sizeof(Action)) {
        return DIERR_INVALIDPARAM;
    }
    if (m_kind != DeviceKind::Joystick) return DIERR_INVALIDPARAM;
    const Hardware::Joystick* joystick = GetJoystick();
    if (joystick == nullptr || !joystick->attached) return DIERR_UNPLUGGED;
    // Only proposes a mapping, written into the caller's actions; the device itself stays
    // unchanged until SetActionMap. The caller may edit the actions in between.
    for (uint32_t i = 0; i < format->actionCount; ++i) {
        Action& action = format->actions[i];
        const uint32_t instance = action.semantic & 0xFF;
        int32_t object = -1;
        uint32_t kind = 0;
        uint32_t index = 0;
        switch (action.semantic & DISEM_TYPE_MASK) {
            case DISEM_TYPE_AXIS: {
                const int32_t axis = AxisForSemantic(action.semantic);
                if (axis >= 0 && axis < joystick->shape.axes) {
                    object = axis;
                    kind = DIDFT_AXIS;
                    index = static_cast<uint32_t>(axis);
                }
                break;
            }
            case DISEM_TYPE_BUTTON:
                // Button instances count from 0 but POV instances from 1: button instance 2 is
                // index 2, while POV instance 1 is index 0. An instance the controller does not
                // have leaves object at -1 and the action unmapped.
                if (instance < static_cast<uint32_t>(joystick->shape.buttons)) {
                    object = static_cast<int32_t>(Hardware::kFirstButtonObject + instance);
                    kind = DIDFT_BUTTON;
                    index = instance;
                }
                break;
            case DISEM_TYPE_POV:
                if (instance >= 1 && instance <= static_cast<uint32_t>(joystick->shape.povs)) {
                    object = static_cast<int32_t>(Hardware::kFirstPovObject + instance - 1);
                    kind = DIDFT_POV;
                    index = instance - 1;
                }
                break;
            default:
                break;
        }
        // Written for unmapped actions too, so it is the how field that tells whether objID means
        // anything.
        action.guidInstance = joystick->instance;
        action.how = object >= 0 ? DIAH_DEFAULT : DIAH_UNMAPPED;
        action.objID = object >= 0 ? (kind | index << 8) : 0;
    }
    return DI_OK;
}

Result Device::SetActionMap(ActionFormat* format, const char* user, uint32_t flags) {
    if (format == nullptr || format->actions == nullptr || format->actionSize != sizeof(Action)) {
        return DIERR_INVALIDPARAM;
    }
    if (m_kind != DeviceKind::Joystick || m_acquired) return DIERR_INVALIDPARAM;
    const Hardware::Joystick* joystick = GetJoystick();
    if (joystick == nullptr || !joystick->attached) return DIERR_UNPLUGGED;
    // The new map replaces the old one entirely: an object the format does not name falls back to
    // unmapped.
    std::fill(std::begin(m_objectActions), std::end(m_objectActions), 0);
    for (uint32_t i = 0; i < format->actionCount; ++i) {
        const Action& action = format->actions[i];
        // Actions meant for another controller are passed over, so one format can hold the actions
        // of several devices.
        if (action.how == DIAH_UNMAPPED || !(action.guidInstance == joystick->instance)) continue;
        const uint32_t kind = action.objID & 0xFF;
        const uint32_t index = (action.objID >> 8) & 0xFFFF;
        uint32_t object = index;
        if (kind == DIDFT_BUTTON) object = Hardware::kFirstButtonObject + index;
        if (kind == DIDFT_POV) object = Hardware::kFirstPovObject + index;
        // When two actions name the same object the later one wins. An index beyond the table is
        // ignored rather than written outside it.
        if (object < std::size(m_objectActions)) m_objectActions[object] = action.appData + 1;
    }
    if (format->bufferSize > kMaxBufferSize) return DIERR_INVALIDPARAM;
    SetBufferSize(format->bufferSize);
    // An empty or reversed range is not an error here, unlike in SetProperty; the device keeps the
    // range it had.
    if (format->axisMin < format->axisMax) {
        m_axisMin = format->axisMin;
        m_axisMax = format->axisMax;
    }
    m_formatted = true;
    return DI_OK;
}

// ---- [Interface]

class DirectInput final : public IDirectInput8 {
public:
    uint32_t AddRef() override { return ++m_refCount; }
    uint32_t Release() override {
        const uint32_t count = --m_refCount;
        if (count == 0) delete this;
        return count;
    }

    Result CreateDevice(const Guid& instance, IDirectInputDevice8** device, void* outer) override {
        if (device == nullptr) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (instance == GUID_SysKeyboard) {
            *device = new Device(DeviceKind::Keyboard, 0);
        } else if (instance == GUID_SysMouse) {
            *device = new Device(DeviceKind::Mouse, 0);
        } else if (const Hardware::Joystick* joystick = Hardware::Get().FindJoystick(instance);
                   joystick != nullptr && joystick->attached) {
            *device = new Device(DeviceKind::Joystick, joystick->handle);
        } else {
            // Reached for an unknown instance and for a known controller that is unplugged; the
            // caller's pointer is already null by then. On success the caller owns the device's
            // first reference.
            return DIERR_DEVICENOTREG;
        }
        return DI_OK;
    }

    Result EnumDevices(uint32_t deviceClass, EnumDevicesCallback callback, void* reference,
                       uint32_t flags) override {
        if (callback == nullptr) return DIERR_INVALIDPARAM;
        // One structure serves all callbacks, so each step sets every field that differs, and a
        // callback must copy what it keeps.
        DeviceInstance instance;
        instance.guidInstance = GUID_SysKeyboard;
        instance.guidProduct = GUID_SysKeyboard;
        instance.devType = DI8DEVTYPE_KEYBOARD;
        CopyName(instance.instanceName, "Keyboard");
        CopyName(instance.productName, "Keyboard");
        if (callback(&instance, reference) == DIENUM_STOP) return DI_OK;
        instance.guidInstance = GUID_SysMouse;
        instance.guidProduct = GUID_SysMouse;
        instance.devType = DI8DEVTYPE_MOUSE;
        CopyName(instance.instanceName, "Mouse");
        CopyName(instance.productName, "Mouse");
        if (callback(&instance, reference) == DIENUM_STOP) return DI_OK;
        // A copy: a callback may make devices, which never changes the list,
        // but a source could.
        const std::vector<Hardware::Joystick> joysticks = Hardware::Get().GetJoysticks();
        for (const Hardware::Joystick& joystick : joysticks) {
            if (!joystick.attached) continue;
            Describe(joystick, instance);
            if (callback(&instance, reference) == DIENUM_STOP) return DI_OK;
        }
        return DI_OK;
    }

    Result EnumDevicesBySemantics(const char* user, ActionFormat* format,
                                  EnumDevicesBySemanticsCallback callback, void* reference,
                                  uint32_t flags) override {
        if (callback == nullptr || format == nullptr) return DIERR_INVALIDPARAM;
        const std::vector<Hardware::Joystick> joysticks = Hardware::Get().GetJoysticks();
        uint32_t remaining = 0;
        // Counted beforehand so that each callback learns how many are still to come: three
        // attached controllers are announced with 2, 1 and 0.
        for (const Hardware::Joystick& joystick : joysticks) remaining += joystick.attached ? 1 : 0;
        for (const Hardware::Joystick& joystick : joysticks) {
            if (!joystick.attached) continue;
            --remaining;
            DeviceInstance instance;
            Describe(joystick, instance);
            auto* device = new Device(DeviceKind::Joystick, joystick.handle);
            const int32_t answer = callback(&instance, device, 0, remaining, reference);
            // Gives up the reference from new before the answer is looked at, so stopping early
            // leaks nothing. A callback that wants to keep the device must call AddRef.
            device->Release();
            if (answer == DIENUM_STOP) break;
        }
        return DI_OK;
    }

    Result ConfigureDevices(void* callback, ConfigureDevicesParams* params, uint32_t flags,
                            void* reference) override {
        if (params == nullptr) return DIERR_INVALIDPARAM;
        inputlayer::InputSource* source = Hardware::Get().GetSource();
        // The dialog is left to the input source; without one there is nothing to show and the
        // call fails.
        return source != nullptr ? source->ConfigureDevices() : DIERR_GENERIC;
    }

private:
    ~DirectInput() override = default;

    static void Describe(const Hardware::Joystick& joystick, DeviceInstance& instance) {
        instance.guidInstance = joystick.instance;
        // Built from vendor and product, so two controllers of one model share this value and are
        // told apart by guidInstance.
        instance.guidProduct =
            inputlayer::MakeProductGuid(joystick.shape.vendor, joystick.shape.product);
        instance.devType = joystick.shape.type;
        CopyName(instance.instanceName, joystick.shape.name.c_str());
        CopyName(instance.productName, joystick.shape.name.c_str());
    }

    uint32_t m_refCount = 1;
};

}  // namespace

Result DirectInput8Create(win32::ModuleHandle instance, uint32_t version, IDirectInput8** out) {
    if (out == nullptr) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // The version must match exactly. The output is cleared before this test, so a refused caller
    // holds null and not a stale pointer.
    if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
    *out = new DirectInput();
    return DI_OK;
}

}  // namespace dinput
