// The song directory: records, chart-data use counts, watched names and the
// directory's message plumbing; and song references.
#include "game/play/SongDirectory.h"

#include <cstring>

#include "game/play/PlaySession.h"
#include "tov/Assert/Assert.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Locator answers arrive under the result type; the response class id is
// the form the directory's records name.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQSongDirectory>
    s_songDirectoryResponseHandler(tov::AssetLocatorResponse::kClassID,
                                   &TQSongDirectory::HandleLocatorAnswer);
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQSongDirectory>
    s_songDirectoryResultHandler(tov::kAssetLocatorResultType,
                                 &TQSongDirectory::HandleLocatorAnswer);

// The session's directory, held for the length of one lookup.
class HeldSongDirectory {
public:
    HeldSongDirectory() {
        IPlaySession* session = GetPlaySession();
        m_directory = session != nullptr ? session->GetSongDirectory() : nullptr;
        if (m_directory != nullptr) m_directory->IncRefCount();
    }
    ~HeldSongDirectory() {
        if (m_directory != nullptr) m_directory->DecRefCount();
    }
    HeldSongDirectory(const HeldSongDirectory&) = delete;
    HeldSongDirectory& operator=(const HeldSongDirectory&) = delete;

    TQSongDirectory* Get() const { return m_directory; }

private:
    TQSongDirectory* m_directory;
};

}  // namespace

TOV_IMPLEMENT_CLASS(TQSongDirectory, tov::IBase)

TQSongDirectory::TQSongDirectory(tov::ServiceManager* services, uint8_t flag)
    : m_flag(flag), m_services(services) {
    for (tov::Category& category : m_categories)
        category = tov::Category(tov::Category::kConstructedTag);
}

TQSongDirectory::~TQSongDirectory() {
    m_watchedNames.clear();
    m_assets.clear();
    m_records.clear();
}

TQArrangementInfo* TQSongDirectory::FindSong(const tov::ID128& id) {
    if (id.IsZero()) return nullptr;
    HeldSongDirectory directory;
    if (directory.Get() == nullptr) return nullptr;
    return directory.Get()->FindRecord(id);
}

bool TQSongDirectory::IsSongDataLoadedOrPending(const tov::ID128& id) {
    const TQArrangementInfo* record = FindSong(id);
    return record != nullptr && (record->chartData != nullptr || record->loadPending != 0);
}

TQArrangementInfo* TQSongDirectory::AddSongDataRef(const tov::ID128& id) {
    TQArrangementInfo* record = FindSong(id);
    if (record != nullptr) ++record->dataUsers;
    return record;
}

TQArrangementInfo* TQSongDirectory::ReleaseSongData(const tov::ID128& id) {
    TQArrangementInfo* record = FindSong(id);
    if (record == nullptr || record->dataUsers == 0) return record;
    if (--record->dataUsers != 0) return record;
    record->chartData = nullptr;
    record->loadPending = 0;
    record->loadFailed = 0;
    if (record->HasBlockLink()) {
        if (IPlaySession* session = GetPlaySession()) session->UnloadSongBlock(*record);
        record->blockLink[0] = 0;
        record->blockLink[1] = 0;
    }
    return record;
}

TQArrangementInfo* TQSongDirectory::FindRecord(const tov::ID128& id) {
    auto found = m_records.lower_bound(id);
    if (found == m_records.end() || id < found->first) return nullptr;
    return &found->second;
}

bool TQSongDirectory::CopyRecord(const tov::ID128& id, TQArrangementInfo& out) const {
    auto found = m_records.find(id);
    if (found == m_records.end()) return false;
    out = found->second;
    return true;
}

bool TQSongDirectory::CopyRecordByDisplayName(const char* text, TQArrangementInfo& out) const {
    if (text == nullptr) return false;
    for (const auto& [id, record] : m_records) {
        if (record.displayName == text) {
            out = record;
            return true;
        }
    }
    return false;
}

tov::ID128 TQSongDirectory::GetArrangementIDByDisplayName(const char* text) const {
    if (text == nullptr) return tov::ID128();
    for (const auto& [id, record] : m_records) {
        if (record.displayName == text) return id;
    }
    return tov::ID128();
}

TQArrangementInfo* TQSongDirectory::FindBySongAssetURN(const tov::utf8string& urn) {
    for (auto& [id, record] : m_records) {
        if (record.songAssetURN == urn) return &record;
    }
    return nullptr;
}

