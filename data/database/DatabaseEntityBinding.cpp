// The entity binding: exporting an entity's properties into a JSON object and
// following the entity framework's change messages.
#include "data/database/DatabaseEntityBinding.h"

#include <algorithm>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "tov/Math/ValueText.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"

// Turns entity-change messages into a fresh JSON copy of an entity. Two static records pass the
// messages to the handler, which asks the entity source which entity is meant and tells the
// binding. An update merely marks the binding dirty, and the next Update does the export, so
// several changes between two Updates cost one export. Export recurses through entity references,
// collecting in one set the entities whose later changes matter and keeping on a stack the path it
// is on.
TOV_IMPLEMENT_CLASS(DatabaseEntityBinding, tov::IBase)
TOV_IMPLEMENT_CLASS(DatabaseEntityBindingMessageHandler, tov::IBase)

namespace {

// The entity framework's change message belongs to a higher layer: the
// record takes any message of the type and lets the entity source read it.
// The framework registers its own message factory for the types.
class EntityChangeRecord final : public tov::MessageHandlerRecord {
public:
    explicit EntityChangeRecord(uint32_t messageType)
        : MessageHandlerRecord(messageType, DatabaseEntityBindingMessageHandler::kClassID) {}

    void Invoke(tov::IBase* subscriber, tov::IMessage* message,
                const tov::Category& category) const override {
        if (subscriber == nullptr || message == nullptr) return;
        void* target = nullptr;
        // The cast from void* below is valid only for the class that was asked for, so the
        // subscriber is queried by the handler's class ID first. Any other subscriber is passed
        // over.
        if (!subscriber->QueryInterface(GetTargetClassID(), &target) || target == nullptr) return;
        static_cast<DatabaseEntityBindingMessageHandler*>(target)->HandleEntityChange(message,
                                                                                      category);
    }
    void RegisterFactory(tov::MessageFactory*) const override {}
};

const EntityChangeRecord s_entityUpdated(DatabaseEntityBindingMessageHandler::kEntityUpdatedType);
const EntityChangeRecord s_entityRemoved(DatabaseEntityBindingMessageHandler::kEntityRemovedType);

}  // namespace

void DatabaseEntityBindingMessageHandler::HandleEntityChange(tov::IMessage* message,
                                                             const tov::Category&) {
    // The first test covers a handler that was detached but is still referenced somewhere; the
    // second a binding made without an entity source.
    if (m_binding == nullptr || m_binding->GetEntities() == nullptr) return;
    DatabaseEntityID entity = kInvalidDatabaseEntityID;
    if (!m_binding->GetEntities()->GetChangedEntityID(message, entity)) return;
    if (message->GetClassID() == kEntityUpdatedType) {
        m_binding->OnEntityUpdated(entity);
    } else if (message->GetClassID() == kEntityRemovedType) {
        m_binding->OnEntityRemoved(entity);
    }
}

DatabaseEntityBinding::DatabaseEntityBinding(tov::MessageService* messages,
                                             IDatabaseEntitySource* entities)
    : m_messages(messages), m_entities(entities) {
    m_handler = new DatabaseEntityBindingMessageHandler(this);
    if (m_messages != nullptr && m_entities != nullptr) {
        // The category is kept in a member so that the destructor unsubscribes with the same one,
        // under the same condition as here.
        m_changeCategory = m_entities->GetEntityChangeCategory();
        m_messages->Subscribe(m_handler, &m_changeCategory, 0, false);
    }
}

// The handler is reference counted and may outlive the binding. It is unsubscribed first and then
// loses its back pointer, so a message that still reaches it finds no binding to call.
DatabaseEntityBinding::~DatabaseEntityBinding() {
    Unbind();
    if (m_messages != nullptr && m_entities != nullptr) {
        m_messages->Unsubscribe(m_handler, &m_changeCategory, false);
    }
    m_handler->Detach();
    m_handler = nullptr;
    m_exported.clear();
}

