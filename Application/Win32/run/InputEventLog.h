// The input service's events in the log ("InputService.LogEvents=1"): the
// answer to the action-map asset (InputActionMapsLoaded) and every event
// raised, with its frame, AppData, value and coordinates. A run shows with
// it what its input did, whichever source the input came from.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tiv/input/InputService.h"
#include "tov/Object/IBase.h"

class InputActionMapsLoaded;

namespace tov {
class MessageService;
}

class InputEventLog : public tov::IBase, public IInputEventObserver {
    TOV_DECLARE_CLASS(InputEventLog, 0x0100FFE0)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kSetting = "InputService.LogEvents";

    // Observes the service and listens on its category.
    InputEventLog(InputService* service, tov::MessageService* messages);
    ~InputEventLog() override;
    InputEventLog(const InputEventLog&) = delete;
    InputEventLog& operator=(const InputEventLog&) = delete;

    // Stops observing and listening (before the service shuts down).
    void Detach();

    void OnInputEvent(const tov::utf8string& name, int32_t appData, float value, float x, float y,
                      float z) override;
    void HandleMapsLoaded(InputActionMapsLoaded* message, const tov::Category& category);

private:
    InputService* m_service;            // not counted: the manager holds it
    tov::MessageService* m_messages;    // not counted
};
