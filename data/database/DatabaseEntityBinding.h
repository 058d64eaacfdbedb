// Keeps a JSON object of the database equal to the properties of an entity:
// on each Update after a change, the entity (and every entity it references)
// is exported into the object again.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "data/database/DatabaseEnvironment.h"
#include "data/json/JSONListeners.h"
#include "data/json/JSONObject.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

namespace tov {
class MessageService;
}

class DatabaseEntityBinding;

// What a binding tells its owner after it exported its entity.
class IDatabaseBindingOwner {
public:
    virtual ~IDatabaseBindingOwner() = default;
    virtual void OnBindingExported() {}
};

// Subscribed on the entity framework's entity-change category: an update of
// an exported entity makes its binding dirty, the removal of the bound entity
// unbinds it.
class DatabaseEntityBindingMessageHandler : public tov::IBase {
    TOV_DECLARE_CLASS(DatabaseEntityBindingMessageHandler, 0x07011027)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Message types of the entity framework's entity-change message.
    static constexpr uint32_t kEntityUpdatedType = 0x2004;
    static constexpr uint32_t kEntityRemovedType = 0x2005;

    explicit DatabaseEntityBindingMessageHandler(DatabaseEntityBinding* binding)
        : m_binding(binding) {}

    void HandleEntityChange(tov::IMessage* message, const tov::Category& category);
    // The binding goes before its handler.
    void Detach() { m_binding = nullptr; }

private:
    DatabaseEntityBinding* m_binding;  // back pointer; the binding owns this handler
};

// Main thread only.
class DatabaseEntityBinding : public tov::IBase, public JSONObjectListener {
    TOV_DECLARE_CLASS(DatabaseEntityBinding, 0x07011026)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    using EntitySet = std::set<DatabaseEntityID, std::less<DatabaseEntityID>,
                               tov::StdAllocator<DatabaseEntityID>>;

    // Unbound; subscribes its message handler on the entities' change
    // category when both the message service and the entities exist.
    DatabaseEntityBinding(tov::MessageService* messages, IDatabaseEntitySource* entities);
    ~DatabaseEntityBinding() override;
    DatabaseEntityBinding(const DatabaseEntityBinding&) = delete;
    DatabaseEntityBinding& operator=(const DatabaseEntityBinding&) = delete;

    void SetOwner(IDatabaseBindingOwner* owner) { m_owner = owner; }
    void Bind(JSONObject* object, DatabaseEntityID entity);
    void Unbind();
    // When dirty: exports the entity into the object (when both exist) and
    // tells the owner.
    void Update();

    void SetDirty() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }
    JSONObject* GetObject() const { return m_object; }
    DatabaseEntityID GetEntityID() const { return m_entity; }
    const EntitySet& GetExportedEntities() const { return m_exported; }

    // The entity-change messages, through the handler.
    void OnEntityUpdated(DatabaseEntityID entity);
    void OnEntityRemoved(DatabaseEntityID entity);

    void OnObjectDestroyed(JSONObject* object) override;
    void OnMemberAdded(JSONObject*, JSONKey*, JSONValue*) override {}
    void OnMemberRemoved(JSONObject*, JSONKey*, JSONValue*) override {}
    void OnMemberChanged(JSONObject*, JSONKey*, JSONValue*, JSONValue*) override {}

    IDatabaseEntitySource* GetEntities() const { return m_entities; }

private:
    void Export(DatabaseEntityID entity, JSONObject* object);
    JSONValuePtr ConvertValue(uint32_t type, const DatabasePropertyValue& value) const;

    tov::SmartPointer<tov::MessageService> m_messages;
    IDatabaseEntitySource* m_entities;  // not owned; outlives the binding
    tov::Category m_changeCategory;
    DatabaseEntityID m_entity = kInvalidDatabaseEntityID;
    JSONPtr<JSONObject> m_object;
    IDatabaseBindingOwner* m_owner = nullptr;
    // The bound entity and every entity reached through its references in
    // the last export.
    EntitySet m_exported;
    tov::SmartPointer<DatabaseEntityBindingMessageHandler> m_handler;
    bool m_dirty = false;
    // Entities being exported, outermost first: a reference back to one of
    // them is not followed again.
    std::vector<DatabaseEntityID, tov::StdAllocator<DatabaseEntityID>> m_exporting;
};

using DatabaseEntityBindingPtr = tov::SmartPointer<DatabaseEntityBinding>;
