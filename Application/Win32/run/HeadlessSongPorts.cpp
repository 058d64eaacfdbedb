/*
 * Serves the ports of a song game in a headless run by passing each request on to the session, the
 * audio service, the database or the game's own entity. Property and behaviour calls go through
 * Find, which looks the entity up afresh on each call, so a change of game takes effect at the
 * next request. Where a game, service or record is missing, the methods that look for it answer
 * false, null, -1 or a default, or do nothing. The zone-marker calls share m_lastZone and depend
 * on their order: SpawnMarker, SetBeat, AddToHighway, then FinishBeat.
 */
#include "Application/Win32/run/HeadlessSongPorts.h"

#include <cmath>

#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/run/HeadlessHighway.h"
#include "Application/Win32/run/HeadlessTunerStrings.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/EngineAudioService.h"
#include "Application/Win32/session/audio/SessionAudio.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/songs/SessionRecording.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "game/career/stats/TQTimeline.h"
#include "game/play/Game.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongFlowPorts.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

// The configuration and the database may be null, and each use below tests for that. The session
// is a reference and is used untested, so it has to stay alive while requests can still arrive.
HeadlessSongPorts::HeadlessSongPorts(TQMusicService& session, tov::IConfigManager* config,
                                     DatabaseService* database)
    : m_session(session),
      m_config(config),
      m_database(database),
      m_tunerStrings(std::make_unique<HeadlessTunerStrings>(session)) {}

// Defined here, where HeadlessTunerStrings is a complete type, as std::unique_ptr needs one to
// destroy what it holds.
HeadlessSongPorts::~HeadlessSongPorts() = default;

// Kept apart from the destructor so that the tuner strings' entities can go while the session they
// were made with is still there.
void HeadlessSongPorts::ReleaseSessionObjects() { m_tunerStrings->DespawnAll(); }

// The ports are plain pointers to this object and to its tuner strings. Copies of the struct share
// them, so this object has to outlive each game that was given one.
TQSongGamePorts HeadlessSongPorts::Ports() {
    TQSongGamePorts ports;
    ports.scripts = this;
    ports.audio = this;
    ports.difficulty = this;
    ports.tunerStrings = m_tunerStrings.get();
    // Without a highway the markers are only spawned and logged by the methods at the end;
    // HeadlessHighway::AddTo brings a zone-marker port of its own.
    ports.zoneMarkers = this;
    return ports;
}

// The game set for this object comes before the session's current one. Events and kGame properties
// follow this choice, while GetCurrentGame below does not.
TQGame* HeadlessSongPorts::Served() const {
    return m_ownGame != nullptr ? m_ownGame : TQMusicService::GetCurrentGame();
}

// The result is borrowed and may be null, even for a game that exists but has no entity yet. It is
// meant for use within the one call, not for keeping.
tun::Entity* HeadlessSongPorts::Find(TQScriptEntity entity) const {
    switch (entity) {
        case TQScriptEntity::kGame: {
            TQGame* game = Served();
            return game != nullptr ? game->GetGameEntity() : nullptr;
        }
        case TQScriptEntity::kMusicManager: return m_session.GetMusicManagerEntity();
        case TQScriptEntity::kSecond: return m_session.GetSecondEntity();
    }
    // Reached only by a value outside the cases above; callers treat it like an entity that is not
    // there.
    return nullptr;
}

bool HeadlessSongPorts::HasEntity(TQScriptEntity entity) {
    return Find(entity) != nullptr;
}

void HeadlessSongPorts::SendGameEvent(const char* name) {
    if (TQGame* game = Served()) game->SendGameEvent(name);
}

