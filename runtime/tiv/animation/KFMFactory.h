// KFMFactory: the asset factory that turns a located actor file (KFM) into
// a template KyActorManager with every sequence it lists, on the asset
// loader thread. The file's bytes come through a generic file reader; the
// sequence files are opened once each, every id a file provides loaded from
// it in the actor file's order. The answer is a KFMFactoryResponse (results
// in ActorMessages.h) posted on the request's response category.
//
// Everything a load creates belongs to that load until its answer is
// posted; the pending loads are kept under the factory's lock, and the
// count is interlocked because the main and loader threads both hold it.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/tiv/animation/ActorMessages.h"
#include "tov/Assets/Loading/BaseAssetFactory.h"
#include "tov/Assets/Loading/GenericAssetFactory.h"
#include "tov/Object/SmartPointer.h"

namespace tov {
class AssetFactoryManager;
}  // namespace tov

class KFMFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(KFMFactory, 0xE0020005)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // The manager is held uncounted: its count belongs to the main thread,
    // and the factory lets go of it in Shutdown, on the loader thread.
    explicit KFMFactory(tov::AssetFactoryManager* manager);
    ~KFMFactory() override;

    // kAssetLoadDone with the response, or the file reader's status (call
    // again) while the file is still being read.
    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryAnyThread; }
    void Shutdown() override;

    // One load in progress: the answer being built and the sequence files
    // still to read.
    class ResponseData : public tov::IAssetResponseData {
        TOV_DECLARE_CLASS(ResponseData, 0xE0020006)
        TOV_DECLARE_REFCOUNT_INTERLOCKED
    public:
        struct SequenceFile {
            KyFixedString file;
            std::vector<uint32_t> ids;  // in the actor file's order
        };
        tov::SmartPointer<KFMFactoryResponse> kfm;
        std::vector<SequenceFile> sequenceFiles;
    };

private:
    int32_t ProcessRequest(KFMFactoryRequest* request, ResponseData* data);
    static void BuildTemplate(KFMFactoryRequest* request, KyKFMTool* tool, ResponseData* data);

    tov::AssetFactoryManager* m_manager = nullptr;  // not counted
    tov::SmartPointer<tov::GenericAssetFactory> m_reader;
};
