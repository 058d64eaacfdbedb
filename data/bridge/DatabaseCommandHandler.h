// `_global.DatabaseBridge`: the ActionScript object through which the menu
// movies reach the content database. Each member is a native function of
// one DatabaseCommandHandler with its row of the handler table as user data,
// so a call goes straight to its handler; a name the table lacks is no
// member (undefined in ActionScript, no native code runs).
//
// Handlers check their arguments through one reader (GFxBridgeArguments) and
// return at once on a mismatch, leaving the default result they set first.
// Rows are in the table's fixed order; a handler not yet built has no row.
//
// Thread: the main thread (the kit calls the handlers while the movie
// advances or while game code invokes ActionScript).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/bridge/GFxNativeObject.h"
#include "data/database/DatabaseService.h"

// The arguments of one call, every read checked: count, kind, a finite
// number, a player index.
class GFxBridgeArguments {
public:
    explicit GFxBridgeArguments(const uikit::FunctionHandler::Params& params) : m_params(params) {}
    uint32_t Count() const { return m_params.argumentCount; }
    bool CountIs(uint32_t count) const { return Count() == count; }
    bool CountIn(uint32_t minimum, uint32_t maximum) const {
        return Count() >= minimum && Count() <= maximum;
    }
    // Undefined past the end.
    const uikit::Value& At(uint32_t index) const;
    // An Object, Array or display object.
    bool IsObject(uint32_t index) const { return At(index).IsObject(); }
    bool String(uint32_t index, const char** out) const;
    // A String with text (IsEmptyFlashString refuses the rest).
    bool NonEmptyString(uint32_t index, const char** out) const;
    bool Boolean(uint32_t index, bool* out) const;
    // A Number that is finite.
    bool FiniteNumber(uint32_t index, double* out) const;
    // A finite Number truncated toward zero that is 0 or 1 (the test is
    // unsigned, so no negative passes).
    bool PlayerIndex(uint32_t index, int32_t* out) const;

private:
    const uikit::FunctionHandler::Params& m_params;
};

// A String without text.
bool IsEmptyFlashString(const uikit::Value& value);

class DatabaseCommandHandler final : public uikit::FunctionHandler {
public:
    using Handler = void (DatabaseCommandHandler::*)(const Params& params);
    struct Row {
        const char* name;  // the member's name; null ends the table
        Handler handler;
    };
    // The table, ended by a row with a null name.
    static const Row* GetTable();

    // The variable path the menus use.
    static constexpr const char* kBridgePath = "_global.DatabaseBridge";

    // When the movie has no value at `path`: a new object with one native
    // function per row, stored there (sticky). A value already there is
    // kept. False without a movie, path or service.
    static bool Attach(DatabaseService* service, uikit::MovieView* movie, const char* path);
    // Undefined at kBridgePath (sticky).
    static void Detach(uikit::MovieView* movie);
    // Runs the row `name` as a movie's call of that member would, with kit
    // values as its arguments, and answers false when no row has the name.
    // The result's objects and texts are made in `movie`; a caller without a
    // movie (the headless menus) reads the row's JSON answer from `json`
    // (null when the row answered none or a scalar, which `result` holds).
    static bool CallRow(DatabaseService* service, uikit::MovieView* movie, const char* name,
                        const uikit::Value* arguments, uint32_t count, uikit::Value* result,
                        JSONValuePtr* json = nullptr);

    DatabaseCommandHandler(DatabaseService* service, GFxLiveObjects* list);
    void Call(const Params& params) override;

    GFxLiveObjects* GetLiveObjects() const { return m_list.Get(); }

    // ---- Database access, menu data and messages.
    void CreateQuery(const Params& params);
    void CreateIterableQuery(const Params& params);
    void CreateBinding(const Params& params);
    void PostCommand(const Params& params);
    void GetValue(const Params& params);
    void GetTransientMenuData(const Params& params);
    void SetTransientMenuData(const Params& params);
    void GetPersistentMenuData(const Params& params);
    void SetPersistentMenuData(const Params& params);
    void GetProfileMenuData(const Params& params);
    void SetProfileMenuData(const Params& params);
    void GetMenuContext(const Params& params);
    void GetAndClearMenuContext(const Params& params);
    void SetMenuContext(const Params& params);
    void RegisterMessageHandler(const Params& params);

