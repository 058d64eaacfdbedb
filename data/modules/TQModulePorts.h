// What the data modules ask of subsystems that are built on top of them: the
// career (the player's re-evaluation for a guitar class, points and their
// timeline) and the online services (sign-in, leaderboards, activity feeds),
// and the session's own operations that menus trigger (dialog answers, the
// mixer, the tone customize mode, song previews, the autosave indicator).
// Each port has a default that answers as the game does without that
// subsystem: points go straight into the profile through the database
// service, there is no timeline, no leaderboard and the players are offline;
// session operations do nothing.
//
// Main thread only. A port given to a setter stays owned by its giver, which
// takes it back (setter with null) before it goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class DatabaseService;
class ITQResultsData;
class TQGame;
class TQLocalization;

// What an unlock rule is judged against, built fresh for every rule test
// and at the start of every rule pass.
struct TQUnlockRuleContext {
    DatabaseService* database = nullptr;
    int32_t player = 0;
    int32_t guitarClass = 1;
    int64_t points = 0;
    int32_t rank = 0;
};

// One rule of a static unlock entry's "Rules", built by the career.
class ITQUnlockRule {
public:
    virtual ~ITQUnlockRule() = default;
    virtual bool Passes(const TQUnlockRuleContext& context) = 0;
};

class ITQCareerPort {
public:
    virtual ~ITQCareerPort() = default;
    // The career looks at the player again after the guitar class changed.
    virtual void RefreshPlayerCareer(int32_t player) = 0;
    // Points earned, capped by the static "MaximumFretvaultPoints".
    virtual void AddPoints(int32_t player, int32_t guitarClass, uint64_t amount) = 0;
    // The player's current and last points-timeline records; null when none.
    // TakeCurrentTimeline also clears the current one.
    virtual JSONObjectPtr GetCurrentTimeline(int32_t player, int32_t guitarClass) = 0;
    virtual JSONObjectPtr GetLastTimeline(int32_t player, int32_t guitarClass) = 0;
    virtual JSONObjectPtr TakeCurrentTimeline(int32_t player, int32_t guitarClass) = 0;

    // ---- Unlocks and events. Without the career no rule kind is known (a
    // rule it cannot build is left out of its list), the rank is 0, and
    // there are no templates, timeline points, events or recommendations.
    virtual std::unique_ptr<ITQUnlockRule> CreateUnlockRule(const JSONObject& /*rule*/,
                                                            const TQUnlockRuleContext&) {
        return nullptr;
    }
    virtual int32_t GetRankIndex(int32_t /*player*/) { return 0; }
    // The points of the points template of that key.
    virtual void AddTemplatePoints(int32_t /*player*/, const char* /*templateKey*/) {}
    // The timeline's unlock point; the career adds none twice.
    virtual void AddUnlockTimelinePoint(int32_t /*player*/, const char* /*key*/,
                                        const char* /*instance*/, int32_t /*guitarClass*/) {}
    // The timeline point of the template of that Type and SubType.
    virtual void AddMilestonePoint(int32_t /*player*/, const char* /*type*/,
                                   const char* /*subType*/) {}
    virtual void SpawnVenueEvent(int32_t /*player*/, const char* /*venueKey*/) {}
    // The career's statistics of a reward the player received.
    virtual void RecordRewardReceived(int32_t /*guitarClass*/, int32_t /*player*/,
                                      const char* /*key*/) {}
    virtual void AddUnlockRecommendation(int32_t /*player*/, const char* /*key*/) {}
    virtual bool UpdateEventSetList(int32_t /*player*/, int32_t /*eventIndex*/,
                                    const std::vector<tov::utf8string>& /*songKeys*/) {
        return false;
    }
    virtual bool ComputeEventSongQualificationPoints(int32_t /*player*/, const char* /*songKey*/,
                                                     uint32_t& /*points*/) {
        return false;
    }
    virtual bool GetEventSongQualificationScore(int32_t /*player*/, const char* /*eventKey*/,
                                                int32_t /*song*/, uint32_t& /*points*/) {
        return false;
    }
    virtual bool GetEventQualificationScore(int32_t /*player*/, const char* /*eventKey*/,
                                            uint32_t& /*points*/) {
        return false;
    }
    virtual bool IsEventSongQualified(int32_t /*player*/, int32_t /*song*/,
                                      const char* /*eventKey*/) {
        return false;
    }
    virtual bool CanDecreaseEventSongQualification(int32_t /*player*/, int32_t /*song*/,
                                                   const char* /*eventKey*/) {
        return false;
    }
    virtual void DecreaseEventSongQualification(int32_t /*player*/, int32_t /*song*/,
                                                const char* /*eventKey*/) {}
    // The persistent ids of the songs of the career's events for a guitar
    // class (the menus' event and non-event lists).
    virtual void CollectEventSongIds(int32_t /*guitarClass*/, std::set<std::string>& /*ids*/) {}
    // The qualification score of a song (32 hex digits) in the player's
    // event of that index, or, without an index, in the current event that
    // holds it; false when there is none.
    // The career's event info panel of two menu numbers and a text, which
    // the career also keeps in the transient tree; null without a career.
    virtual JSONObjectPtr BuildEventInfoPanel(int32_t /*first*/, int32_t /*second*/,
                                              const char* /*text*/) {
        return nullptr;
    }
    // The play-next career discards the player's expired entries; true when
    // it discarded any.
    virtual bool DestroyExpiredPlayNextData(int32_t /*player*/) { return false; }
    virtual bool FindSongQualificationScore(int32_t /*player*/, const char* /*songId*/,
                                            const int32_t* /*eventIndex*/, uint32_t& /*score*/) {
        return false;
    }
};

