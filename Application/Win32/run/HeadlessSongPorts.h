// The song game's script, sound and difficulty ports in the program: the
// game entity, the music manager and the entity it names through the
// session, the configuration, the session's audio service and the content
// database's difficulty tables. The headless driver installs them on a song
// game it creates; at the end of a song the session's profile saves take the
// players' profiles.
//
// Main thread only.
#pragma once

#include <memory>

#include "game/play/AnchorZoneMarkers.h"
#include "game/play/DynamicDifficulty.h"
#include "game/play/ReplayGame.h"
#include "game/play/SongGamePorts.h"

class HeadlessTunerStrings;
class DatabaseService;
class ITQResultsData;
class TQMusicService;
namespace tun {
class Entity;
}
namespace tov {
class IConfigManager;
}

class HeadlessSongPorts : public ITQSongScripts,
                          public ITQSongAudio,
                          public ITQDifficultyPort,
                          public ITQReplaySound,
                          public ITQZoneMarkerHost {
public:
    // The session outlives the ports; the configuration and the database
    // may be null.
    HeadlessSongPorts(TQMusicService& session, tov::IConfigManager* config,
                      DatabaseService* database);
    ~HeadlessSongPorts() override;

    TQSongGamePorts Ports();
    // The game these ports serve when it is not the session's current one
    // (a half of a split game): its entity is the game entity, and events
    // go to it. Null: the session's current game.
    void SetOwnGame(TQGame* game) { m_ownGame = game; }
    // Releases what the ports made in the session (the tuner strings), for
    // the end of the run, while the session still lives.
    void ReleaseSessionObjects();

    // ITQSongScripts
    bool HasEntity(TQScriptEntity entity) override;
    void SendGameEvent(const char* name) override;
    void SendEvent(const char* name, const int32_t* intArgument, const char* text) override;
    void SendEventWithArguments(const char* name, const tov::DataStream& arguments,
                                bool gameOwner) override;
    bool ReadBool(TQScriptEntity entity, uint32_t id, bool& value) override;
    bool ReadInt(TQScriptEntity entity, uint32_t id, int32_t& value) override;
    bool ReadFloat(TQScriptEntity entity, uint32_t id, float& value) override;
    bool ReadDouble(TQScriptEntity entity, uint32_t id, double& value) override;
    bool ReadText(TQScriptEntity entity, uint32_t id, tov::utf8string& value) override;
    void WriteBool(TQScriptEntity entity, uint32_t id, bool value) override;
    void WriteInt(TQScriptEntity entity, uint32_t id, int32_t value) override;
    void WriteFloat(TQScriptEntity entity, uint32_t id, float value) override;
    void WriteDouble(TQScriptEntity entity, uint32_t id, double value) override;
    void WriteText(TQScriptEntity entity, uint32_t id, const char* value) override;
    bool ReadUInt16(TQScriptEntity entity, uint32_t id, uint16_t& value) override;
    void WriteUInt16(TQScriptEntity entity, uint32_t id, uint16_t value) override;
    bool ReadColour(TQScriptEntity entity, uint32_t id, float (&rgba)[4]) override;
    void RemoveProperty(TQScriptEntity entity, uint32_t id) override;
    bool ReadEntityRef(TQScriptEntity entity, uint32_t id, tun::EntityID& value) override;
    void RunImmediateBehavior(TQScriptEntity entity, uint32_t behaviorId,
                              const tov::DataStream& arguments) override;
    void SendEntityEvent(tun::EntityID entity, const char* name, const char* text) override;
    // The entry's "Attributes" of the songs manifest.
    bool ReadArrangementText(const tov::ID128& arrangement, const char* field,
                             tov::utf8string& value) override;
    bool ReadArrangementNumber(const tov::ID128& arrangement, const char* field,
                               double& value) override;
    bool IsConfigTrue(const char* path, bool defaultValue) override;
    bool ReadConfigText(const char* path, tov::utf8string& value) override;
    TQGame* GetCurrentGame() override;
    double GetMasterTime() override;
    double GetFrameTime() override;
    void FreezeAnimations() override;
    void UnfreezeAnimations() override;
    bool IsQuitRequested() override;
    void CaptureProfilesForSave() override;
    void RebindPlayerProfile(int32_t playerIndex) override;
    bool IsAnyProfileSaveBusy() override;
    void RebindProfileEntities() override;
    // The career's points timeline of the session (TQTimeline).
    int32_t CountStatisticsEntries(int32_t playerIndex, int32_t instrumentClass) override;
    void AskTimelineCommit(int32_t playerIndex, int32_t guitarClass) override;

    // ITQSongAudio
    int32_t PostEvent(const char* name, bool trackPosition) override;
    void SeekEvent(const char* name, int32_t milliseconds) override;
    // Through the sound engine's effect slot 2 of the event's sounds.
    bool AttachEventEffect(const char* effect, const char* event) override;
    bool DetachEventEffect(const char* event) override;
    void SetParameter(const char* name, float value) override;
    bool GetPlayPosition(int32_t playingId, int32_t& milliseconds) override;
    void SetStoredParameter(const char* name, float value) override;
    void ResetStoredParameter(const char* name) override;
    // The session's recorder on the slot of the input code.
    bool StartRecording(int32_t inputCode, float songSeconds) override;
    void StopRecording() override;
    // The recording and its file go: a restarted play records afresh.
    void RestartRecording() override;

    // ITQDifficultyPort: "NDD.<name>" of the database; the current maps are
    // the level lists of the player's profile (once the results data is
    // given), and an arrangement without one gets its starting levels.
    bool LoadTables(const char* name, TQDifficultyTables& tables) override;
    TQProfileKey GetProfileKey(int32_t playerIndex) override;
    bool ReadRepetitionMap(const TQProfileKey& key, const char* table, TQRepetitionMap map,
                           std::vector<std::pair<std::string, float>>& entries) override;
    void WriteRepetitionMap(const TQProfileKey& key, const char* table, TQRepetitionMap map,
                            const TQArray<float>& values) override;
    bool AssignStartingLevels(const TQProfileKey& key, const char* table) override;
    // The entities and profiles the level lists are read through; null: none.
    void SetResultsData(ITQResultsData* data) { m_results = data; }

    // ITQReplaySound: the recorded sound through the sound engine's external
    // source (false when the engine does not play, or the song's bank has
    // no such event); each posting and message is logged.
    bool PostEventWithExternalFile(const char* event, const char* source, const char* file,
                                   int32_t codec) override;
    void PostEvent(const char* event) override;
    // The recorder's effect and the session's recording "Recorder.wav".
    void ClearRecording() override;
    void SendDatabaseMessage(const char* sender, const char* payload) override;

    // ITQZoneMarkerHost: a marker is an entity of the model the content (or
    // the headless flow) brings, logged when it reaches the highway and
    // removed once its zone has left the window.
    tun::EntityPtr SpawnMarker(uint32_t model) override;
    void AddToHighway(tun::Entity* marker) override;
    void SetBeat(tun::Entity* marker, const TQAnchorZone& zone) override;
    void FinishBeat(tun::Entity* marker) override;

private:
    tun::Entity* Find(TQScriptEntity entity) const;
    // The game served: its own, else the session's current one.
    TQGame* Served() const;
    template <typename Type, typename Value>
    bool Read(TQScriptEntity entity, uint32_t id, Value& value);
    template <typename Type, typename Value>
    void Write(TQScriptEntity entity, uint32_t id, const Value& value);

    TQMusicService& m_session;
    tov::IConfigManager* m_config;
    DatabaseService* m_database;
    std::unique_ptr<HeadlessTunerStrings> m_tunerStrings;
    TQGame* m_ownGame = nullptr;
    ITQResultsData* m_results = nullptr;
    TQAnchorZone m_lastZone;  // the zone given to the marker spawned last
};
