// The song directory: records, chart-data use counts, pending block loads and
// chart states, watched names and the directory's message plumbing; and song
// references.
#include "game/play/SongDirectory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "game/play/ArrangementReaders.h"
#include "game/play/NoteClassification.h"
#include "game/play/PlaySession.h"
#include "game/play/SongGame.h"
#include "game/play/SongGamePorts.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Messages/EntityLoadMessages.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assert/Assert.h"
#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Locator answers arrive under the result type; the response class id is
// the form the directory's records name.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQSongDirectory>
    s_songDirectoryResponseHandler(tov::AssetLocatorResponse::kClassID,
                                   &TQSongDirectory::HandleLocatorAnswer);
// The added and updated messages both end in AddArrangementFromEntity, with rebuild false for
// added and true for updated. The removed message clears the entity id or erases the record.
const tov::MessageHandler<tun::EntityChangeMessage, TQSongDirectory> s_songDirectoryDiscoverHandler(
    tun::kEntityAddedMessage, &TQSongDirectory::HandleEntityDiscoverMessage);
const tov::MessageHandler<tun::EntityChangeMessage, TQSongDirectory> s_songDirectoryUpdatedHandler(
    tun::kEntityUpdatedMessage, &TQSongDirectory::HandleEntityUpdatedMessage);
const tov::MessageHandler<tun::EntityChangeMessage, TQSongDirectory> s_songDirectoryRemovedHandler(
    tun::kEntityRemovedMessage, &TQSongDirectory::HandleEntityRemoved);
// A block's load result ends the wait recorded in m_assets. The chart itself is read earlier, when
// the block's entity is announced.
const tov::MessageHandler<tun::EntityLoadResult, TQSongDirectory> s_songDirectoryLoadHandler(
    tun::EntityLoadResult::kClassID, &TQSongDirectory::HandleEntityLoadResult);
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQSongDirectory>
    s_songDirectoryResultHandler(tov::kAssetLocatorResultType,
                                 &TQSongDirectory::HandleLocatorAnswer);

// The densities as one line: equal neighbours run together ("1 x29"), each
// value as "%g" writes it. Written with to_chars, which gives "%g"'s text
// without a format parse per value: a manifest logs one line per entry.
tov::utf8string DensityText(const TQArrangementInfo& record) {
    // One run writes at most a space, a number of about a dozen characters, " x" and a count, so
    // 32 free bytes are enough for it.
    char text[32 * 32];
    char* out = text;
    char* const end = text + sizeof(text);
    int32_t i = 0;
    // The loop stops once 32 bytes or fewer are left, so a long line is cut between runs and the
    // buffer is not overrun.
    while (i < TQArrangementInfo::kVisualDensityCount && end - out > 32) {
        // A run starts at 1 and i moves on by it, so the loop advances even for a NaN, which does
        // not equal itself. Values 1, 1, 2 give runs of 2 and 1 and the text "1 x2 2".
        int32_t run = 1;
        const float value = record.dynamicVisualDensity[i];
        while (i + run < TQArrangementInfo::kVisualDensityCount &&
               record.dynamicVisualDensity[i + run] == value)
            ++run;
        if (out != text) *out++ = ' ';
        out = std::to_chars(out, end, double(value), std::chars_format::general, 6).ptr;
        if (run > 1) {
            *out++ = ' ';
            *out++ = 'x';
            out = std::to_chars(out, end, run).ptr;
        }
        i += run;
    }
    // to_chars writes no terminator, so the length is passed along with the text.
    return tov::utf8string(text, size_t(out - text));
}

// The session's directory, held for the length of one lookup.
class HeldSongDirectory {
public:
    // The reference is taken by hand here and given back in the destructor. With no session, or a
    // session without a directory, the pointer stays null and neither happens.
    HeldSongDirectory() {
        IPlaySession* session = GetPlaySession();
        m_directory = session != nullptr ? session->GetSongDirectory() : nullptr;
        if (m_directory != nullptr) m_directory->IncRefCount();
    }
    ~HeldSongDirectory() {
        if (m_directory != nullptr) m_directory->DecRefCount();
    }
    // A copy would give back a reference it had not taken, so copying is ruled out.
    HeldSongDirectory(const HeldSongDirectory&) = delete;
    HeldSongDirectory& operator=(const HeldSongDirectory&) = delete;

    // May be null, and the reference behind it lasts only as long as this holder, so the holder
    // must outlive the use of the pointer.
    TQSongDirectory* Get() const { return m_directory; }

private:
    TQSongDirectory* m_directory;
};

