// Commands posted by the UI and scripts: JSON objects whose "Command" member
// names the command. They run on the frame after they were posted.
#pragma once

#include <cstdint>

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

class IDatabaseEnvironment;

// Main thread only.
class DatabaseCommandQueue : public tov::IBase {
    TOV_DECLARE_CLASS(DatabaseCommandQueue, 0x07011028)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    DatabaseCommandQueue();
    ~DatabaseCommandQueue() override = default;

    // Queued when its "Command" member is a string with text; false
    // otherwise (dropped without a message).
    bool Post(JSONObject* command);
    // Takes every pending command out at once (so that commands posted while
    // they run wait for the next frame) and dispatches each object in order
    // through the environment (the session's runs the UI command table, then
    // the "DatabaseCommandHandler" entities); each is the current command
    // only while it is dispatched.
    void Step(IDatabaseEnvironment& environment);

    uint32_t GetPendingCount() const { return m_pending->GetCount(); }
    // The command being dispatched; null outside a dispatch.
    JSONObject* GetCurrentCommand() const { return m_current; }

private:
    JSONPtr<JSONArray> m_pending;
    JSONPtr<JSONObject> m_current;
};

using DatabaseCommandQueuePtr = tov::SmartPointer<DatabaseCommandQueue>;
