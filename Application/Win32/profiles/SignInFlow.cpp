// The profile service's sign-in flow and the autosave indicator.
//
// The flow is a table of numbered states, one step per frame: a state that
// changed is entered (its dialog shown, its work started) and then checked
// every frame until it requests the next one, which takes effect at the next
// step. All waiting is done by staying in a state. The autosave indicator is
// the dialog "AutosaveSaving", shown while profile saves are written.
#include "Application/Win32/profiles/ProfileNeighbours.h"
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "tov/Log/Log.h"

namespace {

// Seconds.
constexpr double kLoadingDelay = 0.75;        // "LoadingProfile" before the load
constexpr double kLoadingMinimum = 3.0;       // the load's dialog at least this long
constexpr double kContentMinimum = 1.0;       // "ContentLoading" at least this long
constexpr double kCreatingMinimum = 3.0;      // "CreatingNewSaveData" at least this long
constexpr double kIndicatorDelay = 4.0;       // saves this close together show nothing
constexpr double kIndicatorShown = 10.0;      // the indicator's least time on screen
constexpr double kIndicatorAcknowledged = 0.5;

}  // namespace

// Returns null when there are no save slots, and callers allow for a null record too. It reads
// m_flowPlayer, so it only makes sense while the flow has a player; idle sets that to -1.
TQProfileSave* TQProfileService_Win32::FlowSave() {
    TQProfileSaveSlots* slots = m_neighbours.GetSaveSlots();
    return slots != nullptr ? slots->Get(m_flowPlayer) : nullptr;
}

void TQProfileService_Win32::DisableFlowSaving() {
    if (TQProfileSave* save = FlowSave()) save->SetSavingEnabled(false);
}

// Keeps the handle in m_dialog, which UpdateSignInFlow polls for the answer. The autosave
// indicator calls ShowDialog directly instead, so it never replaces the handle of a dialog the
// flow is waiting on.
void TQProfileService_Win32::Show(const char* dialog) {
    m_dialog = m_neighbours.ShowDialog(dialog);
}

// The message goes out first, while the player's controller map is still in place; the map is
// cleared last.
void TQProfileService_Win32::SendSignInFlowError() {
    JSONObjectPtr payload = new JSONObject();
    payload->SetNumberMember(JSONKey::Intern("PlayerIndex"), m_flowPlayer);
    payload->SetNumberMember(JSONKey::Intern("PadIndex"), GetPlayerPad(m_flowPlayer));
    m_neighbours.SendUIMessage("OnSignInFlowError", payload);
    ClearControllerMap(m_flowPlayer);
}