// The two ends of a chart load, on the record alone. The load's pending
// mark ends with either.
void HoldChart(TQArrangementInfo& record, TQSongDataPtr chart) {
    // Assigning the same chart again takes no second reference.
    if (record.chartData != chart) record.chartData = chart;
    record.loadFailed = 0;
    record.loadPending = 0;
}

// The use count is left alone: users of a failed chart still have to release it.
void FailChart(TQArrangementInfo& record) {
    record.chartData = nullptr;
    record.loadFailed = 1;
    record.loadPending = 0;
}

}  // namespace

// True when the entity's model contains the arrangement model and its asset property can be read;
// zero from GetPropertyValue is taken as success. A null entity or model gives false before asset
// is touched, so asset has meaning only after true.
bool TQIsArrangementEntity(tun::Entity* entity, tov::AssetID& asset) {
    if (entity == nullptr || entity->GetModel() == nullptr ||
        !entity->GetModel()->ContainsModel(kTQArrangementModelID)) {
        return false;
    }
    return entity->GetPropertyValue(kTQArrangementAssetProperty, &asset,
                                    tun::AssetIDType::kDataType) == 0;
}

TOV_IMPLEMENT_CLASS(TQSongDirectory, tov::IBase)

TQSongDirectory::TQSongDirectory(tov::ServiceManager* services, uint8_t flag)
    : m_flag(flag), m_services(services) {
    // Subscribe later replaces the response slots and the own slot with the categories that
    // messages travel on.
    for (tov::Category& category : m_categories)
        category = tov::Category(tov::Category::kConstructedTag);
}

// Only the containers are emptied here. Leaving the message service is the work of Shutdown.
TQSongDirectory::~TQSongDirectory() {
    m_watchedNames.clear();
    m_assets.clear();
    m_records.clear();
}

// Looks in the current session's directory, so it can be called without holding one. The result
// points into m_records and must not be kept across a call that may erase the record.
TQArrangementInfo* TQSongDirectory::FindSong(const tov::ID128& id) {
    if (id.IsZero()) return nullptr;
    HeldSongDirectory directory;
    if (directory.Get() == nullptr) return nullptr;
    return directory.Get()->FindArrangement(id);
}

// A failed load has neither a chart nor a pending mark, so it answers false, the same as an
// unknown id.
bool TQSongDirectory::IsSongDataLoadedOrPending(const tov::ID128& id) {
    const TQArrangementInfo* record = FindSong(id);
    return record != nullptr && (record->chartData != nullptr || record->loadPending != 0);
}

// Counts a use but starts no load; AcquireSongData is the call that loads. An unknown or zero id
// counts nothing and gives null.
TQArrangementInfo* TQSongDirectory::AddSongDataRef(const tov::ID128& id) {
    TQArrangementInfo* record = FindSong(id);
    if (record != nullptr) ++record->dataUsers;
    return record;
}

TQArrangementInfo* TQSongDirectory::ReleaseSongData(const tov::ID128& id) {
    TQArrangementInfo* record = FindSong(id);
    // A count already at zero stays there; going below would wrap or leave the record looking
    // used.
    if (record == nullptr || record->dataUsers == 0) return record;
    // With two users the first release takes the count from 2 to 1 and the chart stays. The second
    // takes it to 0 and runs the clean-up below.
    if (--record->dataUsers != 0) return record;
    // Chart and both marks go together, so the record is back in the state of one not yet loaded
    // and the next AcquireSongData starts afresh.
    record->chartData = nullptr;
    record->loadPending = 0;
    record->loadFailed = 0;
    HeldSongDirectory directory;
    // Without this, an entity arriving late from a block asked for earlier would still find its
    // pending entry and read a chart that has no user.
    if (directory.Get() != nullptr) directory.Get()->DropPendingBlocksOf(*record);
    if (record->HasSongEntity()) {
        // Forgotten first: the block's entities leave while it unloads.
        record->arrangementEntity = tun::kInvalidEntityID;
        if (IPlaySession* session = GetPlaySession()) session->UnloadSongBlock(*record);
    }
    return record;
}

// Gives the record filed under id, or null. The pointer is to the stored record, so changes made
// through it are kept.
TQArrangementInfo* TQSongDirectory::FindArrangement(const tov::ID128& id) {
    auto found = m_records.lower_bound(id);
    // lower_bound gives the first key not below id, which may be a larger one. With keys 3 and 7,
    // a search for 5 lands on 7, and 5 < 7 shows that 5 is missing.
    if (found == m_records.end() || id < found->first) return nullptr;
    return &found->second;
}

// The copy stays usable after the record is erased. When the id is not listed, out keeps what it
// held.
bool TQSongDirectory::CopyRecord(const tov::ID128& id, TQArrangementInfo& out) const {
    auto found = m_records.find(id);
    if (found == m_records.end()) return false;
    out = found->second;
    return true;
}

