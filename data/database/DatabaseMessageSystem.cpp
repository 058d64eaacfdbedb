// The database's named-message dispatcher.
#include "data/database/DatabaseMessageSystem.h"

#include <algorithm>
#include <cstring>

// Keeps one flat list of channel and handler pairs and delivers a message inside the sender's
// call. Channel names become interned keys, so a match is a pointer comparison: Register interns
// the name, while the other methods look up a key that must already exist.
TOV_IMPLEMENT_CLASS(DatabaseMessageSystem, tov::IBase)

bool DatabaseMessageSystem::Contains(const JSONKey* channel,
                                     IDatabaseMessageHandler* handler) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.channel.Get() == channel && entry.handler == handler;
    });
}

void DatabaseMessageSystem::Register(const char* channel, IDatabaseMessageHandler* handler) {
    if (channel == nullptr || handler == nullptr) return;
    JSONKeyPtr key = JSONKey::Intern(channel);
    if (key == nullptr || Contains(key, handler)) return;
    m_entries.push_back(Entry{std::move(key), handler});
}

void DatabaseMessageSystem::Unregister(const char* channel, IDatabaseMessageHandler* handler) {
    if (channel == nullptr) return;
    // An unknown name gives a null key. Register stores no entry with a null key, so the search
    // then finds nothing.
    JSONKeyPtr key = JSONKey::Find(channel, std::strlen(channel));
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.channel.Get() == key.Get() && entry.handler == handler;
    });
    if (found != m_entries.end()) m_entries.erase(found);
}

bool DatabaseMessageSystem::IsRegistered(const char* channel,
                                         IDatabaseMessageHandler* handler) const {
    if (channel == nullptr) return false;
    JSONKeyPtr key = JSONKey::Find(channel, std::strlen(channel));
    return key != nullptr && Contains(key, handler);
}

void DatabaseMessageSystem::SendMessage(const char* channel, const tov::utf8string& message,
                                        JSONValue* payload) {
    if (channel == nullptr) return;
    JSONKeyPtr key = JSONKey::Find(channel, std::strlen(channel));
    if (key == nullptr) return;
    // Holds a counted reference, so the payload lives through the loop even if a handler drops the
    // last other one.
    const JSONValuePtr heldPayload(payload);
    // Handlers are copied out first, since one that registers or unregisters during its call
    // changes m_entries and would invalidate an iterator over it.
    std::vector<IDatabaseMessageHandler*, tov::StdAllocator<IDatabaseMessageHandler*>> handlers;
    for (const Entry& entry : m_entries) {
        if (entry.channel.Get() == key.Get()) handlers.push_back(entry.handler);
    }
    for (IDatabaseMessageHandler* handler : handlers) {
        if (Contains(key, handler))
            handler->HandleDatabaseMessage(key->GetText(), message, payload);
    }
}
