// Entity trees as JSON documents.
#include "data/modules/EntityDocuments.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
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
#include "runtime/tun/Properties/AssocProperty.h"
#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Math/ValueText.h"

namespace {

// How one property of a model is written: its member name, interned once,
// and whether it is a set. A property a builtin component serves can tell
// that only per entity; every other one is the class of its model default,
// which its overrides are clones of.
struct PropertyPlan {
    JSONKeyPtr member;
    tun::PropertyDescriptor* descriptor = nullptr;
    tun::PropertyID id = 0;
    tov::ClassID type = 0;
    bool componentBacked = false;
    bool associative = false;
};
struct ModelPlan {
    std::vector<PropertyPlan> properties;  // in name order, Mutable ones left out
    // (id, index in `properties`) by id, the first property of an id only:
    // an entity's overrides come in id order, so they are matched to their
    // properties in one merge.
    std::vector<std::pair<tun::PropertyID, size_t>> indexById;
};

// What a read finds for one member name of one model: the property's id and
// type, or no property (id 0).
struct MemberPlan {
    tun::PropertyID id = 0;
    tov::ClassID type = 0;
};

struct PairHash {
    size_t operator()(const std::pair<const void*, const void*>& pair) const {
        return std::hash<const void*>()(pair.first) * 31u ^ std::hash<const void*>()(pair.second);
    }
};

// One document's walk: its depth now and the entities met so far. The first
// limit passed is logged once and ends the walk. The names it writes and
// reads are interned once, and what a model's properties are is looked up
// once per model (write) or per model and member name (read): a profile
// holds thousands of entities of a few models.
struct Walk {
    explicit Walk(const TQEntityDocumentWorld& documentWorld) : world(documentWorld) {}

    const TQEntityDocumentWorld& world;
    uint32_t entities = 0;
    bool stopped = false;

    JSONKeyPtr isModelKey = JSONKey::Intern("isModel");
    JSONKeyPtr modelKey = JSONKey::Intern("model");
    JSONKeyPtr propertiesKey = JSONKey::Intern("Properties");
    JSONKeyPtr isSetKey = JSONKey::Intern("isSet");
    JSONKeyPtr setKey = JSONKey::Intern("Set");

    std::unordered_map<const tun::FlatModel*, ModelPlan> modelPlans;
    std::unordered_map<const tun::FlatModel*, JSONKeyPtr> modelNames;
    // The model of the entity written last, its plan and name.
    const tun::FlatModel* lastModel = nullptr;
    const ModelPlan* lastPlan = nullptr;
    const JSONKeyPtr* lastName = nullptr;
    std::unordered_map<std::pair<const void*, const void*>, MemberPlan, PairHash> memberPlans;
    // Each model's members as its documents list them, by position: the
    // entities of one model are written with the same members in the same
    // order, so a member is found by comparing its key with the one met at
    // its place before (the look-up above only where they differ).
    using MemberOrder = std::vector<std::pair<const JSONKey*, MemberPlan>>;
    std::unordered_map<const tun::FlatModel*, MemberOrder> memberOrders;
    // Model names met by the text pointer of their interned key.
    std::unordered_map<const char*, tov::SmartPointer<tun::FlatModel>> modelsByName;
    // Set keys met, by their text (which the interned key holds).
    std::unordered_map<std::string_view, JSONKeyPtr> setKeys;
    // Where each entity being written reads its properties, one run per
    // entity on the walk's way down.
    std::vector<tun::IProperty*> sources;
    // The entities each entity-reference set being written refers to, with
    // their keys, one run per set on the walk's way down.
    std::vector<std::pair<const tov::utf8string*, tun::Entity*>> referred;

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