bool TQSongDirectory::CopyArrangementByDisplayName(const char* text, TQArrangementInfo& out) const {
    if (text == nullptr) return false;
    // A walk over all records in map order: if two share a display name, the one with the earlier
    // id is copied.
    for (const auto& [id, record] : m_records) {
        if (record.displayName == text) {
            out = record;
            return true;
        }
    }
    return false;
}

// A zero id stands for "not found" and for null text, which works because FindSong and
// AcquireSongData both turn a zero id away.
tov::ID128 TQSongDirectory::GetArrangementIDByDisplayName(const char* text) const {
    if (text == nullptr) return tov::ID128();
    for (const auto& [id, record] : m_records) {
        if (record.displayName == text) return id;
    }
    return tov::ID128();
}

// Locator answers are matched to records by URN, while the map is keyed by id, hence the walk. The
// first match in map order is returned.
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
    // emplace does not replace: an id already listed keeps its old record, and the result is
    // false.
    return m_records.emplace(id, record).second;
}

void TQSongDirectory::EraseArrangement(const tov::ID128& id) {
    // The use count and chart reference go with the record, and pointers to it become invalid.
    // Pending entries in m_assets are not touched here.
    m_records.erase(id);
}

void TQSongDirectory::EraseAllRecords() {
    m_records.clear();
}

// ---- Pending block loads and chart states

void TQSongDirectory::AddPendingBlockLoad(const tov::AssetID& blockAsset,
                                          const tov::ID128& arrangementId) {
    // Entries are not checked for duplicates; the two drop methods remove every match, so a
    // repeated entry does no harm.
    m_assets.push_back(TQSongAssetEntry{blockAsset, arrangementId});
}

// AddArrangementFromEntity uses this to tell an entity that was asked for from one that merely
// appeared.
bool TQSongDirectory::HasPendingBlockLoad(const tov::ID128& arrangementId) const {
    return std::any_of(m_assets.begin(), m_assets.end(), [&](const TQSongAssetEntry& entry) {
        return entry.arrangementId == arrangementId;
    });
}

void TQSongDirectory::DropPendingBlocksOf(const TQArrangementInfo& record) {
    const tov::ID128& id = record.persistentId;
    m_assets.erase(
        std::remove_if(m_assets.begin(), m_assets.end(),
                       [&](const TQSongAssetEntry& entry) { return entry.arrangementId == id; }),
        m_assets.end());
}

void TQSongDirectory::DropPendingBlocksByURN(const tov::AssetID& blockAsset) {
    // Copied first: the caller may pass an entry of the list itself, which
    // the removal moves while it compares.
    const tov::utf8string urn = blockAsset.urn;
    // Matching is by URN and not by arrangement, so when several arrangements wait on one block, a
    // single result ends the wait for all of them.
    m_assets.erase(
        std::remove_if(m_assets.begin(), m_assets.end(),
                       [&](const TQSongAssetEntry& entry) { return entry.blockAsset.urn == urn; }),
        m_assets.end());
}

void TQSongDirectory::MarkChartFailed(TQArrangementInfo& record) {
    // The pending entry goes too, so a block that arrives after the failure does not start another
    // read for this record.
    DropPendingBlocksOf(record);
    FailChart(record);
}

// The normal end of a load: the wait for a block is over, the chart is held, and both marks are
// cleared. The use count is not changed.
void TQSongDirectory::SetChart(TQArrangementInfo& record, TQSongDataPtr chart) {
    DropPendingBlocksOf(record);
    HoldChart(record, chart);
}

// ---- Watched names

void TQSongDirectory::AddWatchedName(const tov::utf8string& name) {
    m_watchedNames.push_back(name);
}

bool TQSongDirectory::RelocateIfWatched(const tov::utf8string& assetName,
                                        const tov::utf8string& location) {
    for (const tov::utf8string& watched : m_watchedNames) {
        // A watched name matches anywhere inside the location, and an empty name matches every
        // location. The first match decides, so one call sends at most one request.
        if (std::string_view(location.c_str(), location.size())
                .find(std::string_view(watched.c_str(), watched.size())) ==
            std::string_view::npos) {
            continue;
        }
        tov::ServiceManager* services = GetServices();
        auto* locator = services != nullptr
                            ? services->GetSystemServiceAs<tov::IAssetLocatorService>()
                            : nullptr;
        if (locator == nullptr) return false;
        // The answer comes later on the watched-name category; what Locate
        // says now changes nothing.
        return locator->Locate(assetName, m_categories[kWatchedNameSlot], 0);
    }
    return false;
}

