// What the scheduler asks of a script runtime (the Lua runtime implements
// it): run a pending behaviour's current behaviour, load and reload scripts.
#pragma once

#include <cstdint>

#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class IMessage;
}

namespace tun {

class PendingBehavior;
class Scheduler;

// State of a runtime: only a ready runtime runs behaviours.
constexpr int32_t kScriptRuntimeReady = 1;

class ISchedulerScripting : public tov::IBase {
    TOV_DECLARE_INTERFACE(ISchedulerScripting, 0xE0010001, tov::IBase)
public:
    virtual void Initialize(Scheduler* scheduler) = 0;
    virtual void Shutdown() = 0;
    virtual void RequestScript(const tov::utf8string& name, const tov::Category& replyCategory) = 0;
    virtual void ReloadScript(const tov::utf8string& name) = 0;
    // Runs the pending behaviour's current behaviour; false on failure. The
    // behaviour may leave the pending behaviour waiting.
    virtual bool ExecuteBehavior(PendingBehavior* pendingBehavior) = 0;
    virtual tov::Category GetCategory() const = 0;
    // The runtime's script state (opaque here).
    virtual void* GetLuaState() = 0;
    virtual void HandleScriptResponse(tov::IMessage* message) = 0;

    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }

protected:
    int32_t m_state = 0;
};

}  // namespace tun
