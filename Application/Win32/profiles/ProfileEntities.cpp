// Profile entities and their JSON form.
#include "Application/Win32/profiles/ProfileEntities.h"

#include <cmath>
#include <limits>

#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

namespace {

tov::utf8string ProfileSlotName(int32_t player) {
    return tov::utf8string(tov::utf8string::kFormatted, "Profile%d", player + 1);
}

tun::EntityID ReadReference(tun::Entity* entity, uint32_t propertyId) {
    tun::EntityID id = tun::kInvalidEntityID;
    if (entity == nullptr ||
        entity->GetPropertyValue(propertyId, &id, tun::kEntityRefDataType) != 0 ||
        id == tun::kDefaultEntityRef) {
        return tun::kInvalidEntityID;
    }
    return id;
}

void WriteReference(tun::Entity* entity, uint32_t propertyId, tun::EntityID id) {
    if (entity == nullptr) return;
    const tun::EntityID value = id != tun::kInvalidEntityID ? id : tun::kDefaultEntityRef;
    entity->SetPropertyValue(propertyId, &value, tun::kEntityRefDataType);
}

tun::Entity* Lookup(const TQProfileEntityWorld& world, tun::EntityID id) {
    return world.entities != nullptr && id != tun::kInvalidEntityID ? world.entities->LookupEntity(id)
                                                                  : nullptr;
}

tun::Entity* FindContainer(const TQProfileEntityWorld& world) {
    return Lookup(world, ReadReference(world.root, profileprops::kProfileContainer));
}

tun::Entity* Make(const TQProfileEntityWorld& world, tun::FlatModelID model) {
    if (world.models == nullptr || world.entities == nullptr) return nullptr;
    tun::EntityPtr entity = world.models->FactoryEntityByModelID(model, tun::kInvalidEntityID, true);
    if (entity == nullptr || !world.entities->AddEntity(entity, nullptr)) {
        TOV_LOG(tov::kLogErr1, "profiles: no entity of model 0x%08X could be made", model);
        return nullptr;
    }
    return entity;
}

// The entities a reference names, then the entity itself.
void DestroyTree(const TQProfileEntityWorld& world, tun::Entity* entity) {
    if (entity == nullptr || world.entities == nullptr) return;
    tun::EntityPtr held(entity);
    if (tun::FlatModel* model = entity->GetModel()) {
        for (const auto& [id, descriptor] : model->GetProperties()) {
            if (descriptor->GetDataType() != tun::kEntityRefDataType) continue;
            tun::Entity* child = Lookup(world, ReadReference(entity, id));
            if (child != nullptr && child != entity) world.entities->RemoveEntity(child);
        }
    }
    world.entities->RemoveEntity(entity);
}

void DestroySubTree(const TQProfileEntityWorld& world, tun::Entity* profile, uint32_t property) {
    DestroyTree(world, Lookup(world, ReadReference(profile, property)));
    WriteReference(profile, property, tun::kInvalidEntityID);
}

// ---- One helper per kind of number from a file.
bool ReadFinite(const JSONValue* value, double& number) {
    const JSONNumber* json = value != nullptr ? value->AsNumber() : nullptr;
    if (json == nullptr || !std::isfinite(json->GetValue())) return false;
    number = json->GetValue();
    return true;
}

template <typename Integer>
bool ReadInteger(const JSONValue* value, Integer& out) {
    double number = 0.0;
    if (!ReadFinite(value, number) || number != std::trunc(number) ||
        number < static_cast<double>(std::numeric_limits<Integer>::lowest()) ||
        number > static_cast<double>(std::numeric_limits<Integer>::max())) {
        return false;
    }
    out = static_cast<Integer>(number);
    return true;
}

bool ReadFloat(const JSONValue* value, float& out) {
    double number = 0.0;
    if (!ReadFinite(value, number)) return false;
    const double limit = std::numeric_limits<float>::max();
    out = static_cast<float>(number < -limit ? -limit : number > limit ? limit : number);
    return true;
}

template <typename Type>
bool Copy(tun::Entity* entity, uint32_t id, const typename Type::Value& value) {
    return entity->SetPropertyValue(id, &value, Type::kDataType) == 0;
}

template <typename Type>
bool Get(tun::Entity* entity, uint32_t id, typename Type::Value& value) {
    return entity->GetPropertyValue(id, &value, Type::kDataType) == 0;
}

bool WriteMember(JSONObject* out, const JSONKeyPtr& key, tun::Entity* entity, uint32_t id,
                 tov::ClassID type) {
    switch (type) {
        case tun::BooleanType::kDataType: {
            bool value = false;
            return Get<tun::BooleanType>(entity, id, value) && (out->SetBoolMember(key, value), true);
        }
        case tun::SInt32Type::kDataType: {
            int32_t value = 0;
            return Get<tun::SInt32Type>(entity, id, value) &&
                   (out->SetNumberMember(key, value), true);
        }
        case tun::UInt32Type::kDataType: {
            uint32_t value = 0;
            return Get<tun::UInt32Type>(entity, id, value) &&
                   (out->SetNumberMember(key, value), true);
        }
        case tun::SInt64Type::kDataType: {
            int64_t value = 0;
            return Get<tun::SInt64Type>(entity, id, value) &&
                   (out->SetNumberMember(key, static_cast<double>(value)), true);
        }
        case tun::UInt64Type::kDataType: {
            uint64_t value = 0;
            return Get<tun::UInt64Type>(entity, id, value) &&
                   (out->SetNumberMember(key, static_cast<double>(value)), true);
        }
        case tun::Float32Type::kDataType: {
            float value = 0.0f;
            return Get<tun::Float32Type>(entity, id, value) &&
                   (out->SetNumberMember(key, value), true);
        }
        case tun::Float64Type::kDataType: {
            double value = 0.0;
            return Get<tun::Float64Type>(entity, id, value) &&
                   (out->SetNumberMember(key, value), true);
        }
        case tun::StringType::kDataType: {
            tov::utf8string value;
            return Get<tun::StringType>(entity, id, value) &&
                   (out->SetStringMember(key, value.c_str()), true);
        }
        default:
            return false;
    }
}

bool ApplyMember(const JSONValue* value, tun::Entity* entity, uint32_t id, tov::ClassID type) {
    switch (type) {
        case tun::BooleanType::kDataType: {
            const JSONBoolean* boolean = value->AsBoolean();
            return boolean != nullptr && Copy<tun::BooleanType>(entity, id, boolean->GetValue());
        }
        case tun::SInt32Type::kDataType: {
            int32_t number = 0;
            return ReadInteger(value, number) && Copy<tun::SInt32Type>(entity, id, number);
        }
        case tun::UInt32Type::kDataType: {
            uint32_t number = 0;
            return ReadInteger(value, number) && Copy<tun::UInt32Type>(entity, id, number);
        }
        case tun::SInt64Type::kDataType: {
            int64_t number = 0;
            return ReadInteger(value, number) && Copy<tun::SInt64Type>(entity, id, number);
        }
        case tun::UInt64Type::kDataType: {
            uint64_t number = 0;
            return ReadInteger(value, number) && Copy<tun::UInt64Type>(entity, id, number);
        }
        case tun::Float32Type::kDataType: {
            float number = 0.0f;
            return ReadFloat(value, number) && Copy<tun::Float32Type>(entity, id, number);
        }
        case tun::Float64Type::kDataType: {
            double number = 0.0;
            return ReadFinite(value, number) && Copy<tun::Float64Type>(entity, id, number);
        }
        case tun::StringType::kDataType: {
            const JSONString* text = value->AsString();
            return text != nullptr &&
                   Copy<tun::StringType>(entity, id, tov::utf8string(text->GetText()));
        }
        default:
            return false;
    }
}

}  // namespace

