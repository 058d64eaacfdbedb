// The profile service: the controller map, the local profiles and the
// messages to the UI. The sign-in flow and the autosave indicator are in
// SignInFlow.cpp.
#include "Application/Win32/profiles/ProfileService.h"

#include <uuid/uuid.h>

#include "Application/Win32/profiles/ProfileNeighbours.h"
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "game/online/platform/SteamService.h"
#include "game/online/service/OnlineService.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// Ties each player to a pad, a user index and an entry of the local profile list, and turns that
// link into stored files and UI messages. OnInit holds back until the database, saving and a
// present storage service are up, then builds the list and attaches it to m_io; OnShutdown undoes
// this. AssignPad fills the map and requests the sign-in that the tick carries on, while SignOut
// unwinds the same state. The user index is the shared key: SelectLocalProfile puts it into a list
// entry, and m_io finds a file's owner by it. List changes live in memory until
// WriteLocalProfileList stores the whole list.
TOV_IMPLEMENT_CLASS(TQProfileService_Win32, tov::ISystemService)

namespace {

constexpr const char* kInvalidNameText =
    "$[98145] The profile name is invalid.  Please enter a valid profile name.";
constexpr const char* kTakenNameText =
    "$[98144] That profile already exists.  Please enter a new profile name.";

// A new profile's id from the system's random source (version 4); an id the
// list holds already is drawn again.
tov::ID128 NewProfileID(const TQLocalProfileList& list) {
    // The list is only read here: the caller must add the entry before asking for another id, or
    // the duplicate check cannot see the first one.
    tov::ID128 id;
    do {
        uuid_t random;
        uuid_generate_random(random);
        for (int i = 0; i < 16; ++i) id.bytes[i] = random[i];
        // Fixed bits replace the top of two random bytes: 0xAB in byte 7 becomes 0x4B, and 0xFF in
        // byte 8 becomes 0xBF. The test below runs after this step, so it compares the id in its
        // final form.
        id.bytes[7] = static_cast<uint8_t>((id.bytes[7] & 0x0F) | 0x40);
        id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    } while (id.IsZero() || list.Find(id) != nullptr);
    return id;
}

}  // namespace

// The neighbours are held as a reference, so the choice between the given object and the session's
// own is made once, here, and cannot change later.
TQProfileService_Win32::TQProfileService_Win32(ITQProfileNeighbours* neighbours)
    : m_neighbours(neighbours != nullptr ? *neighbours : TQSessionProfiles::Get()) {
    m_priority = tov::kDefaultServicePriority;
}

TQProfileService_Win32::~TQProfileService_Win32() = default;

TQProfileService_Win32* TQProfileService_Win32::Find(const tov::ServiceManager* manager) {
    return manager != nullptr ? manager->GetSystemServiceAs<TQProfileService_Win32>() : nullptr;
}

// Master clock seconds, for measuring spans within a run; 0.0 without a manager. Dates stored with
// a profile come from GetWallClock instead.
double TQProfileService_Win32::Now() const {
    return m_manager != nullptr ? m_manager->GetMasterClock().GetCurrentTime() : 0.0;
}

//===--- Service steps ---------------------------------------------------===//

