// The online service's own activity feed lists, its online content archive,
// and keyboard text entry through the "SaveCustomeTone" dialog.
#include <cstring>
#include <vector>

#include "data/json/JSONBoolean.h"
#include "files/IFile.h"
#include "files/IFileSystem.h"
#include "files/SevenZipFileSystem.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlineService.h"
#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace {

// The whole file as text; false when it is larger than the limit, empty or
// not read whole.
bool ReadWhole(IFile* file, uint32_t limit, std::vector<char>& out) {
    // An empty file fails quietly, while one over the limit is logged. The size is checked before
    // anything is allocated.
    const uint32_t size = file->GetSize();
    if (size == 0) return false;
    if (size > limit) {
        TOV_LOG(tov::kLogErr1,
                "online: the activity feed file holds %u bytes, more than %u; not read", size,
                limit);
        return false;
    }
    // The buffer gets one byte more than the file. Read fills only size bytes, so the last zero
    // stays and ends the text for LoadActivityFeeds, which takes a C string.
    out.assign(size + 1, '\0');
    return file->Read(out.data(), size) == size;
}

}  // namespace

//===-- Activity feeds -----------------------------------------------------===//

tov::utf8string TQOnlineService::GetActivityFeedsFileName() {
    // With the language text "en" the name is "ActivityFeeds_en.xml"; without a language it is
    // "ActivityFeeds.xml".
    tov::utf8string name("ActivityFeeds");
    const tov::utf8string language = m_port->GetLanguageText();
    if (!language.empty()) {
        name += "_";
        name += language;
    }
    name += ".xml";
    return name;
}

// Replaces the loaded list and then the pending one. A text that is null, nested too deep or not
// parsed leaves both lists empty, but without a music service both stay as they were.
void TQOnlineService::LoadActivityFeeds(const char* text) {
    if (!m_port->HasMusicService()) return;
    m_loadedFeeds.clear();
    // The depth is measured on the raw text, before the parser builds a tree from it.
    if (text != nullptr &&
        tov::XmlNestingDepth(text, kFeedDepthLimit) > static_cast<unsigned>(kFeedDepthLimit)) {
        TOV_LOG(tov::kLogErr1, "online: the activity feed nests deeper than %d levels; not read",
                kFeedDepthLimit);
        text = nullptr;
    }
    TiXmlDocument document;
    if (text != nullptr && tov::ParseXmlText(document, text, "online activity feed")) {
        if (const TiXmlElement* feed = document.FirstChildElement("feed")) {
            for (const TiXmlElement* entry = feed->FirstChildElement("entry"); entry != nullptr;
                 entry = entry->NextSiblingElement("entry")) {
                const TiXmlElement* content = entry->FirstChildElement("content");
                // An entry without a content element is skipped, but an empty content element
                // still adds an empty feed, because TQCapPlainText turns a null text into an empty
                // one.
                if (content == nullptr) continue;
                AppendLoadedFeed(content->GetText());
            }
        }
    }
    (void)ReloadActivityFeeds();
}

// Copies the loaded list over the pending one, so feeds already popped come back and those added
// by AppendPendingFeed are lost.
bool TQOnlineService::ReloadActivityFeeds() {
    m_pendingFeeds = m_loadedFeeds;
    return true;
}

// Hands out the oldest pending feed. When none is left, out keeps its former value.
bool TQOnlineService::PopActivityFeed(tov::utf8string& out) {
    if (m_pendingFeeds.empty()) return false;
    out = m_pendingFeeds.front();
    m_pendingFeeds.pop_front();
    return true;
}

void TQOnlineService::AppendPendingFeed(const char* text) {
    m_pendingFeeds.push_back(TQCapPlainText(text, kFeedTextLimit));
}

void TQOnlineService::AppendLoadedFeed(const char* text) {
    m_loadedFeeds.push_back(TQCapPlainText(text, kFeedTextLimit));
}

void TQOnlineService::OnOnlineContentMounted(bool succeeded, IFile* file) {
    if (!succeeded) {
        m_contentState = kOnlineContentNone;
        return;
    }
    m_contentState = kOnlineContentLoaded;
    // The service takes its own reference here, and a null file releases the one held before.
    SetOnlineContentFile(file);
    // The content already counts as loaded at this point; a null or closed file only means that no
    // feeds are read.
    if (file == nullptr || !file->IsOpen()) return;
    (void)file->Seek(0);
    SevenZipFileSystem* archive = SevenZipFileSystem::Create(file, 0);
    if (archive == nullptr) {
        TOV_LOG(tov::kLogErr1, "online: the online content is no 7z archive");
        return;
    }
    archive->AddRef();
    const tov::utf8string name = GetActivityFeedsFileName();
    IFile* feed = nullptr;
    if (archive->QueryFile(name.c_str()) && archive->OpenFile(name.c_str(), &feed) &&
        feed != nullptr) {
        feed->AddRef();
        std::vector<char> text;
        // The buffer may go after this call, since each feed is stored as a capped copy. If the
        // read fails, the earlier feeds stay.
        if (ReadWhole(feed, kFeedFileLimit, text)) LoadActivityFeeds(text.data());
        feed->Release();
    }
    archive->Release();
}

//===-- Keyboard text entry ------------------------------------------------===//

bool TQOnlineService::ShowKeyboardUI() {
    // The port passes ownership of the dialog to the caller, so reset also deletes the dialog of
    // an earlier entry.
    m_keyboardDialog.reset(m_port->ShowDialog(kKeyboardDialog));
    m_keyboardOpen = m_keyboardDialog != nullptr;
    return m_keyboardOpen;
}

// Polled from OnTick; it does nothing until the open dialog is confirmed or cancelled.
void TQOnlineService::UpdateKeyboardUI() {
    if (!m_keyboardOpen || m_keyboardDialog == nullptr) return;
    bool cancelled = false;
    tov::utf8string text;
    if (m_keyboardDialog->IsConfirmed()) {
        m_port->HideDialog(kKeyboardDialog);
        text = m_keyboardDialog->GetResultText();
    } else if (m_keyboardDialog->IsCancelled()) {
        m_port->HideDialog(kKeyboardDialog);
        cancelled = true;
    } else {
        return;
    }
    OnShowKeyboardUICompleted(cancelled, text);
    m_keyboardOpen = false;
}

// ResultText is written in both cases, and UpdateKeyboardUI leaves it empty on a cancel.
void TQOnlineService::OnShowKeyboardUICompleted(bool cancelled, const tov::utf8string& text) {
    JSONPtr<JSONObject> payload(new JSONObject());
    TQSetJSONBool(payload, "WasCancelled", cancelled);
    TQSetJSONText(payload, "ResultText", text.c_str());
    m_port->SendMessage(kKeyboardDestination, kKeyboardCompletedMessage, payload.Get());
}