// The manager given at construction comes first and the session's is the fallback. Both may be
// missing, so callers check for null.
tov::ServiceManager* TQSongDirectory::GetServices() const {
    if (m_services != nullptr) return m_services;
    IPlaySession* session = GetPlaySession();
    return session != nullptr ? session->GetSessionServices() : nullptr;
}

// Subscribe and Unsubscribe both take the value from here, which keeps the two calls in step.
tov::Category TQSongDirectory::GetProcessWideCategory() {
    return tov::InvalidCategory;
}

void TQSongDirectory::Subscribe(tov::MessageService& messages) {
    // Each response slot needs a category of its own, since HandleAssetLocatorResponse tells what
    // an answer is about by its category alone. This must run before the first Locate or block
    // request, which pass these categories along.
    for (int32_t slot = kFirstResponseSlot; slot < kOwnCategorySlot; ++slot)
        m_categories[slot] = tov::AssetLocatorService::MakeResponseCategory();
    // The own slot is the upper bound of the response loops, so it is filled and subscribed apart
    // from them.
    m_categories[kOwnCategorySlot] = messages.GetServicePrivateCategory(kClassID);
    const tov::Category processWide = GetProcessWideCategory();
    messages.Subscribe(this, &processWide, 0, false);
    messages.Subscribe(this, &m_categories[kOwnCategorySlot], 0, false);
    for (int32_t slot = kFirstResponseSlot; slot < kOwnCategorySlot; ++slot)
        messages.Subscribe(this, &m_categories[slot], 0, false);
    m_subscribed = 1;
}

void TQSongDirectory::Unsubscribe(tov::MessageService& messages) {
    // The mark makes a second call skip the message service. The categories must be the same
    // values Subscribe used, which is why they stay in m_categories.
    if (m_subscribed != 0) {
        const tov::Category processWide = GetProcessWideCategory();
        messages.Unsubscribe(this, &processWide, false);
        messages.Unsubscribe(this, &m_categories[kOwnCategorySlot], false);
        for (int32_t slot = kFirstResponseSlot; slot < kOwnCategorySlot; ++slot)
            messages.Unsubscribe(this, &m_categories[slot], false);
        m_subscribed = 0;
    }
    // Done even when nothing was subscribed: block results no longer reach this object, so no
    // entry could be settled.
    m_assets.clear();
}

void TQSongDirectory::Shutdown() {
    // Cleared first, so the pending list is emptied even when no message service can be found.
    m_assets.clear();
    tov::ServiceManager* services = GetServices();
    auto* messages =
        services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (messages != nullptr) Unsubscribe(*messages);
}

const tov::Category& TQSongDirectory::GetCategory(int32_t slot) const {
    TOV_ASSERT_MSG(slot >= 0 && slot < kCategoryCount, "category slot %d", slot);
    // Where the assert does not stop the program, a slot out of range falls back to the own
    // category instead of reading past the array.
    return m_categories[slot >= 0 && slot < kCategoryCount ? slot : kOwnCategorySlot];
}

void TQSongDirectory::HandleLocatorAnswer(tov::AssetLocatorResponse* answer,
                                          const tov::Category& category) {
    if (answer == nullptr) return;
    // Installed handlers take the whole answer and the default handling is skipped. They are given
    // the directory, so they can still call HandleAssetLocatorResponse themselves.
    if (m_handlers != nullptr) {
        m_handlers->OnLocatorAnswer(*this, *answer, category);
        return;
    }
    HandleAssetLocatorResponse(*answer, category);
}

// ---- Manifests