int32_t TQProfileService_Win32::OnInit() {
    // Returns pending for as long as something is still starting and keeps nothing from such a
    // call, so it can be repeated from the top. Only a missing manager or a missing database
    // service is a failure.
    if (m_manager == nullptr) return tov::kStepFailed;
    const int32_t database = m_manager->GetSystemServiceState(kDatabaseServiceClassID);
    if (database == 0) {
        TOV_LOG(tov::kLogErr0, "profiles: the database service is missing");
        return tov::kStepFailed;
    }
    // Saving must be possible before the list is built, since the sign-in flow works on the
    // session's save slots.
    if (database < tov::kServiceInitialized || !m_neighbours.IsSavingPossible())
        return tov::kStepPending;
    // The storage, when there is one, reads its settings first.
    const int32_t steam = m_manager->GetSystemServiceState(TQSteamService::kClassID);
    // State 0 means there is no storage service, which is accepted: the profiles then work in
    // memory, and reads and writes through m_io report that storage is unavailable.
    if (steam != 0 && steam < tov::kServiceInitialized) return tov::kStepPending;

    // The key must be in place before LoadLocalProfileList below, because the list file itself is
    // unpacked with it. An empty setting leaves the built-in key.
    const tov::utf8string keyText = m_neighbours.GetSetting(TQSaveSystemIO::kKeySetting);
    if (!keyText.empty()) {
        TQSaveCipher::Key key;
        if (TQParseKeyText(keyText.c_str(), key)) {
            m_io.SetKey(key);
        } else {
            // The text itself is a secret: never in the log.
            TOV_LOG(tov::kLogErr1, "profiles: %s is not 64 hexadecimal digits; the built-in key "
                    "is used", TQSaveSystemIO::kKeySetting);
        }
    }
    m_profiles.reset(new TQLocalProfileList());
    // m_io gets a plain pointer to the list that m_profiles owns. It has to be attached before the
    // first read, and detached before the list is destroyed.
    m_io.Attach(TQSteamService::Find(m_manager), m_profiles.get());
    LoadLocalProfileList();
    return tov::kStepComplete;
}

// The flow goes first, so a load it asks for can run within the same tick. The result is pending
// on purpose: the service has no last tick of its own.
int32_t TQProfileService_Win32::OnTick() {
    UpdateSignInFlow();
    StepAutosaveIndicator(false);
    RunPendingLoad();
    // A profile loaded before the bass content came in was checked without
    // its bass tones; both players are checked again once it is in.
    if (m_neighbours.TakeBassContentReadyNotice()) {
        // The notice is taken once for both players, so the loop must cover them both here; asking
        // again for the second player could find it gone.
        for (int32_t player = 0; player < kPlayers; ++player)
            m_neighbours.CheckToneAndGuitarDefaults(player);
    }
    return tov::kStepPending;
}

int32_t TQProfileService_Win32::OnShutdown() {
    m_dialog = nullptr;
    m_requestedState = kSignInIdle;
    // Detached before the reset below, otherwise m_io would be left with a pointer to a destroyed
    // list.
    m_io.Attach(nullptr, nullptr);
    m_profiles.reset();
    return tov::kStepComplete;
}

void TQProfileService_Win32::RunPendingLoad() {
    // A request made while saving is not possible stays set and is tried again on the next tick.
    if (!m_loadRequested || !m_neighbours.IsSavingPossible()) return;
    TQProfileSaveSlots* slots = m_neighbours.GetSaveSlots();
    if (slots != nullptr && (m_flowPlayer == 0 || m_flowPlayer == 1)) {
        // The slots are unbound and reset before loading, so nothing of the player's earlier
        // profile mixes with the files now read.
        slots->UnbindAndReset(m_flowPlayer);
        slots->Load(m_flowPlayer);
        m_loadResult = slots->Get(m_flowPlayer)->GetLastResult();
        TOV_LOG(tov::kLogLvl0, "profiles: player %d's saves loaded with result %d (%s)",
                m_flowPlayer, m_loadResult, TQDescribeSaveLoadResult(m_loadResult));
    }
    // Cleared whatever the result, so a failed load is not repeated each tick; the flow has to ask
    // again. If no load ran, m_loadResult keeps its earlier value.
    m_loadRequested = false;
}

//===--- Controller map --------------------------------------------------===//

bool TQProfileService_Win32::AssignPad(int32_t player, int32_t pad) {
    if (player < 0 || player >= kPlayers || pad < 0 || pad >= kPads) return false;
    // Both directions of the map must agree before this counts as no change. Picking the same pad
    // after SignOut does count as a change, since ClearControllerMap has emptied both entries.
    if (m_playerPad[player] == pad && m_padPlayer[pad] == player) return false;
    m_playerPad[player] = pad;
    m_padPlayer[pad] = player;
    // The user index is simply the pad's number: player 0 on pad 2 gets user index 2, and files
    // are then looked up through the list entry that carries 2.
    m_userIndex[player] = pad;
    // The flow serves one player at a time, so the latest pick becomes its player before the
    // sign-in is requested.
    m_flowPlayer = player;
    Request(kSignInBegin);
    return true;
}