    const ModelPlan& PlanOf(tun::FlatModel& model) {
        auto found = modelPlans.find(&model);
        if (found != modelPlans.end()) return found->second;
        ModelPlan plan;
        tun::TextList names;
        model.GetPropertyNames(names);
        for (const tov::utf8string& name : names) {
            tun::PropertyDescriptor* descriptor = model.FindPropertyByName(name);
            if (descriptor == nullptr || descriptor->HasTrait(tun::PropertyTrait_Mutable)) continue;
            PropertyPlan property;
            property.member = JSONKey::Intern(name.c_str(), name.size());
            property.descriptor = descriptor;
            property.id = descriptor->GetID();
            property.type = descriptor->GetDataType();
            property.componentBacked =
                descriptor->HasTrait(tun::PropertyTrait_FromBuiltinModel) ||
                descriptor->HasTrait(tun::PropertyTrait_FromReplicaBuiltinModel);
            uint32_t count = 0;
            tun::IProperty* fallback = descriptor->GetDefaultValue();
            property.associative =
                fallback != nullptr && fallback->GetCount(property.id, count) == 0;
            plan.indexById.emplace_back(property.id, plan.properties.size());
            plan.properties.push_back(std::move(property));
        }
        auto idLess = [](const auto& left, const auto& right) { return left.first < right.first; };
        auto idSame = [](const auto& left, const auto& right) { return left.first == right.first; };
        std::stable_sort(plan.indexById.begin(), plan.indexById.end(), idLess);
        plan.indexById.erase(std::unique(plan.indexById.begin(), plan.indexById.end(), idSame),
                             plan.indexById.end());
        return modelPlans.emplace(&model, std::move(plan)).first->second;
    }

    const JSONKeyPtr& ModelNameOf(tun::FlatModel& model) {
        auto found = modelNames.find(&model);
        if (found != modelNames.end()) return found->second;
        const tov::utf8string& name = model.GetName();
        return modelNames.emplace(&model, JSONKey::Intern(name.c_str(), name.size()))
            .first->second;
    }

    const JSONKeyPtr& SetKeyOf(const tov::utf8string& key) {
        auto found = setKeys.find(std::string_view(key.c_str(), key.size()));
        if (found != setKeys.end()) return found->second;
        JSONKeyPtr interned = JSONKey::Intern(key.c_str(), key.size());
        if (interned == nullptr) {
            static const JSONKeyPtr kNone;
            return kNone;
        }
        const std::string_view text(interned->GetText(), interned->GetSize());
        return setKeys.emplace(text, std::move(interned)).first->second;
    }

    const MemberPlan& MemberOf(tun::Entity& entity, const JSONKey* member) {
        const std::pair<const void*, const void*> at(entity.GetModel(), member);
        auto found = memberPlans.find(at);
        if (found != memberPlans.end()) return found->second;
        MemberPlan plan;
        const tov::utf8string name(JSONKeyText(member));
        tov::ClassID type = 0;
        if (entity.GetPropertyTypeByName(name, type) == 0) {
            plan.id = entity.GetPropertyIDByName(name);
            plan.type = type;
        }
        return memberPlans.emplace(at, plan).first->second;
    }

    // The member at `position` of an object of the entity's model.
    MemberPlan MemberAt(tun::Entity& entity, MemberOrder& order, size_t position,
                        const JSONKey* member) {
        if (position < order.size() && order[position].first == member)
            return order[position].second;
        const MemberPlan plan = MemberOf(entity, member);
        if (position < order.size()) {
            order[position] = {member, plan};
        } else if (position == order.size()) {
            order.emplace_back(member, plan);
        }
        return plan;
    }
};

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

// Where one property of one entity is read. A property no component serves
// is read straight from the entity's override, else the model default
// (`direct`), which is where the entity's typed read would find it; the type
// is the property's own, so its check is passed already.
struct PropertySource {
    tun::Entity* entity;
    const PropertyPlan& plan;
    tun::IProperty* direct;

