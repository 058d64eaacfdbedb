// Named messages with a JSON payload, delivered at once to the handlers
// registered for their channel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/json/JSONKey.h"
#include "data/json/JSONValue.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

// Receives the messages of the channels it is registered for.
class IDatabaseMessageHandler {
public:
    virtual ~IDatabaseMessageHandler() = default;
    // The payload may be null; it is held for the duration of the call.
    virtual void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                                       JSONValue* payload) = 0;
};

// Main thread only. Handlers are not owned; they may register and unregister
// (themselves or others) while a message is delivered.
class DatabaseMessageSystem : public tov::IBase {
    TOV_DECLARE_CLASS(DatabaseMessageSystem, 0x07011029)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    DatabaseMessageSystem() = default;
    ~DatabaseMessageSystem() override = default;

    // Appended after the channel's other handlers; no change when present.
    void Register(const char* channel, IDatabaseMessageHandler* handler);
    void Unregister(const char* channel, IDatabaseMessageHandler* handler);
    bool IsRegistered(const char* channel, IDatabaseMessageHandler* handler) const;

    // Calls the channel's handlers in registration order; a handler that was
    // unregistered before its turn is skipped, one registered meanwhile
    // waits for the next message.
    void SendMessage(const char* channel, const tov::utf8string& message, JSONValue* payload);

    size_t GetHandlerCount() const { return m_entries.size(); }

    // A link that tells a handler whether this system still exists: a
    // handler that may outlive the system unregisters through it, and only
    // while it can be locked.
    std::weak_ptr<DatabaseMessageSystem* const> GetWeakLink() const { return m_self; }

private:
    struct Entry {
        JSONKeyPtr channel;  // interned: equal names are one key
        IDatabaseMessageHandler* handler;
    };
    using EntryVector = std::vector<Entry, tov::StdAllocator<Entry>>;

    bool Contains(const JSONKey* channel, IDatabaseMessageHandler* handler) const;

    // Registration order.
    EntryVector m_entries;
    // Expires with the system (the weak links' target).
    std::shared_ptr<DatabaseMessageSystem* const> m_self = std::make_shared<DatabaseMessageSystem* const>(this);
};

using DatabaseMessageSystemPtr = tov::SmartPointer<DatabaseMessageSystem>;