bool TQProfileService_Win32::IsPlayerSignedIn(int32_t player) const {
    if (player < 0 || player >= kPlayers || m_playerPad[player] == -1) return false;
    return m_userIndex[player] != -1;
}

int32_t TQProfileService_Win32::GetPlayerPad(int32_t player) const {
    return player >= 0 && player < kPlayers ? m_playerPad[player] : -1;
}

int32_t TQProfileService_Win32::GetPadPlayer(int32_t pad) const {
    return pad >= 0 && pad < kPads ? m_padPlayer[pad] : -1;
}

int32_t TQProfileService_Win32::GetUserIndex(int32_t player) const {
    return player >= 0 && player < kPlayers ? m_userIndex[player] : -1;
}

// Looks for the list entry that carries the player's user index. A player can therefore be signed
// in by IsPlayerSignedIn, which needs only pad and index, and still have no profile selected.
bool TQProfileService_Win32::IsProfileSelected(int32_t player) const {
    const int32_t key = GetUserIndex(player);
    return m_profiles != nullptr && m_profiles->FindByUserIndex(key) != nullptr;
}

// Clears both directions of the map and the UI's copy, but leaves m_userIndex alone; SignOut
// resets that itself.
void TQProfileService_Win32::ClearControllerMap(int32_t player) {
    if (player < 0 || player >= kPlayers) return;
    // Read before it is overwritten, as it names the pad entry to free. With -1 there is no such
    // entry and that step is skipped.
    const int32_t pad = m_playerPad[player];
    if (pad >= 0 && pad < kPads) m_padPlayer[pad] = -1;
    m_playerPad[player] = -1;
    m_neighbours.SetControllerMapValue(player, -1);
}

void TQProfileService_Win32::SendPlayerMessage(const char* message, int32_t player) {
    JSONObjectPtr payload = new JSONObject();
    payload->SetNumberMember(JSONKey::Intern("PlayerIndex"), player);
    payload->SetNumberMember(JSONKey::Intern("PadIndex"), GetPlayerPad(player));
    m_neighbours.SendUIMessage(message, payload);
}

// The order matters: the list entry is released while the user index is still known, and
// "OnSignOut" goes out while the map still holds the pad that the message reports. Map and index
// are cleared after that, and the session is refreshed last, so it sees the player gone.
void TQProfileService_Win32::SignOut(int32_t player) {
    if (player == -1) return;
    if (m_profiles != nullptr) m_profiles->ReleaseUserIndex(GetUserIndex(player));
    if (player < kPlayers && GetPlayerPad(player) != -1) SendPlayerMessage("OnSignOut", player);
    m_neighbours.OnPlayerSignedOut(player);
    ClearControllerMap(player);
    if (player >= 0 && player < kPlayers) m_userIndex[player] = -1;
    Request(kSignInIdle);
    m_neighbours.RefreshSession();
}

void TQProfileService_Win32::SetActivityFeedPath() {
    TQSteamService* steam = TQSteamService::Find(m_manager);
    const tov::utf8string folder = m_neighbours.GetSetting(kActivityFeedSetting);
    // Without a storage service or a configured folder there is nothing to load, and the call ends
    // quietly.
    if (steam == nullptr || folder.empty()) return;
    // The file of the interface's language when the online service knows it.
    TQOnlineService* online = TQOnlineService::GetOnlineService();
    const tov::utf8string name = online != nullptr ? online->GetActivityFeedsFileName()
                                                   : tov::utf8string("ActivityFeeds.xml");
    steam->LoadActivityFeed(
        tov::ToNativePath(tov::FilePath::Combine(folder, name).c_str()).c_str());
}

//===--- Local profiles --------------------------------------------------===//

