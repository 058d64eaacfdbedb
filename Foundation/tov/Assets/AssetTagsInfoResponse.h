// The asset server's list of tags with their kinds, and the entry type that
// the tagged locate result shares.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Assets/AssetID.h"
#include "tov/Memory/Memory.h"
#include "tov/Messages/IMessage.h"

namespace tov {

struct AssetTagInfo {
    uint32_t kind = 0;
    utf8string name;
    uint32_t value = 0;

    // kind, name, value.
    void ToStream(DataStream& stream) const;
    bool FromStream(DataStream& stream);
};

using AssetTagInfoList = std::vector<AssetTagInfo, StdAllocator<AssetTagInfo>>;

// A count from the stream is never trusted for a reservation: entries are
// read one by one while the stream holds them.
bool WriteTagInfos(DataStream& stream, const AssetTagInfoList& entries);
bool ReadTagInfos(DataStream& stream, AssetTagInfoList& entries);

class AssetTagsInfoResponse : public IMessage {
    TOV_DECLARE_CLASS(AssetTagsInfoResponse, 0x103D)
public:
    AssetTagsInfoResponse() = default;

    // The base's form; UInt32 count; the entries.
    void ToStream(DataStream& stream) override;
    // Replaces the entries; false when the stream ends early.
    bool FromStream(DataStream& stream) override;

    // Value 0.
    void AddTagInfo(uint32_t kind, const utf8string& name);
    const AssetTagInfoList& GetTagInfos() const { return m_entries; }

private:
    AssetTagInfoList m_entries;
};

}  // namespace tov
