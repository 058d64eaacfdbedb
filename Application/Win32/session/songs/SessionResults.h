// The song flow's results port in the session: the flow's ports over the
// session (its entities, frame and session times, sounds, parameters, the
// players' profiles) and the content database (transient records, song
// attributes, techniques and statistics), and the writer of
// "Headless.Results=<file>": the transient "SongPostPlays" and the first
// player's last-song record as one JSON object, written whole or not at all.
// The profile's song records answer from the song saves: the previous best
// is the song-save entity's high score, a booked score goes to its last-ten
// list (the improvement to the player's points through the statistics port)
// and the section accuracies become its per-index values. The statistics
// are the session's career (TQSessionStatistics). Unlock keys are the first
// player's (TQUnlocks; everything locked without a database). The results
// screen's markers and labels are the song panels' (the first player's
// records), the career the song popup and the play-next items
// (TQSessionSongCareer); the career's events stay the flow's do-nothing port.
// A headless run installs it and writes its results
// file with TQWriteHeadlessResults.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "Application/Win32/run/SessionVenue.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "game/career/playnext/TQPlayNextItems.h"
#include "game/play/SongFlowPorts.h"

class DatabaseService;
class TQMusicService;
namespace tov {
class ServiceManager;
}

// The song flow's unlock keys: the first player's.
class TQSessionUnlocks final : public ITQUnlocks {
public:
    explicit TQSessionUnlocks(DatabaseService* database) : m_database(database) {}
    bool IsLocked(const char* key) override;
    void Unlock(const char* key) override;

private:
    DatabaseService* m_database;
};

// The results screen's markers of the first player: the song's event
// qualification (the event id a whole number names an event index; any
// other id the current event holding the song), its tone unlock, a lesson's
// medals; and the arrangement and plucking-style labels.
class TQSessionResultsMarkers final : public ITQResultsMarkers {
public:
    explicit TQSessionResultsMarkers(DatabaseService* database) : m_database(database) {}
    void AddEventQualifyMarker(JSONArray& markers, const char* eventId,
                               const tov::ID128& song) override;
    void AddToneUnlockMarkers(JSONArray& markers, const tov::ID128& song) override;
    void AddMedalMarkers(JSONArray& markers, double gold, double silver, double bronze) override;
    tov::utf8string GetArrangementLabel(const char* name, int32_t partition) override;
    tov::utf8string GetPluckingStyleLabel(const JSONObject& attributes) override;

private:
    DatabaseService* m_database;
};

// The song flow's career: the songs module's song popup (song-only for a
// two-player game) and the player's play-next items of the results step.
// The riff, chord book, technique lesson and arcade recommendations become
// items of the played song's save entity (the profile counts them); a play's points go to the
// event song items; a played item is cleaned up after.
class TQSessionSongCareer final : public ITQCareer {
public:
    explicit TQSessionSongCareer(DatabaseService* database) : m_database(database) {}
    void ShowSongPopup(bool twoPlayer, const tov::ID128& song) override;
    void HideSongPopup() override;
    // The popup of the song just played in the event being played (the
    // music manager's CurrentEvent); nothing outside an event.
    void ShowEventSongPopup(const tov::ID128& song, int32_t playerIndex) override;
    void BeginRecommendations(int32_t playerIndex, const tov::ID128& song,
                              const TQSongData* chart,
                              const TQArrangementProgress* levels) override;
    void RecommendFreeSpeed(int32_t phrase, int32_t section, int32_t level) override;
    void RecommendLeveller(int32_t phrase, int32_t section, int32_t level) override;
    void RecommendAccelerator(int32_t phrase, int32_t section, int32_t level) override;
    void RecommendChordBook(int32_t chordTemplate) override;
    void RecommendTechniqueLesson(int32_t technique, const JSONObject* lesson) override;
    void RecommendCommand(const char* command) override;
    void PlayNextScoreUpdate(const tov::ID128& song, uint64_t score) override;
    void PlayNextComplete(tun::EntityID playNextRecord) override;

private:
    void RecommendRiff(TQPlayNext::RiffKind kind, int32_t phrase, int32_t section, int32_t level);

    DatabaseService* m_database;
    int32_t m_player = 0;
    tov::ID128 m_song;
    const TQSongData* m_chart = nullptr;
    const TQArrangementProgress* m_levels = nullptr;
};

// The song flow's phrase banner: the session's render frame's, while there is one.
class TQSessionPhraseBanner final : public ITQPhraseBanner {
public:
    explicit TQSessionPhraseBanner(TQMusicService& session) : m_session(session) {}
    void SetTime(float songTime) override;
    void SetIterationLevel(int32_t iteration, int32_t level) override;
    void SetPhraseBar(const std::vector<TQPhraseBarEntry>& entries, float songLength, int32_t levels) override;

private:
    ITQPhraseBanner* Banner() const;
    TQMusicService& m_session;
};

class TQSessionResultsPorts : public ITQResultsData, public ITQPresentationWorld {
public:
    // The session and the services outlive the ports; the database may be null.
    TQSessionResultsPorts(TQMusicService& session, tov::ServiceManager* services,
                         DatabaseService* database);

    TQFlowPorts Ports();

