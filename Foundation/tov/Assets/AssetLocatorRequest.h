// The request of the locator protocol: a URI to resolve, where the asset
// server answers and where the final answer goes; and its extended form that
// asks the asset server for a changed asset's bytes.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Messages/IMessage.h"

namespace tov {

// Serves the type ids 0xE0000011 (queued by the asset factory manager),
// AssetServerLocateRequest and AssetServerDetailRequest; AssetDataRequest is
// the extended form below. GetClassID answers the object's type id.
class AssetLocatorRequest : public IMessage {
    TOV_DECLARE_CLASS(AssetLocatorRequest, 0xE0000011)
public:
    explicit AssetLocatorRequest(uint32_t type = kAssetLocatorRequestType) : m_type(type) {}

    ClassID GetClassID() const override { return m_type; }
    // The base's form; uri; detail; reply category; response category.
    void ToStream(DataStream& stream) override;
    // False when the stream ends early; the fields read before stay.
    bool FromStream(DataStream& stream) override;

    virtual void SetURI(const utf8string& uri) { m_uri = uri; }
    virtual const utf8string& GetURI() const { return m_uri; }
    virtual void SetDetail(const utf8string& detail) { m_detail = detail; }
    virtual const Category& GetReplyCategory() const { return m_replyCategory; }
    virtual void SetReplyCategory(const Category& category) { m_replyCategory = category; }
    virtual const Category& GetResponseCategory() const { return m_responseCategory; }
    virtual void SetResponseCategory(const Category& category) { m_responseCategory = category; }

    const utf8string& GetDetail() const { return m_detail; }

private:
    uint32_t m_type;
    utf8string m_uri;
    // Set only for AssetServerDetailRequest.
    utf8string m_detail;
    // Where the asset server answers this locator.
    Category m_replyCategory{Category::kConstructedTag};
    // Where the final answer goes: the requester's category.
    Category m_responseCategory{Category::kConstructedTag};
};

// AssetDataRequest: the asset id as uri, and the installation that asks.
class AssetDataRequest : public AssetLocatorRequest {
public:
    AssetDataRequest() : AssetLocatorRequest(kAssetDataRequestType) {}

    // The request's form; installation id; flag as one byte; value1; value2.
    void ToStream(DataStream& stream) override;
    bool FromStream(DataStream& stream) override;

    void SetInstallationID(const utf8string& id) { m_installationId = id; }
    const utf8string& GetInstallationID() const { return m_installationId; }
    void SetValues(uint32_t value1, uint32_t value2) {
        m_value1 = value1;
        m_value2 = value2;
    }
    uint32_t GetValue1() const { return m_value1; }
    uint32_t GetValue2() const { return m_value2; }
    void SetFlag(bool flag) { m_flag = flag; }
    bool GetFlag() const { return m_flag; }

private:
    utf8string m_installationId;
    // Filled and streamed only: what they mean is the asset server's business.
    uint32_t m_value1 = 0;
    uint32_t m_value2 = 0;
    bool m_flag = true;
};

TOV_ASSET_MESSAGE_FACTORY(AssetLocatorRequest)

}  // namespace tov
