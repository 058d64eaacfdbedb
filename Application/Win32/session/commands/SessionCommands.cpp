// The session's command table.
#include "Application/Win32/session/commands/SessionCommands.h"

#include <cmath>
#include <cstring>

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/online/platform/LeaderboardBridge.h"
#include "game/online/platform/SteamService.h"
#include "game/online/service/OnlineService.h"
#include "tov/Log/Log.h"

namespace {

using Handler = JSONValuePtr (*)(const JSONArray& arguments);

// Looks the service up anew on each call and may give null, so the handlers below test the pointer
// before use and still return an answer without a profile service.
TQProfileService_Win32* Profiles() {
    return TQProfileService_Win32::Find(TQMusicService::GetServiceManager());
}

// Arguments come from the UI: a missing or mistyped one reads as none.
bool Number(const JSONArray& arguments, uint32_t index, double& value) {
    // The count is tested before GetAt, so a short array gives a null argument instead of a read
    // past its end.
    JSONValuePtr argument = index < arguments.GetCount() ? arguments.GetAt(index) : nullptr;
    const JSONNumber* number = argument != nullptr ? argument->AsNumber() : nullptr;
    // NaN and infinity count as missing too. On failure `value` isn't written, so the caller's
    // preset stays in place.
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    value = number->GetValue();
    return true;
}

// A player or pad index: the number's integer part, when it fits.
bool Index(const JSONArray& arguments, uint32_t index, int32_t& value) {
    // The 1e9 limit lies below the int32_t maximum of 2147483647, and it is tested before the cast
    // because converting a double that doesn't fit is undefined. So 1.9 gives 1, -0.5 gives 0, and
    // 3e9 is refused with `value` untouched.
    double number = 0.0;
    if (!Number(arguments, index, number) || std::fabs(number) > 1e9) return false;
    value = static_cast<int32_t>(std::trunc(number));
    return true;
}

// The result is never null, so handlers can pass it on unchecked. The characters are borrowed from
// the JSON string, not copied: use them while the arguments live.
const char* Text(const JSONArray& arguments, uint32_t index) {
    JSONValuePtr argument = index < arguments.GetCount() ? arguments.GetAt(index) : nullptr;
    const JSONString* text = argument != nullptr ? argument->AsString() : nullptr;
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
}

JSONValuePtr Boolean(bool value) {
    return JSONValuePtr(JSONBoolean::Get(value));
}

JSONValuePtr String(const tov::utf8string& text) {
    return JSONValuePtr(new JSONString(text));
}

// ---- Profiles.

JSONValuePtr OnPlayerPadSelect(const JSONArray& arguments) {
    // Both numbers must parse before anything changes: the arguments [0, "1"] do nothing, since
    // the second is a string.
    int32_t player = -1;
    int32_t pad = -1;
    if (!Index(arguments, 0, player) || !Index(arguments, 1, pad)) return nullptr;
    DatabaseService* database = TQSessionDatabase();
    TQProfileService_Win32* profiles = Profiles();
    // The pad is assigned before the database is tested, so the assignment is made even when there
    // is no database to record it in.
    if (profiles != nullptr) profiles->AssignPad(player, pad);
    if (database == nullptr) return nullptr;
    // The transient root gets the mapping at a path built from the player: player 1 with pad 0
    // writes the number 0 at UI.ControllerMap.Player1.
    if (JSONObjectPtr transient = database->GetTransientRoot()) {
        transient->SetPath(
            tov::utf8string(tov::utf8string::kFormatted, "UI.ControllerMap.Player%d", player).c_str(),
            JSONNumber::Create(pad));
    }
    // Without a profile service the UI's completion message is sent from here, carrying both
    // indices; with one, this handler sends nothing.
    if (profiles == nullptr) {
        JSONObjectPtr payload = new JSONObject();
        payload->SetNumberMember(JSONKey::Intern("PlayerIndex"), player);
        payload->SetNumberMember(JSONKey::Intern("PadIndex"), pad);
        database->SendMessage("UI", "OnSignInFlowComplete", payload);
    }
    return nullptr;
}

JSONValuePtr GetLocalProfileList(const JSONArray& arguments) {
    JSONValuePtr flag = arguments.GetCount() > 0 ? arguments.GetAt(0) : nullptr;
    // A missing first argument, or one that isn't a JSON boolean, reads as false, so the number 1
    // doesn't switch the filter on.
    const bool unusedOnly = flag != nullptr && flag->AsBoolean() != nullptr && flag->AsBoolean()->GetValue();
    TQProfileService_Win32* profiles = Profiles();
    return profiles != nullptr ? JSONValuePtr(profiles->GetLocalProfileList(unusedOnly)) : nullptr;
}

JSONValuePtr SelectLocalProfile(const JSONArray& arguments) {
    int32_t player = -1;
    tov::ID128 id;
    TQProfileService_Win32* profiles = Profiles();
    // The tests run left to right, and `id` is filled by the last of them. A bad player number or
    // GUID leaves the selection as it was, and the UI gets no sign of it.
    if (profiles != nullptr && Index(arguments, 0, player) && id.FromGUIDString(Text(arguments, 1)))
        profiles->SelectLocalProfile(player, id);
    return nullptr;
}

JSONValuePtr CancelLocalProfileSelection(const JSONArray&) {
    if (TQProfileService_Win32* profiles = Profiles()) profiles->CancelLocalProfileSelection();
    return nullptr;
}

JSONValuePtr CreateNewLocalProfile(const JSONArray& arguments) {
    TQProfileService_Win32* profiles = Profiles();
    // The UI gets a null answer when there is no profile service.
    return profiles != nullptr ? JSONValuePtr(profiles->CreateNewLocalProfile(Text(arguments, 0)))
                               : nullptr;
}

JSONValuePtr DeleteLocalProfile(const JSONArray& arguments) {
    tov::ID128 id;
    TQProfileService_Win32* profiles = Profiles();
    // One false covers three cases: no profile service, an unreadable GUID, and a delete the
    // service turned down.
    return Boolean(profiles != nullptr && id.FromGUIDString(Text(arguments, 0)) &&
                   profiles->DeleteLocalProfile(id));
}

JSONValuePtr IsValidNewLocalProfileName(const JSONArray& arguments) {
    TQProfileService_Win32* profiles = Profiles();
    return Boolean(profiles != nullptr && profiles->IsValidNewLocalProfileName(Text(arguments, 0)));
}

JSONValuePtr GetErrorDescriptionForInvalidNewLocalProfileName(const JSONArray& arguments) {
    TQProfileService_Win32* profiles = Profiles();
    // Without a profile service the reason is empty, although IsValidNewLocalProfileName answers
    // false for the same name.
    return String(profiles != nullptr
                      ? profiles->GetErrorDescriptionForInvalidNewLocalProfileName(Text(arguments, 0))
                      : tov::utf8string());
}

JSONValuePtr GenerateNewLocalProfileName(const JSONArray&) {
    TQProfileService_Win32* profiles = Profiles();
    return String(profiles != nullptr ? profiles->GenerateNewLocalProfileName() : tov::utf8string());
}

JSONValuePtr GetPlayerProfileName(const JSONArray& arguments) {
    int32_t player = 0;
    TQProfileService_Win32* profiles = Profiles();
    // The answer is a string here as well, so the UI needn't handle null for a bad index.
    if (profiles == nullptr || !Index(arguments, 0, player)) return String(tov::utf8string());
    return String(profiles->GetPlayerProfileName(player));
}

JSONValuePtr IsProfileActive(const JSONArray& arguments) {
    int32_t player = -1;
    TQProfileService_Win32* profiles = Profiles();
    // The range test keeps indices other than 0 and 1 from the profile service, so player 2
    // answers false. This asks whether the player is signed in; the session port's IsProfileActive
    // asks for a pad and a selected profile instead.
    return Boolean(profiles != nullptr && Index(arguments, 0, player) &&
                   (player == 0 || player == 1) && profiles->IsPlayerSignedIn(player));
}

JSONValuePtr ExitLocalProfile(const JSONArray& arguments) {
    // The index serves as a check and doesn't choose who leaves: 0 and 1 have the same effect,
    // while 2 or a missing argument signs nobody out.
    int32_t player = -1;
    TQProfileService_Win32* profiles = Profiles();
    // Both players leave, whichever one asked.
    if (profiles != nullptr && Index(arguments, 0, player) && (player == 0 || player == 1)) {
        profiles->SignOut(0);
        profiles->SignOut(1);
    }
    return nullptr;
}

JSONValuePtr RequestAutosave(const JSONArray&) {
    if (TQMusicService* session = TQMusicService::GetSession()) session->RequestProfileSave();
    return nullptr;
}

JSONValuePtr SaveCustomTone(const JSONArray&) {
    // Captures and saves through the session's save slots directly, where RequestAutosave files a
    // request with the session. The outcome isn't reported to the UI.
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetProfileSaveSlots().CaptureAndSaveAll();
    return nullptr;
}

JSONValuePtr NotifyMenuIsInitialized(const JSONArray&) {
    if (TQMusicService* session = TQMusicService::GetSession()) session->SetMenuInitialized(true);
    return nullptr;
}

// ---- Dialogs.

JSONValuePtr FindDialogObjectByID(const JSONArray& arguments) {
    return JSONValuePtr(TQFindDialogEntry(Text(arguments, 0)));
}

//===-- Online ------------------------------------------------------------===//

uint32_t Player(const JSONArray& arguments, uint32_t index) {
    // A missing, mistyped or negative index becomes the single value 0xFFFFFFFF, so -3 doesn't
    // turn into 0xFFFFFFFD through the cast.
    int32_t player = -1;
    return Index(arguments, index, player) && player >= 0 ? static_cast<uint32_t>(player)
                                                          : 0xFFFFFFFFu;
}

// (type, player, id, filter[, first row]): the platform's pages when it is
// active, the online service's own otherwise. The first row is -1 (the rows
// around the player) when absent.
JSONValuePtr RequestLeaderboardData(const JSONArray& arguments) {
    int32_t first = -1;
    // A fifth argument that doesn't parse is treated like an absent one and gives -1.
    if (arguments.GetCount() > 4 && !Index(arguments, 4, first)) first = -1;
    const char* type = Text(arguments, 0);
    const char* id = Text(arguments, 2);
    const char* filter = Text(arguments, 3);
    // The two services take the same values in a different order, the platform with the id first
    // and the type third. The platform branch doesn't read the player argument at all.
    if (TQIsPlatformServiceActive())
        return Boolean(TQRequestPlatformLeaderboard(id, filter, type, first));
    TQOnlineService_General* online = TQOnlineService_General::GetGeneralService();
    return Boolean(online != nullptr &&
                   online->RequestLeaderboardData(type, Player(arguments, 1), id, filter, first));
}

JSONValuePtr IsUserOnline(const JSONArray& arguments) {
    // While the platform is active the answer is about its logged-on user, whatever player was
    // asked for.
    if (TQIsPlatformServiceActive())
        return Boolean(TQSteamService::GetInstance()->IsUserLoggedOn());
    TQOnlineService* online = TQOnlineService::GetOnlineService();
    return Boolean(online != nullptr && online->IsPlayerOnline(Player(arguments, 0)));
}

JSONValuePtr IsSignedInGamer(const JSONArray& arguments) {
    // Asked of the online service even while the platform is active, unlike IsUserOnline.
    TQOnlineService* online = TQOnlineService::GetOnlineService();
    return Boolean(online != nullptr &&
                   online->IsSignedInGamer(Player(arguments, 0), Text(arguments, 1)));
}

// Friends are not known to the menus' questions: false, once the player's
// sign-in was asked.
JSONValuePtr IsFriendOfSignedInGamer(const JSONArray& arguments) {
    if (TQOnlineService* online = TQOnlineService::GetOnlineService())
        (void)online->IsSignedIn(Player(arguments, 0));
    return Boolean(false);
}

JSONValuePtr ShowKeyboardUI(const JSONArray&) {
    TQOnlineService* online = TQOnlineService::GetOnlineService();
    return Boolean(online != nullptr && online->ShowKeyboardUI());
}

// The platform's feed first; when it has no text, the online service's next.
JSONValuePtr GetNextActivityFeed(const JSONArray&) {
    tov::utf8string text;
    if (TQSteamService* platform = TQSteamService::GetInstance())
        text = platform->GetNextActivityFeed();
    // An empty text stands both for no platform and for a platform with nothing to tell, so this
    // one test covers both. PopActivityFeed writes into `text` by reference; if it has nothing
    // either, the UI gets an empty string.
    if (text.empty()) {
        if (TQOnlineService* online = TQOnlineService::GetOnlineService())
            (void)online->PopActivityFeed(text);
    }
    return String(text);
}

// Pairs the name the UI sends with the handler that serves it.
struct Command {
    const char* name;
    Handler handler;
};

// TQRunSessionCommand scans this table from the top and runs the first match, so names must stay
// unique. A new command needs a handler with the Handler signature and a row here. The strings are
// what callers send: changing one makes the old name fail as unknown.
constexpr Command kCommands[] = {
    {"OnPlayerPadSelect", &OnPlayerPadSelect},
    {"GetLocalProfileList", &GetLocalProfileList},
    {"SelectLocalProfile", &SelectLocalProfile},
    {"CancelLocalProfileSelection", &CancelLocalProfileSelection},
    {"CreateNewLocalProfile", &CreateNewLocalProfile},
    {"DeleteLocalProfile", &DeleteLocalProfile},
    {"IsValidNewLocalProfileName", &IsValidNewLocalProfileName},
    {"GetErrorDescriptionForInvalidNewLocalProfileName",
     &GetErrorDescriptionForInvalidNewLocalProfileName},
    {"GenerateNewLocalProfileName", &GenerateNewLocalProfileName},
    {"GetPlayerProfileName", &GetPlayerProfileName},
    {"IsProfileActive", &IsProfileActive},
    {"ExitLocalProfile", &ExitLocalProfile},
    {"RequestAutosave", &RequestAutosave},
    {"SaveCustomTone", &SaveCustomTone},
    {"NotifyMenuIsInitialized", &NotifyMenuIsInitialized},
    {"FindDialogObjectByID", &FindDialogObjectByID},
    {"RequestLeaderboardData", &RequestLeaderboardData},
    {"IsUserOnline", &IsUserOnline},
    {"IsSignedInGamer", &IsSignedInGamer},
    {"IsFriendOfSignedInGamer", &IsFriendOfSignedInGamer},
    {"ShowKeyboardUI", &ShowKeyboardUI},
    {"GetNextActivityFeed", &GetNextActivityFeed},
};

}  // namespace

// True means that a handler ran, not that it achieved anything: DeleteLocalProfile with an
// unreadable GUID returns true here and puts false in `result`. The result is cleared first, so an
// unknown name leaves null there and not the caller's earlier value.
bool TQRunSessionCommand(const char* name, const JSONArray* arguments, JSONValuePtr* result) {
    if (result != nullptr) *result = nullptr;
    // Declared outside the block below so that the empty array lives until the handler is done.
    // Handlers take a reference and therefore don't test for a missing array.
    JSONPtr<JSONArray> none;
    if (arguments == nullptr) {
        none = new JSONArray();
        arguments = none;
    }
    for (const Command& command : kCommands) {
        // The null test must come first, as strcmp can't take a null pointer; a null name skips
        // every row and ends at the log line. The comparison is exact, including case.
        if (name == nullptr || std::strcmp(command.name, name) != 0) continue;
        JSONValuePtr answer = command.handler(*arguments);
        if (result != nullptr) *result = answer;
        return true;
    }
    TOV_LOG(tov::kLogErr2, "session: no command %s", name != nullptr ? name : "(null)");
    return false;
}
