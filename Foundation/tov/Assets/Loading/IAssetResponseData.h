// The state of one load in progress, kept by a factory between its load steps.
#pragma once

#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

namespace tov {

// Each factory derives its own data class, which also brings the count.
class IAssetResponseData : public IBase {
    TOV_DECLARE_INTERFACE(IAssetResponseData, 0xE000002C, IBase)
public:
    IAssetResponseData() = default;
    ~IAssetResponseData() override = default;

    SmartPointer<AssetLoadResponse> response;
    bool done = false;
};

using IAssetResponseDataPtr = SmartPointer<IAssetResponseData>;

}  // namespace tov