// The arguments are written by position, without names: the integer first if there is one, then
// the text. With 3 and "A" the receiver has to read an integer and then a string; with a null
// integer the string comes first. When both are null the event goes out with no stream at all.
void HeadlessSongPorts::SendEvent(const char* name, const int32_t* intArgument, const char* text) {
    TQGame* game = Served();
    if (game == nullptr) return;
    if (intArgument == nullptr && text == nullptr) {
        game->SendEvent(name);
        return;
    }
    tov::DataStream arguments;
    if (intArgument != nullptr) arguments.WriteInt32(*intArgument);
    if (text != nullptr) arguments.WriteString(tov::utf8string(text));
    // Writing leaves the position at the end of the stream; without the rewind the receiver would
    // start reading after the last argument.
    arguments.Seek(0);
    game->SendEventWithArgs(name, arguments);
}

// With gameOwner the event is addressed to the "TQGame" model by name, otherwise the game's
// default for SendEventWithArgs applies. The stream is passed on as it stands, so the caller sets
// its read position.
void HeadlessSongPorts::SendEventWithArguments(const char* name, const tov::DataStream& arguments,
                                               bool gameOwner) {
    TQGame* game = Served();
    if (game == nullptr) return;
    if (gameOwner)
        game->SendModelEventWithArgs("TQGame", name, arguments);
    else
        game->SendEventWithArgs(name, arguments);
}

// Type supplies both the buffer and the data type passed with it, so the two cannot disagree.
// GetPropertyValue answers 0 on success. The caller's value is assigned only then, so a default
// put there beforehand survives a missing entity or a failed read.
template <typename Type, typename Value>
bool HeadlessSongPorts::Read(TQScriptEntity entity, uint32_t id, Value& value) {
    tun::Entity* target = Find(entity);
    typename Type::Value read{};
    if (target == nullptr || target->GetPropertyValue(id, &read, Type::kDataType) != 0) return false;
    value = read;
    return true;
}

// The value is first converted to the property type's own storage, because SetPropertyValue takes
// an address and a data type and would otherwise read the bytes of the caller's type. A write to a
// missing entity is dropped without a sign to the caller.
template <typename Type, typename Value>
void HeadlessSongPorts::Write(TQScriptEntity entity, uint32_t id, const Value& value) {
    tun::Entity* target = Find(entity);
    const typename Type::Value written = value;
    if (target != nullptr) target->SetPropertyValue(id, &written, Type::kDataType);
}

bool HeadlessSongPorts::ReadBool(TQScriptEntity entity, uint32_t id, bool& value) {
    return Read<tun::BooleanType>(entity, id, value);
}
bool HeadlessSongPorts::ReadInt(TQScriptEntity entity, uint32_t id, int32_t& value) {
    return Read<tun::SInt32Type>(entity, id, value);
}
bool HeadlessSongPorts::ReadFloat(TQScriptEntity entity, uint32_t id, float& value) {
    return Read<tun::Float32Type>(entity, id, value);
}
bool HeadlessSongPorts::ReadDouble(TQScriptEntity entity, uint32_t id, double& value) {
    return Read<tun::Float64Type>(entity, id, value);
}
bool HeadlessSongPorts::ReadText(TQScriptEntity entity, uint32_t id, tov::utf8string& value) {
    return Read<tun::StringType>(entity, id, value);
}
void HeadlessSongPorts::WriteBool(TQScriptEntity entity, uint32_t id, bool value) {
    Write<tun::BooleanType>(entity, id, value);
}
void HeadlessSongPorts::WriteInt(TQScriptEntity entity, uint32_t id, int32_t value) {
    Write<tun::SInt32Type>(entity, id, value);
}
void HeadlessSongPorts::WriteFloat(TQScriptEntity entity, uint32_t id, float value) {
    Write<tun::Float32Type>(entity, id, value);
}
void HeadlessSongPorts::WriteDouble(TQScriptEntity entity, uint32_t id, double value) {
    Write<tun::Float64Type>(entity, id, value);
}
void HeadlessSongPorts::WriteText(TQScriptEntity entity, uint32_t id, const char* value) {
    Write<tun::StringType>(entity, id, tov::utf8string(value));
}
bool HeadlessSongPorts::ReadUInt16(TQScriptEntity entity, uint32_t id, uint16_t& value) {
    return Read<tun::UInt16Type>(entity, id, value);
}
void HeadlessSongPorts::WriteUInt16(TQScriptEntity entity, uint32_t id, uint16_t value) {
    Write<tun::UInt16Type>(entity, id, value);
}
// The four floats are written in the order red, green, blue, alpha, and all stay as they were when
// the read fails.
bool HeadlessSongPorts::ReadColour(TQScriptEntity entity, uint32_t id, float (&rgba)[4]) {
    tov::ColorA colour;
    if (!Read<tun::ColorAType>(entity, id, colour)) return false;
    rgba[0] = colour.r;
    rgba[1] = colour.g;
    rgba[2] = colour.b;
    rgba[3] = colour.a;
    return true;
}
void HeadlessSongPorts::RemoveProperty(TQScriptEntity entity, uint32_t id) {
    if (tun::Entity* target = Find(entity)) target->ResetProperty(id);
}

