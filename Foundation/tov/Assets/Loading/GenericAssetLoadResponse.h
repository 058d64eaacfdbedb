// The generic factory's answer: the bytes of the file it read.
#pragma once

#include <cstdint>

#include "tov/Assets/Loading/AssetLoadResponse.h"

namespace tov {

// Owns its data block (foundation allocator) and frees it when it goes.
class GenericAssetLoadResponse : public AssetLoadResponse {
    TOV_DECLARE_CLASS(GenericAssetLoadResponse, 0x1044)
public:
    GenericAssetLoadResponse() = default;
    // Takes ownership of data.
    GenericAssetLoadResponse(const utf8string& urn, const Category& responseCategory,
                             int32_t result, const utf8string& location, bool flag,
                             uint32_t dataSize, uint8_t* data);
    ~GenericAssetLoadResponse() override;
    GenericAssetLoadResponse(const GenericAssetLoadResponse&) = delete;
    GenericAssetLoadResponse& operator=(const GenericAssetLoadResponse&) = delete;

    uint8_t* GetData() const { return m_data; }
    uint32_t GetDataSize() const { return m_dataSize; }

private:
    uint32_t m_dataSize = 0;
    uint8_t* m_data = nullptr;
};

}  // namespace tov
