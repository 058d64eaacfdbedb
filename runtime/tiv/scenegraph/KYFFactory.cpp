// Scene-graph files read on the loader thread.
#include "runtime/tiv/scenegraph/KYFFactory.h"

#include "engine/main/stream/KyStreamParts.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Log/Log.h"

TOV_IMPLEMENT_CLASS(KYFFactoryResponse, tov::AssetLoadResponse)
TOV_IMPLEMENT_CLASS(KYFFactory, tov::BaseAssetFactory)

KYFFactoryResponse::KYFFactoryResponse(const tov::utf8string& urn, const tov::Category& category,
                                       int32_t result, const tov::utf8string& path, bool flag,
                                       std::unique_ptr<KyStream> stream)
    : tov::AssetLoadResponse(urn, category, result, path, flag), m_stream(std::move(stream)) {}

KYFFactoryResponse::~KYFFactoryResponse() = default;

KYFFactory::KYFFactory(KyTextureTable* textures) : m_spTextures(textures) {}

KYFFactory::~KYFFactory() = default;

int32_t KYFFactory::ResultOfStreamError(uint32_t error) {
    switch (error) {
        case KyStream::kErrorNone:
            return kKYFReadWhole;
        case KyStream::kErrorNoCreateFunction:
            return kKYFReadPartly;
        case KyStream::kErrorCannotOpen:
            return kKYFCannotOpen;
        case KyStream::kErrorNotKyf:
        case KyStream::kErrorTooOld:
        case KyStream::kErrorUnknownVersion:
        case KyStream::kErrorDamaged:
            return kKYFNotReadable;
        default:
            return kKYFStreamError;
    }
}

int32_t KYFFactory::LoadAsset(tov::AssetFactoryManager*, tov::AssetLoadRequest* request,
                              tov::SmartPointer<tov::AssetLoadResponse>* response) {
    auto stream = std::make_unique<KyStream>();
    stream->SetTextureTable(m_spTextures);
    stream->ResetLastError();
    stream->Load(request->GetPath().c_str());
    const int32_t result = ResultOfStreamError(stream->GetLastError());
    if (result != kKYFReadWhole) {
        TOV_LOG(tov::kLogErr1, "KYFFactory: %s: %s (result %d)", request->GetPath().c_str(),
                stream->GetLastErrorMessage(), result);
    }
    if (result != kKYFReadWhole && result != kKYFReadPartly) stream.reset();
    *response = new KYFFactoryResponse(request->GetURN(), request->GetResponseCategory(), result,
                                       request->GetPath(), request->GetFlag3(), std::move(stream));
    return tov::kAssetLoadDone;
}
