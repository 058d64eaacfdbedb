// The generic file factory's load steps.
#include "tov/Assets/Loading/GenericAssetFactory.h"

#include <algorithm>

#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"

namespace tov {

namespace {

constexpr uint32_t kReadBufferSize = 32768;

// One load in progress: the open file and how far it has been read. The
// buffer belongs to the response; this only keeps writing into it.
class ResponseData : public IAssetResponseData {
    TOV_DECLARE_CLASS(ResponseData, 0xE000002D)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    ResponseData() = default;
    ~ResponseData() override { CloseFile(); }
    ResponseData(const ResponseData&) = delete;
    ResponseData& operator=(const ResponseData&) = delete;

    void CloseFile() {
        delete file;
        file = nullptr;
    }

    File* file = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    uint32_t bytesRead = 0;
};
TOV_IMPLEMENT_CLASS(ResponseData, IAssetResponseData)

}  // namespace

TOV_IMPLEMENT_CLASS(GenericAssetFactory, BaseAssetFactory)

GenericAssetFactory::GenericAssetFactory(bool appendNul, uint32_t maxReadSize)
    : m_appendNul(appendNul), m_maxReadSize(maxReadSize) {}

int32_t GenericAssetFactory::LoadAsset(AssetFactoryManager*, AssetLoadRequest* request,
                                       SmartPointer<AssetLoadResponse>* response) {
    IAssetResponseData* found = nullptr;
    const int32_t pending = FindPendingLoad(request, &found);
    if (pending != kAssetLoadProgress) return pending;
    // The map keeps the data alive; the counted copy covers the step in which
    // it is removed.
    SmartPointer<ResponseData> data(QueryInterfaceAs<ResponseData>(found));

    auto failed = [&](int32_t result) {
        *response =
            new GenericAssetLoadResponse(request->GetURN(), request->GetResponseCategory(), result,
                                         request->GetPath(), request->GetFlag3(), 0, nullptr);
        // Every finished answer ends the load's entry, the reservation included,
        // so that later requests for the same file are not held back by it.
        RemovePendingLoad(request);
        return kAssetLoadDone;
    };

    if (data == nullptr) {
        File* file =
            File::GetFile(request->GetPath().c_str(), kFileReadBinary, kReadBufferSize, false);
        if (file == nullptr) return failed(kAssetLoadOpenFailed);
        const uint32_t size = file->GetSize();
        if (m_appendNul && size == UINT32_MAX) {
            delete file;
            return failed(kAssetLoadOpenFailed);
        }
        const uint32_t total = m_appendNul ? size + 1 : size;
        // A zero-byte block is still a block, so an empty file without the
        // terminator answers a valid (empty) buffer.
        uint8_t* buffer = static_cast<uint8_t*>(Malloc(total != 0 ? total : 1));
        if (buffer == nullptr) {
            TOV_LOG(kLogErr1, "GenericAssetFactory: no memory for %u bytes of %s", total,
                    request->GetPath().c_str());
            delete file;
            return failed(kAssetLoadOpenFailed);
        }
        data = new ResponseData();
        data->file = file;
        data->buffer = buffer;
        data->size = size;
        data->response = new GenericAssetLoadResponse(
            request->GetURN(), request->GetResponseCategory(), kAssetLoadLoaded, request->GetPath(),
            request->GetFlag3(), total, buffer);
        SetPendingLoad(request, data);
    }

    const uint32_t chunk = std::min(m_maxReadSize, data->size - data->bytesRead);
    if (chunk != 0) {
        const uint32_t read = data->file->Read(data->buffer + data->bytesRead, chunk);
        data->bytesRead += std::min(read, chunk);
        if (read == 0 && data->bytesRead < data->size) {
            // A file that shrank or a failed read would otherwise answer
            // "progress" forever: the load ends as a failed read.
            TOV_LOG(kLogErr1, "GenericAssetFactory: read of %s stalled at %u of %u bytes",
                    request->GetPath().c_str(), data->bytesRead, data->size);
            data->CloseFile();
            return failed(kAssetLoadOpenFailed);
        }
    } else if (data->bytesRead < data->size) {
        // Nothing may be read per step: the load could never finish.
        data->CloseFile();
        return failed(kAssetLoadOpenFailed);
    }
    if (data->bytesRead < data->size) return kAssetLoadProgress;

    *response = data->response;
    data->CloseFile();
    if (m_appendNul) data->buffer[data->bytesRead++] = 0;
    RemovePendingLoad(request);
    return kAssetLoadDone;
}

}  // namespace tov