// Leaves the old object first, so that the binding listens to one object at a time. Binding by
// itself exports nothing: Update waits for SetDirty or for a change to an entity of the last
// export.
void DatabaseEntityBinding::Bind(JSONObject* object, DatabaseEntityID entity) {
    Unbind();
    m_object = object;
    m_entity = entity;
    if (m_object != nullptr) m_object->AddListener(this);
}

void DatabaseEntityBinding::Unbind() {
    m_entity = kInvalidDatabaseEntityID;
    if (m_object == nullptr) return;
    m_object->RemoveListener(this);
    m_object = nullptr;
}

// Detaching leaves the pointer null without a release, so a later Unbind does not try to remove a
// listener from an object that is gone.
void DatabaseEntityBinding::OnObjectDestroyed(JSONObject* object) {
    // The object is going: its count is no longer ours to release.
    if (object == m_object.Get()) m_object.Detach();
    m_entity = kInvalidDatabaseEntityID;
}

// References count too. If entity 1 is bound and refers to 2, an update of 2 marks the binding
// dirty, while an update of an entity outside the last export does nothing.
void DatabaseEntityBinding::OnEntityUpdated(DatabaseEntityID entity) {
    if (m_exported.count(entity) != 0) m_dirty = true;
}

// Removal of an entity that is merely referenced changes nothing here; its copy stays in the
// object until the next export, which no longer finds it.
void DatabaseEntityBinding::OnEntityRemoved(DatabaseEntityID entity) {
    if (entity == m_entity) Unbind();
}

void DatabaseEntityBinding::Update() {
    if (!m_dirty) return;
    // Cleared before the export, so a change reported during it sets the flag again for the next
    // Update. It is also cleared when nothing can be exported, so a Bind made after that needs its
    // own SetDirty.
    m_dirty = false;
    if (m_object == nullptr || m_entity == kInvalidDatabaseEntityID || m_entities == nullptr ||
        !m_entities->EntityExists(m_entity)) {
        return;
    }
    // Filled anew by Export; entities that are no longer referenced then stop marking the binding
    // dirty.
    m_exported.clear();
    // Held: the export announces changes to listeners that may drop it.
    JSONPtr<JSONObject> object = m_object;
    Export(m_entity, object);
    if (m_owner != nullptr) m_owner->OnBindingExported();
}

