// What the song flow, its presentation steps, its action control and its
// results reach that is not built here: the note highway's visuals, the
// crowd, the phrase banner, the render frame, the Flash movies, the
// presentation's entities and animations, career progression, statistics,
// unlocks, the results screen's markers and labels, and the content
// database with the session's texts. Each is a narrow interface whose
// operations do nothing and answer "absent" (false, empty, null) by
// default, so a flow without them still plays and reports; the program and
// the tests install their own.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

namespace tun {
class Entity;
class EntityManager;
class FlatModelManager;
}  // namespace tun
class TQArrangementProgress;
class TQSongData;

// The highway's parts masks the presentation steps fade.
constexpr uint32_t kHighwayTuningParts = 0x3B3;
constexpr uint32_t kHighwayAllParts = 0x3F3;

// The note highway's visuals.
class ITQNotewayVisuals {
public:
    virtual ~ITQNotewayVisuals() = default;
    // Fade parts of the highway in or out; true when the mask changed parts.
    virtual bool ShowParts(uint32_t /*mask*/, float /*seconds*/) { return false; }
    virtual bool HideParts(uint32_t /*mask*/, float /*seconds*/) { return false; }
    virtual void UpdateForTimeWindow(float /*start*/, float /*end*/) {}
};

// The venue's crowd.
class ITQCrowd {
public:
    virtual ~ITQCrowd() = default;
    virtual bool IsActive() { return false; }
    virtual void SetStartFlag() {}
    // Into the scene, and out of it again.
    virtual void Spawn() {}
    virtual void Clear() {}
    virtual void Reset() {}
    virtual void SetMood(int32_t /*mood*/, float /*seconds*/) {}
    // The reaction a chart event names.
    virtual void ReactToChartEvent(const char* /*name*/) {}
};

// One entry of the phrase bar: fractions of the song length.
struct TQPhraseBarEntry {
    float start = 0.0f;         // iteration start / song length
    float width = 0.0f;         // iteration length / song length
    int32_t maxDifficulty = 0;  // of the iteration's phrase
    int32_t level = 0;          // the phrase's current level; 0 for none
    int32_t phrase = -1;
    int32_t section = -2;  // chart section holding the start; -2, -3 ... outside every one
};

// The highway's phrase banner.
class ITQPhraseBanner {
public:
    virtual ~ITQPhraseBanner() = default;
    virtual void SetTime(float /*songTime*/) {}
    virtual void SetIterationLevel(int32_t /*iteration*/, int32_t /*level*/) {}
    virtual void SetPhraseBar(const std::vector<TQPhraseBarEntry>& /*entries*/,
                              float /*songLength*/, int32_t /*levels*/) {}
};

// A marker object of the highway for one per-level record.
class ITQLevelMarker {
public:
    virtual ~ITQLevelMarker() = default;
    // Set by the marker list when it drops the marker.
    bool IsFinished() const { return m_finished; }
    // The highway may finish a marker while it is listed; the list hears of
    // it, since between updates it follows its entries by the chart's order.
    void Finish() {
        m_finished = true;
        if (m_finishedOutside != nullptr) *m_finishedOutside = true;
    }

private:
    friend class TQLevelMarkerList;
    bool m_finished = false;
    bool* m_finishedOutside = nullptr;  // the owning list's flag
};

// Makes the highway's level markers; the list owns what it is given.
class ITQLevelMarkerFactory {
public:
    virtual ~ITQLevelMarkerFactory() = default;
    // Null: no marker (the entry is still listed).
    virtual ITQLevelMarker* CreateLevelMarker(int32_t /*level*/) { return nullptr; }
};

// The render frame's parts the flow switches.
class ITQRenderFrame {
public:
    virtual ~ITQRenderFrame() = default;
    virtual void SetPhraseInfoBarShown(bool /*shown*/) {}
};

