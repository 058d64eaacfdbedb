// "Sleep", "SendAndWaitForReply" and "CreateEntityAndWait": each checks that
// the calling behaviour may block, hands a task to the scheduler and yields
// the coroutine. Lua errors and yields unwind with longjmp, so nothing with a
// destructor is alive in these frames when they raise or yield.
#include "runtime/tun/Lua/BlockingCalls.h"

#include <lua.hpp>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Lua/LuaResumeCoroutineTask.h"
#include "runtime/tun/Lua/LuaTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"

namespace tun {

namespace {

// Suspends a behaviour's coroutine in a fixed order: the arguments are read first, then the
// running behaviour is looked up, its matching Begin call is made, and the main thread is refused.
// Only then is a LuaResumeCoroutineTask given to the scheduler and the coroutine yielded. Each
// failure after a successful Begin calls the matching End before it raises, so the behaviour is
// not left marked as waiting. The helpers that need string objects build them in their own frames,
// which have returned before the callers raise or yield.
constexpr const char* kSleepRefusal = "Attempted to Sleep from NoBlock behavior";
constexpr const char* kSendRefusal = "Attempted to SendAndWait from NoBlock behavior";
constexpr const char* kCreateRefusal = "Attempted to CreateEntityAndWait from a NoBlock behavior";
constexpr const char* kMainThreadRefusal = "Cannot yield main lua thread.";
// The public net id on which the scheduler hears creation answers.
constexpr uint32_t kPublicNetID = 4094;

// The behaviour whose script is running: null, with the message pushed, when
// no behaviour runs (a script called from elsewhere cannot be suspended).
PendingBehavior* FindCallingBehavior(lua_State* state, const char* function) {
    PendingBehavior* pendingBehavior = SchedulerContext::GetRunning();
    Entity* entity = pendingBehavior != nullptr ? pendingBehavior->GetEntity() : nullptr;
    // Callers go on to use GetEntity()->GetScheduler() without testing it again, so both are
    // checked here.
    if (entity == nullptr || entity->GetScheduler() == nullptr) {
        lua_pushfstring(state, "%s called outside a behavior", function);
        return nullptr;
    }
    return pendingBehavior;
}

bool IsMainThread(lua_State* state) {
    // lua_pushthread answers 1 only for the state's main thread. It also pushes the thread, hence
    // the pop.
    const int isMain = lua_pushthread(state);
    lua_pop(state, 1);
    return isMain == 1;
}

// Holds the coroutine in the task, which the scheduler now holds too.
LuaResumeCoroutineTask* MakeTask(LuaResumeCoroutineTask::Kind kind, double dueTime,
                                 PendingBehavior* pendingBehavior, lua_State* thread) {
    auto* task = new LuaResumeCoroutineTask(kind, dueTime, pendingBehavior);
    // This reference is the caller's own. It keeps the task alive until the scheduler has been
    // given it, and the caller then drops it with DecRefCount.
    task->IncRefCount();
    task->HoldThread(thread);
    return task;
}

int BehaviorSleep(lua_State* state) {
    // Raises on a non-number, so it has to come before BeginSleep: a raise after that would skip
    // EndSleep.
    const double milliseconds = luaL_checknumber(state, 1);
    PendingBehavior* pendingBehavior = FindCallingBehavior(state, "Sleep");
    if (pendingBehavior == nullptr) return lua_error(state);
    Scheduler* scheduler = pendingBehavior->GetEntity()->GetScheduler();
    // Scripts pass milliseconds while the scheduler's clock counts seconds: Sleep(250) at time
    // 10.0 is due at 10.25.
    const double dueTime = scheduler->GetTime() + milliseconds / 1000.0;
    if (!pendingBehavior->BeginSleep()) {
        lua_pushstring(state, kSleepRefusal);
        return lua_error(state);
    }
    // lua_yield would raise by itself on the main thread, but only after the task had been queued.
    // Testing first allows BeginSleep to be undone with nothing left in the scheduler.
    if (IsMainThread(state)) {
        pendingBehavior->EndSleep();
        lua_pushstring(state, kMainThreadRefusal);
        return lua_error(state);
    }
    LuaResumeCoroutineTask* task =
        MakeTask(LuaResumeCoroutineTask::Kind::kSleep, dueTime, pendingBehavior, state);
    scheduler->Enqueue(task);
    task->DecRefCount();
    // No continuation is given, so this function does not run on after the resume: the values
    // passed to the resume become the results of the script's call.
    return lua_yield(state, 0);
}

// The temporary strings are destroyed when this returns, which leaves the caller free to raise or
// yield.
EventID SendFromBehavior(Entity* entity, EntityID target, const char* behavior, size_t length,
                         tov::DataStream* arguments, double delay) {
    return entity->SendEvent(target, tov::utf8string(), tov::utf8string(behavior, length),
                             arguments, tov::utf8string(), delay);
}

int BehaviorSendAndWaitForReply(lua_State* state) {
    const EntityID target = static_cast<EntityID>(luaL_checkinteger(state, 1));
    size_t length = 0;
    const char* behavior = luaL_checklstring(state, 2, &length);
    tov::DataStream* arguments = nullptr;
    // The stream is optional and stays null when the script passes only two arguments. A failed
    // read has already pushed its message.
    if (lua_gettop(state) >= 3 &&
        !bapiLua::LuaTraits<tov::DataStream*>::FromLuaObject(state, 3, arguments)) {
        return lua_error(state);
    }
    // With three arguments the delay is 0.0. An explicit nil in fourth place counts as present and
    // raises. The number is passed on unscaled, unlike the milliseconds of Sleep.
    const double delay = lua_gettop(state) > 3 ? luaL_checknumber(state, 4) : 0.0;
    PendingBehavior* pendingBehavior = FindCallingBehavior(state, "SendAndWaitForReply");
    if (pendingBehavior == nullptr) return lua_error(state);
    if (!pendingBehavior->BeginWaitForReply()) {
        lua_pushstring(state, kSendRefusal);
        return lua_error(state);
    }
    // Has to be settled before the send, otherwise the event would go out with no coroutine able
    // to wait for its reply.
    if (IsMainThread(state)) {
        pendingBehavior->EndWaitForReply();
        lua_pushstring(state, kMainThreadRefusal);
        return lua_error(state);
    }
    const EventID event =
        SendFromBehavior(pendingBehavior->GetEntity(), target, behavior, length, arguments, delay);
    if (event == 0) {
        // Nothing was sent, so no reply can come: waiting under id 0 would
        // hold the behaviour until shutdown.
        pendingBehavior->EndWaitForReply();
        // The text is still valid here because argument 2 remains on the stack.
        lua_pushfstring(state, "SendAndWaitForReply: the event '%s' could not be sent", behavior);
        return lua_error(state);
    }
    Scheduler* scheduler = pendingBehavior->GetEntity()->GetScheduler();
    LuaResumeCoroutineTask* task =
        MakeTask(LuaResumeCoroutineTask::Kind::kReply, 0.0, pendingBehavior, state);
    // The id exists only once the event is sent, so registering follows sending. The task is filed
    // under that id instead of going through Enqueue, and its due time is a plain 0.0.
    scheduler->RegisterOutstandingEvent(event, task);
    task->DecRefCount();
    return lua_yield(state, 0);
}

// Keeps the temporary model name and category out of the caller's frame, as SendFromBehavior does.
// The category, made from the scheduler's class id and the public net id, says where the creation
// is answered.
void CreateForBehavior(EntityManager* entities, const char* model, size_t length,
                       tov::DataStream* arguments, EntityID id) {
    entities->CreateEntity(
        tov::utf8string(model, length),
        tov::Category::MakeServicePublicCategory(Scheduler::kClassID, kPublicNetID), arguments, id,
        true);
}

int BehaviorCreateEntityAndWait(lua_State* state) {
    size_t length = 0;
    const char* model = luaL_checklstring(state, 1, &length);
    tov::DataStream* arguments = nullptr;
    if (lua_gettop(state) > 1 &&
        !bapiLua::LuaTraits<tov::DataStream*>::FromLuaObject(state, 2, arguments)) {
        return lua_error(state);
    }
    PendingBehavior* pendingBehavior = FindCallingBehavior(state, "CreateEntityAndWait");
    if (pendingBehavior == nullptr) return lua_error(state);
    if (!pendingBehavior->BeginWaitForEntity()) {
        lua_pushstring(state, kCreateRefusal);
        return lua_error(state);
    }
    if (IsMainThread(state)) {
        pendingBehavior->EndWaitForEntity();
        lua_pushstring(state, kMainThreadRefusal);
        return lua_error(state);
    }
    Scheduler* scheduler = pendingBehavior->GetEntity()->GetScheduler();
    EntityManager* entities = scheduler->GetEntityManager();
    // The id is chosen here and not taken from the creation call, so the task can be registered
    // under it before the entity is requested. An answer arriving during that request already
    // finds its task.
    const EntityID id = GenerateEntityID();
    LuaResumeCoroutineTask* task =
        MakeTask(LuaResumeCoroutineTask::Kind::kCreation, 0.0, pendingBehavior, state);
    scheduler->RegisterPendingCreation(id, task);
    if (entities != nullptr) CreateForBehavior(entities, model, length, arguments, id);
    task->DecRefCount();
    return lua_yield(state, 0);
}

}  // namespace

int OpenBlockingCalls(lua_State* state) {
    // An existing table is kept with whatever other functions it holds. A global of another type
    // is replaced.
    if (lua_getglobal(state, "BehaviorAPI") != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        // lua_setglobal pops the value it stores, so a copy is given to it and the table stays for
        // the fields below.
        lua_pushvalue(state, -1);
        lua_setglobal(state, "BehaviorAPI");
    }
    lua_pushcfunction(state, &BehaviorSleep);
    lua_setfield(state, -2, "Sleep");
    lua_pushcfunction(state, &BehaviorSendAndWaitForReply);
    lua_setfield(state, -2, "SendAndWaitForReply");
    lua_pushcfunction(state, &BehaviorCreateEntityAndWait);
    lua_setfield(state, -2, "CreateEntityAndWait");
    lua_pop(state, 1);
    return 0;
}

}  // namespace tun