void TQProfileService_Win32::UpdateSignInFlow() {
    const double now = Now();
    // True for one step per state change, which is what lets the states below start their work
    // once. Requesting the state already running does not enter it again.
    m_entered = m_requestedState != m_state;
    if (m_entered) {
        m_state = m_requestedState;
        m_entryTime = now;
    }
    // Zero on the entry step, so every minimum time below counts from entry into its own state,
    // not from the start of the sign-in.
    const double inState = now - m_entryTime;
    const bool ok = m_dialog != nullptr && m_dialog->IsOK();
    const bool yes = m_dialog != nullptr && m_dialog->IsYes();
    const bool no = m_dialog != nullptr && m_dialog->IsNo();

    switch (m_state) {
        case kSignInIdle:
            // Idle works only on entry: it drops the flow's player and dialog and marks every
            // player ready. This also makes up for a sign-in that ended early, after kSignInLoad
            // had marked its player not ready.
            if (!m_entered) break;
            m_flowPlayer = -1;
            m_dialog = nullptr;
            for (int32_t player = 0; player < kPlayers; ++player) {
                m_neighbours.SetProfileReady(player, true);
                m_neighbours.RefreshProfileBinding(player);
            }
            break;
        case kSignInBegin:
            if (IsProfileSelected(m_flowPlayer)) {
                Request(4);
                break;
            }
            // State 2 moves on while this flag is set, and state 3 then waits for it to be cleared
            // before looking at whether a profile was chosen.
            m_selectorOpen = true;
            {
                JSONObjectPtr payload = new JSONObject();
                payload->SetNumberMember(JSONKey::Intern("PlayerIndex"), m_flowPlayer);
                m_neighbours.SendUIMessage("ShowProfileSelector", payload);
            }
            Request(2);
            break;
        case 2:
            if (m_selectorOpen) Request(3);
            break;
        case 3:
            if (!m_selectorOpen) Request(IsProfileSelected(m_flowPlayer) ? 4 : 5);
            break;
        case 4:
            // Both ways meet at 9; player 0 only spends one more step, in state 6.
            Request(m_flowPlayer == 0 ? 6 : 9);
            break;
        case 5:
            if (m_entered) Show("SignInRequiredWarning");
            if (ok) {
                SendSignInFlowError();
                Request(kSignInIdle);
            }
            break;
        case 6:
            Request(9);
            break;
        case 9:
            // States 11 and 12 go wherever m_returnState points, so it has to be set before either
            // is requested.
            m_returnState = kSignInLoad;
            Request(11);
            break;
        case 11:
        case 12:
            Request(m_returnState);
            break;
        case kSignInLoad:
            if (m_entered) {
                // The player stays not ready until state 25, or idle after an error.
                m_neighbours.SetProfileReady(m_flowPlayer, false);
                Show("LoadingProfile");
                m_dialogShown = true;
            }
            // Entered at 10.0 s, this requests 17 on the first step at or after 10.75 s. State 17
            // then holds the dialog for 3 s of its own, so it is up for at least 3.75 s.
            if (inState >= kLoadingDelay) Request(17);
            break;
        case 17:
            // The flow only raises the flag here and waits for it to be lowered. m_loadResult is
            // read after that, never while the request is still open.
            if (m_entered) m_loadRequested = true;
            if (m_loadRequested) break;
            if (m_dialogShown) {
                if (inState < kLoadingMinimum) break;
                m_neighbours.HideDialog("LoadingProfile");
                m_dialogShown = false;
            }
            switch (m_loadResult) {
                case kSaveLoadSuccess: Request(23); break;
                case kSaveLoadUnavailable:
                    // Nothing could be read, so nothing may be written over
                    // what the storage may still hold.
                    TOV_LOG(tov::kLogErr1, "profiles: player %d's saves are out of reach; "
                            "saving is off for this sign-in", m_flowPlayer);
                    DisableFlowSaving();
                    Request(23);
                    break;
                case kSaveLoadMissing: Request(26); break;
                case kSaveLoadInvalid: Request(18); break;
                case kSaveLoadOtherUser: Request(19); break;
                case kSaveLoadNewerVersion: Request(20); break;
                // A result without a case of its own gets the general error dialog, which offers
                // the same two ways on as the other warnings.
                default: Request(22); break;
            }
            break;
        case 18:
        case 19:
        case 20:
        case 22:
            if (m_entered) {
                Show(m_state == 18   ? "CorruptProfileDataWarning"
                     : m_state == 19 ? "DataOwnedByAnotherUserWarning"
                     : m_state == 20 ? "DataCreatedByNewerVersionWarning"
                                     : "LoadProfileUnknownError");
            }
            // Yes leads to new save data. No goes on with saving switched off, so the data that
            // could not be used is not overwritten by this player's later saves.
            if (yes) {
                Request(26);
            } else if (no) {
                DisableFlowSaving();
                Request(23);
            }
            break;
        case 23:
            Request(24);
            break;
        case 24:
            // Without a content service there is nothing to wait for, so the content step is
            // passed over.
            if (!m_neighbours.HasContentService()) {
                Request(25);
                break;
            }
            if (m_entered) {
                DatabaseStringSet content;
                DatabaseStringSet platform;
                m_neighbours.GetPackageDependencies(m_flowPlayer, content, platform);
                m_neighbours.RequestProfileContent(content, platform);
                // Checked right after the request: content that is ready already shows no dialog,
                // and the same step goes on to 25. Otherwise the dialog stays for at least a
                // second, even if the content arrives sooner.
                if (!m_neighbours.IsContentReady()) {
                    Show("ContentLoading");
                    m_dialogShown = true;
                }
            }
            if (!m_neighbours.IsContentReady()) break;
            if (m_dialogShown) {
                if (inState < kContentMinimum) break;
                m_neighbours.HideDialog("ContentLoading");
                m_dialogShown = false;
            }
            Request(25);
            break;
        case 25:
            // Loaded, newly created and unsaved profiles all come through here. Marking the player
            // ready ends the hold that kSignInLoad began.
            m_neighbours.RefreshSession();
            m_neighbours.SetProfileReady(m_flowPlayer, true);
            m_neighbours.RefreshProfileBinding(m_flowPlayer);
            SetActivityFeedPath();
            // Missing packages add the warning of state 32, which then leads to 33 as well.
            Request(m_neighbours.AreReferencedPackagesMounted(m_flowPlayer) ? 33 : 32);
            break;
        case 26:
            if (!m_entered) break;
            // With saving off no file can be made, so creation is skipped. A missing save record
            // is let through, because the next state reports it as a sign-in error.
            if (TQProfileSave* save = FlowSave(); save != nullptr && !save->IsSavingEnabled()) {
                Request(31);
                break;
            }
            Show("CreatingNewSaveData");
            Request(kSignInCreatingSaveData);
            break;
        case kSignInCreatingSaveData: {
            TQProfileSaveSlots* slots = m_neighbours.GetSaveSlots();
            TQProfileSave* save = FlowSave();
            if (save == nullptr) {
                SendSignInFlowError();
                Request(kSignInIdle);
                break;
            }
            if (m_entered) {
                // Done on entry only; the later steps just poll GetPending, so the data is
                // captured and written once.
                slots->Capture(m_flowPlayer);
                slots->Save(m_flowPlayer);
            }
            // Both conditions must be met: a write that takes 0.2 s still keeps the dialog for 3
            // s, and one that takes 5 s keeps it for 5.
            if (save->GetPending() > 0 || inState < kCreatingMinimum) break;
            m_neighbours.HideDialog("CreatingNewSaveData");
            if (save->GetLastResult() != kSaveLoadSuccess && m_loadResult != kSaveLoadUnavailable) {
                Request(save->GetLastResult() == kSaveLoadNoSpace ? 28 : 30);
            } else {
                Request(31);
            }
            break;
        }
        case 28:
        case 30:
            if (m_entered) {
                Show(m_state == 28 ? "CreateNewProfileInsufficientFreeSpace"
                                   : "CreateNewProfileUnknownError");
            }
            if (ok) {
                // The player is let in without a save file; turning saving off keeps later
                // autosaves from being tried for this record.
                DisableFlowSaving();
                Request(31);
            }
            break;
        case 31:
            Request(23);
            break;
        case 32:
            if (m_entered) Show("DLCRemovedWarning");
            if (ok) Request(33);
            break;
        case 33:
            if (m_entered) {
                const TQProfileSave* save = FlowSave();
                // Only a save whose last tag differs from the current kind brings up the upgrade
                // warning; without a save record there is nothing to warn about.
                if (save == nullptr || save->GetLastTag() == kProfileBlobKindCurrent) {
                    Request(34);
                    break;
                }
                Show("SaveDataUpgradeWarning");
            }
            if (ok) Request(34);
            break;
        case 34:
            Request(35);
            break;
        case 35: {
            // Success sends the same two indices as SendSignInFlowError but keeps the controller
            // map.
            JSONObjectPtr payload = new JSONObject();
            payload->SetNumberMember(JSONKey::Intern("PlayerIndex"), m_flowPlayer);
            payload->SetNumberMember(JSONKey::Intern("PadIndex"), GetPlayerPad(m_flowPlayer));
            m_neighbours.SendUIMessage("OnSignInFlowComplete", payload);
            Request(kSignInIdle);
            break;
        }
        case 36:
        case 38:
        case 39:
            // These states are requested by CheckSaveFailures, not by a sign-in; OK returns to
            // idle, whose entry resets m_flowPlayer.
            if (m_entered) {
                Show(m_state == 36   ? "AutosaveInsufficientFreeSpace"
                     : m_state == 38 ? "AutosaveInvalidData"
                                     : "AutosaveUnknownError");
            }
            if (ok) Request(kSignInIdle);
            break;
        default:
            break;
    }
}