void TQProfileService_Win32::LoadLocalProfileList() {
    // Starts from an empty list, which is also what remains when the file is missing or the
    // storage is unavailable. Neither case counts as unreadable, so no copy is made for them.
    m_profiles->GetEntries().clear();
    TQSaveBytes bytes;
    const SaveLoadResult result =
        m_io.ReadFile(TQSaveSystemIO::kListKey, TQLocalProfileList::kFileName, bytes);
    bool unreadable = result == kSaveLoadInvalid || result == kSaveLoadOtherUser ||
                      result == kSaveLoadNewerVersion;
    if (result == kSaveLoadSuccess) {
        // Parse takes a C string, while the unpacked bytes carry no terminator of their own.
        bytes.push_back(0);
        uint32_t skipped = 0;
        if (!m_profiles->Parse(reinterpret_cast<const char*>(bytes.data()), &skipped)) {
            // The container was sound but its text was not. The result still says success, so the
            // log line below reports it as invalid instead.
            unreadable = true;
        } else if (skipped > 0) {
            TOV_LOG(tov::kLogErr1, "profiles: %u damaged entries of %s skipped", skipped,
                    TQLocalProfileList::kFileName);
        }
    }
    if (unreadable) {
        // The next write replaces the file: what it held is kept beside it.
        const bool kept = m_io.CopyStoredFile(TQLocalProfileList::kFileName, kUnreadableListName);
        TOV_LOG(tov::kLogErr1, "profiles: %s is unreadable (%s)%s%s", TQLocalProfileList::kFileName,
                TQDescribeSaveLoadResult(result == kSaveLoadSuccess ? kSaveLoadInvalid : result),
                kept ? "; kept as " : "", kept ? kUnreadableListName : "");
    }
    TOV_LOG(tov::kLogLvl0, "profiles: %zu local profiles", m_profiles->GetEntries().size());
}

// True only for a completed write. Without storage WriteFile reports unavailable, so this is false
// and DeleteLocalProfile keeps its entry.
bool TQProfileService_Win32::WriteLocalProfileList() {
    if (m_profiles == nullptr) return false;
    TQSaveBytes bytes;
    m_profiles->Serialize(bytes);
    return m_io.WriteFile(bytes.data(), static_cast<uint32_t>(bytes.size()),
                          TQSaveSystemIO::kListKey,
                          TQLocalProfileList::kFileName) == kSaveLoadSuccess;
}

JSONObjectPtr TQProfileService_Win32::GetLocalProfileList(bool unusedOnly) const {
    return m_profiles != nullptr ? m_profiles->BuildDocument(unusedOnly) : nullptr;
}

void TQProfileService_Win32::SelectLocalProfile(int32_t player, const tov::ID128& id) {
    if (m_profiles != nullptr) {
        const int32_t key = GetUserIndex(player);
        // The key is taken from its former entry first, so that two entries never claim the same
        // user index and a file lookup stays unambiguous. An unlisted id thus leaves the player
        // without a profile.
        m_profiles->ReleaseUserIndex(key);
        if (TQLocalProfile* entry = m_profiles->Find(id)) entry->userIndex = key;
    }
    m_selectorOpen = false;
    // The player is signed in online with the profile's name once it is
    // recorded as the player's.
    if (TQOnlineService* online = TQOnlineService::GetOnlineService()) {
        // The check keeps a negative player out of the unsigned cast, where -1 would turn into
        // 4294967295.
        if (player >= 0) online->SignInLocalPlayer(static_cast<uint32_t>(player));
    }
}

void TQProfileService_Win32::CancelLocalProfileSelection() {
    m_selectorOpen = false;
    m_neighbours.SendUIMessage("HideProfileSelector", nullptr);
}

JSONObjectPtr TQProfileService_Win32::CreateNewLocalProfile(const char* name) {
    // The same check the menus use, repeated here so that a bad or taken name cannot enter the
    // list whatever the caller did before.
    if (m_profiles == nullptr || !IsValidNewLocalProfileName(name)) return nullptr;
    TQLocalProfile entry;
    entry.uniqueId = NewProfileID(*m_profiles);
    // The trimmed name is stored and returned, so the UI should show the name from the result and
    // not the text it sent.
    entry.playerName = TQLocalProfileList::TrimName(name);
    entry.lastModified = m_neighbours.GetWallClock();
    m_profiles->Add(entry);
    JSONObjectPtr created = new JSONObject();
    created->SetStringMember(JSONKey::Intern("UniqueID"), entry.uniqueId.ToString().c_str());
    created->SetStringMember(JSONKey::Intern("PlayerName"), entry.playerName.c_str());
    created->SetNumberMember(JSONKey::Intern("LastModified"), entry.lastModified);
    return created;
}

