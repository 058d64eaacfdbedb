// Entity trees as JSON documents.
#include "data/modules/EntityDocuments.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <type_traits>
#include <limits>

#include <tinyxml.h>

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
#include "tov/Math/ValueText.h"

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

// The types kept only as their text form (characters, vectors, colours,
// matrices, asset ids), always written.
template <typename Type, typename Get>
JSONValuePtr TextFormJSON(const Get& get) {
    typename Type::Value value{};
    tov::utf8string text;
    if (!get(&value) || !tov::FormatValueOfType(Type::kDataType, &value, text)) return nullptr;
    return JSONValuePtr(new JSONString(text.c_str()));
}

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
        case tun::CharType::kDataType:
            return TextFormJSON<tun::CharType>(get);
        case tun::Point2Type::kDataType:
            return TextFormJSON<tun::Point2Type>(get);
        case tun::Point3Type::kDataType:
            return TextFormJSON<tun::Point3Type>(get);
        case tun::Matrix3Type::kDataType:
            return TextFormJSON<tun::Matrix3Type>(get);
        case tun::ColorType::kDataType:
            return TextFormJSON<tun::ColorType>(get);
        case tun::ColorAType::kDataType:
            return TextFormJSON<tun::ColorAType>(get);
        case tun::AssetIDType::kDataType:
            return TextFormJSON<tun::AssetIDType>(get);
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

bool StoreText(tun::Entity* entity, tun::PropertyID id, tov::ClassID type,
               const tov::utf8string* key, const char* text);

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
        case tun::Float64Type::kDataType:
        case tun::CharType::kDataType:
        case tun::Point2Type::kDataType:
        case tun::Point3Type::kDataType:
        case tun::Matrix3Type::kDataType:
        case tun::ColorType::kDataType:
        case tun::ColorAType::kDataType:
        case tun::AssetIDType::kDataType:
            return string != nullptr && StoreText(entity, id, type, key, string->GetText());
        default:
            return false;
    }
}

// Whether every component of a parsed value is a finite number.
bool AllFinite(const float* components, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(components[i])) return false;
    }
    return true;
}
bool IsFinite(const tov::Point2& v) {
    const float c[] = {v.x, v.y};
    return AllFinite(c, 2);
}
bool IsFinite(const tov::Point3& v) {
    const float c[] = {v.x, v.y, v.z};
    return AllFinite(c, 3);
}
bool IsFinite(const tov::Color& v) {
    const float c[] = {v.r, v.g, v.b};
    return AllFinite(c, 3);
}
bool IsFinite(const tov::ColorA& v) {
    const float c[] = {v.r, v.g, v.b, v.a};
    return AllFinite(c, 4);
}
bool IsFinite(const tov::Matrix3& v) {
    return AllFinite(&v.m[0][0], 9);
}
bool IsFinite(const tov::utf8char_t&) {
    return true;
}
bool IsFinite(const tov::AssetID&) {
    return true;
}

// A text-form value parsed from the type's starting value ((0, 0, 0, 1) for
// a colour with alpha); a text that does not parse whole, or a component
// that is not finite, is refused and the property keeps its value.
template <typename Type, typename Set>
bool StoreTextForm(const char* text, const Set& set) {
    typename Type::Value value{};
    if constexpr (std::is_same_v<Type, tun::ColorAType>) value.a = 1.0f;
    if (!tov::ParseValueOfType(Type::kDataType, tov::utf8string(text), &value) || !IsFinite(value))
        return false;
    return set(&value);
}