bool HeadlessSongPorts::IsConfigTrue(const char* path, bool defaultValue) {
    return m_config != nullptr ? m_config->IsTrue(path, defaultValue) : defaultValue;
}

// True means that there is a configuration to ask, not that the path was found in it; without one
// the value is left alone.
bool HeadlessSongPorts::ReadConfigText(const char* path, tov::utf8string& value) {
    if (m_config == nullptr) return false;
    value = m_config->GetValueString(path);
    return true;
}

// The session's current game, even when Served answers with this object's own game.
TQGame* HeadlessSongPorts::GetCurrentGame() {
    return TQMusicService::GetCurrentGame();
}

double HeadlessSongPorts::GetMasterTime() {
    return m_session.GetMasterTime();
}

double HeadlessSongPorts::GetFrameTime() {
    return m_session.GetNow();
}

void HeadlessSongPorts::FreezeAnimations() {
    m_session.FreezeAnimations();
}

void HeadlessSongPorts::UnfreezeAnimations() {
    m_session.UnfreezeAnimations();
}

// The audio service answers 0 when nothing plays, while this port uses -1, so 0 is turned into -1.
// An empty name never reaches the service. Pass trackPosition for an event whose position will be
// asked for with GetPlayPosition.
int32_t HeadlessSongPorts::PostEvent(const char* name, bool trackPosition) {
    AudioService* audio = TQMusicService::GetAudioService();
    if (audio == nullptr || name == nullptr || name[0] == '\0') return -1;
    const uint32_t id =
        audio->PostEvent(name, trackPosition ? kPostEventPositionQueries : 0, nullptr, nullptr);
    return id != 0 ? static_cast<int32_t>(id) : -1;
}

// The seek goes by event name, not by the playing id that PostEvent returned.
void HeadlessSongPorts::SeekEvent(const char* name, int32_t milliseconds) {
    AudioService* audio = TQMusicService::GetAudioService();
    if (audio != nullptr && name != nullptr && name[0] != '\0') audio->SeekOnEvent(name, milliseconds);
}

bool HeadlessSongPorts::AttachEventEffect(const char* effect, const char* event) {
    return TQSetEventEffect(effect, event);
}

bool HeadlessSongPorts::DetachEventEffect(const char* event) {
    return TQClearEventEffects(event);
}

// The value is set both through SetRTPC and as the global value, so the two stay equal after each
// call.
void HeadlessSongPorts::SetParameter(const char* name, float value) {
    if (AudioService* audio = TQMusicService::GetAudioService()) {
        audio->SetRTPC(name, value);
        audio->SetGlobalRTPC(name, value);
    }
}

bool HeadlessSongPorts::IsQuitRequested() {
    return m_session.IsQuitRequested();
}

void HeadlessSongPorts::CaptureProfilesForSave() {
    m_session.GetProfileSaveSlots().DeferredCapture();
}

// A negative index stands for the first player: -1 refreshes the binding of player 0.
void HeadlessSongPorts::RebindPlayerProfile(int32_t playerIndex) {
    if (m_database != nullptr) m_database->RefreshProfileBinding(playerIndex < 0 ? 0 : playerIndex);
}

