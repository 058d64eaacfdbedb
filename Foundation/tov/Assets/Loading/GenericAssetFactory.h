// The factory for plain files: reads a located file into memory, in chunks,
// and answers with a GenericAssetLoadResponse that holds the bytes.
#pragma once

#include <cstdint>

#include "tov/Assets/Loading/BaseAssetFactory.h"

namespace tov {

class GenericAssetFactory : public BaseAssetFactory {
    TOV_DECLARE_CLASS(GenericAssetFactory, 0xE000002B)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // Every creator reads a file in one step.
    static constexpr uint32_t kReadWholeFile = 0x04FFFFFF;

    // appendNul: one zero byte follows the data (and counts in its size), so
    // that text can be used in place. maxReadSize: the most bytes read per step.
    GenericAssetFactory(bool appendNul, uint32_t maxReadSize);

    int32_t LoadAsset(AssetFactoryManager* manager, AssetLoadRequest* request,
                      SmartPointer<AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return kAssetFactoryAnyThread; }

private:
    bool m_appendNul;
    uint32_t m_maxReadSize;
};

}  // namespace tov