    // ---- Audio settings ([Audio] of "Fretvault.ini"), player options and
    // the mixer (SettingsHandlers.cpp).
    void SetOption(const Params& params);
    void GetOption(const Params& params);
    void RebuildSPInstrumentVolume(const Params& params);
    void RebuildMPInstrumentVolume(const Params& params);
    void PreviewGuitarVolume(const Params& params);
    void PreviewBassVolume(const Params& params);
    void SelectSPInstrumentMode(const Params& params);
    void SelectMPInstrumentMode(const Params& params);
    void SelectNoInstrumentMode(const Params& params);
    void RestoreDefaultOptions(const Params& params);
    void GetAudioRecordingDeviceName(const Params& params);
    void GetAudioRecordingDeviceStatus(const Params& params);
    void GetAudioLatency(const Params& params);
    void GetAudioExclusivityStatus(const Params& params);
    void SetAudioRecordingDeviceStatus(const Params& params);
    void SetAudioLatency(const Params& params);
    void SetAudioExclusivityStatus(const Params& params);
    void SaveAudioSettingsAsDefault(const Params& params);
    void GetScreenMode(const Params& params);
    void GetScreenResolution(const Params& params);
    void GetVisualQuality(const Params& params);
    void GetCompatibleScreenResolutionList(const Params& params);
    void SetScreenMode(const Params& params);
    void SetScreenResolution(const Params& params);
    void SetVisualQuality(const Params& params);
    void SaveVideoSettingsAsDefault(const Params& params);

    // ---- Platform, language, localised text and dialogs
    // (PlatformHandlers.cpp).
    void GetLocalizedText(const Params& params);
    void FindDialogObjectByID(const Params& params);
    void GetDialogStyleByName(const Params& params);
    void IsVenueLoaded(const Params& params);
    void IsWin32(const Params& params);
    void IsX360(const Params& params);
    void IsPS3(const Params& params);
    void IsMac(const Params& params);
    void IsOnlineRestrictedDueToParentalControl(const Params& params);
    void NotifyMenuIsInitialized(const Params& params);
    void GetCurrentLanguage(const Params& params);
    void IsWin32OrMac(const Params& params);
    void ForceGC(const Params& params);
    void IsMultiplayerGame(const Params& params);
    void IsPS3JapanEnterButtonAssignment(const Params& params);
    void GetRegion(const Params& params);
    void GetSystemLanguage(const Params& params);
    void Win32_UseHandCursor(const Params& params);

    // ---- Progress, pads, saves, online and the ticker
    // (ProgressHandlers.cpp).
    void GetPlayerFretvaultPoints(const Params& params);
    void GetPlayerRankInfo(const Params& params);
    void GetCurrentTimelineSession(const Params& params);
    void GetLastTimelineSession(const Params& params);
    void GetAndClearCurrentTimelineSession(const Params& params);
    void OnPlayerPadSelect(const Params& params);
    void ActivateExtendedPadManagement(const Params& params);
    void GetLocalProfileList(const Params& params);
    void SelectLocalProfile(const Params& params);
    void CreateNewLocalProfile(const Params& params);
    void DeleteLocalProfile(const Params& params);
    void CancelLocalProfileSelection(const Params& params);
    void ExitLocalProfile(const Params& params);
    void GetErrorDescriptionForInvalidNewLocalProfileName(const Params& params);
    void IsValidNewLocalProfileName(const Params& params);
    void GenerateNewLocalProfileName(const Params& params);
    void IsProfileActive(const Params& params);
    void GetPlayerProfileName(const Params& params);
    void RequestAutosave(const Params& params);
    void ProcessDeferredNotifications(const Params& params);
    void AreDeferredNotificationsComplete(const Params& params);
    void GetNextActivityFeed(const Params& params);
    void RequestLeaderboardData(const Params& params);
    void ShowKeyboardUI(const Params& params);
    void IsUserOnline(const Params& params);
    void IsSignedInGamer(const Params& params);
    void IsFriendOfSignedInGamer(const Params& params);
    void ShowGamerCard(const Params& params);

    // ---- Career events: song counts, set lists and qualification points
    // (EventHandlers.cpp).
    void GetEventMinimumSongs(const Params& params);
    void GetEventMaximumSongs(const Params& params);
    void UpdateEventSetList(const Params& params);
    void ComputeEventSongCQP(const Params& params);
    void IsDescreasingEventSongCQPAllowed(const Params& params);
    void DecreaseEventSongCQP(const Params& params);
    void GetEventSongQualificationPoints(const Params& params);
    void IsEventSongQualified(const Params& params);

