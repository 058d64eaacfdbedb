// Stream forms and location lists of the locator responses.
#include "tov/Assets/AssetLocatorResponse.h"

#include <cstring>

#include "tov/Streams/DataStream.h"

namespace tov {

TOV_IMPLEMENT_CLASS(AssetLocatorResponse, IMessage)

void AssetLocatorResponse::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    stream.WriteString(m_uri);
    m_category.ToStream(stream);
    stream.WriteUInt32(static_cast<uint32_t>(m_locations.size()));
    for (const auto& [id, location] : m_locations) {
        stream.WriteString(id);
        stream.WriteString(location.name);
        stream.WriteString(location.tagURN);
        stream.WriteString(location.reserved);
        stream.WriteString(location.path);
        stream.WriteString(location.llidURN);
    }
}

bool AssetLocatorResponse::FromStream(DataStream& stream) {
    m_locations.clear();
    uint32_t count = 0;
    if (!IMessage::FromStream(stream) || !stream.ReadString(m_uri) ||
        !m_category.FromStream(stream) || !stream.ReadUInt32(count)) {
        return false;
    }
    // Read one by one: the count is the stream's word, not a size to reserve.
    for (uint32_t i = 0; i < count; ++i) {
        utf8string id;
        AssetLocation location;
        if (!stream.ReadString(id) || !stream.ReadString(location.name) ||
            !stream.ReadString(location.tagURN) || !stream.ReadString(location.reserved) ||
            !stream.ReadString(location.path) || !stream.ReadString(location.llidURN)) {
            return false;
        }
        m_locations[id] = std::move(location);
    }
    return true;
}

void AssetLocatorResponse::AddLocation(const utf8string& id, const AssetLocation& location) {
    m_locations[id] = location;
}

void AssetLocatorResponse::AddLocation(const utf8string& id, const utf8string& name,
                                       const utf8string& tagURN, const utf8string& reserved,
                                       const utf8string& path, const utf8string& llidURN) {
    AssetLocation& location = m_locations[id];
    location.name = name;
    location.tagURN = tagURN;
    location.reserved = reserved;
    location.path = path;
    location.llidURN = llidURN;
}

AssetDataResponse::~AssetDataResponse() {
    FreeData();
}

void AssetDataResponse::FreeData() {
    if (m_data != nullptr) Free(m_data);
    m_data = nullptr;
    m_size = 0;
}

bool AssetDataResponse::SetData(const void* bytes, uint32_t size) {
    FreeData();
    if (size == 0 || bytes == nullptr) return true;
    m_data = static_cast<uint8_t*>(Malloc(size));
    if (m_data == nullptr) return false;
    std::memcpy(m_data, bytes, size);
    m_size = size;
    return true;
}

void AssetDataResponse::ToStream(DataStream& stream) {
    AssetLocatorResponse::ToStream(stream);
    stream.WriteUInt32(m_status);
    stream.WriteUInt32(m_size);
    if (m_size != 0) stream.WriteRawBuffer(m_data, m_size);
}

bool AssetDataResponse::FromStream(DataStream& stream) {
    FreeData();
    uint32_t size = 0;
    if (!AssetLocatorResponse::FromStream(stream) || !stream.ReadUInt32(m_status) ||
        !stream.ReadUInt32(size)) {
        return false;
    }
    if (size == 0) return true;
    if (size > stream.GetSize() - stream.GetPosition()) return false;
    m_data = static_cast<uint8_t*>(Malloc(size));
    if (m_data == nullptr) return false;
    if (!stream.ReadRawBuffer(m_data, size)) {
        FreeData();
        return false;
    }
    m_size = size;
    return true;
}

void AssetLocatorTaggedResult::ToStream(DataStream& stream) {
    AssetLocatorResponse::ToStream(stream);
    WriteTagInfos(stream, m_entries);
    stream.WriteString(m_text);
}

bool AssetLocatorTaggedResult::FromStream(DataStream& stream) {
    return AssetLocatorResponse::FromStream(stream) && ReadTagInfos(stream, m_entries) &&
           stream.ReadString(m_text);
}

void AssetLocatorTaggedResult::AddTagInfo(uint32_t kind, const utf8string& name, uint32_t value) {
    AssetTagInfo entry;
    entry.kind = kind;
    entry.name = name;
    entry.value = value;
    m_entries.push_back(std::move(entry));
}

}  // namespace tov
