// Suspended Lua behaviours: holding the coroutine, resuming it with the
// call's results, and letting it go.
#include "runtime/tun/Lua/LuaResumeCoroutineTask.h"

#include <lua.hpp>

#include "runtime/tun/Lua/DataStreamModule.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Messages/EventMessage.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"

TOV_IMPLEMENT_CLASS(tun::LuaResumeCoroutineTask, tun::ScheduledTask)

namespace tun {

// LUA_NOREF marks a task that holds no coroutine yet; ReleaseThread tests for it.
LuaResumeCoroutineTask::LuaResumeCoroutineTask(Kind kind, double dueTime,
                                               PendingBehavior* pendingBehavior)
    : m_kind(kind), m_pendingBehavior(pendingBehavior), m_registryReference(LUA_NOREF) {
    SetID(pendingBehavior != nullptr ? pendingBehavior->GetID() : 0);
    SetDueTime(dueTime);
}

LuaResumeCoroutineTask::~LuaResumeCoroutineTask() {
    ReleaseThread();
}

// Anchors the coroutine in the registry, which all threads of a state share, so the collector
// can't take it while it is suspended. A hold from an earlier call is dropped first, or its
// registry slot would leak.
void LuaResumeCoroutineTask::HoldThread(lua_State* thread) {
    ReleaseThread();
    lua_pushthread(thread);
    m_registryReference = luaL_ref(thread, LUA_REGISTRYINDEX);
    m_thread = thread;
    m_stateGeneration = GetLuaStateGeneration();
}

void LuaResumeCoroutineTask::ReleaseThread() {
    lua_State* state = GetMainLuaState();
    // A reference of a state that has since been closed names nothing.
    if (m_registryReference != LUA_NOREF && state != nullptr &&
        m_stateGeneration == GetLuaStateGeneration()) {
        luaL_unref(state, LUA_REGISTRYINDEX, m_registryReference);
    }
    // Clearing both fields makes a second call harmless, as when the destructor follows Resume or
    // Abort.
    m_registryReference = LUA_NOREF;
    m_thread = nullptr;
}

void LuaResumeCoroutineTask::Execute(Scheduler*) {
    if (m_pendingBehavior == nullptr) return;
    switch (m_kind) {
        case Kind::kSleep:
            m_pendingBehavior->EndSleep();
            break;
        case Kind::kReply:
            m_pendingBehavior->EndWaitForReply();
            break;
        case Kind::kCreation:
            m_pendingBehavior->EndWaitForEntity();
            break;
    }
    Resume();
}

// The coroutine is let go without being resumed, so the script never sees the wait end.
void LuaResumeCoroutineTask::Abort(Scheduler*) {
    ReleaseThread();
    if (m_pendingBehavior != nullptr) m_pendingBehavior->Finish(false);
}

bool LuaResumeCoroutineTask::HandleReply(Scheduler*, EventMessage* reply) {
    if (m_kind == Kind::kReply) {
        // The arguments are only stored here; the script gets them when Execute resumes it.
        // Without a reply it receives the userdata that refers to no stream.
        m_reply = reply != nullptr ? reply->GetArguments() : nullptr;
    }
    return true;
}

void LuaResumeCoroutineTask::HandleEntityCreated(EntityFactoryResponse* response) {
    if (m_kind != Kind::kCreation) return;
    m_createdEntity = response != nullptr && response->GetResult() == tov::kAssetLoadLoaded
                          ? response->GetEntityID()
                          : kInvalidEntityID;
}

// Pushes what the script's suspended call will return and answers how many values that is, which
// Resume passes on as the argument count.
int LuaResumeCoroutineTask::PushResults(lua_State* thread) {
    switch (m_kind) {
        case Kind::kSleep:
            return 0;
        case Kind::kReply:
            // Read from its start, wherever the replying side left it.
            if (m_reply != nullptr) m_reply->Reset();
            PushDataStream(thread, m_reply);
            return 1;
        case Kind::kCreation:
            lua_pushinteger(thread, static_cast<lua_Integer>(m_createdEntity));
            return 1;
    }
    return 0;
}

void LuaResumeCoroutineTask::Resume() {
    PendingBehaviorPtr pendingBehavior = m_pendingBehavior;
    lua_State* state = GetMainLuaState();
    lua_State* thread = m_thread;
    if (pendingBehavior == nullptr) return;
    // A coroutine held in generation 3 is a dangling pointer once the generation is 4, so it must
    // not be touched.
    if (thread == nullptr || state == nullptr || m_stateGeneration != GetLuaStateGeneration()) {
        // The state the coroutine lived in is gone.
        ReleaseThread();
        pendingBehavior->Finish(false);
        return;
    }
    // The behaviour stays the running one through both the script's code and Finish, until the
    // matching PopRunning.
    SchedulerContext::PushRunning(pendingBehavior);
    const int status = ResumeLuaThread(thread, state, PushResults(thread));
    // A coroutine that yields again matches neither branch, and its behaviour stays unfinished.
    if (status == LUA_OK) {
        pendingBehavior->Finish(true);
    } else if (status != LUA_YIELD) {
        // The message stays on the dead thread; the behaviour failed.
        pendingBehavior->Finish(false);
    }
    SchedulerContext::PopRunning(pendingBehavior);
    // This comes last because the registry reference keeps the coroutine alive while it runs. Each
    // HoldThread makes a reference of its own, so if the script suspended again under another
    // task, that task's hold is unaffected.
    ReleaseThread();
}

}  // namespace tun
