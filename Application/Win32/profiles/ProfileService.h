// The profile service: up to two players sign in with a local profile of the
// local profile list, each on the pad they picked. It keeps the controller
// map (which pad each player uses and the user index under which the
// player's files are stored), the list with the operations the menus call,
// the profile messages to the UI, and runs the sign-in flow and the autosave
// indicator every frame (SignInFlow.cpp).
//
// Sign-in road: a pad is picked (AssignPad) -> the flow asks the UI's profile
// selector for a local profile -> the player's files are loaded into the
// session's save record (ProfileSave.h) -> damaged, foreign or newer files
// are reported in dialogs (the player overwrites them or plays unsaved) ->
// new save data is written when there was none -> the player's downloadable
// content is waited for -> "OnSignInFlowComplete".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/SaveSystemIO.h"
#include "data/saves/LocalProfileList.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class ITQProfileNeighbours;
class TQProfileSave;

// States of the sign-in flow that other parts look at.
enum TQSignInState : int32_t {
    kSignInIdle = 0,
    kSignInBegin = 1,
    kSignInLoad = 16,
    kSignInCreatingSaveData = 27,
};

class TQProfileService_Win32 : public tov::ISystemService {
    TOV_DECLARE_CLASS(TQProfileService_Win32, 0x0100060E)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPlayers = 2;
    static constexpr int32_t kPads = 4;
    static constexpr tov::ClassID kDatabaseServiceClassID = 0x0100060F;
    static constexpr const char* kActivityFeedSetting = "ActivityFeed.Path";
    static constexpr const char* kUnreadableListName = "LocalProfiles.json.unreadable";

    // The neighbours must outlive the service; null: the session's.
    explicit TQProfileService_Win32(ITQProfileNeighbours* neighbours = nullptr);
    ~TQProfileService_Win32() override;

    static TQProfileService_Win32* Find(const tov::ServiceManager* manager);

    // Waits for the database and until saving is possible; then reads the
    // local profile list.
    int32_t OnInit() override;
    // The flow, the indicator, then a load the flow asked for.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQProfileService_Win32"; }

    // ---- Controller map.
    // True, with the player's sign-in requested, when the player (0, 1) or
    // the pad (0 to 3) changes; false for bad indices or no change.
    bool AssignPad(int32_t player, int32_t pad);
    // The player has a pad and a user index.
    bool IsPlayerSignedIn(int32_t player) const;
    bool IsSignInBlocked() const { return false; }
    void SignOut(int32_t player);
    int32_t GetPlayerPad(int32_t player) const;
    int32_t GetPadPlayer(int32_t pad) const;
    // The key of the player's files; -1: no profile (and for players above 1).
    int32_t GetUserIndex(int32_t player) const;
    bool ShowsLoadingDialog() const { return true; }
    // A local profile of the list is selected for the player: the platform
    // stand-in of a player who is signed in online.
    bool IsProfileSelected(int32_t player) const;
    // The platform's activity feed goes to "ActivityFeed.Path", when set.
    void SetActivityFeedPath();

    // ---- Local profiles, as the menus call them.
    // Null before OnInit and after OnShutdown.
    TQLocalProfileList* GetLocalProfiles() { return m_profiles.get(); }
    JSONObjectPtr GetLocalProfileList(bool unusedOnly) const;
    // An id that is not listed selects nothing.
    void SelectLocalProfile(int32_t player, const tov::ID128& id);
    void CancelLocalProfileSelection();
    // The new entry {"UniqueID", "PlayerName", "LastModified"}; null for a
    // bad name. The list is written with the profile's first save.
    JSONObjectPtr CreateNewLocalProfile(const char* name);
    // The list without the entry is written first; only then are the
    // profile's files deleted. False, with the entry and its files kept,
    // when the id is not listed or the list could not be written.
    bool DeleteLocalProfile(const tov::ID128& id);
    bool IsValidNewLocalProfileName(const char* name) const;
    // Empty for a valid name.
    tov::utf8string GetErrorDescriptionForInvalidNewLocalProfileName(const char* name) const;
    tov::utf8string GenerateNewLocalProfileName() const;
    // The selected profile's name, else "#player# <index>".
    tov::utf8string GetPlayerProfileName(int32_t player) const;
    // False when the write failed (an empty list is written too).
    bool WriteLocalProfileList();

    // ---- Saves.
    TQSaveSystemIO& GetSaveSystemIO() { return m_io; }
    // A "PROFILE" write starts.
    void OnSavingBegins();
    // A profile save's operations are all done.
    void OnSaveCompleted();
    // The player's profile was saved: its time, and the list written.
    void OnProfileSaved(int32_t player);

    // ---- Sign-in flow and autosave indicator (SignInFlow.cpp).
    void UpdateSignInFlow();
    void StepAutosaveIndicator(bool force);
    // The UI shows "AutosaveSaving".
    void AcknowledgeAutosaveIndicator();
    // The session asks for an autosave: the indicator starts unless new
    // save data is being made.
    void BeginAutosave();
    void TestShowAutosaveUI();
    void TestHideAutosaveUI();

    int32_t GetSignInState() const { return m_state; }
    int32_t GetRequestedSignInState() const { return m_requestedState; }
    bool IsSelectorOpen() const { return m_selectorOpen; }
    SaveLoadResult GetLoadResult() const { return m_loadResult; }
    bool IsAutosaveSaving() const { return m_saving; }
    bool IsAutosaveShown() const { return m_indicatorShown; }
    bool IsAutosaveAcknowledged() const { return m_acknowledged; }

private:
    double Now() const;
    void LoadLocalProfileList();
    void ClearControllerMap(int32_t player);
    void SendPlayerMessage(const char* message, int32_t player);
    void SendSignInFlowError();
    void Request(int32_t state) { m_requestedState = state; }
    void Show(const char* dialog);
    TQProfileSave* FlowSave();
    void DisableFlowSaving();
    void RunPendingLoad();
    // After a save: a failure of a signed-in player's save is shown.
    void CheckSaveFailures();

    ITQProfileNeighbours& m_neighbours;

    // ---- Controller map; -1 is none.
    int32_t m_playerPad[kPlayers] = {-1, -1};
    int32_t m_padPlayer[kPads] = {-1, -1, -1, -1};
    int32_t m_userIndex[kPlayers] = {-1, -1};

    std::unique_ptr<TQLocalProfileList> m_profiles;  // OnInit to OnShutdown
    TQSaveSystemIO m_io;

    // ---- Sign-in flow.
    int32_t m_state = kSignInIdle;
    int32_t m_requestedState = kSignInIdle;
    bool m_entered = false;
    double m_entryTime = 0.0;       // master time the state was entered
    int32_t m_flowPlayer = -1;
    TQDialogHandlePtr m_dialog;     // the current state's dialog
    int32_t m_returnState = 0;      // where states 11 and 12 go
    bool m_selectorOpen = false;
    bool m_loadRequested = false;
    SaveLoadResult m_loadResult = kSaveLoadSuccess;
    bool m_dialogShown = false;     // "LoadingProfile" or "ContentLoading" is up

    // ---- Autosave indicator; times are master seconds.
    bool m_saving = false;
    bool m_indicatorShown = false;
    double m_shownAt = 0.0;
    double m_minimumDisplay = 0.0;
    double m_savingSince = 0.0;     // 0: not started
    bool m_acknowledged = false;
};