bool HeadlessSongPorts::IsAnyProfileSaveBusy() {
    return m_session.IsAnyProfileSaveBusy();
}

void HeadlessSongPorts::RebindProfileEntities() {
    m_session.RebindProfileEntities();
}

// The count is unsigned but the port's answer is signed, so it is capped: 3000000000 entries
// answer 2147483647, where a plain cast would give a negative number.
int32_t HeadlessSongPorts::CountStatisticsEntries(int32_t playerIndex, int32_t instrumentClass) {
    const uint32_t entries =
        TQTimeline::GetEntryCount({TQGetSessionCareerWorld(), playerIndex, instrumentClass});
    return entries > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(entries);
}

void HeadlessSongPorts::AskTimelineCommit(int32_t playerIndex, int32_t guitarClass) {
    TQTimeline::MarkCurrentSessionForCommit({TQGetSessionCareerWorld(), playerIndex, guitarClass});
}

// Goes through the session, unlike SetParameter, which talks to the audio service directly.
// ResetStoredParameter goes to the session as well.
void HeadlessSongPorts::SetStoredParameter(const char* name, float value) {
    m_session.SetStoredRTPCValue(name, value);
}

void HeadlessSongPorts::ResetStoredParameter(const char* name) {
    m_session.ResetRTPCRamp(name);
}

// Follows the database root to "NDD" and then to the set called name. Each step is tested both for
// the member being found and for a null object behind it, and tables is not touched before the
// whole path is there.
bool HeadlessSongPorts::LoadTables(const char* name, TQDifficultyTables& tables) {
    JSONObjectPtr root = m_database != nullptr ? m_database->GetRoot() : JSONObjectPtr();
    JSONPtr<JSONObject> sets;
    JSONPtr<JSONObject> set;
    if (root == nullptr || !root->GetObjectMember(JSONKey::Intern("NDD"), sets) ||
        sets == nullptr || !sets->GetObjectMember(JSONKey::Intern(name), set) || set == nullptr)
        return false;
    return TQReadDifficultyTables(set.Get(), tables);
}

// The key is made from the profile entity's ID, and ProfileOfKey turns it back in the methods
// below. A default key means that there are no results or that the player has no profile entity.
TQProfileKey HeadlessSongPorts::GetProfileKey(int32_t playerIndex) {
    if (m_results == nullptr) return TQProfileKey();
    tun::Entity* profile = m_results->GetProfileEntity(playerIndex);
    return profile != nullptr ? TQPhraseLevels::ProfileKeyOf(profile->GetID()) : TQProfileKey();
}

// The lowest map has no list of its own in the profile: only the current
// one is kept.
bool HeadlessSongPorts::ReadRepetitionMap(const TQProfileKey& key, const char* table,
                                          TQRepetitionMap map,
                                          std::vector<std::pair<std::string, float>>& entries) {
    // False leaves entries untouched, so the caller can tell a map without a list from one that
    // was read.
    if (m_results == nullptr || map != TQRepetitionMap::kCurrent) return false;
    return TQPhraseLevels::ReadLevelList(*m_results, TQPhraseLevels::ProfileOfKey(key), table,
                                         entries);
}

void HeadlessSongPorts::WriteRepetitionMap(const TQProfileKey& key, const char* table,
                                           TQRepetitionMap map, const TQArray<float>& values) {
    // Writes to another map are dropped, in step with ReadRepetitionMap, which would not give them
    // back.
    if (m_results == nullptr || map != TQRepetitionMap::kCurrent) return;
    TQPhraseLevels::WriteLevelList(*m_results, TQPhraseLevels::ProfileOfKey(key), table, values);
}

bool HeadlessSongPorts::AssignStartingLevels(const TQProfileKey& key, const char* table) {
    if (m_results == nullptr) return false;
    return TQPhraseLevels::AssignStartingLevels(*m_results, TQPhraseLevels::ProfileOfKey(key),
                                                table) != nullptr;
}

