// Online tasks: reference counting and their completion callbacks.
#include "game/online/service/OnlineTask.h"

// Gives each task its data object, a plain reference count and a linked list of completion
// callbacks that run in the order added.
TQOnlineTask::TQOnlineTask() : m_data(new JSONObject()) {}

TQOnlineTask::~TQOnlineTask() {
    TQOnlineTaskCallback* callback = m_callbacks;
    while (callback != nullptr) {
        TQOnlineTaskCallback* next = callback->next;
        delete callback;
        callback = next;
    }
}

// The count starts at 0, so releasing a task that was never referenced also destroys it. The
// result is kept in a local because the member is gone after the delete.
int32_t TQOnlineTask::Release() {
    const int32_t count = --m_refCount;
    if (count <= 0) delete this;
    return count;
}

void TQOnlineTask::AddCallback(TQOnlineTask* task, TQOnlineTaskFunction function, void* argument) {
    if (task == nullptr || function == nullptr) return;
    auto* callback = new TQOnlineTaskCallback();
    callback->task = task;
    callback->function = function;
    callback->argument = argument;
    // Walks the links themselves, so an empty list and a filled one are appended to alike.
    TQOnlineTaskCallback** end = &task->m_callbacks;
    while (*end != nullptr) end = &(*end)->next;
    *end = callback;
}

void TQOnlineTask::RunCallbacks(TQOnlineTask* task) {
    if (task == nullptr) return;
    TQOnlineTaskCallback* callback = task->m_callbacks;
    task->m_callbacks = nullptr;
    while (callback != nullptr) {
        // Read before the call and the delete, as the callback is gone afterwards.
        TQOnlineTaskCallback* next = callback->next;
        callback->function(task, callback->argument);
        delete callback;
        callback = next;
    }
}

size_t TQOnlineTask::GetCallbackCount() const {
    size_t count = 0;
    for (const TQOnlineTaskCallback* c = m_callbacks; c != nullptr; c = c->next) ++count;
    return count;
}
