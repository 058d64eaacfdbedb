// Entity trees as JSON documents.
#include "data/modules/EntityDocuments.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

namespace {

// One document's walk: its depth now and the entities met so far. The first
// limit passed is logged once and ends the walk.
struct Walk {
    const TQEntityDocumentWorld& world;
    uint32_t entities = 0;
    bool stopped = false;

    bool Enter(int32_t depth, const char* what) {
        if (stopped) return false;
        if (depth > kEntityDocumentMaxDepth) {
            TOV_LOG(tov::kLogErr1, "entity document: %s nests deeper than %d; stopped", what,
                    kEntityDocumentMaxDepth);
            stopped = true;
        } else if (++entities > kEntityDocumentMaxEntities) {
            TOV_LOG(tov::kLogErr1, "entity document: %s holds more than %u entities; stopped",
                    what, kEntityDocumentMaxEntities);
            stopped = true;
        }
        return !stopped;
    }
};

JSONKeyPtr Key(const char* text) {
    return JSONKey::Intern(text);
}

bool IsAssociative(tun::Entity* entity, const tov::utf8string& name) {
    uint32_t count = 0;
    return entity->GetPropertyCountByName(name, count) == 0;
}

tun::Entity* Referred(const Walk& walk, tun::EntityID id) {
    return walk.world.entities != nullptr && id != tun::kInvalidEntityID
               ? walk.world.entities->LookupEntity(id)
               : nullptr;
}

// ---- Values to JSON.

// The value under `key` (empty: the scalar) as JSON; null when the entity
// has none or the type is not one a document keeps. `onlyChanged` drops
// JSON-typed scalars equal to the model's default.
JSONValuePtr ValueJSON(tun::Entity* entity, tun::PropertyID id, tov::ClassID type,
                       const tov::utf8string* key, bool onlyChanged) {
    auto get = [&](void* out) {
        return key != nullptr ? entity->GetPropertyValueByKey(id, *key, out, type) == 0
                              : entity->GetPropertyValue(id, out, type) == 0;
    };
    auto same = [&](const auto& value) {
        if (!onlyChanged || key != nullptr) return false;
        std::remove_const_t<std::remove_reference_t<decltype(value)>> fallback{};
        return entity->GetDefaultPropertyValue(id, &fallback, type) == 0 && fallback == value;
    };
    char text[64];
    switch (type) {
        case tun::BooleanType::kDataType: {
            bool value = false;
            if (!get(&value) || same(value)) return nullptr;
            return JSONValuePtr(JSONBoolean::Get(value));
        }
#define FV_NUMBER_CASE(Type)                                          \
    case Type::kDataType: {                                           \
        Type::Value value{};                                          \
        if (!get(&value) || same(value)) return nullptr;              \
        return JSONValuePtr(JSONNumber::Create(double(value)).Get()); \
    }
            FV_NUMBER_CASE(tun::SInt16Type)
            FV_NUMBER_CASE(tun::UInt16Type)
            FV_NUMBER_CASE(tun::SInt32Type)
            FV_NUMBER_CASE(tun::UInt32Type)
            FV_NUMBER_CASE(tun::Float32Type)
#undef FV_NUMBER_CASE
        case tun::StringType::kDataType: {
            tov::utf8string value;
            if (!get(&value) || same(value)) return nullptr;
            return JSONValuePtr(new JSONString(value.c_str()));
        }
        case tun::SInt64Type::kDataType: {
            int64_t value = 0;
            if (!get(&value)) return nullptr;
            std::snprintf(text, sizeof(text), "%" PRId64, value);
            return JSONValuePtr(new JSONString(text));
        }
        case tun::UInt64Type::kDataType: {
            uint64_t value = 0;
            if (!get(&value)) return nullptr;
            std::snprintf(text, sizeof(text), "%" PRIu64, value);
            return JSONValuePtr(new JSONString(text));
        }
        case tun::Float64Type::kDataType: {
            double value = 0.0;
            if (!get(&value)) return nullptr;
            std::snprintf(text, sizeof(text), "%f", value);
            return JSONValuePtr(new JSONString(text));
        }
        default:
            return nullptr;
    }
}

bool WriteEntity(Walk& walk, tun::Entity* entity, JSONObject* out, int32_t depth);

JSONValuePtr NestedJSON(Walk& walk, tun::Entity* referred, int32_t depth) {
    JSONObjectPtr nested = new JSONObject();
    if (!WriteEntity(walk, referred, nested.Get(), depth)) return nullptr;
    return JSONValuePtr(nested.Get());
}

bool WriteEntity(Walk& walk, tun::Entity* entity, JSONObject* out, int32_t depth) {
    tun::FlatModel* model = entity->GetModel();
    if (model == nullptr || !walk.Enter(depth, model->GetName().c_str())) return false;
    out->SetBoolMember(Key("isModel"), true);
    out->SetStringMember(Key("model"), model->GetName().c_str());
    JSONObjectPtr properties = out->SetNewObjectMember(Key("Properties"));
    tun::TextList names;
    model->GetPropertyNames(names);
    for (const tov::utf8string& name : names) {
        tov::ClassID type = 0;
        if (entity->GetPropertyTypeByName(name, type) != 0) continue;
        const tun::PropertyDescriptor* descriptor = model->FindPropertyByName(name);
        if (descriptor == nullptr || descriptor->HasTrait(tun::PropertyTrait_Mutable)) continue;
        const tun::PropertyID id = descriptor->GetID();
        const JSONKeyPtr member = Key(name.c_str());
        if (IsAssociative(entity, name)) {
            tun::PropertyKeyList keys;
            entity->GetPropertyKeysByName(name, keys);
            if (keys.empty()) continue;
            JSONObjectPtr set = properties->SetNewObjectMember(member);
            set->SetBoolMember(Key("isSet"), true);
            if (type == tun::kEntityRefDataType) set->SetBoolMember(Key("isModel"), true);
            JSONObjectPtr values = set->SetNewObjectMember(Key("Set"));
            for (const tov::utf8string& key : keys) {
                JSONValuePtr value;
                if (type == tun::kEntityRefDataType) {
                    tun::EntityID ref = tun::kInvalidEntityID;
                    entity->GetPropertyValueByKey(id, key, &ref, type);
                    tun::Entity* referred = Referred(walk, ref);
                    if (referred == nullptr) continue;
                    value = NestedJSON(walk, referred, depth + 1);
                    if (walk.stopped) return false;
                } else {
                    value = ValueJSON(entity, id, type, &key, false);
                }
                if (value != nullptr) values->SetMember(Key(key.c_str()), value);
            }
        } else if (type == tun::kEntityRefDataType) {
            tun::EntityID ref = tun::kInvalidEntityID;
            entity->GetPropertyValue(id, &ref, type);
            tun::Entity* referred = Referred(walk, ref);
            if (referred == nullptr) continue;
            JSONValuePtr value = NestedJSON(walk, referred, depth + 1);
            if (walk.stopped) return false;
            if (value != nullptr) properties->SetMember(member, value);
        } else if (JSONValuePtr value = ValueJSON(entity, id, type, nullptr, true)) {
            properties->SetMember(member, value);
        }
    }
    return true;
}

// ---- JSON to values.

template <typename T>
bool FitInteger(double number, T& out) {
    if (!std::isfinite(number)) return false;
    const double whole = std::trunc(number);
    if (whole < double(std::numeric_limits<T>::min()) ||
        whole > double(std::numeric_limits<T>::max()))
        return false;
    out = T(whole);
    return true;
}

// Stores the JSON value under `key` (null: the scalar); a value of another
// kind than the property needs, or a number that does not fit, is refused.
bool StoreValue(tun::Entity* entity, tun::PropertyID id, tov::ClassID type,
                const tov::utf8string* key, const JSONValue& value) {
    auto set = [&](const void* data) {
        return key != nullptr ? entity->SetPropertyValueByKey(id, *key, data, type) == 0
                              : entity->SetPropertyValue(id, data, type) == 0;
    };
    const JSONNumber* number = value.AsNumber();
    const JSONString* string = value.AsString();
    switch (type) {
        case tun::BooleanType::kDataType: {
            const JSONBoolean* boolean = value.AsBoolean();
            if (boolean == nullptr) return false;
            const bool flag = boolean->GetValue();
            return set(&flag);
        }
#define FV_INTEGER_CASE(Type)                                                                   \
    case Type::kDataType: {                                                                     \
        Type::Value whole{};                                                                    \
        return number != nullptr && FitInteger(number->GetValue(), whole) && set(&whole);       \
    }
            FV_INTEGER_CASE(tun::SInt16Type)
            FV_INTEGER_CASE(tun::UInt16Type)
            FV_INTEGER_CASE(tun::SInt32Type)
            FV_INTEGER_CASE(tun::UInt32Type)
#undef FV_INTEGER_CASE
        case tun::Float32Type::kDataType: {
            if (number == nullptr) return false;
            const double wide = number->GetValue();
            if (!std::isfinite(wide) || std::fabs(wide) > double(std::numeric_limits<float>::max()))
                return false;
            const float narrow = float(wide);
            return set(&narrow);
        }
        case tun::StringType::kDataType: {
            if (string == nullptr) return false;
            const tov::utf8string text(string->GetText());
            return set(&text);
        }
        case tun::SInt64Type::kDataType:
        case tun::UInt64Type::kDataType:
        case tun::Float64Type::kDataType: {
            if (string == nullptr) return false;
            const char* text = string->GetText();
            char* end = nullptr;
            errno = 0;
            if (type == tun::SInt64Type::kDataType) {
                const long long parsed = std::strtoll(text, &end, 10);
                const int64_t whole = parsed;
                return end != text && *end == '\0' && errno == 0 && set(&whole);
            }
            if (type == tun::UInt64Type::kDataType) {
                if (text[0] == '-') return false;
                const unsigned long long parsed = std::strtoull(text, &end, 10);
                const uint64_t whole = parsed;
                return end != text && *end == '\0' && errno == 0 && set(&whole);
            }
            const double parsed = std::strtod(text, &end);
            return end != text && *end == '\0' && std::isfinite(parsed) && set(&parsed);
        }
        default:
            return false;
    }
}

bool ReadEntity(Walk& walk, const JSONObject& document, tun::Entity* entity, int32_t depth);

bool BoolMember(const JSONObject& object, const char* name) {
    bool flag = false;
    return object.GetBoolMember(Key(name), flag) && flag;
}

// A new entity of the nested object's model, filled from it; null when it
// cannot be made.
tun::EntityPtr SpawnNested(Walk& walk, const JSONObject& nested, int32_t depth) {
    const TQEntityDocumentWorld& world = walk.world;
    if (world.entities == nullptr || world.models == nullptr) return nullptr;
    tov::utf8string modelName;
    nested.GetStringMember(Key("model"), modelName);
    tun::EntityPtr spawned = world.models->FactoryEntity(modelName, tun::kInvalidEntityID, true);
    if (spawned == nullptr && !world.fallbackModel.empty())
        spawned = world.models->FactoryEntity(world.fallbackModel, tun::kInvalidEntityID, true);
    if (spawned == nullptr || !world.entities->AddEntity(spawned, nullptr)) {
        TOV_LOG(tov::kLogErr1, "entity document: no entity of model \"%s\" could be made",
                modelName.c_str());
        return nullptr;
    }
    ReadEntity(walk, nested, spawned.Get(), depth);
    return spawned;
}

bool ReadEntity(Walk& walk, const JSONObject& document, tun::Entity* entity, int32_t depth) {
    if (!walk.Enter(depth, "a document")) return false;
    JSONObjectPtr properties;
    if (!document.GetObjectMember(Key("Properties"), properties) || properties == nullptr)
        return true;
    for (const auto& member : properties->GetMembers()) {
        const tov::utf8string name(JSONKeyText(member.key));
        tov::ClassID type = 0;
        if (entity->GetPropertyTypeByName(name, type) != 0) continue;
        const tun::PropertyID id = entity->GetPropertyIDByName(name);
        const JSONValue* value = member.value.Get();
        if (value == nullptr) continue;
        const JSONObject* object = value->AsObject();
        if (object == nullptr) {
            StoreValue(entity, id, type, nullptr, *value);
            continue;
        }
        const bool isModel = BoolMember(*object, "isModel");
        const bool isSet = BoolMember(*object, "isSet");
        JSONObjectPtr set;
        if (isSet && (!object->GetObjectMember(Key("Set"), set) || set == nullptr)) continue;
        if (isModel && isSet) {
            if (type != tun::kEntityRefDataType) continue;
            for (const auto& entry : set->GetMembers()) {
                const JSONObject* nested = entry.value != nullptr ? entry.value->AsObject() : nullptr;
                if (nested == nullptr) continue;
                tun::EntityPtr spawned = SpawnNested(walk, *nested, depth + 1);
                if (walk.stopped) return false;
                if (spawned == nullptr) continue;
                const tun::EntityID ref = spawned->GetID();
                entity->SetPropertyValueByKey(id, tov::utf8string(JSONKeyText(entry.key)), &ref,
                                              type);
            }
        } else if (isModel) {
            if (type != tun::kEntityRefDataType) continue;
            tun::EntityPtr spawned = SpawnNested(walk, *object, depth + 1);
            if (walk.stopped) return false;
            if (spawned == nullptr) continue;
            const tun::EntityID ref = spawned->GetID();
            entity->SetPropertyValue(id, &ref, type);
        } else if (isSet) {
            for (const auto& entry : set->GetMembers()) {
                if (entry.value == nullptr) continue;
                const tov::utf8string key(JSONKeyText(entry.key));
                StoreValue(entity, id, type, &key, *entry.value);
            }
        }
    }
    return true;
}

}  // namespace

bool TQWriteEntityJSON(const TQEntityDocumentWorld& world, tun::Entity* entity, JSONObject* out) {
    if (entity == nullptr || out == nullptr) return false;
    Walk walk{world};
    return WriteEntity(walk, entity, out, 1) && !walk.stopped;
}

bool TQReadEntityJSON(const TQEntityDocumentWorld& world, const JSONObject* document,
                      tun::Entity* entity) {
    if (entity == nullptr || document == nullptr) return false;
    Walk walk{world};
    return ReadEntity(walk, *document, entity, 1) && !walk.stopped;
}
