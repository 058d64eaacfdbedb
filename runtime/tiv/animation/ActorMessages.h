// The animation service's messages: the announcements of an actor that
// starts or stops being animated, and the request and answer of a KFM load.
// None of them travels through a stream. The announcements are made and
// delivered on the main thread; a KFM answer is made on the loader thread.
#pragma once

#include <cstdint>

#include "engine/animation/actors/KyActorManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Messages/IMessage.h"

namespace tun {
class Entity;
}

// Where the announcements go: the default local category.
inline constexpr tov::Category kActorMessageCategory{0, 0xFFF, 0x07F00004};

class ActorAddedMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(ActorAddedMessage, 0x3004)
public:
    explicit ActorAddedMessage(tun::Entity* entity = nullptr) : m_entity(entity) {}
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return false; }
    tun::Entity* GetEntity() const { return m_entity; }

private:
    tun::Entity* m_entity;  // not counted
};

class ActorRemovedMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(ActorRemovedMessage, 0x3005)
public:
    // Null when the entity no longer exists.
    explicit ActorRemovedMessage(tun::Entity* entity = nullptr) : m_entity(entity) {}
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return false; }
    tun::Entity* GetEntity() const { return m_entity; }

private:
    tun::Entity* m_entity;  // not counted
};

// URN = the asset id the request started from; path = the located KFM file.
class KFMFactoryRequest : public tov::AssetLoadRequest {
    TOV_DECLARE_CLASS(KFMFactoryRequest, 0x300E)
public:
    KFMFactoryRequest() = default;
    KFMFactoryRequest(const tov::utf8string& assetId, const tov::Category& responseCategory,
                      const tov::utf8string& path, bool cumulative)
        : tov::AssetLoadRequest(assetId, responseCategory, path, true, false, false),
          m_cumulative(cumulative) {}
    bool GetCumulative() const { return m_cumulative; }

private:
    bool m_cumulative = false;
};

// Results of a KFM load beside the file reader's own (which are copied).
enum KFMFactoryResult : int32_t {
    kKFMLoaded = 9,          // the template with every sequence
    kKFMSequencesMissing = 8,  // the template without the sequences of files that did not open
    kKFMNotAKFMRequest = 7,
    kKFMNotParsed = 6,       // the file is no actor file, or its template cannot be made
};

class KFMFactoryResponse : public tov::AssetLoadResponse {
    TOV_DECLARE_CLASS(KFMFactoryResponse, 0x300F)
public:
    KFMFactoryResponse() = default;
    KFMFactoryResponse(const tov::utf8string& urn, const tov::Category& category)
        : tov::AssetLoadResponse(urn, category, kKFMLoaded, tov::utf8string(), false) {}
    // Null unless the result is 9 or 8.
    KyActorManager* GetTemplate() const { return m_spTemplate; }
    void SetTemplate(KyActorManager* actor) { m_spTemplate = actor; }

private:
    KyPointer<KyActorManager> m_spTemplate;
};