bool TQProfileService_Win32::DeleteLocalProfile(const tov::ID128& id) {
    if (m_profiles == nullptr) return false;
    const TQLocalProfile* listed = m_profiles->Find(id);
    if (listed == nullptr) return false;
    // A copy, because removing the entry ends the use of the pointer, and a failed write needs the
    // whole entry to put it back.
    const TQLocalProfile entry = *listed;
    m_profiles->Remove(id);
    if (!WriteLocalProfileList()) {
        // Without the list written, deleting the files would lose the profile.
        m_profiles->Add(entry);
        TOV_LOG(tov::kLogErr1, "profiles: %s could not be written; profile %s kept",
                TQLocalProfileList::kFileName, entry.playerName.c_str());
        return false;
    }
    TQSteamService* steam = TQSteamService::Find(m_manager);
    int32_t count = 0;
    if (steam != nullptr && steam->GetCloudFileCount(count)) {
        const tov::utf8string idText = id.ToString();
        // Runs from the last index down, so a deletion cannot shift files not yet visited. With
        // five files, deleting index 3 could move file 4 to 3, but the next one looked at is 2.
        for (int32_t index = count - 1; index >= 0; --index) {
            tov::utf8string name;
            uint32_t size = 0;
            if (!steam->GetCloudFileNameAndSize(name, size, index)) continue;
            tov::utf8string upper = name;
            // The profile's files carry its id in their names. Only a copy is upper-cased for the
            // comparison; the delete gets the name as it is stored.
            if (upper.toupper().find(idText) != tov::utf8string::npos)
                steam->DeleteCloudFile(name.c_str());
        }
    }
    // The list decides whether the profile exists, so the result is true even if a file could not
    // be deleted.
    return true;
}

bool TQProfileService_Win32::IsValidNewLocalProfileName(const char* name) const {
    return m_profiles != nullptr && m_profiles->CheckNewName(name) == TQProfileNameCheck::kValid;
}

tov::utf8string TQProfileService_Win32::GetErrorDescriptionForInvalidNewLocalProfileName(
    const char* name) const {
    // Without a list no name can be checked, so it is reported as invalid and not as taken, in
    // line with IsValidNewLocalProfileName.
    const TQProfileNameCheck check =
        m_profiles != nullptr ? m_profiles->CheckNewName(name) : TQProfileNameCheck::kInvalid;
    if (check == TQProfileNameCheck::kInvalid) return kInvalidNameText;
    if (check == TQProfileNameCheck::kTaken) return kTakenNameText;
    return tov::utf8string();
}

tov::utf8string TQProfileService_Win32::GenerateNewLocalProfileName() const {
    return m_profiles != nullptr ? m_profiles->GenerateNewName() : tov::utf8string("Player0");
}

tov::utf8string TQProfileService_Win32::GetPlayerProfileName(int32_t player) const {
    const TQLocalProfile* entry =
        m_profiles != nullptr ? m_profiles->FindByUserIndex(GetUserIndex(player)) : nullptr;
    // An entry with an empty name falls back to the numbered text as well, so the result is never
    // empty.
    if (entry != nullptr && !entry->playerName.empty()) return entry->playerName;
    return tov::utf8string(tov::utf8string::kFormatted, "#player# %d", player);
}

//===--- Saves -----------------------------------------------------------===//

void TQProfileService_Win32::OnProfileSaved(int32_t player) {
    if (m_profiles == nullptr) return;
    const int32_t key = GetUserIndex(player);
    for (TQLocalProfile& entry : m_profiles->GetEntries()) {
        // Without the test for -1, a player with no user index could stamp entries that carry -1
        // themselves.
        if (key != -1 && entry.userIndex == key) entry.lastModified = m_neighbours.GetWallClock();
    }
    // Written even when no entry matched. This is also where a profile made by
    // CreateNewLocalProfile first reaches the stored list.
    WriteLocalProfileList();
}
