// The requests and responses of the flat-model and entity factories: a model
// or a whole entity asked for by URN through the asset factory manager. None
// of them travels through a stream.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "runtime/tun/Ids.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"

namespace tun {

class Entity;
class FlatModel;

// "urn:corvanta-flat-model:<name>" asks for the model of that name.
tov::utf8string MakeFlatModelURN(const tov::utf8string& modelName);

class FlatModelFactoryRequest : public tov::AssetLoadRequest {
    TOV_DECLARE_CLASS(FlatModelFactoryRequest, 0x202C)
public:
    FlatModelFactoryRequest() = default;
    FlatModelFactoryRequest(const tov::utf8string& urn, const tov::Category& responseCategory,
                            const tov::utf8string& path, bool allowBackground, bool priority,
                            bool reload)
        : AssetLoadRequest(urn, responseCategory, path, allowBackground, priority, reload) {}
};

class EntityFactoryRequest : public FlatModelFactoryRequest {
    TOV_DECLARE_CLASS(EntityFactoryRequest, 0x202E)
public:
    EntityFactoryRequest() = default;
    // An entity id of 0 asks for a fresh one.
    EntityFactoryRequest(const tov::utf8string& urn, const tov::Category& responseCategory,
                         const tov::utf8string& path, EntityID entityId, bool owned)
        : FlatModelFactoryRequest(urn, responseCategory, path, true, false, false),
          m_entityId(entityId),
          m_owned(owned) {}

    EntityID GetEntityID() const { return m_entityId; }
    bool IsOwned() const { return m_owned; }

private:
    // A made-empty request names the id whose high word is 0xF0000000.
    EntityID m_entityId = 0xF000000000000000ull;
    bool m_owned = true;
};

class FlatModelFactoryResponse : public tov::AssetLoadResponse {
    TOV_DECLARE_CLASS(FlatModelFactoryResponse, 0x202D)
public:
    using ModelMap =
        std::map<tov::utf8string, tov::SmartPointer<FlatModel>, std::less<>,
                 tov::StdAllocator<std::pair<const tov::utf8string, tov::SmartPointer<FlatModel>>>>;
    using ScriptResponseSet =
        std::set<tov::IMessagePtr, std::less<>, tov::StdAllocator<tov::IMessagePtr>>;

    FlatModelFactoryResponse();
    FlatModelFactoryResponse(const tov::utf8string& urn, const tov::Category& responseCategory,
                             int32_t result, const tov::utf8string& location, bool reload);
    ~FlatModelFactoryResponse() override;

    const tov::utf8string& GetModelName() const { return m_modelName; }
    void SetModelName(const tov::utf8string& name) { m_modelName = name; }
    // The main model and the models it depends on, by name.
    const ModelMap& GetModels() const { return m_models; }
    ModelMap& GetModels() { return m_models; }
    // The main model, or null.
    FlatModel* GetMainModel() const;
    // The script loads that came with the models (filled by the script side).
    const ScriptResponseSet& GetScriptResponses() const { return m_scriptResponses; }
    ScriptResponseSet& GetScriptResponses() { return m_scriptResponses; }

private:
    tov::utf8string m_modelName;
    ModelMap m_models;
    ScriptResponseSet m_scriptResponses;
};

class EntityFactoryResponse : public FlatModelFactoryResponse {
    TOV_DECLARE_CLASS(EntityFactoryResponse, 0x202F)
public:
    EntityFactoryResponse();
    EntityFactoryResponse(const tov::utf8string& urn, const tov::Category& responseCategory,
                          int32_t result, const tov::utf8string& location, EntityID entityId);
    ~EntityFactoryResponse() override;

    // The entity the request asked for (also when creation failed).
    EntityID GetEntityID() const { return m_entityId; }
    void SetEntityID(EntityID id) { m_entityId = id; }
    // Null when creation failed.
    Entity* GetEntity() const { return m_entity; }
    void SetEntity(Entity* entity);

private:
    EntityID m_entityId = 0;
    Entity* m_entity = nullptr;
};

}  // namespace tun
