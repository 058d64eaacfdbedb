// The answer of the locator protocol: the query it answers, the category it
// is addressed to and the located assets by id; and its extended forms that
// carry an asset's bytes or the asset server's tag list.
#pragma once

#include <cstdint>
#include <map>

#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Assets/AssetTagsInfoResponse.h"
#include "tov/Messages/IMessage.h"

namespace tov {

// One located asset.
struct AssetLocation {
    // The asset's name property.
    utf8string name;
    // "urn", ":" and each tag, then ":" and the name; empty without tags.
    utf8string tagURN;
    // Always empty; kept for the stream form.
    utf8string reserved;
    // In answers to requesters an absolute path with '\' separators; in the
    // metadata relative to the asset root.
    utf8string path;
    // "urn:llid:" and the local id (only the prefix when it has none).
    utf8string llidURN;
};

// By asset id, normally a uuid URN.
using AssetLocationMapType = std::map<utf8string, AssetLocation, std::less<utf8string>,
                                      StdAllocator<std::pair<const utf8string, AssetLocation>>>;

// Serves the type ids 0xE0000012 (built by the asset factory manager),
// AssetLocatorAnnounce, AssetLocatorResult and AssetChangeNotice;
// AssetDataResponse and AssetLocatorTaggedResult are the extended forms below.
// GetClassID answers the object's type id.
class AssetLocatorResponse : public IMessage {
    TOV_DECLARE_CLASS(AssetLocatorResponse, 0xE0000012)
public:
    explicit AssetLocatorResponse(uint32_t type = kAssetLocatorResponseType) : m_type(type) {}

    ClassID GetClassID() const override { return m_type; }
    // The base's form; uri; category; UInt32 count; per location in id order
    // the id and the five texts.
    void ToStream(DataStream& stream) override;
    // Empties the locations first; a repeated id keeps the last. False when
    // the stream ends early; what was read before stays.
    bool FromStream(DataStream& stream) override;

    virtual void SetURI(const utf8string& uri) { m_uri = uri; }
    virtual const utf8string& GetURI() const { return m_uri; }
    virtual const Category& GetCategory() const { return m_category; }
    virtual void SetCategory(const Category& category) { m_category = category; }
    // Inserts or replaces.
    virtual void AddLocation(const utf8string& id, const AssetLocation& location);
    virtual void AddLocation(const utf8string& id, const utf8string& name, const utf8string& tagURN,
                             const utf8string& reserved, const utf8string& path,
                             const utf8string& llidURN);
    virtual const AssetLocationMapType& GetLocations() const { return m_locations; }

private:
    uint32_t m_type;
    // The query this answers, as the requester asked it.
    utf8string m_uri;
    Category m_category{Category::kConstructedTag};
    AssetLocationMapType m_locations;
};

// AssetDataResponse: the bytes of one changed asset from the asset server.
class AssetDataResponse : public AssetLocatorResponse {
public:
    AssetDataResponse() : AssetLocatorResponse(kAssetDataResponseType) {}
    ~AssetDataResponse() override;

    // The response's form; status; size; the raw bytes.
    void ToStream(DataStream& stream) override;
    // Frees the block held. A size beyond the bytes left in the stream is
    // refused (false, no block): a short or hostile stream never makes the
    // message allocate what it does not carry.
    bool FromStream(DataStream& stream) override;

    // 0 when data follow.
    uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    uint32_t GetSize() const { return m_size; }
    const uint8_t* GetData() const { return m_data; }
    // Copies the bytes into a block of the message's own.
    bool SetData(const void* bytes, uint32_t size);

private:
    void FreeData();

    uint32_t m_status = 1;
    uint32_t m_size = 0;
    uint8_t* m_data = nullptr;  // m_size bytes from tov::Malloc, or null
};

// AssetLocatorTaggedResult: a result with a text and tag entries (registered,
// never handled).
class AssetLocatorTaggedResult : public AssetLocatorResponse {
public:
    AssetLocatorTaggedResult() : AssetLocatorResponse(kAssetLocatorTaggedResultType) {}

    // The response's form; UInt32 count; the entries; the text.
    void ToStream(DataStream& stream) override;
    bool FromStream(DataStream& stream) override;

    void AddTagInfo(uint32_t kind, const utf8string& name, uint32_t value);
    const AssetTagInfoList& GetTagInfos() const { return m_entries; }
    void SetText(const utf8string& text) { m_text = text; }
    const utf8string& GetText() const { return m_text; }

private:
    utf8string m_text;
    AssetTagInfoList m_entries;
};

TOV_ASSET_MESSAGE_FACTORY(AssetLocatorResponse)

}  // namespace tov