// (The online service's own port into the database is ITQOnlinePort of
// game/online; this one goes the other way.)
class ITQOnlineServicesPort {
public:
    virtual ~ITQOnlineServicesPort() = default;
    virtual bool IsPlayerOnline(int32_t player) = 0;
    virtual bool IsSignedInGamer(int32_t player, const char* gamerTag) = 0;
    // Answers whether the request went out.
    virtual bool RequestLeaderboard(int32_t player, const char* kind, const char* key,
                                    const char* view, int32_t start) = 0;
    // The next activity-feed text of the platform or the online service; the
    // empty text when they have none.
    virtual tov::utf8string NextActivityFeed() = 0;
    // A platform achievement of a platform user; none without the platform.
    virtual void SetAchievement(int32_t /*user*/, int32_t /*achievement*/) {}
    // The text entry of a custom tone's name: false while one is open (the
    // online service is busy); otherwise whether it opened.
    virtual bool ShowKeyboardUI() { return false; }
};

// The session's operations behind the UI command table and the settings
// handlers.
class ITQSessionPort {
public:
    virtual ~ITQSessionPort() = default;
    // ---- Dialogs: the answers of the dialog movie, forwarded to whoever
    // opened the dialog.
    virtual void DialogOK(const char* id, const char* result) = 0;
    virtual void DialogYes(const char* id) = 0;
    virtual void DialogNo(const char* id) = 0;
    virtual void DialogCancel(const char* id) = 0;
    virtual void DialogShow(const char* id) = 0;
    virtual void DialogHide(const char* id) = 0;
    // ---- Autosave indicator tests and the indicator's real showing.
    virtual void TestShowAutosave() = 0;
    virtual void TestHideAutosave() = 0;
    virtual void TriggerAutosaveTest() = 0;
    // The movie really shows the "AutosaveSaving" dialog now.
    virtual void AutosaveIndicatorShown() = 0;
    // ---- Sound.
    virtual void PlaySound(const char* eventName) = 0;
    virtual void ApplyMixerOptions(int32_t player) = 0;
    // A mixer parameter of the music service ("Instrument_Mode",
    // "Mixer_Instrument"), kept for the next song too.
    virtual void SetMixerParameter(const char* name, float value) = 0;
    // ---- Tones.
    virtual void SetCustomTone(const char* key, int32_t player, int32_t slot,
                               JSONObject* pedalList, JSONValue* volume) = 0;
    virtual void ActivateToneSlot(int32_t player, int32_t slot) = 0;
    virtual void DeactivateTones(int32_t player) = 0;
    virtual void SetKnobValue(int32_t effectSlot, float value, const char* knobName) = 0;
    // ---- Music service.
    virtual void StartGuitarInputSelection() = 0;
    virtual void PlaySongPreview(const char* songKey, const char* arrangementId, int32_t start,
                                 int32_t end) = 0;
    virtual void StopSongPreview() = 0;
    virtual void SelectPlayerGuitar(const char* guitarKey, int32_t player) = 0;
    virtual void SetMultiplayerMode(bool on) = 0;
    // ---- Platform statistics (debug).
    virtual void ResetAllStats() = 0;
    // ---- Debug switches: "TQ.DebugUICommands" of the configuration.
    virtual bool AreDebugCommandsAllowed() = 0;
    // The program folder, ending in a separator.
    virtual tov::utf8string GetProgramFolder() = 0;