// The id is tested before the cast because PostEvent's -1 would otherwise become 4294967295 and be
// asked for as a real playing id.
bool HeadlessSongPorts::GetPlayPosition(int32_t playingId, int32_t& milliseconds) {
    AudioService* audio = TQMusicService::GetAudioService();
    return audio != nullptr && playingId > 0 &&
           audio->GetPlayPosition(static_cast<uint32_t>(playingId), milliseconds);
}

// Does by hand what Read does, since an entity reference is read with a data type constant of its
// own instead of a property type class. A failed read leaves value alone here too.
bool HeadlessSongPorts::ReadEntityRef(TQScriptEntity entity, uint32_t id, tun::EntityID& value) {
    tun::Entity* target = Find(entity);
    tun::EntityID read = tun::kInvalidEntityID;
    if (target == nullptr || target->GetPropertyValue(id, &read, tun::kEntityRefDataType) != 0)
        return false;
    value = read;
    return true;
}

// The behaviour is called under the ID of the entity's own model, so an entity without a model is
// skipped.
void HeadlessSongPorts::RunImmediateBehavior(TQScriptEntity entity, uint32_t behaviorId,
                                             const tov::DataStream& arguments) {
    tun::Entity* target = Find(entity);
    if (target == nullptr || target->GetModel() == nullptr) return;
    // The behaviour reads its own copy.
    tov::DataStreamPtr copy(new tov::DataStream(arguments));
    target->CallImmediateBehavior(behaviorId, target->GetModel()->GetID(), copy.Get(), 0,
                                  tun::kInvalidEntityID);
}

// Takes an entity ID instead of one of the script entities and looks it up at once, so an entity
// that has gone by now is ignored. The event goes from the entity to itself under its model's
// name. A null text sends no arguments, while an empty text still sends a stream holding an empty
// string.
void HeadlessSongPorts::SendEntityEvent(tun::EntityID entity, const char* name, const char* text) {
    tun::EntityManager* entities = m_session.GetEntityManager();
    tun::Entity* target = entities != nullptr ? entities->LookupEntity(entity) : nullptr;
    if (target == nullptr || target->GetModel() == nullptr) return;
    tov::DataStreamPtr arguments;
    if (text != nullptr) {
        arguments = new tov::DataStream();
        arguments->WriteString(tov::utf8string(text));
        arguments->Seek(0);
    }
    target->SendEvent(target->GetID(), target->GetModel()->GetName(), name, arguments.Get(),
                      tov::utf8string(), 0.0);
}

namespace {

// The "Attributes" of the songs manifest's entry of the arrangement.
JSONPtr<JSONObject> ArrangementAttributes(DatabaseService* database,
                                          const tov::ID128& arrangement) {
    // The path is "Entries", then the arrangement's ID in its text form, then "Attributes". A
    // break at any step ends in the null result below, which the two readers test for.
    JSONObjectPtr songs = database != nullptr ? database->GetSongs() : JSONObjectPtr();
    JSONPtr<JSONObject> entries;
    JSONPtr<JSONObject> entry;
    JSONPtr<JSONObject> attributes;
    if (songs == nullptr || !songs->GetObjectMember(JSONKey::Intern("Entries"), entries) ||
        entries == nullptr ||
        !entries->GetObjectMember(JSONKey::Intern(arrangement.ToString().c_str()), entry) ||
        entry == nullptr || !entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes)) {
        return JSONPtr<JSONObject>();
    }
    return attributes;
}

}  // namespace

bool HeadlessSongPorts::ReadArrangementText(const tov::ID128& arrangement, const char* field,
                                            tov::utf8string& value) {
    JSONPtr<JSONObject> attributes = ArrangementAttributes(m_database, arrangement);
    return attributes != nullptr && attributes->GetStringMember(JSONKey::Intern(field), value);
}

// A missing arrangement, a missing field and a field that is not a number all answer false and
// leave value as it was.
bool HeadlessSongPorts::ReadArrangementNumber(const tov::ID128& arrangement, const char* field,
                                              double& value) {
    JSONPtr<JSONObject> attributes = ArrangementAttributes(m_database, arrangement);
    const JSONValuePtr member =
        attributes != nullptr ? attributes->GetMember(JSONKey::Intern(field)) : JSONValuePtr();
    const JSONNumber* number = member != nullptr ? member->AsNumber() : nullptr;
    // Outside input: only a finite number is a number.
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    value = number->GetValue();
    return true;
}

