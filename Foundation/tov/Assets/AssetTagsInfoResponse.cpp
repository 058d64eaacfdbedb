// Stream forms of tag entries and of the tags-info response.
#include "tov/Assets/AssetTagsInfoResponse.h"

#include "tov/Streams/DataStream.h"

namespace tov {

// Streams tag entries as a count followed by kind, name and value for each entry. The response
// puts its base message's form in front, while the list functions handle the list alone so that
// other messages can carry it. Fields are read by position, so a change to a writer needs the same
// change in its reader.
TOV_IMPLEMENT_CLASS(AssetTagsInfoResponse, IMessage)

void AssetTagInfo::ToStream(DataStream& stream) const {
    stream.WriteUInt32(kind);
    stream.WriteString(name);
    stream.WriteUInt32(value);
}

bool AssetTagInfo::FromStream(DataStream& stream) {
    return stream.ReadUInt32(kind) && stream.ReadString(name) && stream.ReadUInt32(value);
}

bool WriteTagInfos(DataStream& stream, const AssetTagInfoList& entries) {
    if (!stream.WriteUInt32(static_cast<uint32_t>(entries.size()))) return false;
    for (const AssetTagInfo& entry : entries) entry.ToStream(stream);
    return true;
}

bool ReadTagInfos(DataStream& stream, AssetTagInfoList& entries) {
    // Cleared before the count is read, so a failed read cannot leave old entries behind.
    entries.clear();
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        AssetTagInfo entry;
        // Entries already read stay in the list: a count of 3 with data for two returns false and
        // leaves two.
        if (!entry.FromStream(stream)) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

void AssetTagsInfoResponse::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    WriteTagInfos(stream, m_entries);
}

bool AssetTagsInfoResponse::FromStream(DataStream& stream) {
    return IMessage::FromStream(stream) && ReadTagInfos(stream, m_entries);
}

void AssetTagsInfoResponse::AddTagInfo(uint32_t kind, const utf8string& name) {
    AssetTagInfo entry;
    entry.kind = kind;
    entry.name = name;
    m_entries.push_back(std::move(entry));
}

}  // namespace tov