    // ---- The menus' questions about the running game; without a session
    // there is no localisation, dialog, venue or multiplayer game.
    virtual TQLocalization* GetLocalization() { return nullptr; }
    // The localisation's current text after a parse and its arguments.
    virtual tov::utf8string GetLocalizationText() { return tov::utf8string(); }
    virtual JSONObjectPtr FindDialog(const char*) { return nullptr; }
    virtual bool IsVenueLoaded() { return false; }
    virtual bool IsMultiplayerGame() { return false; }
    virtual void SetMenuInitialized() {}
    // The Flash UI service's hand cursor.
    virtual void UseHandCursor(bool) {}
    // The capture device of the first instrument input slot whose player
    // input code is 1; empty without one.
    virtual tov::utf8string GetAudioRecordingDeviceName() { return tov::utf8string(); }
    // ---- Players' pads and saves. AssignPad answers whether the
    // assignment changed; false without a profile service (HasProfiles).
    virtual bool HasProfiles() { return false; }
    // The profile service holds a signed-in profile for the player.
    virtual bool IsProfileSignedIn(int32_t) { return false; }
    // The venue's crowd cleared and its members reset, and the venue
    // entity's crowd properties back at their defaults.
    virtual void DestroyVenueCrowd() {}
    virtual bool AssignPad(int32_t, int32_t) { return false; }
    virtual void SetExtendedPadManagement(bool) {}
    // The music service's deferred-save flag, taken (cleared) when set.
    virtual bool TakeDeferredSave() { return false; }
    // The deferred-save flag and the profile service's busy indicators are
    // all clear.
    virtual bool AreDeferredNotificationsComplete() { return true; }
    // ---- Local profiles: the profile service's, none without one. A
    // profile is named by the 32-hex-digit text of its unique id; an id that
    // does not parse names none.
    // {"Profiles": [{"UniqueID", "PlayerName", "LastModified"}...]}; with
    // `unusedOnly` the profiles no player has selected.
    virtual JSONObjectPtr GetLocalProfileList(bool) { return nullptr; }
    virtual void SelectLocalProfile(int32_t, const char*) {}
    virtual void CancelLocalProfileSelection() {}
    // The new profile's entry; null when none was made.
    virtual JSONObjectPtr CreateNewLocalProfile(const char*) { return nullptr; }
    virtual bool DeleteLocalProfile(const char*) { return false; }
    // Both players leave.
    virtual void SignOutPlayers() {}
    virtual bool IsValidNewLocalProfileName(const char*) { return false; }
    // The localised reason a name is refused; empty when it is accepted.
    virtual tov::utf8string GetInvalidProfileNameReason(const char*) { return tov::utf8string(); }
    virtual tov::utf8string GenerateNewLocalProfileName() { return tov::utf8string(); }
    // The player has a pad and a selected profile.
    virtual bool IsProfileActive(int32_t) { return false; }
    // The name of the player's selected profile; false when none.
    virtual bool GetPlayerProfileName(int32_t, tov::utf8string&) { return false; }
    // ---- Songs. A configuration value's text (empty when unset), and the
    // music service's preparation of an arrangement by its display name.
    virtual tov::utf8string GetConfigText(const char*) { return tov::utf8string(); }
    virtual void PrepareArrangement(const char*) {}
    // ---- The running game and the players' profile records: the music
    // service's current game (null when none runs), and the entities and
    // profiles the phrase levels live in (null without a session).
    virtual TQGame* GetCurrentGame() { return nullptr; }
    virtual ITQResultsData* GetResultsData() { return nullptr; }
    // ---- The tone manager's records: custom tones, presets and the
    // players' tone slots. Without a session no tone loads, saves or goes,
    // a player has no custom tone and nothing is equipped.
    virtual bool LoadPresetTone(int32_t /*player*/, int32_t /*slot*/, const char* /*name*/) {
        return false;
    }
    virtual bool LoadCustomTone(int32_t /*player*/, int32_t /*slot*/, const char* /*name*/) {
        return false;
    }
    virtual bool SaveCustomTone(int32_t /*player*/, int32_t /*slot*/, const char* /*name*/) {
        return false;
    }
    virtual bool DeleteCustomTone(int32_t /*player*/, int32_t /*slot*/, const char* /*name*/) {
        return false;
    }
    // Returns once every pending tone request has completed.
    virtual void WaitForToneRequests() {}
    virtual int32_t GetCustomToneCount(int32_t /*player*/) { return 0; }
    virtual JSONObjectPtr GetSavedCustomTone(int32_t /*player*/, const char* /*name*/) {
        return nullptr;
    }
    virtual tov::utf8string GetDefaultToneName(int32_t /*player*/) { return tov::utf8string(); }
    virtual JSONValuePtr GetEquippedTones(int32_t /*player*/) { return nullptr; }
    virtual bool IsCalibratingTone() { return false; }
    // Both players' profile records brought up to date from their profile
    // entities, and the music service's deferred-save flag cleared.
    virtual void SyncProfileSaves() {}
    // The bass of that key for the player ("GuitarBassKey", "BassStyle").
    virtual void SelectPlayerBass(const char* /*bassKey*/, int32_t /*player*/) {}
};