// Entities, animations, sounds, movies and times of the presentation steps.
// Entities are named by id; 0 is none.
class ITQPresentationWorld {
public:
    virtual ~ITQPresentationWorld() = default;
    // ---- The session's times, seconds.
    virtual double GetFrameTime() { return 0.0; }
    virtual double GetSessionTime() { return 0.0; }
    // ---- Entities of the game root.
    virtual bool HasGameRoot() { return false; }
    virtual tun::EntityID GetGameRootEntity() { return 0; }
    // Among the root's named entities.
    virtual tun::EntityID FindRootEntityByName(const char* /*name*/) { return 0; }
    virtual tun::EntityID GetRootLinkedEntity() { return 0; }
    virtual tun::EntityID GetPresentationSceneEntity() { return 0; }
    // The entity keyed in the game entity's map of player entities.
    virtual tun::EntityID FindGameEntityKeyed(const char* /*key*/) { return 0; }
    virtual tun::EntityID GetGameEntity() { return 0; }
    virtual bool ReadBool(tun::EntityID, uint32_t /*property*/, bool& /*value*/) { return false; }
    virtual void WriteBool(tun::EntityID, uint32_t /*property*/, bool /*value*/) {}
    virtual void ResetProperty(tun::EntityID, uint32_t /*property*/) {}
    virtual void CallImmediateBehavior(tun::EntityID, uint32_t /*behavior*/) {}
    // ---- Animations: sequence ids, -2 for none.
    virtual bool HasAnimationSequence(tun::EntityID, const char* /*sequence*/) { return false; }
    virtual int32_t PlayAnimation(tun::EntityID, const char* /*sequence*/, float /*speed*/,
                                  bool /*endCallback*/) {
        return -2;
    }
    // True for -2 or a finished sequence.
    virtual bool IsAnimationDone(tun::EntityID, int32_t /*sequence*/) { return true; }
    virtual void ResetAnimation(tun::EntityID) {}
    // ---- Sounds, movies, loading screen and clip fade.
    virtual void PostSoundEvent(const char* /*name*/) {}
    virtual bool InvokeActionscript(tun::EntityID, const char* /*function*/,
                                    const char* /*argument*/) {
        return false;
    }
    virtual void FadeInLoadingScreen() {}
    virtual void FadeOutLoadingScreen() {}
    virtual void FadeClipEffects(float /*seconds*/) {}
    // The venue's post effects out over the time.
    virtual void FadeOutPostEffects(float /*seconds*/) {}
    // ---- The starting tone's announcement.
    // The arrangement on the highway is a bass played in bass emulation.
    virtual bool IsBassEmulated() { return false; }
    virtual tov::utf8string GetStartingToneKey() { return tov::utf8string(); }
    // The "Name" of the preset entry of "Key" == key.
    virtual bool FindTonePresetName(const char* /*key*/, tov::utf8string& /*name*/) {
        return false;
    }
    // The display name of the tone in the player's current slot; the song's
    // own tone goes by songToneName.
    virtual bool FindToneDisplayName(int32_t /*instrumentIndex*/, const char* /*songToneName*/,
                                     tov::utf8string& /*name*/) {
        return false;
    }
    virtual tov::utf8string Localize(const char* text, const char* /*argument*/) {
        return tov::utf8string(text);
    }
    virtual void ShowTonePopup(int32_t /*instrumentIndex*/, const char* /*text*/) {}
};

// The slot a career event's song position names.
struct TQEventSongSlot {
    bool found = false;
    int32_t kind = 3;        // 0 regular song, 1 encore, 2 double encore; 3 not found
    int32_t encoreKind = 7;  // 2 preview, 3 master encore, other: plain encore
};

// Career progression: events, the song popup and play-next recommendations.
class ITQCareer {
public:
    virtual ~ITQCareer() = default;
    virtual bool IsPlayingEvent() { return false; }
    // The event state the session keeps while an event is played.
    virtual bool IsEventFinished() { return false; }
    virtual TQEventSongSlot FindEventSong(int32_t /*playerIndex*/) { return TQEventSongSlot(); }
    virtual void ShowEventSongPopup(const tov::ID128& /*song*/, int32_t /*playerIndex*/) {}
    virtual void ShowSongPopup(bool /*twoPlayer*/, const tov::ID128& /*song*/) {}
    virtual void HideSongPopup() {}
    // The song the results step recommends for, its chart and the player's
    // levels of the play; both outlive the step's recommendations.
    virtual void BeginRecommendations(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                      const TQSongData* /*chart*/,
                                      const TQArrangementProgress* /*levels*/) {}
    // Recommendations; `section` -1 names the phrase instead.
    virtual void RecommendFreeSpeed(int32_t /*phrase*/, int32_t /*section*/, int32_t /*level*/) {}
    virtual void RecommendLeveller(int32_t /*phrase*/, int32_t /*section*/, int32_t /*level*/) {}
    virtual void RecommendAccelerator(int32_t /*phrase*/, int32_t /*section*/, int32_t /*level*/) {}
    virtual void RecommendChordBook(int32_t /*chordTemplate*/) {}
    // The lesson of a weak technique (its index among the techniques).
    virtual void RecommendTechniqueLesson(int32_t /*technique*/, const JSONObject* /*lesson*/) {}
    // A play-next entry's command: the key of the arcade game it offers.
    virtual void RecommendCommand(const char* /*command*/) {}
    virtual void PlayNextScoreUpdate(const tov::ID128& /*song*/, uint64_t /*score*/) {}
    virtual void PlayNextRefresh(const tov::ID128& /*song*/) {}
    virtual void PlayNextComplete(tun::EntityID /*playNextRecord*/) {}
    // The play-next recommender of the player's game recommends from its
    // plays, or not.
    virtual void EnablePlayNext(int32_t /*playerIndex*/, bool /*on*/) {}
    virtual void UpdateEventProgress(const char* /*eventId*/) {}
    virtual bool LosesEventQualification(const char* /*songId*/, int32_t /*playerIndex*/,
                                         const char* /*eventId*/) {
        return false;
    }
};