    PropertySource(tun::Entity* owner, const PropertyPlan& property, tun::IProperty* source)
        : entity(owner), plan(property), direct(source) {}
    bool Get(void* out) const {
        if (!plan.componentBacked)
            return direct != nullptr && direct->GetValue(plan.id, out) == 0;
        return entity->GetPropertyValue(plan.id, out, plan.type) == 0;
    }
    bool GetByKey(const tov::utf8string& key, void* out) const {
        if (!plan.componentBacked)
            return direct != nullptr && direct->GetValueByKey(plan.id, key, out) == 0;
        return entity->GetPropertyValueByKey(plan.id, key, out, plan.type) == 0;
    }
    bool IsAssociative() const {
        if (!plan.componentBacked) return plan.associative;
        uint32_t count = 0;
        return entity->GetPropertyCount(plan.id, count) == 0;
    }
    void Keys(tun::PropertyKeyList& keys) const {
        if (!plan.componentBacked) {
            keys.clear();
            if (direct != nullptr) direct->GetKeys(plan.id, keys);
            return;
        }
        entity->GetPropertyKeys(plan.id, keys);
    }
};

// The value under `key` (empty: the scalar) as JSON; null when the entity
// has none or the type is not one a document keeps. `onlyChanged` drops
// JSON-typed scalars equal to the model's default.
// `get(&variable)` reads the value into a variable of the property's type.
template <typename Get>
JSONValuePtr ValueJSONOf(const PropertyPlan& plan, const Get& get, bool onlyChanged) {
    const tov::ClassID type = plan.type;
    auto same = [&](const auto& value) {
        if (!onlyChanged) return false;
        std::remove_const_t<std::remove_reference_t<decltype(value)>> fallback{};
        tun::IProperty* defaults = plan.descriptor->GetDefaultValue();
        return defaults != nullptr && defaults->GetValue(plan.id, &fallback) == 0 &&
               fallback == value;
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
            return JSONValuePtr(new JSONString(JSONKey::Intern(value.c_str(), value.size())));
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
            // The text "%f" gives, without the format parse: fixed with six
            // decimals (std::to_chars with a precision is printf's form);
            // "%f" again for a value too wide for the buffer.
            const std::to_chars_result written =
                std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
            if (written.ec != std::errc()) {
                const int length = std::snprintf(nullptr, 0, "%f", value);
                std::string wide(size_t(length > 0 ? length : 0), '\0');
                std::snprintf(wide.data(), wide.size() + 1, "%f", value);
                return JSONValuePtr(new JSONString(JSONKey::Intern(wide.c_str(), wide.size())));
            }
            return JSONValuePtr(new JSONString(JSONKey::Intern(text, size_t(written.ptr - text))));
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

JSONValuePtr ValueJSON(const PropertySource& source, const tov::utf8string* key,
                       bool onlyChanged) {
    auto get = [&](auto* out) { return key != nullptr ? source.GetByKey(*key, out) : source.Get(out); };
    return ValueJSONOf(source.plan, get, onlyChanged && key == nullptr);
}

// Calls visit(key, get) for each entry of an associative property of
// `type`, read straight from its map in key order (the keys it gives and
// the values a read by each gives), `get(out)` copying the entry's value;
// false, visiting nothing, for a property of another class.
template <typename Tag, typename Visit>
bool VisitAssocMap(tun::IProperty* property, Visit& visit) {
    if (property->GetPropertyClassID() != Tag::kAssocClassID) return false;
    const auto& map = static_cast<const tun::AssocProperty<Tag>*>(property)->GetMap();
    for (const auto& entry : map) {
        const typename Tag::Value& value = entry.second;
        // Only a variable of the entry's own type is filled (the reader's
        // switch on the property's type asks for no other).
        auto get = [&value](auto* out) {
            if constexpr (std::is_same_v<std::remove_pointer_t<decltype(out)>, typename Tag::Value>) {
                *out = value;
                return true;
            } else {
                return false;
            }
        };
        if (!visit(entry.first, get)) break;
    }
    return true;
}

template <typename Visit>
bool ForEachAssocEntry(tun::IProperty* property, tov::ClassID type, Visit&& visit) {
    if (property == nullptr) return false;
    switch (type) {
#define FV_ASSOC_CASE(Tag) \
    case Tag::kDataType:   \
        return VisitAssocMap<Tag>(property, visit);
        FV_ASSOC_CASE(tun::BooleanType)
        FV_ASSOC_CASE(tun::CharType)
        FV_ASSOC_CASE(tun::SInt16Type)
        FV_ASSOC_CASE(tun::UInt16Type)
        FV_ASSOC_CASE(tun::SInt32Type)
        FV_ASSOC_CASE(tun::UInt32Type)
        FV_ASSOC_CASE(tun::SInt64Type)
        FV_ASSOC_CASE(tun::UInt64Type)
        FV_ASSOC_CASE(tun::Float32Type)
        FV_ASSOC_CASE(tun::Float64Type)
        FV_ASSOC_CASE(tun::StringType)
        // Sets of references: the write walks them on its own.
        FV_ASSOC_CASE(tun::Point2Type)
        FV_ASSOC_CASE(tun::Point3Type)
        FV_ASSOC_CASE(tun::Matrix3Type)
        FV_ASSOC_CASE(tun::ColorType)
        FV_ASSOC_CASE(tun::ColorAType)
        FV_ASSOC_CASE(tun::AssetIDType)
#undef FV_ASSOC_CASE
        default:
            return false;
    }
}

bool WriteEntity(Walk& walk, tun::Entity* entity, JSONObject* out, int32_t depth);

// How many referred entities ahead of the one being written a set's write
// asks for lines; the deepest level it reaches is one less (2: the
// overrides' values).
constexpr size_t kPrefetchReferred = 3;

JSONValuePtr NestedJSON(Walk& walk, tun::Entity* referred, int32_t depth) {
    JSONObjectPtr nested = new JSONObject();
    if (!WriteEntity(walk, referred, nested.Get(), depth)) return nullptr;
    return JSONValuePtr(nested.Get());
}

bool WriteEntity(Walk& walk, tun::Entity* entity, JSONObject* out, int32_t depth) {
    tun::FlatModel* model = entity->GetModel();
    if (model == nullptr || !walk.Enter(depth, model->GetName().c_str())) return false;
    out->ReserveMembers(3);
    out->SetBoolMember(walk.isModelKey, true);
    // Found again only when the model changes: a set's entities are mostly
    // of one model.
    if (model != walk.lastModel) {
        walk.lastPlan = &walk.PlanOf(*model);
        walk.lastName = &walk.ModelNameOf(*model);
        walk.lastModel = model;
    }
    out->SetMember(walk.modelKey, JSONValuePtr(new JSONString(*walk.lastName)));
    JSONObjectPtr properties = out->SetNewObjectMember(walk.propertiesKey);
    const ModelPlan& modelPlan = *walk.lastPlan;
    properties->ReserveMembers(modelPlan.properties.size());
    // The entity's overrides in one walk of its table; the rest read the
    // model default.
    const size_t base = walk.sources.size();
    for (const PropertyPlan& plan : modelPlan.properties)
        walk.sources.push_back(plan.componentBacked ? nullptr : plan.descriptor->GetDefaultValue());
    size_t matched = 0;
    entity->ForEachLocalOverride([&](tun::PropertyID id, tun::IProperty* property) {
        while (matched < modelPlan.indexById.size() && modelPlan.indexById[matched].first < id)
            ++matched;
        if (matched == modelPlan.indexById.size() || modelPlan.indexById[matched].first != id)
            return;
        const size_t index = modelPlan.indexById[matched].second;
        if (!modelPlan.properties[index].componentBacked) walk.sources[base + index] = property;
    });
    struct Unwind {
        std::vector<tun::IProperty*>& sources;
        size_t base;
        ~Unwind() { sources.resize(base); }
    } unwind{walk.sources, base};
    tun::PropertyKeyList keys;
    for (size_t index = 0; index < modelPlan.properties.size(); ++index) {
        const PropertyPlan& plan = modelPlan.properties[index];
        const PropertySource source(entity, plan, walk.sources[base + index]);
        const tov::ClassID type = plan.type;
        if (source.IsAssociative()) {
            // A property read from its own map: its entries in one walk,
            // without copying the keys out or finding each value again.
            JSONObjectPtr values;
            auto open = [&](size_t count) {
                JSONObjectPtr set = properties->SetNewObjectMember(plan.member);
                set->ReserveMembers(3);
                set->SetBoolMember(walk.isSetKey, true);
                if (type == tun::kEntityRefDataType) set->SetBoolMember(walk.isModelKey, true);
                values = set->SetNewObjectMember(walk.setKey);
                values->ReserveMembers(count);
            };
            if (type == tun::kEntityRefDataType && !plan.componentBacked &&
                source.direct != nullptr &&
                source.direct->GetPropertyClassID() == tun::EntityRefType::kAssocClassID) {
                // The referred entities found first, in key order, so that
                // the next ones' lines are asked for while one is written
                // (each a few small properties, each on lines the caches
                // have lost).
                const auto& map =
                    static_cast<const tun::AssocProperty<tun::EntityRefType>*>(source.direct)
                        ->GetMap();
                if (map.empty()) continue;
                const size_t first = walk.referred.size();
                struct Unwind {
                    std::vector<std::pair<const tov::utf8string*, tun::Entity*>>& referred;
                    size_t base;
                    ~Unwind() { referred.resize(base); }
                } unwindReferred{walk.referred, first};
                for (const auto& entry : map)
                    walk.referred.emplace_back(&entry.first, Referred(walk, entry.second));
                uint32_t count = 0;
                source.direct->GetCount(plan.id, count);
                open(count);
                const size_t last = walk.referred.size();
                for (size_t at = first; at < last; ++at) {
                    for (size_t ahead = 1; ahead <= kPrefetchReferred && at + ahead < last;
                         ++ahead) {
                        if (const tun::Entity* next = walk.referred[at + ahead].second)
                            next->PrefetchOverrides(int(kPrefetchReferred - ahead));
                    }
                    // Read again each time: a nested write appends to the run.
                    const auto [key, referred] = walk.referred[at];
                    if (referred == nullptr) continue;
                    JSONValuePtr value = NestedJSON(walk, referred, depth + 1);
                    if (walk.stopped) return false;
                    if (value != nullptr) values->SetMember(walk.SetKeyOf(*key), value);
                }
                continue;
            }
            if (!plan.componentBacked && source.direct != nullptr) {
                uint32_t count = 0;
                bool opened = false;
                const bool walked = ForEachAssocEntry(
                    source.direct, type, [&](const tov::utf8string& key, const auto& get) {
                        if (!opened) {
                            source.direct->GetCount(plan.id, count);
                            open(count);
                            opened = true;
                        }
                        // Sets of references took the branch above.
                        JSONValuePtr value = ValueJSONOf(plan, get, false);
                        if (value != nullptr) values->SetMember(walk.SetKeyOf(key), value);
                        return true;
                    });
                if (walk.stopped) return false;
                if (walked) continue;
            }
            source.Keys(keys);
            if (keys.empty()) continue;
            open(keys.size());
            for (const tov::utf8string& key : keys) {
                JSONValuePtr value;
                if (type == tun::kEntityRefDataType) {
                    tun::EntityID ref = tun::kInvalidEntityID;
                    source.GetByKey(key, &ref);
                    tun::Entity* referred = Referred(walk, ref);
                    if (referred == nullptr) continue;
                    value = NestedJSON(walk, referred, depth + 1);
                    if (walk.stopped) return false;
                } else {
                    value = ValueJSON(source, &key, false);
                }
                if (value != nullptr) values->SetMember(walk.SetKeyOf(key), value);
            }
        } else if (type == tun::kEntityRefDataType) {
            tun::EntityID ref = tun::kInvalidEntityID;
            source.Get(&ref);
            tun::Entity* referred = Referred(walk, ref);
            if (referred == nullptr) continue;
            JSONValuePtr value = NestedJSON(walk, referred, depth + 1);
            if (walk.stopped) return false;
            if (value != nullptr) properties->SetMember(plan.member, value);
        } else if (JSONValuePtr value = ValueJSON(source, nullptr, true)) {
            properties->SetMember(plan.member, value);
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

bool ReadEntity(Walk& walk, const JSONObject* properties, tun::Entity* entity, int32_t depth);

// A saved value of another kind than its property holds (a save is outside
// input) is refused, and said so: the property keeps its value.
void StoreOrRefuse(tun::Entity* entity, tun::PropertyID id, tov::ClassID type,
                   const tov::utf8string* key, const JSONValue& value, const JSONKey* member) {
    if (StoreValue(entity, id, type, key, value)) return;
    const tun::FlatModel* model = entity->GetModel();
    TOV_LOG(tov::kLogErr1,
            "entity document: %s%s%s of model \"%s\" refused: the saved value is not one "
            "the property holds",
            JSONKeyText(member), key != nullptr ? " " : "", key != nullptr ? key->c_str() : "",
            model != nullptr ? model->GetName().c_str() : "");
}

// The members of a document object the read looks at, found in one pass
// over its members by their interned keys; of equal keys the first counts,
// as a lookup by key would find it.
struct DocumentParts {
    JSONValue* isModel = nullptr;
    JSONValue* isSet = nullptr;
    JSONValue* set = nullptr;
    JSONValue* model = nullptr;
    JSONValue* properties = nullptr;

    DocumentParts(const Walk& walk, const JSONObject& object) {
        for (const JSONObject::Member& member : object.GetMembers()) {
            const JSONKey* key = member.key.Get();
            JSONValue** slot = key == walk.isModelKey.Get()      ? &isModel
                               : key == walk.isSetKey.Get()      ? &isSet
                               : key == walk.setKey.Get()        ? &set
                               : key == walk.modelKey.Get()      ? &model
                               : key == walk.propertiesKey.Get() ? &properties
                                                                 : nullptr;
            if (slot != nullptr && *slot == nullptr && member.value != nullptr)
                *slot = JSONResolved(member.value.Get());
        }
    }
    static bool IsTrue(const JSONValue* value) {
        const JSONBoolean* boolean = value != nullptr ? value->AsBoolean() : nullptr;
        return boolean != nullptr && boolean->GetValue();
    }
    static const JSONObject* Object(const JSONValue* value) {
        return value != nullptr ? value->AsObject() : nullptr;
    }
};

// A document read is a walk over many small nodes, each met once, while
// making an entity between two of them takes far longer than a memory
// read: the nodes of the next few entries of a set are asked for ahead,
// one level deeper for each entry nearer, so that each level is asked for
// from nodes already fetched (no walk waits on memory it asks for).
// `level` 0 is the node itself, 1 what it points at (an object's members,
// a string's text), 2 the members' values, and so on.
void Prefetch(const void* address) {
    __builtin_prefetch(address, 0, 3);
}

void PrefetchLevel(const JSONValue* value, int32_t level) {
    if (value == nullptr) return;
    if (level == 0) return Prefetch(value);
    switch (value->GetStoredType()) {
        case kJSONTypeObject: {
            const JSONObject::MemberVector& members =
                static_cast<const JSONObject*>(value)->GetMembers();
            if (members.empty()) return;
            if (level == 1) {
                Prefetch(members.data());
                Prefetch(&members.back());
                return;
            }
            for (const JSONObject::Member& member : members)
                PrefetchLevel(member.value.Get(), level - 2);
            return;
        }
        case kJSONTypeString:
            if (level == 1) Prefetch(static_cast<const JSONString*>(value)->GetKey());
            return;
        default:
            return;
    }
}

// How many entries ahead a set's read asks for nodes; the deepest level it
// reaches is one less (3: the member list of an entry's "Properties").
// Asking deeper (for the values and their texts) cost more in the walk
// than it saved.
constexpr size_t kPrefetchEntries = 4;

void PrefetchAhead(const JSONObject::MemberVector& entries, size_t at) {
    for (size_t ahead = 1; ahead <= kPrefetchEntries && at + ahead < entries.size(); ++ahead) {
        PrefetchLevel(entries[at + ahead].value.Get(), int32_t(kPrefetchEntries - ahead));
    }
}

// A new entity of the nested object's model, filled from it; null when it
// cannot be made.
tun::EntityPtr SpawnNested(Walk& walk, const JSONObject& nested, int32_t depth) {
    const TQEntityDocumentWorld& world = walk.world;
    if (world.entities == nullptr || world.models == nullptr) return nullptr;
    // A model met before is made again from the model found then: a model
    // name is looked for, and loaded when missing, once a walk.
    const DocumentParts parts(walk, nested);
    const JSONString* nameString = parts.model != nullptr ? parts.model->AsString() : nullptr;
    const char* interned = nameString != nullptr ? nameString->GetText() : nullptr;
    tun::EntityPtr spawned;
    auto known = interned != nullptr ? walk.modelsByName.find(interned) : walk.modelsByName.end();
    if (known != walk.modelsByName.end()) {
        spawned = world.models->FactoryEntityFromModel(known->second, tun::kInvalidEntityID, true);
    } else {
        const tov::utf8string modelName(interned != nullptr ? interned : "");
        spawned = world.models->FactoryEntity(modelName, tun::kInvalidEntityID, true);
        if (spawned != nullptr && interned != nullptr && spawned->GetModel() != nullptr)
            walk.modelsByName.emplace(interned, tov::SmartPointer<tun::FlatModel>(spawned->GetModel()));
    }
    if (spawned == nullptr && !world.fallbackModel.empty())
        spawned = world.models->FactoryEntity(world.fallbackModel, tun::kInvalidEntityID, true);
    if (spawned == nullptr || !world.entities->AddEntity(spawned, nullptr)) {
        TOV_LOG(tov::kLogErr1, "entity document: no entity of model \"%s\" could be made",
                interned != nullptr ? interned : "");
        return nullptr;
    }
    ReadEntity(walk, DocumentParts::Object(parts.properties), spawned.Get(), depth);
    return spawned;
}

// Reads the "Properties" object of a document (null: none) into the entity.
bool ReadEntity(Walk& walk, const JSONObject* properties, tun::Entity* entity, int32_t depth) {
    if (!walk.Enter(depth, "a document")) return false;
    if (properties == nullptr) return true;
    // Held by reference: the table's values stay where they are as it grows,
    // and a nested read of the same model only appends to or rewrites the
    // order (it is read by position each time, never through an element
    // reference held across a nested read).
    Walk::MemberOrder& order = walk.memberOrders[entity->GetModel()];
    const JSONObject::MemberVector& members = properties->GetMembers();
    for (size_t position = 0; position < members.size(); ++position) {
        const JSONObject::Member& member = members[position];
        const MemberPlan plan = walk.MemberAt(*entity, order, position, member.key.Get());
        if (plan.id == 0) continue;
        const tun::PropertyID id = plan.id;
        const tov::ClassID type = plan.type;
        const JSONValue* value = member.value.Get();
        if (value == nullptr) continue;
        const JSONObject* object = value->AsObject();
        if (object == nullptr) {
            StoreOrRefuse(entity, id, type, nullptr, *value, member.key.Get());
            continue;
        }
        const DocumentParts parts(walk, *object);
        const bool isModel = DocumentParts::IsTrue(parts.isModel);
        const bool isSet = DocumentParts::IsTrue(parts.isSet);
        const JSONObject* set = DocumentParts::Object(parts.set);
        if (isSet && set == nullptr) continue;
        if (isModel && isSet) {
            if (type != tun::kEntityRefDataType) continue;
            const JSONObject::MemberVector& entries = set->GetMembers();
            for (size_t at = 0; at < entries.size(); ++at) {
                PrefetchAhead(entries, at);
                const JSONObject::Member& entry = entries[at];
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
                StoreOrRefuse(entity, id, type, &key, *entry.value, member.key.Get());
            }
        }
    }
    return true;
}

}  // namespace

bool TQWriteEntityJSON(const TQEntityDocumentWorld& world, tun::Entity* entity, JSONObject* out) {
    if (entity == nullptr || out == nullptr) return false;
    Walk walk(world);
    return WriteEntity(walk, entity, out, 1) && !walk.stopped;
}

bool TQReadEntityJSON(const TQEntityDocumentWorld& world, const JSONObject* document,
                      tun::Entity* entity) {
    if (entity == nullptr || document == nullptr) return false;
    Walk walk(world);
    const DocumentParts parts(walk, *document);
    return ReadEntity(walk, DocumentParts::Object(parts.properties), entity, 1) && !walk.stopped;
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
    Walk walk(world);
    return ReadXml(walk, element, entity, 1) && !walk.stopped;
}

void TQDespawnDocumentChildren(const TQEntityDocumentWorld& world, const TiXmlElement& element,
                               tun::Entity* entity) {
    if (entity == nullptr) return;
    Walk walk(world);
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