size_t TQSongDirectory::AddArrangementsFromManifest(const JSONObject& root) {
    JSONPtr<JSONObject> entries;
    // A manifest without an "Entries" object adds nothing and returns 0.
    if (!root.GetObjectMember(JSONKey::Intern("Entries"), entries) || entries == nullptr) return 0;
    tov::ServiceManager* services = GetServices();
    auto* locator =
        services != nullptr ? services->GetSystemServiceAs<tov::IAssetLocatorService>() : nullptr;
    IPlaySession* session = GetPlaySession();
    // The keys are made once before the loop and shared by all entries, so they are not interned
    // again for each one.
    const TQManifestKeys keys;
    const JSONKeyPtr attributesKey = JSONKey::Intern("Attributes");
    const JSONKeyPtr pathKey = JSONKey::Intern("SongAssetPath");
    size_t added = 0;
    for (const JSONObject::Member& member : entries->GetMembers()) {
        const char* key = JSONKeyText(member.key.Get());
        const JSONObject* entry = member.value != nullptr ? member.value->AsObject() : nullptr;
        JSONPtr<JSONObject> attributes;
        // Entries without an "Attributes" object are passed over silently, while those whose
        // attributes cannot be read are logged with the reason.
        if (entry == nullptr || !entry->GetObjectMember(attributesKey, attributes) ||
            attributes == nullptr) {
            continue;
        }
        TQArrangementInfo record;
        tov::utf8string why;
        if (!TQReadArrangementManifestEntry(key, *attributes, record, why, keys)) {
            TOV_LOG(tov::kLogLvl1, "songs: entry %s is skipped: %s", key != nullptr ? key : "?",
                    why.c_str());
            continue;
        }
        // Content folders name the chart file itself; the locator's answer,
        // when one comes, replaces it.
        attributes->GetStringMember(pathKey, record.songAssetPath);
        // These requests read the record's texts, so they must come before the record is moved
        // into the map. Song and art use different slots so that their answers can be told apart.
        if (locator != nullptr) {
            locator->Locate(record.songAssetURN, m_categories[kSongAssetSlot], 0);
            if (!record.albumArtURN.empty())
                locator->Locate(record.albumArtURN, m_categories[kAlbumArtSlot], 0);
        }
        // Moved in: a record holds a dozen texts.
        const auto [placed, inserted] = m_records.emplace(record.persistentId, std::move(record));
        if (!inserted) {
            // The message names the entry by its manifest key, because the record may already have
            // been moved from.
            TOV_LOG(tov::kLogLvl1, "songs: %s is listed already; the first entry stays", key);
            continue;
        }
        // From here on the stored record is read; the local one has given up its texts.
        const TQArrangementInfo& filed = placed->second;
        // Asked first because DensityText would otherwise be built for every entry even when the
        // line is not logged.
        if (tov::LogTaken(tov::kLogModuleUnknown, tov::kLogLvl0))
            TOV_LOG(tov::kLogLvl0, "songs: arrangement %s \"%s\", version %d, %s, densities %s",
                    key, filed.displayName.c_str(), filed.binaryVersion,
                    filed.isVocals ? "vocals" : "not vocals", DensityText(filed).c_str());
        // Sent after filing, so a duplicate entry gives no notice and a listener can already look
        // the record up.
        if (session != nullptr) session->NotifySongAdded(filed.displayName, filed.persistentId);
        ++added;
    }
    return added;
}

// ---- Locator answers

tov::utf8string TQLocatedFileName(const tov::utf8string& path) {
    // Both kinds of slash count as separators, and the last of either ends the folder part.
    // "songs/intro.dat" becomes "intro.dat" and then "intro".
    const std::string_view text(path.c_str(), path.size());
    const size_t separator = text.find_last_of("\\/");
    const std::string_view name =
        separator == std::string_view::npos ? text : text.substr(separator + 1);
    // Guards the subtraction below, which would wrap for a shorter name. A name of exactly four
    // characters, such as ".dat", passes and gives empty text.
    if (name.size() < 4) return tov::utf8string();
    // Four characters are cut whatever they are, which fits a dot and three letters. The
    // std::string adds the terminator that a piece of a string_view lacks.
    return tov::utf8string(std::string(name.substr(0, name.size() - 4)).c_str());
}

void TQSongDirectory::HandleAssetLocatorResponse(tov::AssetLocatorResponse& response,
                                                 const tov::Category& category) {
    int32_t slot = -1;
    for (int32_t i = kFirstResponseSlot; i < kOwnCategorySlot; ++i) {
        if (m_categories[i] == category) slot = i;
    }
    // The answer came on a category that is not one of the response slots, so it belongs to no
    // request made here.
    if (slot < 0) return;
    tov::AssetLocationMapPtr located = tov::AssetLocationMap::FromMessage(&response);
    // An answer without locations leaves the records as they were, including any path the manifest
    // gave.
    if (located == nullptr || located->GetCount() == 0) return;
    const tov::utf8string urn = located->GetURI();
    // All locations belong to the one URN, so when there are several, each overwrites the last and
    // the final one stays in the record.
    for (const auto& [id, location] : response.GetLocations()) {
        const tov::utf8string& path = location.path;
        const tov::utf8string fileName = TQLocatedFileName(path);
        switch (slot) {
        case kSongAssetSlot:
            if (TQArrangementInfo* record = FindBySongAssetURN(urn)) {
                record->songAssetFileName = fileName;
                record->songAssetPath = path;
            }
            break;
        case kSecondAssetSlot:
            if (TQArrangementInfo* record = FindBySecondAssetURN(urn)) {
                // The file name field is shared with the song asset slot, so the later of the two
                // answers sets it. The two paths are kept apart.
                record->songAssetFileName = fileName;
                record->secondAssetPath = path;
            }
            break;
        case kAlbumArtSlot: {
            IPlaySession* session = GetPlaySession();
            tov::utf8string full =
                session != nullptr ? session->GetNativeExecutablePath() : tov::utf8string();
            // The two parts are joined as they are, with no separator put between them.
            full += path;
            SetAlbumArtPath(urn, full);
            break;
        }
        case kSongDataSlot: {
            TQSongDataPtr chart(new TQSongData());
            // A chart that does not read leaves the record as it was.
            if (!path.empty() && chart->ReadFromFile(path.c_str())) {
                if (TQArrangementInfo* record = FindBySongAssetURN(urn)) record->chartData = chart;
            }
            break;
        }
        default:
            break;
        }
    }
}