tun::EntityID TQGetProfileEntityID(const TQProfileEntityWorld& world, int32_t player) {
    if (player < 0 || player > 1) return tun::kInvalidEntityID;
    tun::Entity* container = FindContainer(world);
    if (container == nullptr) return tun::kInvalidEntityID;
    const tun::PropertyID slot = container->GetPropertyIDByName(ProfileSlotName(player));
    return slot != 0 ? ReadReference(container, slot) : tun::kInvalidEntityID;
}

tun::Entity* TQGetProfileEntity(const TQProfileEntityWorld& world, int32_t player) {
    return Lookup(world, TQGetProfileEntityID(world, player));
}

tun::Entity* TQBindProfileEntity(const TQProfileEntityWorld& world, int32_t player) {
    if (player < 0 || player > 1 || world.root == nullptr) return nullptr;
    tun::Entity* container = FindContainer(world);
    if (container == nullptr) {
        container = Make(world, profileprops::kContainerModel);
        if (container == nullptr) return nullptr;
        WriteReference(world.root, profileprops::kProfileContainer, container->GetID());
    }
    const tun::PropertyID slot = container->GetPropertyIDByName(ProfileSlotName(player));
    if (slot == 0) {
        TOV_LOG(tov::kLogErr1, "profiles: the profile container has no %s",
                ProfileSlotName(player).c_str());
        return nullptr;
    }
    if (tun::Entity* profile = Lookup(world, ReadReference(container, slot))) return profile;
    tun::Entity* profile = Make(world, profileprops::kProfileModel);
    if (profile != nullptr) WriteReference(container, slot, profile->GetID());
    return profile;
}