    // ITQResultsData
    JSONObjectPtr GetTransientRoot() override;
    JSONObjectPtr GetSongAttributes(const tov::ID128& song) override;
    JSONObjectPtr GetLastSongData(int32_t playerIndex) override;
    JSONObjectPtr GetGameStartCommand() override;
    JSONObjectPtr GetProfileStats(int32_t playerIndex, int32_t guitarClass) override;
    JSONObjectPtr GetStatsConfig() override;
    uint64_t GetFretvaultPoints(int32_t playerIndex, int32_t guitarClass) override;
    JSONObjectPtr GetProfileObject(int32_t playerIndex) override;
    JSONObjectPtr GetStaticRoot() override;
    JSONObjectPtr FindTechniqueEntry(const tov::ID128& song) override;
    JSONObjectPtr FindTechniqueLesson(const char* technique, int32_t guitarClass) override;
    tun::EntityManager* GetEntityManager() override;
    tun::FlatModelManager* GetFlatModelManager() override;
    tun::Entity* GetSessionEntity() override;
    tun::Entity* GetSessionStateEntity() override;
    tun::Entity* GetProfileEntity(int32_t playerIndex) override;
    bool AreProfilesLoaded() override;
    tov::utf8string GetPlayerName(int32_t playerIndex) override;
    // The results' one-argument form is ours; the presentation world's
    // two-argument form stays the base's.
    using ITQPresentationWorld::Localize;
    tov::utf8string Localize(const char* text) override;
    tov::utf8string FormatThousands(uint64_t value) override;
    void SetRTPCValue(const char* name, float value) override;
    void HandlePendingCommand(const char* command, int32_t playerIndex) override;
    uint64_t GetPreviousBestScore(const tov::ID128& song, int32_t playerIndex) override;
    void StoreScore(const tov::ID128& song, int32_t playerIndex, uint64_t score) override;
    void StoreSectionAccuracies(const tov::ID128& song, int32_t playerIndex,
                                const std::vector<float>& accuracies) override;

    // ITQPresentationWorld: the session's times and the audio service.
    double GetFrameTime() override;
    double GetSessionTime() override;
    void PostSoundEvent(const char* name) override;
    // The steps' entities, animations, movies and fades are the entity
    // world's (the highway's world of the session); without one the base's
    // answers: no game root, no sequence, nothing faded. The world
    // outlives its use here; null lets go of it.
    void SetEntityWorld(ITQPresentationWorld* world) { m_entityWorld = world; }
    bool HasGameRoot() override;
    tun::EntityID GetGameRootEntity() override;
    tun::EntityID FindRootEntityByName(const char* name) override;
    tun::EntityID GetRootLinkedEntity() override;
    tun::EntityID GetPresentationSceneEntity() override;
    tun::EntityID FindGameEntityKeyed(const char* key) override;
    tun::EntityID GetGameEntity() override;
    bool ReadBool(tun::EntityID entity, uint32_t property, bool& value) override;
    void WriteBool(tun::EntityID entity, uint32_t property, bool value) override;
    void ResetProperty(tun::EntityID entity, uint32_t property) override;
    void CallImmediateBehavior(tun::EntityID entity, uint32_t behavior) override;
    bool HasAnimationSequence(tun::EntityID entity, const char* sequence) override;
    int32_t PlayAnimation(tun::EntityID entity, const char* sequence, float speed,
                          bool endCallback) override;
    bool IsAnimationDone(tun::EntityID entity, int32_t sequence) override;
    void ResetAnimation(tun::EntityID entity) override;
    bool InvokeActionscript(tun::EntityID entity, const char* function,
                            const char* argument) override;
    void FadeInLoadingScreen() override;
    void FadeOutLoadingScreen() override;
    void FadeClipEffects(float seconds) override;
    // The venue's post effects (the outros fade them out); the session's
    // venue port unless another is given (tests; null: the session's).
    void FadeOutPostEffects(float seconds) override;
    void SetVenue(ITQVenue* venue) { m_pkVenue = venue; }

private:
    // The entity world, else the base's answers.
    ITQPresentationWorld& Entities() {
        return m_entityWorld != nullptr ? *m_entityWorld : m_noEntities;
    }
    TQMusicService& m_session;
    tov::ServiceManager* m_services;
    DatabaseService* m_database;
    TQSessionStatistics m_statistics{TQGetSessionCareerWorld()};
    TQSessionUnlocks m_unlocks{m_database};
    TQSessionResultsMarkers m_markers{m_database};
    TQSessionSongCareer m_career{m_database};
    TQSessionPhraseBanner m_banner{m_session};
    ITQPresentationWorld* m_entityWorld = nullptr;
    ITQPresentationWorld m_noEntities;  // the base's answers
    TQSessionVenue m_venue;
    ITQVenue* m_pkVenue = nullptr;
};

// Writes {"SongPostPlays": [...], "LastSong": {...}} of the database's
// transient root (missing members as null), "Career" (the first player's
// career-owned profile members that the profile holds), and a practice mode's
// "Performance" when it left one, to the file; false with the
// reason in `error` when it cannot be written. A song that was cut short
// (`cutShortAt` its song time; negative for a song played to its end) is
// marked so: "CutShort": true and "CutShortAt": <seconds>.
bool TQWriteHeadlessResults(DatabaseService* database, const std::string& path, double cutShortAt,
                            std::string& error);

// Writes one log line per phrase entity of the arrangement under the
// player's profile: its name and levels.
void TQLogProfilePhraseLevels(TQSessionResultsPorts& ports, int32_t playerIndex,
                              const tov::ID128& song);