void TQSongDirectory::SetAlbumArtPath(const tov::utf8string& urn, const tov::utf8string& path) {
    IPlaySession* session = GetPlaySession();
    if (session == nullptr) return;
    // Unlike the song lookups this does not stop at the first match, so arrangements that share
    // one album art all get the path.
    for (const auto& [id, record] : m_records) {
        if (record.albumArtURN == urn) session->SetSongAlbumArtPath(id, path);
    }
}

// ---- Chart file reads

bool TQSongDirectory::LoadSongDataFile(TQArrangementInfo& record, SongDataRequest& request) {
    // Nothing is read here: the request is filled and the record marked, and OnSongDataRead
    // finishes the job. The request carries the id and not a pointer, so the record may go away in
    // between.
    request.directory = this;
    request.id = record.persistentId;
    if (record.songAssetPath.empty()) {
        MarkChartFailed(record);
        return false;
    }
    // Stays set until SetChart or MarkChartFailed ends the load; each path through OnSongDataRead
    // that still finds the record calls one of them.
    record.loadPending = 1;
    return true;
}

bool TQSongDirectory::OnSongDataRead(SongDataRequest& request, const char* path) {
    // The request is spent whatever the read gives.
    tov::SmartPointer<TQSongDirectory> directory = request.directory;
    const tov::ID128 id = request.id;
    // The local pointer above keeps the directory alive once the request lets go. A second call
    // with the same request finds no directory and returns false.
    request.directory = nullptr;
    request.id = tov::ID128();
    if (directory == nullptr) return false;
    TQArrangementInfo* record = directory->FindArrangement(id);
    if (record == nullptr) return false;
    TQSongDataPtr chart(new TQSongData());
    // The file at path is read, but the record must still name a chart file as well. If either is
    // empty, or the read fails, the load counts as failed.
    if (record->songAssetPath.empty() || path == nullptr || path[0] == '\0' ||
        !chart->ReadFromFile(path)) {
        directory->MarkChartFailed(*record);
        return false;
    }
    directory->SetChart(*record, chart);
    return true;
}

void TQSongDirectory::HandleEntityRemoved(tun::EntityChangeMessage* message, const tov::Category&) {
    // Removals announced while the session winds down find no one to care.
    if (GetPlaySession() == nullptr || GetServices() == nullptr) return;
    tun::Entity* entity = message != nullptr ? message->GetEntity() : nullptr;
    tov::AssetID asset;
    if (!TQIsArrangementEntity(entity, asset)) return;
    TQArrangementInfo* record = FindArrangement(entity->GetDataID());
    if (record == nullptr) return;
    // A record from a manifest can outlive its entity, since the manifest still describes the
    // song. It loses just the entity id, and a later AcquireSongData can ask for the block again.
    if (record->fromManifest != 0) {
        record->arrangementEntity = tun::kInvalidEntityID;
        return;
    }
    // A record that came from the entity alone has nothing left to stand on, so it leaves the
    // list.
    EraseArrangement(record->persistentId);
}

void TQSongDirectory::HandleEntityLoadResult(tun::EntityLoadResult* result, const tov::Category&) {
    // Other result codes leave the entries pending. The entities must be announced before this
    // result, because AddArrangementFromEntity starts the read only while the entry is there.
    if (result == nullptr || result->GetCode() != tun::kBlockAllAdded) return;
    DropPendingBlocksByURN(result->GetKey().asset);
}

// ---- Song entities

namespace {

bool IsURNText(const tov::utf8string& text) {
    // The match is case-sensitive and looks at the prefix alone. A shorter text fails at its
    // terminator.
    return std::strncmp(text.c_str(), "urn:", 4) == 0;
}

}  // namespace

