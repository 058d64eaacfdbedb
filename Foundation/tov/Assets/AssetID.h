// The ids of the asset layer: the services' class ids, the message type ids of
// the locator protocol, the test that tells a text names one asset by UUID,
// and the asset id value that properties and scripts carry.
#pragma once

#include <cstdint>
#include <string_view>

#include "tov/Object/ClassInfo.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// An asset named by its URN (or tag) text, with a flag byte and a 32-bit value
// that travel with it. Copies are independent values.
struct AssetID {
    AssetID() = default;
    explicit AssetID(const utf8string& urnText, uint8_t flagByte = 0, uint32_t number = 0)
        : urn(urnText), flag(flagByte), value(number) {}

    utf8string urn;     // empty: no asset
    uint8_t flag = 0;   // carried, not interpreted here
    uint32_t value = 0; // carried, not interpreted here
};

// Services and owners of the asset layer's categories.
constexpr ClassID kAssetLocatorServiceClassID = 0x0700000E;
constexpr ClassID kIAssetLocatorServiceClassID = 0x0700000D;
constexpr ClassID kAssetConfigServiceClassID = 0x07000012;
constexpr ClassID kAssetServerClassID = 0x07000010;
constexpr ClassID kReloadManagerClassID = 0x07000013;
// The networked message service; none exists in this program, so the remote
// paths of the locator stay dormant.
constexpr ClassID kNetMessageServiceClassID = 0x07000021;

// Message type ids. A message class that serves several of them answers the
// object's own type from GetClassID and keeps its class record.
enum AssetMessageType : uint32_t {
    kAssetLocatorRequestType = 0xE0000011,
    kAssetServerLocateRequestType = 0x1030,
    kAssetDataRequestType = 0x1034,
    kAssetServerDetailRequestType = 0x103A,

    kAssetLocatorResponseType = 0xE0000012,
    kAssetLocatorAnnounceType = 0x1031,
    kAssetLocatorResultType = 0x1032,
    kAssetChangeNoticeType = 0x1033,
    kAssetDataResponseType = 0x1035,
    kAssetLocatorTaggedResultType = 0x103B,

    kAssetTagsInfoResponseType = 0x103D,

    kStreamMessageType = 0xE000000F,
    kAssetServerConnectedType = 0x1012,
    kAssetServerDisconnectedType = 0x1013,

    kAssetServerValueType = 0x103C,

    kAssetConfigurationMessageType = 0x1054,
    kAssetServerConfigType = 0x1038,
    kAssetConfigForwardType = 0x1037,
    kAssetConfigPathType = 0x1039,
};

constexpr std::string_view kUUIDURNPrefix = "urn:uuid:";
constexpr std::string_view kLLIDURNPrefix = "urn:llid:";
// "urn:uuid:" and the 36 characters of the 8-4-4-4-12 text form.
constexpr size_t kUUIDURNLength = 45;
constexpr size_t kUUIDTextLength = 36;

// The prefix is compared byte for byte: "URN:UUID:" is no uuid URN.
constexpr bool IsUUIDURN(std::string_view text) {
    return text.size() == kUUIDURNLength && text.substr(0, kUUIDURNPrefix.size()) == kUUIDURNPrefix;
}

}  // namespace tov