    // ---- Songs, sections, arrangements and their info panels
    // (SongHandlers.cpp).
    void IsSongSectionLocked(const Params& params);
    void IsSongSectionVisible(const Params& params);
    void IsSongUsingChords(const Params& params);
    void GetSongAssociatedTechniques(const Params& params);
    void ComputeSongSectionMastery(const Params& params);
    void ComputeSongSectionSpeed(const Params& params);
    void GetUIEventInfoPanel(const Params& params);
    void GetUISongInfoPanel(const Params& params);
    void GetUITechniquesInfoPanel(const Params& params);
    void GetUITechniqueInfoPanel(const Params& params);
    void GetSongObject(const Params& params);
    void HasGuitarClassArrangements(const Params& params);
    void GetSongAlbumArtPath(const Params& params);
    void GetArrangementFullName(const Params& params);
    void GetSongArrangementFullName(const Params& params);
    void GetSongPluckingStyleUIName(const Params& params);
    void GetSectionFullName(const Params& params);
    // The player's phrase levels and the running riff practice game.
    void ResetPhraseLevelsToLowest(const Params& params);
    void ResetPhraseLevelsToHighest(const Params& params);
    void CalculateRiffDifficultyRatioFromDifficultyIndex(const Params& params);
    void GetRiffCurrentDifficultyIndex(const Params& params);
    void GetRiffCurrentSpeed(const Params& params);
    void DoGameSupportInGameMenu(const Params& params);

    // ---- Unlocks, rewards, guitars and the guitar class
    // (RewardHandlers.cpp).
    void ProcessPendingUnlock(const Params& params);
    void IsUnlocked(const Params& params);
    void IsUnlockable(const Params& params);
    void SilentUnlock(const Params& params);
    void GetStaticUnlockObject(const Params& params);
    void GetPendingUnlocksForPresentationLocation(const Params& params);
    void IsRewardReady(const Params& params);
    void GetActiveGuitarClass(const Params& params);
    void IsGuitarClassBass(const Params& params);
    void IsGuitarClassStandard(const Params& params);
    void IsGuitarClassSimulated(const Params& params);
    void SelectGuitarClassBass(const Params& params);
    void SelectGuitarClassStandard(const Params& params);
    void SelectGuitarClassSimulated(const Params& params);
    void SelectStandardInstrumentKey(const Params& params);
    void SelectBassInstrumentKey(const Params& params);
    void GetPlayerGuitarName(const Params& params);
    void GetStaticGuitarObject(const Params& params);
    void GetUnlockedGuitarCount(const Params& params);
    void StartGuitarView(const Params& params);
    void IsGuitarViewLoaded(const Params& params);
    void StopGuitarView(const Params& params);

    // ---- Tones (ToneHandlers.cpp). Tone slots are finite Numbers from 0
    // to the largest 32-bit index.
    void GetEquippedTones(const Params& params);
    void LoadPresetTone(const Params& params);
    void LoadCustomTone(const Params& params);
    void PreSaveCustomTone(const Params& params);
    void SaveCustomTone(const Params& params);
    void DeleteCustomTone(const Params& params);
    void HasReachedMaxSavedCustomTonesCount(const Params& params);
    void IsCalibratingTone(const Params& params);
    void GetStaticToneObject(const Params& params);
    void IsAuthenticToneName(const Params& params);
    void DoesToneNameExist(const Params& params);
    void GetCustomToneCount(const Params& params);
    void GetSavedCustomTone(const Params& params);
    void GetCurrentDefaultToneName(const Params& params);
    void GetStaticPedalObject(const Params& params);
    // {"Command": "OnToneSlotUpdate", "Slot": slot} to the command queue.
    static bool PostToneSlotUpdate(DatabaseService& service, int32_t slot);

    // The ticker's random source (C rand by default; null restores it).
    using RandomSource = int (*)();
    static void SetTickerRandom(RandomSource source);

    // The settings file's operating-system path: "Fretvault.ini" of the
    // program folder; empty when the folder cannot be found.
    static std::string GetIniFilePath();

private:
    // A query object over the description's query; an iterable one also
    // takes its "filter_special" text.
    void MakeQuery(const Params& params, bool iterable);
    // A menu-data store: 0 transient, 1 and 2 the profile of player 0 and 1.
    void GetMenuData(const Params& params, int32_t store, uint32_t first);
    void SetMenuData(const Params& params, int32_t store, uint32_t first);

    // A ticker entry index drawn without repeats until every index was shown.
    bool DrawTickerIndex(uint32_t count, uint32_t& index);

    tov::SmartPointer<DatabaseService> m_service;
    std::vector<uint32_t> m_tickerBag;  // ticker indices not yet shown
    uikit::Ptr<GFxLiveObjects> m_list;  // the movie's live query and binding objects
};