// The object is emptied first, so members of properties that have gone do not linger. The stack
// holds only the current path: if A refers to B and B back to A, B's copy has no member for A, but
// if A refers to B and C and both refer to D, D is written out under each.
void DatabaseEntityBinding::Export(DatabaseEntityID entity, JSONObject* object) {
    object->Clear();
    m_exported.insert(entity);
    // Entity references may form a cycle; a reference back to an entity
    // being exported would recurse forever.
    m_exporting.push_back(entity);
    auto followable = [this](DatabaseEntityID referenced) {
        return referenced != kInvalidDatabaseEntityID && m_entities->EntityExists(referenced) &&
               std::find(m_exporting.begin(), m_exporting.end(), referenced) == m_exporting.end();
    };

    DatabaseStringList names;
    m_entities->GetPropertyNames(entity, names);
    for (const tov::utf8string& name : names) {
        uint32_t type = 0;
        if (!m_entities->IsPropertyExported(entity, name) ||
            !m_entities->GetPropertyType(entity, name, type)) {
            continue;
        }
        DatabaseStringList keys;
        const bool collection = m_entities->GetPropertyKeys(entity, name, keys);
        JSONKeyPtr key = JSONKey::Intern(name.c_str());
        DatabasePropertyValue value;
        if (type == kPropertyEntityReference) {
            if (!collection) {
                // A single reference that can't be followed leaves its member out altogether
                // instead of writing a null.
                if (m_entities->GetPropertyValue(entity, name, nullptr, type, value) &&
                    followable(value.entity)) {
                    JSONPtr<JSONObject> nested = object->SetNewObjectMember(key);
                    Export(value.entity, nested);
                }
                continue;
            }
            JSONPtr<JSONArray> list = object->SetNewArrayMember(key);
            for (const tov::utf8string& item : keys) {
                // Reset for each item, so that nothing read for the previous key carries over.
                value = DatabasePropertyValue();
                // Skipped items leave no gap. With keys a, b and c where b can't be followed, the
                // list has two elements and c sits at index 1, so positions need not match the
                // keys.
                if (!m_entities->GetPropertyValue(entity, name, &item, type, value) ||
                    !followable(value.entity)) {
                    continue;
                }
                JSONPtr<JSONObject> nested(new JSONObject());
                list->Append(nested);
                Export(value.entity, nested);
            }
            continue;
        }
        if (!collection) {
            if (m_entities->GetPropertyValue(entity, name, nullptr, type, value)) {
                object->SetMember(key, ConvertValue(type, value));
            }
            continue;
        }
        // The array is created before any item is read, so an empty collection shows as an empty
        // array, not as a missing member.
        JSONPtr<JSONArray> list = object->SetNewArrayMember(key);
        for (const tov::utf8string& item : keys) {
            value = DatabasePropertyValue();
            if (m_entities->GetPropertyValue(entity, name, &item, type, value)) {
                list->Append(ConvertValue(type, value));
            }
        }
    }
    // Nothing between the push and this line returns early, which keeps the stack balanced for the
    // caller's next reference.
    m_exporting.pop_back();
}

// Integers of every width go through double, which is exact up to 2^53. Vectors, matrices and
// asset IDs become strings, since they have no JSON kind of their own.
JSONValuePtr DatabaseEntityBinding::ConvertValue(uint32_t type,
                                                 const DatabasePropertyValue& value) const {
    tov::utf8string text;
    const float* f = value.floats;
    switch (type) {
        case kPropertyBool:
            return JSONValuePtr(JSONBoolean::Get(value.boolean));
        case kPropertyChar:
        case kPropertyString:
            return JSONValuePtr(new JSONString(value.text));
        case kPropertySInt8:
        case kPropertySInt16:
        case kPropertySInt32:
        case kPropertySInt64:
            return JSONNumber::Create(static_cast<double>(value.signedValue));
        case kPropertyUInt8:
        case kPropertyUInt16:
        case kPropertyUInt32:
        case kPropertyUInt64:
            return JSONNumber::Create(static_cast<double>(value.unsignedValue));
        case kPropertyFloat32:
        case kPropertyFloat64:
            return JSONNumber::Create(value.real);
        case kPropertyFloat2:
            tov::FormatPoint2(tov::Point2{f[0], f[1]}, text);
            break;
        case kPropertyPoint3:
            tov::FormatPoint3(tov::Point3{f[0], f[1], f[2]}, text);
            break;
        // Three floats of this type use the colour format, while a point with as many floats uses
        // the point format, so the type and not the float count decides the text.
        case kPropertyFloat3:
            tov::FormatColor(tov::Color{f[0], f[1], f[2]}, text);
            break;
        case kPropertyFloat4:
            tov::FormatColorA(tov::ColorA{f[0], f[1], f[2], f[3]}, text);
            break;
        case kPropertyMatrix3: {
            tov::Matrix3 matrix;
            // The nine floats lie row by row: f[5] goes to row 1, column 2, because 1 * 3 + 2 = 5.
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column)
                    matrix.m[row][column] = f[row * 3 + column];
            }
            tov::FormatMatrix3(matrix, text);
            break;
        }
        case kPropertyAssetID:
            text = value.assetId.ToString();
            break;
        // A type without a case still gives a value, so the member or list element is present and
        // null.
        default:
            return JSONValuePtr(new JSONNull());
    }
    return JSONValuePtr(new JSONString(text));
}
