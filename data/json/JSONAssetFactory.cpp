// The JSON asset factory: open, read, parse and answer in one load step.
#include "data/json/JSONAssetFactory.h"

#include "data/json/JSONParser.h"
#include "tov/Files/File.h"
#include "tov/Memory/Memory.h"

// Turns a load request into a response within a single LoadAsset call: the pending-load map is
// asked first, then a marker is set, ReadDocument reads and parses the whole file, the marker is
// removed and the response is built. A failed read or parse also ends in a response, with a null
// root and a result code that tells the reason. The AddClassInfo methods describe the marker and
// response classes for interface queries.
TOV_IMPLEMENT_CLASS(JSONFactory, tov::BaseAssetFactory)

void JSONFactory::JSONFactoryData::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("JSONFactory::JSONFactoryData", kClassID, thisOffset, &s_classInfo);
    tov::IAssetResponseData::AddClassInfo(info, thisOffset);
}
const tov::ClassInfo JSONFactory::JSONFactoryData::s_classInfo(
    &JSONFactory::JSONFactoryData::AddClassInfo);

void JSONFactory::Response::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("JSONFactory::Response", kClassID, thisOffset, &s_classInfo);
    tov::AssetLoadResponse::AddClassInfo(info, thisOffset);
}
const tov::ClassInfo JSONFactory::Response::s_classInfo(&JSONFactory::Response::AddClassInfo);

namespace {

constexpr uint32_t kReadBufferSize = 32768;

// The parsed document, or null; *result tells why not.
JSONValuePtr ReadDocument(const char* path, int32_t* result) {
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, kReadBufferSize, false);
    if (file == nullptr) {
        *result = tov::kAssetLoadNotFound;
        return nullptr;
    }
    const uint32_t size = file->GetSize();
    // The extra byte is for the terminator; the size test keeps size + 1 from wrapping to 0.
    // Failing to get memory is reported as not found.
    char* text = size < UINT32_MAX ? static_cast<char*>(tov::Malloc(size + 1)) : nullptr;
    if (text == nullptr) {
        delete file;
        *result = tov::kAssetLoadNotFound;
        return nullptr;
    }
    // The text ends where the read ended: a file that shrank since its size
    // was taken is parsed as far as it goes, never past what was read.
    const uint32_t read = file->Read(text, size);
    // The smaller of the two counts: with a size of 100 and 60 bytes read, the zero goes to
    // text[60]. A returned count above the size is held to the size, the last byte of the buffer.
    text[read < size ? read : size] = 0;
    delete file;
    const char* cursor = text;
    JSONValuePtr root = JSONParseText(&cursor, nullptr);
    tov::Free(text);
    *result = root != nullptr ? tov::kAssetLoadLoaded : tov::kAssetLoadParseFailed;
    return root;
}

}  // namespace

JSONFactory::Response::Response(const tov::utf8string& urn, const tov::Category& responseCategory,
                                int32_t result, const tov::utf8string& location, JSONValue* root)
    : AssetLoadResponse(urn, responseCategory, result, location, false), m_root(root) {}

int32_t JSONFactory::LoadAsset(tov::AssetFactoryManager*, tov::AssetLoadRequest* request,
                               tov::SmartPointer<tov::AssetLoadResponse>* response) {
    tov::IAssetResponseData* found = nullptr;
    const int32_t pending = FindPendingLoad(request, &found);
    if (pending != tov::kAssetLoadProgress) return pending;
    if (tov::QueryInterfaceAs<JSONFactoryData>(found) != nullptr) return tov::kAssetLoadWait;
    // Set before the file is opened and removed whether or not the load succeeds; a marker left
    // behind would make later calls for this request answer kAssetLoadWait.
    SetPendingLoad(request, new JSONFactoryData());

    int32_t result = tov::kAssetLoadNotFound;
    JSONValuePtr root = ReadDocument(request->GetPath().c_str(), &result);
    RemovePendingLoad(request);

    *response = new Response(request->GetURN(), request->GetResponseCategory(), result,
                             request->GetPath(), root);
    return tov::kAssetLoadDone;
}