void TQUnbindProfileEntity(const TQProfileEntityWorld& world, int32_t player) {
    tun::Entity* profile = TQGetProfileEntity(world, player);
    if (profile == nullptr) return;
    tun::EntityPtr held(profile);
    DestroySubTree(world, profile, profileprops::kFirstSubTree);
    if (world.entities != nullptr) world.entities->RemoveEntity(profile);
    tun::Entity* container = FindContainer(world);
    const tun::PropertyID slot =
        container != nullptr ? container->GetPropertyIDByName(ProfileSlotName(player)) : 0;
    if (slot != 0) WriteReference(container, slot, tun::kInvalidEntityID);
}

void TQClearProfileSubEntities(const TQProfileEntityWorld& world, int32_t player) {
    tun::Entity* profile = TQGetProfileEntity(world, player);
    if (profile == nullptr) return;
    DestroySubTree(world, profile, profileprops::kFirstSubTree);
    DestroySubTree(world, profile, profileprops::kSecondSubTree);
}

JSONObjectPtr TQWriteEntityToJSON(tun::Entity* entity) {
    JSONObjectPtr values = new JSONObject();
    tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    if (model == nullptr) return values;
    for (const auto& [id, descriptor] : model->GetProperties()) {
        if (!descriptor->HasTrait(tun::PropertyTrait_Persisted)) continue;
        WriteMember(values, JSONKey::Intern(descriptor->GetName().c_str()), entity, id,
                    descriptor->GetDataType());
    }
    return values;
}

uint32_t TQApplyJSONToEntity(const JSONObject* values, tun::Entity* entity) {
    tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    if (values == nullptr || model == nullptr) return 0;
    uint32_t written = 0;
    for (const auto& [id, descriptor] : model->GetProperties()) {
        if (!descriptor->HasTrait(tun::PropertyTrait_Persisted)) continue;
        JSONValuePtr value = values->GetMember(JSONKey::Intern(descriptor->GetName().c_str()));
        if (value == nullptr) continue;
        if (ApplyMember(value, entity, id, descriptor->GetDataType())) {
            ++written;
        } else {
            TOV_LOG(tov::kLogErr2, "profiles: the saved value of %s does not fit it; skipped",
                    descriptor->GetName().c_str());
        }
    }
    return written;
}