// Returns true only when a new record was filed. Linking an entity to a listed record returns
// false, even if that starts the chart read.
bool TQSongDirectory::AddArrangementFromEntity(tun::Entity& entity, const tov::AssetID& given,
                                               bool rebuild) {
    const tov::ID128 id = entity.GetDataID();
    if (!rebuild) {
        if (TQArrangementInfo* listed = FindArrangement(id)) {
            // A record already linked to an entity keeps that link, so a repeated announcement
            // changes nothing and starts no second read.
            if (!listed->HasSongEntity()) {
                listed->arrangementEntity = entity.GetID();
                // The block asked for this record has brought its entity:
                // the chart file is read now.
                if (HasPendingBlockLoad(listed->persistentId)) ReadSongDataFile(*listed);
            }
            return false;
        }
    }
    TQArrangementInfo record;
    tov::AssetID own;
    if (!TQReadArrangementEntity(entity, record, own)) {
        TOV_LOG(tov::kLogLvl1, "songs: entity %s lacks a property of an arrangement",
                id.ToString().c_str());
        return false;
    }
    // given is the asset from the entity's arrangement property and own is the one the reader
    // found. The entity is filed only if given is a URN, differs from own, and the song has a
    // display name.
    if (!IsURNText(given.urn) || record.displayName.empty() || given.urn == own.urn) return false;
    record.songAssetURN = given.urn;
    tov::ServiceManager* services = GetServices();
    if (auto* locator =
            services != nullptr ? services->GetSystemServiceAs<tov::IAssetLocatorService>() : nullptr)
        locator->Locate(record.songAssetURN, m_categories[kSongAssetSlot], 0);
    // With rebuild set the first lookup was skipped, so a record already listed is caught here and
    // stays in place. The locate request has gone out by then, and its answer can refresh that
    // record's path.
    if (FindArrangement(id) != nullptr) return false;
    if (IPlaySession* session = GetPlaySession()) session->NotifySongAdded(record.displayName, id);
    // Set before InsertRecord copies the record, so the id inside agrees with its key.
    // DropPendingBlocksOf and the chart requests rely on that.
    record.persistentId = id;
    InsertRecord(id, record);
    TOV_LOG(tov::kLogLvl0, "songs: arrangement %s \"%s\" from its entity, version %d%s",
            id.ToString().c_str(), record.displayName.c_str(), record.binaryVersion,
            record.isVocals ? ", vocals" : "");
    return true;
}

void TQSongDirectory::HandleEntityDiscoverMessage(tun::EntityChangeMessage* message,
                                                  const tov::Category&) {
    tun::Entity* entity = message != nullptr ? message->GetEntity() : nullptr;
    tov::AssetID asset;
    if (!TQIsArrangementEntity(entity, asset)) return;
    AddArrangementFromEntity(*entity, asset, false);
}

void TQSongDirectory::HandleEntityUpdatedMessage(tun::EntityChangeMessage* message,
                                                 const tov::Category&) {
    if (GetPlaySession() == nullptr || GetServices() == nullptr) return;
    tun::Entity* entity = message != nullptr ? message->GetEntity() : nullptr;
    tov::AssetID asset;
    // The order matters: asset is filled by TQIsArrangementEntity, so its URN can be checked only
    // after that has returned true.
    if (!TQIsArrangementEntity(entity, asset) || !IsURNText(asset.urn)) return;
    AddArrangementFromEntity(*entity, asset, true);
}

// ---- Chart data on demand

bool TQReadAssetIDAttribute(tov::AssetID& out, JSONValuePtr value, const char* path) {
    // out is written only on success, so a caller's value survives a missing path, a value that is
    // not a string, or text that is not a URN.
    if (value == nullptr || path == nullptr) return false;
    const JSONValue* found = value->FindPath(path);
    const JSONString* text = found != nullptr ? found->AsString() : nullptr;
    if (text == nullptr || !IsURNText(tov::utf8string(text->GetText()))) return false;
    out = tov::AssetID(tov::utf8string(text->GetText()));
    return true;
}

// Returns the id whenever the record is listed, even if its load failed, and counts a use in that
// case too. Each non-zero result therefore needs one ReleaseSongData; IsSongDataLoadedOrPending
// tells whether a chart can be expected.
tov::ID128 TQSongDirectory::AcquireSongData(const tov::ID128& id) {
    TQArrangementInfo* record = id.IsZero() ? nullptr : FindArrangement(id);
    if (record == nullptr) return tov::ID128();
    // The first user starts the load and later ones share it: two calls take the count 0 to 1 with
    // a load, then 1 to 2 without. A failed load is not tried again until the count has returned
    // to 0.
    if (record->dataUsers == 0) {
        // Content folders name the chart file in the manifest; without it
        // the song's block brings the entity that leads to the file.
        if (record->HasSongEntity() || !record->songAssetPath.empty())
            ReadSongDataFile(*record);
        else
            LoadSongBlock(*record);
    }
    // Looked up again: nothing above may keep the record where it was.
    if (TQArrangementInfo* held = FindArrangement(id)) ++held->dataUsers;
    return id;
}

