// The online service's unit of work. A task is made on the main thread, given
// its request in its data object and its completion callbacks, and handed to
// the scheduler (OnlineTaskScheduler.h), which owns it from then on: the
// worker thread runs its Run, the main thread retires it by running its
// callbacks and Finish, then destroys it.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Memory/Memory.h"

class TQOnlineTask;
class TQOnlineTaskScheduler;

// A task's state; the worker writes it while the task is released and not
// yet run, the main thread at every other time.
enum TQOnlineTaskState : int32_t {
    kOnlineTaskNew = 0,
    kOnlineTaskQueued = 1,
    kOnlineTaskRunning = 2,
    kOnlineTaskSucceeded = 3,
    kOnlineTaskFailed = 4,
};

using TQOnlineTaskFunction = void (*)(TQOnlineTask* task, void* argument);

// One completion: function(task, argument), run once on the main thread.
struct TQOnlineTaskCallback {
    TOV_DECLARE_ALLOCATION
    TQOnlineTask* task = nullptr;             // the task it completes
    TQOnlineTaskFunction function = nullptr;  // never null once added
    void* argument = nullptr;                 // usually the online service
    TQOnlineTaskCallback* next = nullptr;     // the list's next callback
};

class TQOnlineTask {
public:
    TOV_DECLARE_ALLOCATION

    TQOnlineTask();
    // A task destroyed with callbacks still listed drops them uncalled.
    virtual ~TQOnlineTask();
    TQOnlineTask(const TQOnlineTask&) = delete;
    TQOnlineTask& operator=(const TQOnlineTask&) = delete;

    // Main thread, when queued: false refuses the task.
    virtual bool Accept() = 0;
    // Worker thread: the work. Touches only this task's data object.
    virtual bool Run() = 0;
    // Main thread, when retired (after the callbacks).
    virtual void Finish() = 0;

    // Main thread only: plain counts, the scheduler holds the one reference.
    int32_t AddRef() { return ++m_refCount; }
    // Destroys the task at 0.
    int32_t Release();
    int32_t GetRefCount() const { return m_refCount; }

    // Main thread, before the task is queued.
    static void AddCallback(TQOnlineTask* task, TQOnlineTaskFunction function, void* argument);
    // Detaches the list (callbacks added meanwhile are not run by this call),
    // then runs and deletes each callback in order.
    static void RunCallbacks(TQOnlineTask* task);

    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    TQOnlineTaskScheduler* GetScheduler() const { return m_scheduler; }
    void SetScheduler(TQOnlineTaskScheduler* scheduler) { m_scheduler = scheduler; }
    // Never null: made empty by the constructor.
    JSONObject* GetData() const { return m_data.Get(); }
    size_t GetCallbackCount() const;

private:
    int32_t m_state = kOnlineTaskNew;
    TQOnlineTaskScheduler* m_scheduler = nullptr;  // set by Enqueue
    int32_t m_refCount = 0;
    JSONObjectPtr m_data;
    TQOnlineTaskCallback* m_callbacks = nullptr;  // in the order added
};