//===--- The autosave indicator -----------------------------------------===//

void TQProfileService_Win32::StepAutosaveIndicator(bool force) {
    const double now = Now();
    if (m_saving) {
        // With the menus up, the first save shows the indicator at once. Otherwise the branch
        // below waits until saving has lasted more than 4 s; a m_savingSince of 0.0 means that no
        // wait has begun.
        if (!m_indicatorShown && m_neighbours.IsMenuInitialized()) {
            m_acknowledged = false;
            m_neighbours.ShowDialog("AutosaveSaving");
            m_indicatorShown = true;
            m_shownAt = now;
            m_minimumDisplay = kIndicatorShown;
        } else if (!m_acknowledged) {
            // Saves close together flash nothing: only a save that starts
            // well after the last mark shows the indicator.
            if (m_savingSince == 0.0) m_savingSince = now;
            if (now - m_savingSince > kIndicatorDelay) {
                m_neighbours.ShowDialog("AutosaveSaving");
                m_indicatorShown = true;
                m_shownAt = now;
                m_minimumDisplay = kIndicatorShown;
                m_savingSince = 0.0;
            }
        }
        // Nothing is hidden while m_saving is set, not even with force, so callers that want the
        // indicator gone must clear m_saving first.
        return;
    }
    // Shown at 20 s with the save finished at 22 s, the indicator stays until a call at 30 s or
    // later. force skips that wait.
    if (m_indicatorShown && (force || now - m_shownAt >= m_minimumDisplay)) {
        m_neighbours.HideDialog("AutosaveSaving");
        m_indicatorShown = false;
        m_shownAt = 0.0;
        m_acknowledged = false;
        m_minimumDisplay = 0.0;
    }
}