// The players' statistics and progression points. The career's reports take
// the player and the song played; the record reports are the song records'.
class ITQStatistics {
public:
    virtual ~ITQStatistics() = default;
    // The part of a better score above the player's best for the song.
    virtual void AddSongPoints(int32_t /*playerIndex*/, uint64_t /*points*/) {}
    virtual void ReportLongestStreak(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                     int32_t /*streak*/) {}
    virtual void ReportHighestPhraseLevel(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                          int32_t /*level*/, const char* /*phrase*/) {}
    virtual void ReportSoloSection(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                   const char* /*name*/, int32_t /*number*/, int32_t /*average*/) {}
    virtual void ReportAveragePhraseLevel(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                          float /*average*/) {}
    virtual void ReportAccuracy(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                const char* /*name*/, float /*ratio*/) {}
    virtual void AddTechniqueHits(int32_t /*playerIndex*/, const char* /*name*/,
                                  uint32_t /*count*/) {}
    virtual void ReportHighScore(int32_t /*playerIndex*/, const tov::ID128& /*song*/,
                                 uint64_t /*score*/, uint64_t /*previousBest*/,
                                 uint64_t /*newBest*/) {}
    // After every song: the crowd's minimum density, with the player index.
    virtual void UpdateCrowdDensity(int32_t /*playerIndex*/) {}
    // The points award of that key, paid once per profile.
    virtual void AddPointsFromTemplate(int32_t /*playerIndex*/, const char* /*name*/) {}
};

// Unlock keys; everything is locked without a source.
class ITQUnlocks {
public:
    virtual ~ITQUnlocks() = default;
    virtual bool IsLocked(const char* /*key*/) { return true; }
    virtual void Unlock(const char* /*key*/) {}
};

// The results screen's markers and labels.
class ITQResultsMarkers {
public:
    virtual ~ITQResultsMarkers() = default;
    // The song's qualification marker in the event of that id ("0" when the
    // game started outside an event).
    virtual void AddEventQualifyMarker(JSONArray& /*markers*/, const char* /*eventId*/,
                                       const tov::ID128& /*song*/) {}
    virtual void AddToneUnlockMarkers(JSONArray& /*markers*/, const tov::ID128& /*song*/) {}
    virtual void AddMedalMarkers(JSONArray& /*markers*/, double /*gold*/, double /*silver*/,
                                 double /*bronze*/) {}
    // From "ArrangementName" and "SongPartition".
    virtual tov::utf8string GetArrangementLabel(const char* name, int32_t /*partition*/) {
        return tov::utf8string(name);
    }
    virtual tov::utf8string GetPluckingStyleLabel(const JSONObject& /*attributes*/) {
        return tov::utf8string();
    }
};

