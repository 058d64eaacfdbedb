// KYFFactory: the asset factory that reads scene-graph files (".kyf") for
// the scene-graph cache, on the asset loader thread. Each request gets a new
// stream that shares the cache's texture table (the only shared object it
// touches, under that table's process-wide lock), and a KYFFactoryResponse
// that hands the stream with its top-level objects to the cache.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/main/stream/KyStream.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Assets/Loading/BaseAssetFactory.h"

class KyTextureTable;

// Results beside the asset layer's own.
enum KYFFactoryResult : int32_t {
    kKYFReadWhole = 9,    // read; the stream is held
    kKYFReadPartly = 8,   // read, some classes cannot be made; the stream is held
    kKYFCannotOpen = 4,   // no stream
    kKYFNotReadable = 6,  // not a scene-graph file, a version it cannot read, the other byte order
    kKYFStreamError = 7,  // any other stream error
};

class KYFFactoryResponse : public tov::AssetLoadResponse {
    TOV_DECLARE_CLASS(KYFFactoryResponse, 0x300D)
public:
    KYFFactoryResponse() = default;
    KYFFactoryResponse(const tov::utf8string& urn, const tov::Category& category, int32_t result,
                       const tov::utf8string& path, bool flag, std::unique_ptr<KyStream> stream);
    ~KYFFactoryResponse() override;
    // Null when nothing was read.
    KyStream* GetStream() const { return m_stream.get(); }

private:
    std::unique_ptr<KyStream> m_stream;
};

class KYFFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(KYFFactory, 0xE0020004)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    explicit KYFFactory(KyTextureTable* textures);
    ~KYFFactory() override;

    // Reads the request's path; always done (1) with a response.
    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryAnyThread; }

    // The response result of a stream's last error.
    static int32_t ResultOfStreamError(uint32_t error);

private:
    KyPointer<KyTextureTable> m_spTextures;
};
