// The locator protocol as a whole: its messages, its fixed categories, and
// the handler records that bind its type ids to members of the locator and
// the asset config service.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetConfigurationMessage.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocatorRequest.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Assets/AssetServerValue.h"
#include "tov/Assets/AssetTagsInfoResponse.h"
#include "tov/Assets/StreamMessage.h"
#include "tov/Messages/Category.h"
#include "tov/Messages/MessageFactory.h"
#include "tov/Messages/MessageHandlerRecord.h"

namespace tov {

// Everything the locator sends to the asset server.
inline constexpr Category kAssetServerCategory{Category::kUsagePublic, 0xFFE, kAssetServerClassID};
// Subscribed by the locator and by the asset config service.
inline constexpr Category kAssetLocatorRequestCategory{Category::kUsageProcessUnique, 0xFFE,
                                                       kAssetLocatorServiceClassID};
// Where the locator re-posts the asset server's change notices locally.
inline constexpr Category kAssetChangeCategory{Category::kUsageProcessUnique, 0xFFE,
                                               kReloadManagerClassID};

// Where the asset server answers the locator of the message service with
// that net id (0 while no net layer is attached).
constexpr Category MakeAssetLocatorReplyCategory(uint32_t netId) {
    return Category(Category::kUsagePrivate, netId, kAssetLocatorServiceClassID);
}

// The handler record of a protocol type id: `void TTarget::Handle(TMessage*,
// const Category&)`. Unlike the generic record it registers the create
// function of the type id (a class serves several ids, so its default object
// would carry the wrong one), and it reaches the extended classes, which have
// no class record of their own, by a checked downcast.
template <typename TMessage, typename TTarget>
class AssetMessageHandler final : public MessageHandlerRecord {
public:
    using Method = void (TTarget::*)(TMessage* message, const Category& category);

    AssetMessageHandler(uint32_t type, Method method, ClassID targetClassId = TTarget::kClassID)
        : MessageHandlerRecord(type, targetClassId), m_method(method) {}

    void Invoke(IBase* subscriber, IMessage* message, const Category& category) const override {
        if (subscriber == nullptr || message == nullptr || m_method == nullptr) return;
        TMessage* typed = dynamic_cast<TMessage*>(message);
        if (typed == nullptr) return;
        void* target = nullptr;
        if (!subscriber->QueryInterface(GetTargetClassID(), &target) || target == nullptr) return;
        (static_cast<TTarget*>(target)->*m_method)(typed, category);
    }

    void RegisterFactory(MessageFactory* factory) const override {
        RegisterAssetMessageFactory(factory, GetMessageType());
    }

private:
    Method m_method;
};

}  // namespace tov
