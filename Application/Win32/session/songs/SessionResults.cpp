// The song flow's results in a headless run.
#include "Application/Win32/session/songs/SessionResults.h"

#include <cstdint>
#include <optional>
#include <string>

#include "Application/Win32/headless/WholeFile.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionCrowd.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONWriter.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQSongPanels.h"
#include "data/modules/TQSongs.h"
#include "data/modules/TQUnlocks.h"
#include "game/play/PhraseStatsReport.h"
#include "game/play/SongSaves.h"
#include "game/presentation/render/BannerRenderer.h"
#include "game/presentation/render/RenderFrame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

// Connects the song flow to a running session: it answers the flow's questions from the music
// session, the content database and the song saves, and passes its actions on. Ports hands out
// this object and its member ports, and the flow then calls back through them. Without a database,
// record lookups come back null or zero and unlock keys read as locked. Entity, animation and
// loading-screen calls go to whichever entity world is installed at that moment. Two free
// functions finish the work after a song, one writing the results as JSON and one logging the
// saved phrase levels.
TQSessionResultsPorts::TQSessionResultsPorts(TQMusicService& session, tov::ServiceManager* services,
                                           DatabaseService* database)
    : m_session(session), m_services(services), m_database(database) {}

// Apart from the crowd port, the pointers lead to this object or to its members, so it has to
// outlive whatever uses the returned struct and must not be moved meanwhile. The struct itself may
// be copied freely, since it owns none of them.
TQFlowPorts TQSessionResultsPorts::Ports() {
    TQFlowPorts ports;
    ports.results = this;
    ports.presentation = this;
    ports.unlocks = &m_unlocks;
    ports.statistics = &m_statistics;
    ports.resultsMarkers = &m_markers;
    ports.career = &m_career;
    ports.banner = &m_banner;
    ports.crowd = TQSessionCrowdPort();
    return ports;
}

// Asked anew on each call instead of being kept, because the session may have no render frame yet
// or no longer. The three setters below then drop their value: nothing is stored for a banner that
// appears later, so the caller has to send it again.
ITQPhraseBanner* TQSessionPhraseBanner::Banner() const {
    TQRenderFrame* frame = m_session.GetRenderFrame();
    return frame != nullptr ? frame->GetBanner() : nullptr;
}

void TQSessionPhraseBanner::SetTime(float songTime) {
    if (ITQPhraseBanner* banner = Banner()) banner->SetTime(songTime);
}

void TQSessionPhraseBanner::SetIterationLevel(int32_t iteration, int32_t level) {
    if (ITQPhraseBanner* banner = Banner()) banner->SetIterationLevel(iteration, level);
}

void TQSessionPhraseBanner::SetPhraseBar(const std::vector<TQPhraseBarEntry>& entries, float songLength,
                                         int32_t levels) {
    if (ITQPhraseBanner* banner = Banner()) banner->SetPhraseBar(entries, songLength, levels);
}

