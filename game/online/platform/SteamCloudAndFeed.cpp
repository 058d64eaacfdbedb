// Cloud files over the platform's remote storage; the activity feed's XML.
#include "game/online/platform/SteamCloudAndFeed.h"

#include <fstream>
#include <sstream>

#include "platform/steam/SteamStandIn.h"
#include "platform/steam/SteamStandInStore.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/System/XmlText.h"

// Moves whole files in and out of the user's remote storage and hands out the texts of an XML feed
// one by one. The cloud calls keep no state: each fetches the storage interface anew and gives up
// when there is none. The feed does keep state, a list of texts and a read position. Parse loads a
// file and passes its text to ParseText, which rebuilds the list, and GetNext then walks through
// it.
TOV_IMPLEMENT_CLASS(TQSteamCloudFile_Win32, tov::IBase)
TOV_IMPLEMENT_CLASS(TQSteamActivityFeed_Win32, tov::IBase)

bool TQSteamCloudFile_Win32::Exists(const char* name) const {
    platformsteam::PlatformRemoteStorage* storage = platformsteam::SteamRemoteStorage();
    return storage != nullptr && storage->FileExists(name);
}

bool TQSteamCloudFile_Win32::Read(const char* name, void*& buffer, uint32_t& size) const {
    // Both outputs are cleared first, so each early return leaves the caller with no block and
    // size 0.
    buffer = nullptr;
    size = 0;
    platformsteam::PlatformRemoteStorage* storage = platformsteam::SteamRemoteStorage();
    if (storage == nullptr) return false;
    const int32_t stored = storage->GetFileSize(name);
    // An empty file is refused like a missing one, so a block is never allocated for zero bytes.
    if (stored <= 0) return false;
    void* block = tov::Malloc(static_cast<size_t>(stored));
    if (block == nullptr) return false;
    const int32_t read = storage->FileRead(name, block, stored);
    // A file that shrank while it was read is not taken.
    if (read != stored) {
        tov::Free(block);
        return false;
    }
    buffer = block;
    size = static_cast<uint32_t>(read);
    return true;
}

bool TQSteamCloudFile_Win32::Write(const char* name, const void* data, uint32_t size) {
    platformsteam::PlatformRemoteStorage* storage = platformsteam::SteamRemoteStorage();
    // The platform takes a signed size. Without the limit, 2147483648 bytes would turn into a
    // negative count in the cast.
    return storage != nullptr && size <= static_cast<uint32_t>(INT32_MAX) &&
           storage->FileWrite(name, data, static_cast<int32_t>(size));
}

bool TQSteamCloudFile_Win32::Delete(const char* name) {
    platformsteam::PlatformRemoteStorage* storage = platformsteam::SteamRemoteStorage();
    return storage != nullptr && storage->FileDelete(name);
}

bool TQSteamCloudFile_Win32::GetFileCount(int32_t& count) const {
    platformsteam::PlatformRemoteStorage* storage = platformsteam::SteamRemoteStorage();
    // On failure `count` keeps the caller's value.
    if (storage == nullptr) return false;
    count = storage->GetFileCount();
    return true;
}

bool TQSteamCloudFile_Win32::GetFileNameAndSize(tov::utf8string& name, uint32_t& size, int32_t index) const {
    platformsteam::PlatformRemoteStorage* storage = platformsteam::SteamRemoteStorage();
    // With 3 files the indexes 0 to 2 pass; -1 and 3 are refused with the outputs untouched.
    if (storage == nullptr || index < 0 || index >= storage->GetFileCount()) return false;
    int32_t bytes = 0;
    name = storage->GetFileNameAndSize(index, &bytes);
    // A negative size becomes 0; cast directly, -1 would read as 4294967295.
    size = static_cast<uint32_t>(std::max(bytes, 0));
    return true;
}

void TQSteamCloudFile_Win32::ListFiles() const {
    platformsteam::PlatformRemoteStorage* storage = platformsteam::SteamRemoteStorage();
    if (storage == nullptr) return;
    const int32_t count = storage->GetFileCount();
    for (int32_t index = 0; index < count; ++index) {
        int32_t size = 0;
        storage->GetFileNameAndSize(index, &size);
    }
    TOV_LOG(tov::kLogLvl1, "online: %d cloud files", count);
}

void TQSteamActivityFeed_Win32::Parse(const char* path) {
    // Emptied before the file is opened, so a missing file does not leave the previous feed in
    // place.
    m_entries.clear();
    m_readPosition = 0;
    // A stream must not be opened from a null path; the empty path simply fails to open. Binary
    // mode hands the bytes to the parser without newline translation.
    std::ifstream file(path != nullptr ? path : "", std::ios::binary);
    if (!file) {
        TOV_LOG(tov::kLogLvl1, "online: no activity feed at %s", path != nullptr ? path : "");
        return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    ParseText(text.str().c_str(), path);
}

void TQSteamActivityFeed_Win32::ParseText(const char* text, const char* sourceName) {
    // Cleared here too, because ParseText can be called without Parse.
    m_entries.clear();
    m_readPosition = 0;
    TiXmlDocument document;
    if (!tov::ParseXmlText(document, text != nullptr ? text : "", sourceName)) {
        TOV_LOG(tov::kLogLvl1, "online: the activity feed %s is malformed; the feed is empty", sourceName);
        return;
    }
    const TiXmlElement* feed = document.FirstChildElement("feed");
    // Well-formed XML without a top-level "feed" gives an empty feed and no log line.
    if (feed == nullptr) return;
    for (const TiXmlElement* entry = feed->FirstChildElement("entry"); entry != nullptr;
         entry = entry->NextSiblingElement("entry")) {
        const TiXmlElement* content = entry->FirstChildElement("content");
        // An empty "content" gives no text: the entry is skipped like one
        // without it.
        if (content == nullptr || content->GetText() == nullptr) continue;
        m_entries.push_back(platformsteam::CleanStoredText(content->GetText()).c_str());
    }
}

tov::utf8string TQSteamActivityFeed_Win32::GetNext() {
    // With two entries the third call returns an empty text, and so does each later one until
    // Rewind or a new parse.
    if (m_readPosition >= m_entries.size()) return tov::utf8string();
    return m_entries[m_readPosition++];
}

bool TQPopFrontString(std::list<tov::utf8string>& list, tov::utf8string& out) {
    if (list.empty()) return false;
    // Copied before the pop, which destroys the element that front() refers to.
    out = list.front();
    list.pop_front();
    return true;
}