bool HeadlessSongPorts::PostEventWithExternalFile(const char* event, const char* source,
                                                  const char* file, int32_t codec) {
    // Posting with an external file is called on EngineAudioService itself, hence the cast. With
    // another audio service, or none, the id stays 0 and the answer is the same as for a post that
    // plays nothing.
    auto* engine = dynamic_cast<EngineAudioService*>(TQMusicService::GetAudioService());
    const uint32_t playing =
        engine != nullptr ? engine->PostEventWithExternalFile(event, source, file) : 0;
    TOV_LOG(tov::kLogLvl0, "headless: posted %s (source %s, file %s, codec %d): %s", event, source,
            file, codec, playing != 0 ? "playing" : "nothing plays");
    return playing != 0;
}

// For callers that need no playing id: it is dropped, and the event is posted without position
// queries.
void HeadlessSongPorts::PostEvent(const char* event) {
    PostEvent(event, false);
}

// Clears the session's recorder effect as well as the recording; RestartRecording below clears
// only the recorder.
void HeadlessSongPorts::ClearRecording() {
    m_session.ClearRecorderEffect();
    TQClearSessionRecording();
}

// The slot found for the input code is not tested here; Begin's answer alone decides whether the
// recording counts as started.
bool HeadlessSongPorts::StartRecording(int32_t inputCode, float songSeconds) {
    const int32_t slot = TQFindInputSlotByCode(inputCode);
    const bool started = TQSessionRecorder::Get().Begin(slot, songSeconds);
    TOV_LOG(tov::kLogLvl0, "headless: recording input %d (slot %d): %s", inputCode, slot,
            started ? "started" : "no instrument input");
    return started;
}

void HeadlessSongPorts::StopRecording() {
    (void)TQSessionRecorder::Get().End();
}

void HeadlessSongPorts::RestartRecording() {
    TQSessionRecorder::Get().Clear();
    TOV_LOG(tov::kLogLvl0, "headless: the play starts over, its recording is dropped");
}

void HeadlessSongPorts::SendDatabaseMessage(const char* sender, const char* payload) {
    TOV_LOG(tov::kLogLvl0, "headless: database message %s from %s", payload, sender);
}

// The model is looked up before the factory is asked, so an unknown model ends in null. A marker
// is returned only once the entity manager has accepted it, which means that a non-null result is
// registered and stays so until FinishBeat removes it.
tun::EntityPtr HeadlessSongPorts::SpawnMarker(uint32_t model) {
    tun::EntityManager* entities = m_session.GetEntityManager();
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    auto* models = services != nullptr ? services->GetSystemServiceAs<tun::FlatModelManager>() : nullptr;
    if (entities == nullptr || models == nullptr || models->FindModelByID(model) == nullptr)
        return nullptr;
    tun::EntityPtr marker = models->FactoryEntityByModelID(model, 0, true);
    if (marker == nullptr || !entities->AddEntity(marker, nullptr)) return nullptr;
    return marker;
}

// The zone is copied, and there is one place for it whichever marker is given. AddToHighway
// therefore has to follow before the next SetBeat: after zone A and then zone B have been set, the
// log line would show B.
void HeadlessSongPorts::SetBeat(tun::Entity*, const TQAnchorZone& zone) {
    m_lastZone = zone;
}

void HeadlessSongPorts::AddToHighway(tun::Entity*) { LogZoneMarker(m_lastZone); }

// The counterpart of the AddEntity in SpawnMarker. A null marker, as SpawnMarker may return, is
// accepted and ignored.
void HeadlessSongPorts::FinishBeat(tun::Entity* marker) {
    if (tun::EntityManager* entities = m_session.GetEntityManager())
        if (marker != nullptr) entities->RemoveEntity(marker);
}