bool TQSongDirectory::LoadSongBlock(TQArrangementInfo& record) {
    IPlaySession* session = GetPlaySession();
    tov::AssetID block;
    // The tests run left to right: the session must exist before its entry is read, and block is
    // filled before the load is requested with it.
    if (session == nullptr ||
        !TQReadAssetIDAttribute(block, session->GetSongEntry(record.persistentId),
                                "Attributes.BlockAsset") ||
        !session->RequestSongBlockLoad(block, m_categories[kBlockSlot])) {
        TOV_LOG(tov::kLogLvl1, "songs: %s names no song block that loads",
                record.persistentId.ToString().c_str());
        MarkChartFailed(record);
        return false;
    }
    // The entry lets the arriving entity finish the job: AddArrangementFromEntity finds it, calls
    // ReadSongDataFile, and SetChart or MarkChartFailed removes it again.
    AddPendingBlockLoad(block, record.persistentId);
    record.loadFailed = 0;
    record.loadPending = 1;
    return true;
}

// Opens and spends the request in a single call, so the record is no longer pending when this
// returns.
bool TQSongDirectory::ReadSongDataFile(TQArrangementInfo& record) {
    SongDataRequest request;
    if (!LoadSongDataFile(record, request)) return false;
    // A copy, so the text handed on does not depend on the record while that is being changed.
    const tov::utf8string path = record.songAssetPath;
    return OnSongDataRead(request, path.c_str());
}

// ---- Song references

TQSongRef::TQSongRef(const tov::ID128& id) : m_id(id) {
    // Takes a use without starting a load. For a zero or unlisted id nothing is counted.
    TQSongDirectory::AddSongDataRef(m_id);
}

TQSongRef& TQSongRef::operator=(const TQSongRef& other) {
    // The new use is taken first, so that holding the same song again never
    // lets its chart go in between.
    const tov::ID128 previous = m_id;
    // Assigning a reference to itself takes a count of 1 to 2 and back to 1. Releasing first would
    // reach 0 and drop the chart.
    m_id = other.m_id;
    TQSongDirectory::AddSongDataRef(m_id);
    TQSongDirectory::ReleaseSongData(previous);
    return *this;
}

TQSongRef::~TQSongRef() {
    // If this was the last use, the chart is dropped here and the song's block may be unloaded.
    TQSongDirectory::ReleaseSongData(m_id);
}

void TQSongRef::Reset() {
    TQSongDirectory::ReleaseSongData(m_id);
    // The id is cleared so that the destructor, or a second Reset, finds a zero id and does not
    // release the same use twice.
    m_id = tov::ID128();
}

bool TQLoadArrangementChart(TQArrangementInfo& record, const char* path) {
    TQSongDataPtr chart(new TQSongData());
    // A null or empty path counts as a failed read, and the record is then marked failed in the
    // branches below.
    const bool read = path != nullptr && path[0] != '\0' && chart->ReadFromFile(path);
    HeldSongDirectory directory;
    // A chart that was refused is never handed out, half-read or not.
    if (directory.Get() != nullptr) {
        // Going through the directory also removes the record's pending block entries, which the
        // branches without a directory cannot do.
        if (read) {
            directory.Get()->SetChart(record, chart);
        } else {
            directory.Get()->MarkChartFailed(record);
        }
    } else if (read) {
        HoldChart(record, chart);
    } else {
        FailChart(record);
    }
    return read;
}

// Empty text covers a zero key, an unlisted song and a missing directory alike, so callers cannot
// tell these apart.
tov::utf8string TQGetArrangementDisplayText(const tov::ID128& key) {
    const TQArrangementInfo* record = TQSongDirectory::FindSong(key);
    return record != nullptr ? record->displayName : tov::utf8string();
}

tov::utf8string TQGetArrangementName(const tov::ID128& key) {
    const TQArrangementInfo* record = TQSongDirectory::FindSong(key);
    return record != nullptr ? record->arrangementName : tov::utf8string();
}

// The current arrangement's id is held by the music manager as text, so it is read, parsed and
// then looked up. A failed read or a zero id gives empty text.
tov::utf8string TQGetCurrentArrangementName(ITQSongScripts& scripts) {
    tov::utf8string text;
    if (!scripts.ReadText(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers, text))
        return tov::utf8string();
    const tov::ID128 key = TQParseID128(text.c_str());
    return key.IsZero() ? tov::utf8string() : TQGetArrangementName(key);
}
