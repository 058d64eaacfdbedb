// Loading and unloading entity sets by message: the key of a set, the
// requester's reporting and placement wishes, the request to the entity
// loader and the progress reports it sends back. Both messages travel
// through streams.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Math/Point3.h"
#include "tov/Messages/IMessage.h"

namespace tun {

// The identity of one loaded entity set: a block named by asset name, tag or
// URN, and an instance number, so that one block can be loaded several times.
struct EntitySetKey {
    EntitySetKey() = default;
    EntitySetKey(const tov::utf8string& name, uint32_t instanceNumber)
        : asset(name), instance(instanceNumber) {}

    tov::AssetID asset;     // the block's name text; its flag and value are carried only
    uint32_t instance = 0;  // 0 for ordinary loads

    // The asset id's stream form (length, text, flag, value), then the
    // instance. Reading keeps the text and the instance; flag and value stay 0.
    void ToStream(tov::DataStream& stream) const;
    bool FromStream(tov::DataStream& stream);
};

// By name text (bytes, a shorter prefix first), then instance; the asset id's
// flag and value take no part.
bool operator<(const EntitySetKey& a, const EntitySetKey& b);
bool operator==(const EntitySetKey& a, const EntitySetKey& b);

// The report codes of an entity-set load or unload.
enum EntityLoadCode : int32_t {
    kBlockCreationStarted = 1,
    kBlockCreated = 2,
    kBlockAlreadyLoaded = 3,
    kBlockAllAdded = 4,
    kBlockLoadCancelled = 5,
    kBlockUnloadRequested = 6,
    kBlockUnloaded = 7,
    kBlockServicesMissing = -1000,
    kBlockFileNotLoaded = -997,
    kBlockCreationFailed = -996,
};

// The mask bit of a report code: bit k-1 for the codes 1 to 7, bits 31 down
// to 27 for -1000 to -996; 0 for any other code.
uint32_t EntityLoadCodeMaskBit(int32_t code);

// Placement flags of BlockLoadParameters.
constexpr uint8_t kBlockApplyRotation = 0x2;
constexpr uint8_t kBlockApplyTranslation = 0x4;

// The requester's wishes for one load or unload. A plain record, streamed as
// part of an EntityLoadRequest.
struct BlockLoadParameters {
    static constexpr tov::ClassID kClassID = 0xE0010029;
    static constexpr uint32_t kDefaultMask = 0xF800007F;

    tov::Category category{0};     // where reports go; 0: none
    uint32_t context = 0;          // returned unchanged with every report
    uint32_t behavior = 0;         // a behaviour id: reports become events invoking it
    uint32_t mask = kDefaultMask;  // which report codes are wanted
    uint8_t flags = 0;             // kBlockApplyRotation, kBlockApplyTranslation
    tov::Point3 rotation;          // degrees about X, Y, Z
    tov::Point3 translation;       // added to positions
    uint32_t loadLimit = 0;        // entities per frame for this load; 0: the service's
    uint32_t unloadLimit = 0;      // entities per frame when this set is unloaded; 0: the service's

    void ToStream(tov::DataStream& stream) const;
    // The flags byte as written, then bits 1 and 2 from their own bytes.
    bool FromStream(tov::DataStream& stream);
};

// Actions of an EntityLoadRequest.
enum EntityLoadAction : uint32_t {
    kEntityLoadNone = 0,
    kEntityLoadLoad = 1,
    kEntityLoadUnload = 2,
    kEntityLoadCancel = 3,
    kEntityLoadReload = 4,  // a load that may replace a loaded set
};

class EntityLoadRequest : public tov::IMessage {
    TOV_DECLARE_CLASS(EntityLoadRequest, 0x200A)
public:
    EntityLoadRequest() = default;
    // Load (reload when the flag is set), the parameters copied when given.
    EntityLoadRequest(const EntitySetKey& key, const BlockLoadParameters* parameters, bool reload);
    // Any action; the parameters keep their defaults but for these three.
    EntityLoadRequest(uint32_t action, const EntitySetKey& key, const tov::Category& category,
                      uint32_t context, uint32_t behavior);

    // After the message part: action, key, parameters.
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    uint32_t GetAction() const { return m_action; }
    const EntitySetKey& GetKey() const { return m_key; }
    const BlockLoadParameters& GetParameters() const { return m_parameters; }
    BlockLoadParameters& GetParameters() { return m_parameters; }

private:
    uint32_t m_action = kEntityLoadNone;
    EntitySetKey m_key;
    BlockLoadParameters m_parameters;
};

class EntityLoadResult : public tov::IMessage {
    TOV_DECLARE_CLASS(EntityLoadResult, 0x200B)
public:
    EntityLoadResult() = default;
    EntityLoadResult(const EntitySetKey& key, uint32_t context, int32_t code)
        : m_key(key), m_context(context), m_code(code) {}

    // After the message part: key, context, code.
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    const EntitySetKey& GetKey() const { return m_key; }
    uint32_t GetContext() const { return m_context; }
    int32_t GetCode() const { return m_code; }

private:
    EntitySetKey m_key;
    uint32_t m_context = 0;
    int32_t m_code = 0;
};

}  // namespace tun