// The content database, the session's entities and texts, and the
// profile's records that the results read and write.
class ITQResultsData {
public:
    virtual ~ITQResultsData() = default;
    // ---- Database branches; null when missing.
    virtual JSONObjectPtr GetTransientRoot() { return nullptr; }
    virtual JSONObjectPtr GetSongAttributes(const tov::ID128& /*song*/) { return nullptr; }
    // "LastSong" or "LastSong_Player2", made when missing.
    virtual JSONObjectPtr GetLastSongData(int32_t /*playerIndex*/) { return nullptr; }
    virtual JSONObjectPtr GetGameStartCommand() { return nullptr; }
    virtual JSONObjectPtr GetProfileStats(int32_t /*playerIndex*/, int32_t /*guitarClass*/) {
        return nullptr;
    }
    virtual JSONObjectPtr GetStatsConfig() { return nullptr; }
    // The content's static root ("ArrangementsPDT" among others).
    virtual JSONObjectPtr GetStaticRoot() { return nullptr; }
    // The player's profile object (its "SongsSave" among others).
    virtual JSONObjectPtr GetProfileObject(int32_t /*playerIndex*/) { return nullptr; }
    virtual uint64_t GetFretvaultPoints(int32_t /*playerIndex*/, int32_t /*guitarClass*/) {
        return 0;
    }
    // ---- "Techniques.Entries" and the play-next entries.
    // The entry whose "SongAssetID" is the song; null for other songs.
    virtual JSONObjectPtr FindTechniqueEntry(const tov::ID128& /*song*/) { return nullptr; }
    virtual JSONObjectPtr FindTechniqueLesson(const char* /*technique*/, int32_t /*guitarClass*/) {
        return nullptr;
    }
    virtual JSONObjectPtr FindTechniquePlayNextEntry(const char* /*technique*/,
                                                     int32_t /*guitarClass*/) {
        return nullptr;
    }
    virtual std::vector<JSONObjectPtr> ListPlayNextEntries(int32_t /*guitarClass*/,
                                                           const char* /*kind*/) {
        return {};
    }
    // ---- The session.
    virtual tun::EntityManager* GetEntityManager() { return nullptr; }
    virtual tun::FlatModelManager* GetFlatModelManager() { return nullptr; }
    // The session's entity (play-next entry 0xD74E0C49) and its state entity
    // (master mode 0x7F087B79, pending command 0x0C1D21C4).
    virtual tun::Entity* GetSessionEntity() { return nullptr; }
    virtual tun::Entity* GetSessionStateEntity() { return nullptr; }
    virtual tun::Entity* GetProfileEntity(int32_t /*playerIndex*/) { return nullptr; }
    virtual bool AreProfilesLoaded() { return false; }
    virtual int32_t GetGuitarClass(int32_t /*playerIndex*/) { return 1; }
    virtual tov::utf8string GetPlayerName(int32_t /*playerIndex*/) { return tov::utf8string(); }
    virtual tov::utf8string Localize(const char* text) { return tov::utf8string(text); }
    virtual tov::utf8string FormatThousands(uint64_t value);
    virtual void SetRTPCValue(const char* /*name*/, float /*value*/) {}
    virtual void HandlePendingCommand(const char* /*command*/, int32_t /*playerIndex*/) {}
    // ---- The profile's arrangement records.
    virtual uint64_t GetPreviousBestScore(const tov::ID128& /*song*/, int32_t /*playerIndex*/) {
        return 0;
    }
    virtual void StoreScore(const tov::ID128& /*song*/, int32_t /*playerIndex*/,
                            uint64_t /*score*/) {}
    virtual void StoreSectionAccuracies(const tov::ID128& /*song*/, int32_t /*playerIndex*/,
                                        const std::vector<float>& /*accuracies*/) {}
    // The arrangement was mastered before this song.
    virtual bool WasMastered(const tov::ID128& /*song*/, int32_t /*playerIndex*/) { return false; }
};

// The flow's ports; a null entry is the shared do-nothing one.
struct TQFlowPorts {
    ITQNotewayVisuals* noteway = nullptr;
    ITQCrowd* crowd = nullptr;
    ITQPhraseBanner* banner = nullptr;
    ITQLevelMarkerFactory* markers = nullptr;
    ITQRenderFrame* renderFrame = nullptr;
    ITQPresentationWorld* presentation = nullptr;
    ITQCareer* career = nullptr;
    ITQStatistics* statistics = nullptr;
    ITQUnlocks* unlocks = nullptr;
    ITQResultsMarkers* resultsMarkers = nullptr;
    ITQResultsData* results = nullptr;
};

// Every entry filled: the given one, or the shared do-nothing port.
TQFlowPorts TQCompleteFlowPorts(const TQFlowPorts& ports);

// The number with "," between groups of three digits.
tov::utf8string TQFormatThousands64(uint64_t value);
