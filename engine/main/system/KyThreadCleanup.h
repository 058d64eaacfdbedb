// The engine's per-thread clean-up: callbacks that run on a thread as it
// ends (pools hand back what the thread cached), newest first. Any thread
// adds and removes; the callbacks run while the registry's lock is held, so
// a callback must not add or remove one.
#pragma once

using KyThreadCleanupCallback = void (*)();

void KyAddThreadCleanupCallback(KyThreadCleanupCallback callback);
// The first entry with the callback, if any.
void KyRemoveThreadCleanupCallback(KyThreadCleanupCallback callback);
// On the ending thread (the scene-graph library's per-thread exit hook).
void KyRunThreadCleanupCallbacks();