// Stores the text form under `key` (null: the scalar): booleans "1"/"true"
// and "0"/"false" in any case, whole decimal numbers that fit the width,
// finite floats, texts as they stand. Anything else is refused.
bool StoreText(tun::Entity* entity, tun::PropertyID id, tov::ClassID type,
               const tov::utf8string* key, const char* text) {
    auto set = [&](const void* data) {
        return key != nullptr ? entity->SetPropertyValueByKey(id, *key, data, type) == 0
                              : entity->SetPropertyValue(id, data, type) == 0;
    };
    if (text == nullptr) return false;
    if (type == tun::StringType::kDataType) {
        const tov::utf8string value(text);
        return set(&value);
    }
    if (type == tun::BooleanType::kDataType) {
        bool flag = false;
        if (strcasecmp(text, "1") == 0 || strcasecmp(text, "true") == 0)
            flag = true;
        else if (!(strcasecmp(text, "0") == 0 || strcasecmp(text, "false") == 0))
            return false;
        return set(&flag);
    }
    char* end = nullptr;
    errno = 0;
    auto whole = [&](auto& out) {
        using T = std::remove_reference_t<decltype(out)>;
        if constexpr (std::is_signed_v<T>) {
            const long long parsed = std::strtoll(text, &end, 10);
            if (end == text || *end != '\0' || errno != 0 ||
                parsed < static_cast<long long>(std::numeric_limits<T>::min()) ||
                parsed > static_cast<long long>(std::numeric_limits<T>::max()))
                return false;
            out = T(parsed);
        } else {
            if (text[0] == '-') return false;
            const unsigned long long parsed = std::strtoull(text, &end, 10);
            if (end == text || *end != '\0' || errno != 0 ||
                parsed > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                return false;
            out = T(parsed);
        }
        return set(&out);
    };
    switch (type) {
        case tun::SInt16Type::kDataType: {
            int16_t value = 0;
            return whole(value);
        }
        case tun::UInt16Type::kDataType: {
            uint16_t value = 0;
            return whole(value);
        }
        case tun::SInt32Type::kDataType: {
            int32_t value = 0;
            return whole(value);
        }
        case tun::UInt32Type::kDataType: {
            uint32_t value = 0;
            return whole(value);
        }
        case tun::SInt64Type::kDataType: {
            int64_t value = 0;
            return whole(value);
        }
        case tun::UInt64Type::kDataType: {
            uint64_t value = 0;
            return whole(value);
        }
        case tun::Float32Type::kDataType: {
            const double parsed = std::strtod(text, &end);
            if (end == text || *end != '\0' || !std::isfinite(parsed) ||
                std::fabs(parsed) > double(std::numeric_limits<float>::max()))
                return false;
            const float narrow = float(parsed);
            return set(&narrow);
        }
        case tun::Float64Type::kDataType: {
            const double parsed = std::strtod(text, &end);
            return end != text && *end == '\0' && std::isfinite(parsed) && set(&parsed);
        }
        case tun::CharType::kDataType:
            return StoreTextForm<tun::CharType>(text, set);
        case tun::Point2Type::kDataType:
            return StoreTextForm<tun::Point2Type>(text, set);
        case tun::Point3Type::kDataType:
            return StoreTextForm<tun::Point3Type>(text, set);
        case tun::Matrix3Type::kDataType:
            return StoreTextForm<tun::Matrix3Type>(text, set);
        case tun::ColorType::kDataType:
            return StoreTextForm<tun::ColorType>(text, set);
        case tun::ColorAType::kDataType:
            return StoreTextForm<tun::ColorAType>(text, set);
        case tun::AssetIDType::kDataType:
            return StoreTextForm<tun::AssetIDType>(text, set);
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

//===--- [SECTION] the XML form of older saves ---------------------------===//

namespace {

const char* Attribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value != nullptr ? value : "";
}

// "type" as a signed 32-bit decimal; a missing or bad one is 0, no type.
tov::ClassID TypeAttribute(const TiXmlElement& element) {
    const char* text = element.Attribute("type");
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
        return 0;
    return tov::ClassID(uint32_t(int32_t(parsed)));
}

tun::EntityPtr SpawnByName(Walk& walk, const char* modelName) {
    const TQEntityDocumentWorld& world = walk.world;
    if (world.entities == nullptr || world.models == nullptr) return nullptr;
    tun::EntityPtr spawned =
        world.models->FactoryEntity(tov::utf8string(modelName), tun::kInvalidEntityID, true);
    if (spawned == nullptr && !world.fallbackModel.empty())
        spawned = world.models->FactoryEntity(world.fallbackModel, tun::kInvalidEntityID, true);
    if (spawned == nullptr || !world.entities->AddEntity(spawned, nullptr)) {
        TOV_LOG(tov::kLogErr1, "entity document: no entity of model \"%s\" could be made",
                modelName);
        return nullptr;
    }
    return spawned;
}

bool ReadXml(Walk& walk, const TiXmlElement& element, tun::Entity* entity, int32_t depth) {
    if (!walk.Enter(depth, "a document")) return false;
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string tag = child->ValueStr();
        const tov::utf8string name(Attribute(*child, "name"));
        const tun::PropertyID id = entity->GetPropertyIDByName(name);
        tov::ClassID type = 0;
        if (id == 0 || entity->GetPropertyDataType(id, type) != 0) continue;
        if (tag == "field") {
            const tov::ClassID written = TypeAttribute(*child);
            if (written == type) StoreText(entity, id, type, nullptr, child->Attribute("value"));
        } else if (tag == "fields") {
            if (TypeAttribute(*child) != type) continue;
            for (const TiXmlElement* field = child->FirstChildElement("field"); field != nullptr;
                 field = field->NextSiblingElement("field")) {
                const tov::utf8string key(Attribute(*field, "key"));
                StoreText(entity, id, type, &key, field->Attribute("value"));
            }
        } else if (tag == "entities" || tag == "entity") {
            if (type != tun::kEntityRefDataType) continue;
            const bool set = tag == "entities";
            for (const TiXmlElement* nested = set ? child->FirstChildElement("field") : child;
                 nested != nullptr; nested = set ? nested->NextSiblingElement("field") : nullptr) {
                tun::EntityPtr spawned = SpawnByName(walk, Attribute(*nested, "model"));
                if (spawned == nullptr) continue;
                const tun::EntityID ref = spawned->GetID();
                if (set)
                    entity->SetPropertyValueByKey(id, tov::utf8string(Attribute(*nested, "key")),
                                                  &ref, type);
                else
                    entity->SetPropertyValue(id, &ref, type);
                if (!ReadXml(walk, *nested, spawned.Get(), depth + 1)) return false;
            }
        }
    }
    return true;
}

void DespawnXml(Walk& walk, const TiXmlElement& element, tun::Entity* entity, int32_t depth) {
    if (walk.world.entities == nullptr || !walk.Enter(depth, "a document")) return;
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string tag = child->ValueStr();
        if (tag != "entities" && tag != "entity") continue;
        const tun::PropertyID id = entity->GetPropertyIDByName(tov::utf8string(Attribute(*child, "name")));
        if (id == 0) continue;
        const bool set = tag == "entities";
        for (const TiXmlElement* nested = set ? child->FirstChildElement("field") : child;
             nested != nullptr; nested = set ? nested->NextSiblingElement("field") : nullptr) {
            tun::EntityID ref = tun::kInvalidEntityID;
            if (set)
                entity->GetPropertyValueByKey(id, tov::utf8string(Attribute(*nested, "key")), &ref,
                                              tun::kEntityRefDataType);
            else
                entity->GetPropertyValue(id, &ref, tun::kEntityRefDataType);
            tun::EntityPtr old(Referred(walk, ref));
            if (old == nullptr) continue;
            DespawnXml(walk, *nested, old.Get(), depth + 1);
            if (walk.stopped) return;
            walk.world.entities->RemoveEntity(old.Get());
        }
    }
}

}  // namespace

