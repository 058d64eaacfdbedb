// Actor files read on the loader thread.
#include "runtime/tiv/animation/KFMFactory.h"

#include "engine/main/stream/KyMemStream.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Log/Log.h"
#include "tov/Threads/CriticalSection.h"

// Turns a KFM file into a template actor with its sequences loaded. LoadAsset keeps one
// ResponseData per pending request, so a call that returns before the read is done is picked up by
// a later one. ProcessRequest gets the bytes through the generic reader, parses them, has
// BuildTemplate make the actor and group its sequence ids by file, then loads those files into the
// actor. The result code ends up in the response, which carries a template only when the actor is
// usable.
TOV_IMPLEMENT_CLASS(KFMFactory, tov::BaseAssetFactory)
TOV_IMPLEMENT_CLASS(KFMFactory::ResponseData, tov::IAssetResponseData)

KFMFactory::KFMFactory(tov::AssetFactoryManager* manager)
    : m_manager(manager),
      // The actor text is parsed from its size, so no terminator; the chunk
      // reads any actor file in one step.
      m_reader(new tov::GenericAssetFactory(false, tov::GenericAssetFactory::kReadWholeFile)) {}

KFMFactory::~KFMFactory() = default;

// Without a reader, a request that has no template yet is answered with kAssetLoadOpenFailed.
void KFMFactory::Shutdown() {
    m_manager = nullptr;
    m_reader = nullptr;
}

int32_t KFMFactory::LoadAsset(tov::AssetFactoryManager*, tov::AssetLoadRequest* request,
                              tov::SmartPointer<tov::AssetLoadResponse>* response) {
    tov::IAssetResponseData* found = nullptr;
    const int32_t pending = FindPendingLoad(request, &found);
    if (pending == tov::kAssetLoadWait) return pending;
    // Null when no load is pending for this request, because found starts as null; the block below
    // then creates the state.
    tov::SmartPointer<ResponseData> data(tov::QueryInterfaceAs<ResponseData>(found));
    if (data == nullptr) {
        tov::ScopedLock lock(GetLock());
        data = new ResponseData();
        data->kfm = new KFMFactoryResponse(request->GetURN(), request->GetResponseCategory());
        data->response = data->kfm.Get();
        SetPendingLoad(request, data);
    }
    KFMFactoryResponse* kfm = data->kfm;
    auto* typed = request->GetClassID() == KFMFactoryRequest::kClassID
                      ? static_cast<KFMFactoryRequest*>(request)
                      : nullptr;
    if (typed != nullptr) {
        const int32_t status = ProcessRequest(typed, data);
        // The pending entry stays registered here, so the next call finds the same ResponseData.
        if (status != tov::kAssetLoadDone) return status;
    } else {
        kfm->SetResult(kKFMNotAKFMRequest);
    }
    // Missing sequences still leave a usable actor, so that result keeps its template; every other
    // failure drops it.
    if (kfm->GetResult() != kKFMLoaded && kfm->GetResult() != kKFMSequencesMissing)
        kfm->SetTemplate(nullptr);
    *response = kfm;
    RemovePendingLoad(request);
    return tov::kAssetLoadDone;
}

int32_t KFMFactory::ProcessRequest(KFMFactoryRequest* request, ResponseData* data) {
    KFMFactoryResponse* kfm = data->kfm;
    if (kfm->GetTemplate() == nullptr) {
        if (m_reader == nullptr) {
            kfm->SetResult(tov::kAssetLoadOpenFailed);
            return tov::kAssetLoadDone;
        }
        tov::SmartPointer<tov::AssetLoadResponse> read;
        const int32_t status = m_reader->LoadAsset(m_manager, request, &read);
        if (status != tov::kAssetLoadDone) return status;
        auto* bytes = read != nullptr && read->GetClassID() == tov::GenericAssetLoadResponse::kClassID
                          ? static_cast<tov::GenericAssetLoadResponse*>(read.Get())
                          : nullptr;
        if (bytes == nullptr || (bytes->GetResult() != kKFMLoaded && bytes->GetResult() != kKFMSequencesMissing)) {
            kfm->SetResult(bytes != nullptr ? bytes->GetResult() : tov::kAssetLoadOpenFailed);
            return tov::kAssetLoadDone;
        }
        KyPointer<KyKFMTool> tool = new KyKFMTool();
        KyMemStream file(bytes->GetData(), bytes->GetDataSize());
        // The stream reads from the buffer of the response, which read keeps alive until parsing
        // is over. A nonzero return means the text was not parsed.
        if (tool->ReadFile(file, request->GetPath().c_str()) != 0) {
            kfm->SetResult(kKFMNotParsed);
            return tov::kAssetLoadDone;
        }
        BuildTemplate(request, tool, data);
        if (kfm->GetTemplate() == nullptr) {
            // A template that cannot be made is a file that cannot be used;
            // answering "loaded" would leave the requester an empty answer.
            kfm->SetResult(kKFMNotParsed);
            return tov::kAssetLoadDone;
        }
    }
    KyActorManager* actor = kfm->GetTemplate();
    for (ResponseData::SequenceFile& entry : data->sequenceFiles) {
        KyStream stream;
        // An id without a file name counts as a missing sequence, just like a file that fails to
        // load.
        const bool named = entry.file.Exists() && entry.file.GetLength() != 0;
        if (named && stream.Load(entry.file.GetText())) {
            for (uint32_t id : entry.ids) actor->LoadSequence(id, &stream, false);
        } else {
            // One bad file does not stop the loop: the remaining files are still loaded into the
            // actor.
            kfm->SetResult(kKFMSequencesMissing);
        }
    }
    data->sequenceFiles.clear();
    return tov::kAssetLoadDone;
}

// Sequences that share a file share one entry, so the file is read once. With ids 1 and 2 in one
// file and 3 in another, the entries hold {1, 2} and {3}, and ProcessRequest loads two streams for
// three sequences.
void KFMFactory::BuildTemplate(KFMFactoryRequest* request, KyKFMTool* tool, ResponseData* data) {
    KyPointer<KyActorManager> actor =
        KyActorManager::Create(tool, request->GetPath().c_str(), request->GetCumulative(), false);
    data->kfm->SetTemplate(actor);
    if (actor == nullptr) return;
    for (uint32_t id : tool->GetSequenceIDs()) {
        KyFixedString file = tool->GetFullSequenceFilename(id);
        ResponseData::SequenceFile* entry = nullptr;
        for (ResponseData::SequenceFile& known : data->sequenceFiles)
            if (known.file == file) entry = &known;
        if (entry == nullptr) {
            data->sequenceFiles.push_back({file, {}});
            entry = &data->sequenceFiles.back();
        }
        entry->ids.push_back(id);
    }
    // Set before the sequence files are loaded, so that ProcessRequest can still lower it to
    // kKFMSequencesMissing.
    data->kfm->SetResult(kKFMLoaded);
}
