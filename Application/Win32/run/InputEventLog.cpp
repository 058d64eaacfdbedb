// Logging the input service's events.
#include "Application/Win32/run/InputEventLog.h"

#include "runtime/tiv/input/InputMessages.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"

TOV_IMPLEMENT_CLASS(InputEventLog, tov::IBase)

namespace {

// Constructing this file-scope object ties the message's class ID to HandleMapsLoaded; nothing
// uses it by name.
const tov::MessageHandler<InputActionMapsLoaded, InputEventLog> InputEventLogHandleMapsLoaded(
    InputActionMapsLoaded::kClassID, &InputEventLog::HandleMapsLoaded);

}  // namespace

// Either pointer may be null, and that half is then skipped. What is hooked up here is undone by
// Detach.
InputEventLog::InputEventLog(InputService* service, tov::MessageService* messages)
    : m_service(service), m_messages(messages) {
    if (m_service != nullptr) m_service->SetEventObserver(this);
    if (m_messages != nullptr) {
        const tov::Category category = InputService::GetCategory();
        m_messages->Subscribe(this, &category, 0, false);
    }
}

InputEventLog::~InputEventLog() {
    Detach();
}

// Both pointers are cleared, so a second call does nothing; the destructor can therefore follow an
// explicit Detach. As neither pointer is counted, the first call must come while both services
// still exist.
void InputEventLog::Detach() {
    if (m_service != nullptr) m_service->SetEventObserver(nullptr);
    m_service = nullptr;
    if (m_messages != nullptr) {
        const tov::Category category = InputService::GetCategory();
        m_messages->Unsubscribe(this, &category, false);
    }
    m_messages = nullptr;
}

void InputEventLog::OnInputEvent(const tov::utf8string& name, int32_t appData, float value,
                                 float x, float y, float z) {
    TOV_LOG(tov::kLogLvl0, "input: frame %u %s AppData %d value %.4f at (%.4f, %.4f, %.4f)",
            m_service != nullptr ? m_service->GetFrame() : 0u, name.c_str(), appData,
            static_cast<double>(value), static_cast<double>(x), static_cast<double>(y),
            static_cast<double>(z));
}

void InputEventLog::HandleMapsLoaded(InputActionMapsLoaded* message, const tov::Category&) {
    // A failed load is logged at the error level, a successful one at the plain level.
    TOV_LOG(message->GetSuccess() ? tov::kLogLvl0 : tov::kLogErr1,
            "input: InputActionMapsLoaded %s (%s)", message->GetURN().c_str(),
            message->GetSuccess() ? "loaded" : "failed");
}