void TQProfileService_Win32::AcknowledgeAutosaveIndicator() {
    if (m_saving) {
        // Restarts the clock with the short minimum: shown at 20 s and acknowledged at 25 s, the
        // indicator may go from 25.5 s instead of 30 s, once saving has ended.
        m_shownAt = Now();
        m_minimumDisplay = kIndicatorAcknowledged;
    }
    m_acknowledged = true;
}

void TQProfileService_Win32::OnSavingBegins() {
    TQProfileSaveSlots* slots = m_neighbours.GetSaveSlots();
    // Creating new save data has its own dialog, so its write must not raise the indicator as
    // well.
    if (slots != nullptr && slots->IsAnyProfileSaveBusy() && m_state != kSignInCreatingSaveData)
        m_saving = true;
    StepAutosaveIndicator(false);
}

void TQProfileService_Win32::BeginAutosave() {
    if (m_state != kSignInCreatingSaveData) m_saving = true;
    StepAutosaveIndicator(false);
}

// m_saving is cleared before the step so that the indicator may be hidden. Failures come last,
// since they may force it off and open a dialog.
void TQProfileService_Win32::OnSaveCompleted() {
    m_saving = false;
    StepAutosaveIndicator(false);
    CheckSaveFailures();
}

void TQProfileService_Win32::CheckSaveFailures() {
    // A report takes over m_flowPlayer and the state, which would derail a sign-in in progress.
    if (m_state != kSignInIdle) return;
    TQProfileSaveSlots* slots = m_neighbours.GetSaveSlots();
    if (slots == nullptr) return;
    m_flowPlayer = 0;
    for (int32_t player = 0; player < kPlayers; ++player) {
        const TQProfileSave* save = slots->Get(player);
        if (!IsPlayerSignedIn(player) || save == nullptr || !save->IsSavingEnabled() ||
            save->GetLastResult() == kSaveLoadSuccess) {
            continue;
        }
        m_flowPlayer = player;
        int32_t state = 0;
        switch (save->GetLastResult()) {
            case kSaveLoadNoSpace: state = 36; break;
            case kSaveLoadInvalid: state = 38; break;
            case kSaveLoadWriteFailed:
            // Storage that went away is no success either.
            case kSaveLoadUnavailable: state = 39; break;
            default: break;
        }
        if (state != 0) {
            Request(state);
            // Cleared before the forced step, which would otherwise return early and leave the
            // indicator up beside the error dialog.
            m_saving = false;
            StepAutosaveIndicator(true);
        }
        // One report at a time: the loop ends at the lowest-numbered player whose save failed.
        return;
    }
}

void TQProfileService_Win32::TestShowAutosaveUI() {
    OnSavingBegins();
}

void TQProfileService_Win32::TestHideAutosaveUI() {
    OnSaveCompleted();
}
