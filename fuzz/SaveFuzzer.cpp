// Save files: any bytes open as a save container or are refused with a
// result; a profile document unpacks or is refused, and what unpacks as the
// current kind packs again into a document that unpacks to the same text.
// The bytes are tried as a container and directly as a document.
#include <string>

#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONWriter.h"
#include "data/saves/LocalProfileList.h"
#include "data/saves/ProfileSaveBlob.h"
#include "data/saves/SaveContainer.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string Text(const JSONValue* value) {
    tov::utf8string text;
    JSONWriteToString(value, text);
    return text.c_str();
}

void CheckDocument(const uint8_t* data, size_t size) {
    TQSaveChunkList chunks;
    std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Unpack(data, size, chunks);
    if (blob == nullptr) return;
    if (blob->GetTag() != kProfileBlobKindCurrent) return;
    if (blob->GetTree() == nullptr) return;
    TQSaveBytes again;
    FUZZ_CHECK(blob->Pack(again));
    TQSaveChunkList none;
    std::unique_ptr<TQProfileSaveBlob> reread = TQProfileSaveBlob::Unpack(again.data(), again.size(), none);
    FUZZ_CHECK(reread != nullptr && reread->GetTree() != nullptr);
    FUZZ_CHECK(Text(reread->GetTree()) == Text(blob->GetTree()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    static const bool started = [] {
        JSONLibraryStartup();
        return true;
    }();
    (void)started;
    CheckDocument(data, size);
    TQSaveBytes file(data, data + size);
    TQSaveBytes plain;
    const SaveLoadResult result =
        TQSaveContainer::Unpack(TQSaveCipher(TQDefaultSaveKey()), nullptr, file.data(), file.size(), plain);
    FUZZ_CHECK(result == kSaveLoadSuccess || plain.empty());
    if (result != kSaveLoadSuccess) return 0;
    FUZZ_CHECK(plain.size() <= kMaxSavePlainLength);
    CheckDocument(plain.data(), plain.size());
    plain.push_back(0);
    TQLocalProfileList list;
    if (list.Parse(reinterpret_cast<const char*>(plain.data()))) {
        for (const TQLocalProfile& entry : list.GetEntries()) FUZZ_CHECK(entry.IsValid());
    }
    return 0;
}