bool TQReadEntityXml(const TQEntityDocumentWorld& world, const TiXmlElement& element,
                     tun::Entity* entity) {
    if (entity == nullptr) return false;
    Walk walk{world};
    return ReadXml(walk, element, entity, 1) && !walk.stopped;
}

void TQDespawnDocumentChildren(const TQEntityDocumentWorld& world, const TiXmlElement& element,
                               tun::Entity* entity) {
    if (entity == nullptr) return;
    Walk walk{world};
    DespawnXml(walk, element, entity, 1);
}

bool TQInflateProfileChunk(const TQSaveBytes& chunk, tov::utf8string& text) {
    return TQInflateTextChunk(chunk, text);
}

bool TQLoadProfileXml(const TQEntityDocumentWorld& world, const TQSaveChunkList& chunks,
                      tun::Entity* entity) {
    if (entity == nullptr) return false;
    tov::utf8string text;
    for (const TQSaveBytes& chunk : chunks) {
        tov::utf8string piece;
        if (!TQInflateProfileChunk(chunk, piece) ||
            uint64_t(text.size()) + piece.size() > kMaxSavePlainLength) {
            TOV_LOG(tov::kLogErr1, "entity document: a chunk of an older profile is damaged");
            return false;
        }
        text += piece;
    }
    // A text-kind blob is its text from the tag on, and the tag's bytes
    // "orP<" end with the document's first '<': the document starts there.
    const char* start = text.c_str();
    if (text.size() >= 4 && std::memcmp(start, "orP<", 4) == 0) start += 3;
    TiXmlDocument document;
    document.Parse(start);
    const TiXmlElement* profile = document.Error() ? nullptr : document.FirstChildElement("Profile");
    const TiXmlElement* root = profile != nullptr ? profile->FirstChildElement() : nullptr;
    if (root == nullptr || root->ValueStr() != "ROOT") {
        TOV_LOG(tov::kLogErr1, "entity document: an older profile is no profile document%s%s",
                document.Error() ? ": " : "", document.Error() ? document.ErrorDesc() : "");
        return false;
    }
    TQDespawnDocumentChildren(world, *root, entity);
    return TQReadEntityXml(world, *root, entity);
}