TQArrangementInfo* TQSongDirectory::FindBySecondAssetURN(const tov::utf8string& urn) {
    for (auto& [id, record] : m_records) {
        if (record.secondAssetURN == urn) return &record;
    }
    return nullptr;
}

bool TQSongDirectory::InsertRecord(const tov::ID128& id, const TQArrangementInfo& record) {
    return m_records.emplace(id, record).second;
}

void TQSongDirectory::EraseRecord(const tov::ID128& id) {
    m_records.erase(id);
}

void TQSongDirectory::EraseAllRecords() {
    m_records.clear();
}

void TQSongDirectory::AddWatchedName(const tov::utf8string& name) {
    m_watchedNames.push_back(name);
}

bool TQSongDirectory::CheckWatchedNames(const tov::utf8string& assetName) {
    for (const tov::utf8string& watched : m_watchedNames) {
        if (std::strstr(assetName.c_str(), watched.c_str()) == nullptr) continue;
        auto* locator = m_services != nullptr
                            ? m_services->GetSystemServiceAs<tov::IAssetLocatorService>()
                            : nullptr;
        if (locator == nullptr) return false;
        return locator->Locate(assetName, m_categories[kWatchedNameSlot], 0);
    }
    return false;
}

tov::Category TQSongDirectory::GetProcessWideCategory() {
    return tov::InvalidCategory;
}

void TQSongDirectory::Subscribe(tov::MessageService& messages) {
    for (int32_t slot = kFirstResponseSlot; slot < kOwnCategorySlot; ++slot)
        m_categories[slot] = tov::AssetLocatorService::MakeResponseCategory();
    m_categories[kOwnCategorySlot] = messages.GetServicePrivateCategory(kClassID);
    const tov::Category processWide = GetProcessWideCategory();
    messages.Subscribe(this, &processWide, 0, false);
    messages.Subscribe(this, &m_categories[kOwnCategorySlot], 0, false);
    for (int32_t slot = kFirstResponseSlot; slot < kOwnCategorySlot; ++slot)
        messages.Subscribe(this, &m_categories[slot], 0, false);
    m_subscribed = 1;
}

void TQSongDirectory::Unsubscribe(tov::MessageService& messages) {
    if (m_subscribed != 0) {
        const tov::Category processWide = GetProcessWideCategory();
        messages.Unsubscribe(this, &processWide, false);
        messages.Unsubscribe(this, &m_categories[kOwnCategorySlot], false);
        for (int32_t slot = kFirstResponseSlot; slot < kOwnCategorySlot; ++slot)
            messages.Unsubscribe(this, &m_categories[slot], false);
        m_subscribed = 0;
    }
    m_assets.clear();
}

const tov::Category& TQSongDirectory::GetCategory(int32_t slot) const {
    TOV_ASSERT_MSG(slot >= 0 && slot < kCategoryCount, "category slot %d", slot);
    return m_categories[slot >= 0 && slot < kCategoryCount ? slot : kOwnCategorySlot];
}

void TQSongDirectory::HandleLocatorAnswer(tov::AssetLocatorResponse* answer,
                                          const tov::Category& category) {
    if (m_handlers != nullptr && answer != nullptr)
        m_handlers->OnLocatorAnswer(*this, *answer, category);
}

// ---- Song references

TQSongRef::TQSongRef(const tov::ID128& id) : m_id(id) {
    TQSongDirectory::AddSongDataRef(m_id);
}

TQSongRef& TQSongRef::operator=(const TQSongRef& other) {
    // The new use is taken first, so that holding the same song again never
    // lets its chart go in between.
    const tov::ID128 previous = m_id;
    m_id = other.m_id;
    TQSongDirectory::AddSongDataRef(m_id);
    TQSongDirectory::ReleaseSongData(previous);
    return *this;
}

TQSongRef::~TQSongRef() {
    TQSongDirectory::ReleaseSongData(m_id);
}

void TQSongRef::Reset() {
    TQSongDirectory::ReleaseSongData(m_id);
    m_id = tov::ID128();
}

bool TQLoadArrangementChart(TQArrangementInfo& record, const char* path) {
    TQSongDataPtr chart(new TQSongData());
    const bool read = chart->ReadFromFile(path);
    record.loadPending = 0;
    record.loadFailed = read ? 0 : 1;
    // A chart that was refused is never handed out, half-read or not.
    record.chartData = read ? chart : TQSongDataPtr();
    return read;
}

tov::utf8string TQGetArrangementDisplayText(const tov::ID128& key) {
    const TQArrangementInfo* record = TQSongDirectory::FindSong(key);
    return record != nullptr ? record->displayName : tov::utf8string();
}