namespace {

// The first player's song record says the song was played unplugged.
bool PlayedUnplugged(DatabaseService& database, const tov::ID128& song) {
    const JSONObject* record = TQFindSongRecord(database, 0, song);
    // A song without a record counts as not played unplugged.
    bool unplugged = false;
    if (record != nullptr) JSONGetBoolAtPath("Unplugged", record, unplugged);
    return unplugged;
}

// An event index: decimal digits only, within 32 bits.
std::optional<int32_t> EventIndexOf(const char* eventId) {
    if (eventId == nullptr || eventId[0] == '\0') return std::nullopt;
    // The sum is 64 bits wide so that the range check can come after the digit is added. Before
    // each step it is at most INT32_MAX, so ten times that plus 9 still fits. "12" runs through 1
    // to 12, "007" gives 7, and "2147483648" is refused at its last digit. A sign, a space or a
    // letter refuses the whole text.
    int64_t index = 0;
    for (const char* c = eventId; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        index = index * 10 + (*c - '0');
        if (index > INT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(index);
}

}  // namespace

void TQSessionResultsMarkers::AddEventQualifyMarker(JSONArray& markers, const char* eventId,
                                                    const tov::ID128& song) {
    // A zero song id has no record to look up, so the markers stay untouched, as they do without a
    // database. The array is only added to, which lets the caller collect several kinds of marker
    // in it.
    if (m_database == nullptr || song.IsZero()) return;
    // An id that is no index goes on as an empty optional, not as 0, because 0 is itself a valid
    // event index.
    TQAddEventQualifyMarker(*m_database, song, 0, EventIndexOf(eventId),
                            PlayedUnplugged(*m_database, song), markers);
}

void TQSessionResultsMarkers::AddToneUnlockMarkers(JSONArray& markers, const tov::ID128& song) {
    if (m_database == nullptr || song.IsZero()) return;
    TQAddToneUnlockMarker(song, *m_database, 0, PlayedUnplugged(*m_database, song), markers);
}

// Works from the scores alone, so unlike the two marker methods above it needs no database.
void TQSessionResultsMarkers::AddMedalMarkers(JSONArray& markers, double gold, double silver,
                                              double bronze) {
    TQAddMedalMarkersOfScores(gold, silver, bronze, markers);
}

tov::utf8string TQSessionResultsMarkers::GetArrangementLabel(const char* name, int32_t partition) {
    return TQGetArrangementFullName(name, partition);
}

tov::utf8string TQSessionResultsMarkers::GetPluckingStyleLabel(const JSONObject& attributes) {
    tov::utf8string text;
    TQGetPluckingStyleText(&attributes, text);
    return text;
}

void TQSessionSongCareer::ShowSongPopup(bool twoPlayer, const tov::ID128& song) {
    if (m_database != nullptr) TQSongs::ShowSongPopup(*m_database, twoPlayer, song);
}

void TQSessionSongCareer::HideSongPopup() {
    if (m_database != nullptr) TQSongs::HideSongPopup(*m_database);
}

bool TQSessionUnlocks::IsLocked(const char* key) {
    // The null test comes first and settles the answer, so the database is dereferenced only when
    // there is one. Unlock does nothing without a database, so a key still reads as locked after
    // it.
    return m_database == nullptr || TQUnlocks::IsLocked(*m_database, 0, key, "");
}

void TQSessionUnlocks::Unlock(const char* key) {
    if (m_database != nullptr) TQUnlocks::Unlock(*m_database, 0, key, "");
}

// This and the lookups below answer with a null pointer when there is no database, so callers have
// to test the result before using it.
JSONObjectPtr TQSessionResultsPorts::GetTransientRoot() {
    return m_database != nullptr ? m_database->GetTransientRoot() : JSONObjectPtr();
}

JSONObjectPtr TQSessionResultsPorts::GetSongAttributes(const tov::ID128& song) {
    return m_database != nullptr ? m_database->GetSongAttributes(song) : JSONObjectPtr();
}

JSONObjectPtr TQSessionResultsPorts::GetLastSongData(int32_t playerIndex) {
    return m_database != nullptr ? m_database->GetLastSongData(playerIndex) : JSONObjectPtr();
}

JSONObjectPtr TQSessionResultsPorts::GetGameStartCommand() {
    return m_database != nullptr ? m_database->GetGameStartCommand() : JSONObjectPtr();
}

JSONObjectPtr TQSessionResultsPorts::GetProfileStats(int32_t playerIndex, int32_t guitarClass) {
    return m_database != nullptr ? m_database->GetProfileStats(playerIndex, guitarClass)
                                 : JSONObjectPtr();
}

JSONObjectPtr TQSessionResultsPorts::GetStatsConfig() {
    return m_database != nullptr ? m_database->GetStatsConfig() : JSONObjectPtr();
}

uint64_t TQSessionResultsPorts::GetFretvaultPoints(int32_t playerIndex, int32_t guitarClass) {
    // Zero points can mean either no database or a player who has none; the caller cannot tell the
    // two apart.
    return m_database != nullptr ? m_database->GetFretvaultPoints(playerIndex, guitarClass) : 0;
}

JSONObjectPtr TQSessionResultsPorts::FindTechniqueEntry(const tov::ID128& song) {
    return m_database != nullptr ? m_database->FindTechniqueBySongAssetID(song) : JSONObjectPtr();
}

// A technique's lesson is its entry by name for the class.
JSONObjectPtr TQSessionResultsPorts::FindTechniqueLesson(const char* technique,
                                                         int32_t guitarClass) {
    // An absent or empty technique name ends here with null, so the search by name is made only
    // with real text.
    return m_database != nullptr && technique != nullptr && technique[0] != '\0'
               ? TQFindTechniqueByName(*m_database, guitarClass, technique)
               : JSONObjectPtr();
}

JSONObjectPtr TQSessionResultsPorts::GetProfileObject(int32_t playerIndex) {
    return m_database != nullptr ? m_database->GetProfile(playerIndex) : JSONObjectPtr();
}

JSONObjectPtr TQSessionResultsPorts::GetStaticRoot() {
    return m_database != nullptr ? m_database->GetRoot() : JSONObjectPtr();
}

uint64_t TQSessionResultsPorts::GetPreviousBestScore(const tov::ID128& song, int32_t playerIndex) {
    // Stays 0 when the lookup finds no score to write, so a song never played reads as a best of
    // 0.
    uint64_t best = 0;
    TQSongSaves(*this).GetHighScore(song, playerIndex, best);
    return best;
}

void TQSessionResultsPorts::StoreScore(const tov::ID128& song, int32_t playerIndex,
                                      uint64_t score) {
    // The song saves are a short-lived helper over this object, which serves as their data source.
    // Only this call also hands over the statistics, because booking a score can add to the
    // player's points, while reading a best score or storing accuracies does not. The returned
    // gain is used for the log alone.
    const uint64_t gain = TQSongSaves(*this, &m_statistics).RecordScore(playerIndex, song, score);
    TOV_LOG(tov::kLogLvl0, "headless: score %llu booked, %llu above the best",
            static_cast<unsigned long long>(score), static_cast<unsigned long long>(gain));
}

void TQSessionResultsPorts::StoreSectionAccuracies(const tov::ID128& song, int32_t playerIndex,
                                                  const std::vector<float>& accuracies) {
    TQSongSaves(*this).SetIndexValues(song, accuracies, playerIndex);
}

tun::EntityManager* TQSessionResultsPorts::GetEntityManager() {
    return m_session.GetEntityManager();
}

tun::FlatModelManager* TQSessionResultsPorts::GetFlatModelManager() {
    return m_session.GetFlatModelManager();
}

tun::Entity* TQSessionResultsPorts::GetSessionEntity() {
    return m_session.GetMusicManagerEntity();
}

tun::Entity* TQSessionResultsPorts::GetSessionStateEntity() {
    return m_session.GetSecondEntity();
}

tun::Entity* TQSessionResultsPorts::GetProfileEntity(int32_t playerIndex) {
    const tun::EntityID id = m_session.GetProfileEntityID(playerIndex);
    tun::EntityManager* entities = m_session.GetEntityManager();
    // An id of 0 means that the player has no profile entity. Both that and a session without an
    // entity manager give null, so the lookup runs only with a real id.
    return id != 0 && entities != nullptr ? entities->LookupEntity(id) : nullptr;
}

bool TQSessionResultsPorts::AreProfilesLoaded() {
    // Only the first player's profile is asked for; a second player's missing profile does not
    // hold this back.
    return m_session.GetProfileEntityID(0) != 0;
}

tov::utf8string TQSessionResultsPorts::GetPlayerName(int32_t playerIndex) {
    const TQProfileService_Win32* profiles = TQProfileService_Win32::Find(m_services);
    // The service is looked up on each call, and its absence gives an empty name, not an error.
    return profiles != nullptr ? profiles->GetPlayerProfileName(playerIndex) : tov::utf8string();
}

tov::utf8string TQSessionResultsPorts::Localize(const char* text) {
    return TQLocalize(text);
}

tov::utf8string TQSessionResultsPorts::FormatThousands(uint64_t value) {
    // 2147483647 is the largest value the 32-bit formatter can take; 2147483648 would turn
    // negative in the cast, so it goes to the base's formatter. The base is named outright because
    // a plain call would come back to this override without end.
    return value <= 2147483647u ? TQFormatThousands(int32_t(value))
                                : ITQResultsData::FormatThousands(value);
}

void TQSessionResultsPorts::SetRTPCValue(const char* name, float value) {
    TQMusicService::SetRTPCValue(name, value);
    TOV_LOG(tov::kLogLvl0, "headless: parameter %s %g", name, double(value));
}

void TQSessionResultsPorts::HandlePendingCommand(const char* command, int32_t playerIndex) {
    // The command is logged and not carried out, so a flow that waits for its effect sees none in
    // a headless run.
    TOV_LOG(tov::kLogLvl0, "headless: pending command %s of player %d (no command table here)",
            command, playerIndex);
}

double TQSessionResultsPorts::GetFrameTime() {
    return m_session.GetGameDelta();
}

double TQSessionResultsPorts::GetSessionTime() {
    return m_session.GetNow();
}

void TQSessionResultsPorts::PostSoundEvent(const char* name) {
    // Without an audio service the sound is dropped silently, and the flow goes on as if it had
    // been posted.
    if (AudioService* audio = TQMusicService::GetAudioService())
        audio->PostEvent(name, 0, nullptr, nullptr);
}

bool TQSessionResultsPorts::HasGameRoot() {
    // This and the entity calls below choose the world anew each time, so SetEntityWorld takes
    // effect from the next call. Entity ids belong to the world that gave them, so ids fetched
    // before a change of world should be fetched again.
    return Entities().HasGameRoot();
}

tun::EntityID TQSessionResultsPorts::GetGameRootEntity() {
    return Entities().GetGameRootEntity();
}

tun::EntityID TQSessionResultsPorts::FindRootEntityByName(const char* name) {
    return Entities().FindRootEntityByName(name);
}

tun::EntityID TQSessionResultsPorts::GetRootLinkedEntity() {
    return Entities().GetRootLinkedEntity();
}

tun::EntityID TQSessionResultsPorts::GetPresentationSceneEntity() {
    return Entities().GetPresentationSceneEntity();
}

tun::EntityID TQSessionResultsPorts::FindGameEntityKeyed(const char* key) {
    return Entities().FindGameEntityKeyed(key);
}

tun::EntityID TQSessionResultsPorts::GetGameEntity() {
    return Entities().GetGameEntity();
}

bool TQSessionResultsPorts::ReadBool(tun::EntityID entity, uint32_t property, bool& value) {
    // The arguments go on unchecked and the result comes back unchanged; whether an id or property
    // is valid is for the world to decide.
    return Entities().ReadBool(entity, property, value);
}

void TQSessionResultsPorts::WriteBool(tun::EntityID entity, uint32_t property, bool value) {
    Entities().WriteBool(entity, property, value);
}

void TQSessionResultsPorts::ResetProperty(tun::EntityID entity, uint32_t property) {
    Entities().ResetProperty(entity, property);
}

void TQSessionResultsPorts::CallImmediateBehavior(tun::EntityID entity, uint32_t behavior) {
    Entities().CallImmediateBehavior(entity, behavior);
}

bool TQSessionResultsPorts::HasAnimationSequence(tun::EntityID entity, const char* sequence) {
    return Entities().HasAnimationSequence(entity, sequence);
}

int32_t TQSessionResultsPorts::PlayAnimation(tun::EntityID entity, const char* sequence,
                                             float speed, bool endCallback) {
    return Entities().PlayAnimation(entity, sequence, speed, endCallback);
}

bool TQSessionResultsPorts::IsAnimationDone(tun::EntityID entity, int32_t sequence) {
    return Entities().IsAnimationDone(entity, sequence);
}

void TQSessionResultsPorts::ResetAnimation(tun::EntityID entity) {
    Entities().ResetAnimation(entity);
}

bool TQSessionResultsPorts::InvokeActionscript(tun::EntityID entity, const char* function,
                                               const char* argument) {
    return Entities().InvokeActionscript(entity, function, argument);
}

void TQSessionResultsPorts::FadeInLoadingScreen() {
    Entities().FadeInLoadingScreen();
}

void TQSessionResultsPorts::FadeOutLoadingScreen() {
    Entities().FadeOutLoadingScreen();
}

void TQSessionResultsPorts::FadeClipEffects(float seconds) {
    Entities().FadeClipEffects(seconds);
}

// Goes to a venue, not to the entity world as the other fades do, so it works with no entity world
// installed. A venue given through SetVenue comes first, else the object's own is used.
void TQSessionResultsPorts::FadeOutPostEffects(float seconds) {
    (m_pkVenue != nullptr ? *m_pkVenue : static_cast<ITQVenue&>(m_venue)).FadePostEffects(seconds, false);
}

bool TQWriteHeadlessResults(DatabaseService* database, const std::string& path, double cutShortAt,
                            std::string& error) {
    // A null database is allowed: root stays null, and the file is still written with null members
    // and an empty career.
    JSONObjectPtr root = database != nullptr ? database->GetTransientRoot() : JSONObjectPtr();
    JSONObjectPtr results = new JSONObject();
    // Both keys are written either way, with null for a missing one, so a reader can tell "nothing
    // recorded" from a file of another shape.
    for (const char* key : {"SongPostPlays", "LastSong"}) {
        JSONValuePtr value =
            root != nullptr ? root->GetMember(JSONKey::Intern(key)) : JSONValuePtr();
        if (value != nullptr)
            results->SetMember(JSONKey::Intern(key), value);
        else
            results->SetNullMember(JSONKey::Intern(key));
    }
    JSONObjectPtr career = new JSONObject();
    // The profile pointer comes from a temporary, which lives until the end of this statement; the
    // members have to be copied within the call, and the raw pointer must not be kept.
    TQCopyCareerMembers(database != nullptr ? database->GetProfile(0).Get() : nullptr, *career);
    // The play-next items lie in the transient root and not in the profile, so they are added to
    // the career separately. Unlike the members above, the key is left out when there are none.
    if (root != nullptr)
        if (const JSONValuePtr songItems = root->GetMember(JSONKey::Intern("SongPlayNext")))
            career->SetMember(JSONKey::Intern("SongPlayNext"), songItems);
    results->SetMember(JSONKey::Intern("Career"), career);
    // A practice game's record: the one of the game's end, else the one of
    // its song's end.
    JSONValuePtr performance;
    // The order decides: the first path that holds an object wins, and the second is tried only if
    // it does not. The loop's variable hides the function's file path inside the loop; the write
    // at the end uses the parameter again.
    for (const char* path : {"UI.MenuContext.Performance",
                             "UI.Temp.MenuContextOnSongSuccess.Performance"}) {
        JSONValue* found = root != nullptr ? root->FindPath(path) : nullptr;
        // A value of another kind, such as a number or text, is passed over as if it were missing.
        if (found != nullptr && found->AsObject() != nullptr) {
            performance = found;
            break;
        }
    }
    if (performance != nullptr)
        results->SetMember(JSONKey::Intern("Performance"), performance);
    else
        results->SetNullMember(JSONKey::Intern("Performance"));
    // Results of a song that did not reach its end say so, and where it ended.
    results->SetBoolMember(JSONKey::Intern("CutShort"), cutShortAt >= 0.0);
    // 0.0 counts as cut short at the very start, while -1 gives "CutShort": false and no
    // "CutShortAt" at all.
    if (cutShortAt >= 0.0) results->SetNumberMember(JSONKey::Intern("CutShortAt"), cutShortAt);
    tov::utf8string text;
    JSONWriteToString(results.Get(), text);
    text += "\n";
    // The whole text is built before the file is touched, so the write is a single step whose
    // result and error text go straight to the caller.
    return TQWriteWholeFile(path, std::string(text.c_str(), text.size()), error);
}

void TQLogProfilePhraseLevels(TQSessionResultsPorts& ports, int32_t playerIndex,
                              const tov::ID128& song) {
    using namespace songsaveprops;
    tun::Entity* profile = ports.GetProfileEntity(playerIndex);
    tun::Entity* save = TQFindSongSaveEntity(ports, profile, song, false);
    tun::EntityManager* entities = ports.GetEntityManager();
    // Without a save for this song there is nothing to report, and the function ends without a log
    // line.
    if (save == nullptr || entities == nullptr) return;
    tun::PropertyKeyList keys;
    // The phrases are held as a keyed property: the keys are listed first, and each one then leads
    // to the id of a phrase entity.
    save->GetPropertyKeys(kPhraseEntities, keys);
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = 0;
        save->GetPropertyValueByKey(kPhraseEntities, key, &id, tun::kEntityRefDataType);
        tun::Entity* phrase = entities->LookupEntity(id);
        // A key whose entity cannot be found is skipped, and the remaining phrases are still
        // logged.
        if (phrase == nullptr) continue;
        tov::utf8string name;
        // Set to 0 beforehand so that a read that writes nothing still leaves a defined number to
        // print. The reads below name the variable and its data type separately, so the two have
        // to be changed together.
        uint32_t current = 0, highest = 0, top = 0;
        phrase->GetPropertyValue(kPhraseName, &name, tun::StringType::kDataType);
        phrase->GetPropertyValue(kCurrentLevel, &current, tun::UInt32Type::kDataType);
        phrase->GetPropertyValue(kHighestLevel, &highest, tun::UInt32Type::kDataType);
        phrase->GetPropertyValue(kMaxDifficulty, &top, tun::UInt32Type::kDataType);
        TOV_LOG(tov::kLogLvl0, "headless: profile phrase %s (key %s): level %u, highest %u, of %u",
                name.c_str(), key.c_str(), current, highest, top);
    }
}