// A session port that does nothing and answers no, nothing or empty: the
// port in use without a session, and the base of ports that note only a few
// operations.
class TQSessionPortDefaults : public ITQSessionPort {
public:
    void DialogOK(const char*, const char*) override {}
    void DialogYes(const char*) override {}
    void DialogNo(const char*) override {}
    void DialogCancel(const char*) override {}
    void DialogShow(const char*) override {}
    void DialogHide(const char*) override {}
    void TestShowAutosave() override {}
    void TestHideAutosave() override {}
    void TriggerAutosaveTest() override {}
    void AutosaveIndicatorShown() override {}
    void PlaySound(const char*) override {}
    void ApplyMixerOptions(int32_t) override {}
    void SetMixerParameter(const char*, float) override {}
    void SetCustomTone(const char*, int32_t, int32_t, JSONObject*, JSONValue*) override {}
    void ActivateToneSlot(int32_t, int32_t) override {}
    void DeactivateTones(int32_t) override {}
    void SetKnobValue(int32_t, float, const char*) override {}
    void StartGuitarInputSelection() override {}
    void PlaySongPreview(const char*, const char*, int32_t, int32_t) override {}
    void StopSongPreview() override {}
    void SelectPlayerGuitar(const char*, int32_t) override {}
    void SetMultiplayerMode(bool) override {}
    void ResetAllStats() override {}
    bool AreDebugCommandsAllowed() override { return false; }
    tov::utf8string GetProgramFolder() override { return tov::utf8string(); }
};

// The ports in use: the defaults until a subsystem sets its own.
ITQCareerPort& TQCareer();
ITQOnlineServicesPort& TQOnline();
ITQSessionPort& TQSession();
void TQSetCareerPort(ITQCareerPort* port);
void TQSetOnlinePort(ITQOnlineServicesPort* port);
void TQSetSessionPort(ITQSessionPort* port);
