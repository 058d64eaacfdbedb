// The scheduled task that stands for one suspended Lua behaviour: due after a
// sleep, or woken by the reply it waits for or by the creation of the entity
// it asked for. Running it resumes the coroutine with the call's results.
#pragma once

#include <cstdint>

#include "runtime/tun/Scheduler/PendingBehavior.h"
#include "runtime/tun/Scheduler/ScheduledTask.h"
#include "tov/Streams/DataStream.h"

struct lua_State;

namespace tun {

class LuaResumeCoroutineTask : public ScheduledTask {
    TOV_DECLARE_CLASS(LuaResumeCoroutineTask, 0xE0010017)
public:
    enum class Kind : uint8_t {
        kSleep,     // "Sleep": resumes with nothing
        kReply,     // "SendAndWaitForReply": resumes with the reply's stream
        kCreation,  // "CreateEntityAndWait": resumes with the new entity's id
    };

    // Carries the pending behaviour's id; due time 0 is "now" when queued.
    LuaResumeCoroutineTask(Kind kind, double dueTime, PendingBehavior* pendingBehavior);
    // Releases the coroutine when the task never ran.
    ~LuaResumeCoroutineTask() override;

    // Ends the wait, then resumes.
    void Execute(Scheduler* scheduler) override;
    // The behaviour ends unsuccessfully; the coroutine is let go.
    void Abort(Scheduler* scheduler) override;
    // Keeps the reply's stream; true: run now.
    bool HandleReply(Scheduler* scheduler, EventMessage* reply) override;
    // Remembers the new entity's id (0 when the creation failed).
    void HandleEntityCreated(EntityFactoryResponse* response) override;

    // Holds the running coroutine in the registry until the task runs. The
    // caller yields right after (the main thread cannot be held).
    void HoldThread(lua_State* thread);
    // Continues the coroutine with the results of the suspended call.
    void Resume();

    Kind GetKind() const { return m_kind; }

private:
    // Pushes what the suspended call returns; the count.
    int PushResults(lua_State* thread);
    void ReleaseThread();

    Kind m_kind;
    PendingBehaviorPtr m_pendingBehavior;
    lua_State* m_thread = nullptr;
    int m_registryReference;         // LUA_NOREF while none is held
    uint32_t m_stateGeneration = 0;  // the state the reference lives in
    tov::DataStreamPtr m_reply;      // reply: the reply's arguments
    EntityID m_createdEntity = 0;    // creation: the entity made, or 0
};

using LuaResumeCoroutineTaskPtr = tov::SmartPointer<LuaResumeCoroutineTask>;

}  // namespace tun
