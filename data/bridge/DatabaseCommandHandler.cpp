// The bridge object, its handler table and the handlers of database access,
// menu data and messages.
//
// [SECTION] Arguments
// [SECTION] The table, attach and detach
// [SECTION] Queries, bindings, commands and values
// [SECTION] Menu data and the menu context
// [SECTION] Messages
#include "data/bridge/DatabaseCommandHandler.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "data/bridge/FlashJSONConversion.h"
#include "data/bridge/GFxDataObjects.h"
#include "data/bridge/GFxIterableQuery.h"
#include "data/bridge/TQGfxMessageHandler.h"
#include "data/database/DatabaseCommandQueue.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONPathBinding.h"
#include "data/json/JSONQuery.h"
#include "data/json/JSONString.h"

// ---- [SECTION] Arguments --------------------------------------------------------

namespace {

// Lets a Flash movie call native handlers by name. Attach builds one script object with a function
// for each table row and stores it at a path in the movie; a call on such a function arrives in
// Call, which runs the row's handler, and CallRow runs a row from native code without that object.
// The handlers here read their arguments through GFxBridgeArguments, whose typed getters refuse a
// wrong kind instead of converting it. They set params.result to null or false before checking
// anything, so an early return still leaves a defined answer. They share the database service and
// a list of live objects, which is passed on to the queries and bindings they make.
const uikit::Value& Undefined() {
    static const uikit::Value undefined{};
    return undefined;
}

}  // namespace

// A value that is not a string counts as empty too, so the number 5 and an undefined value both
// give true.
bool IsEmptyFlashString(const uikit::Value& value) {
    return !value.IsString() || value.GetText().empty();
}

// An index past the end yields a shared undefined value instead of reading outside the array.
// Handlers can therefore ask for an optional argument without checking the count first, and the
// typed getters below simply fail on it. The reference to the shared value stays valid because
// that value is static.
const uikit::Value& GFxBridgeArguments::At(uint32_t index) const {
    return index < m_params.argumentCount && m_params.arguments != nullptr
               ? m_params.arguments[index]
               : Undefined();
}

// Accepts an empty string, unlike NonEmptyString. On failure *out is left as it was, which holds
// for the other getters here as well.
bool GFxBridgeArguments::String(uint32_t index, const char** out) const {
    const uikit::Value& value = At(index);
    if (!value.IsString()) return false;
    *out = value.GetString();
    return true;
}

bool GFxBridgeArguments::NonEmptyString(uint32_t index, const char** out) const {
    if (IsEmptyFlashString(At(index))) return false;
    *out = At(index).GetString();
    return true;
}

// Takes real booleans only: the number 1 or the string "true" fails, and the callers then fall
// back to their own default.
bool GFxBridgeArguments::Boolean(uint32_t index, bool* out) const {
    const uikit::Value& value = At(index);
    if (!value.IsBoolean()) return false;
    *out = value.GetBool();
    return true;
}

// NaN and the infinities are refused, because converting them to an integer, as PlayerIndex goes
// on to do, would be undefined behaviour.
bool GFxBridgeArguments::FiniteNumber(uint32_t index, double* out) const {
    const uikit::Value& value = At(index);
    if (!value.IsNumber() || !std::isfinite(value.GetNumber())) return false;
    *out = value.GetNumber();
    return true;
}

bool GFxBridgeArguments::PlayerIndex(uint32_t index, int32_t* out) const {
    double number = 0;
    if (!FiniteNumber(index, &number)) return false;
    // Fractions are cut toward zero before the range check: 1.9 becomes player 1 and -0.5 becomes
    // player 0, while -1 and 2 are refused. Checking the range as a double also keeps huge numbers
    // away from the integer cast.
    const double truncated = std::trunc(number);
    // Unsigned: -1 is no player.
    if (truncated < 0 || truncated > 1) return false;
    *out = static_cast<int32_t>(truncated);
    return true;
}

// ---- [SECTION] The table, attach and detach ---------------------------------------

namespace {

using H = DatabaseCommandHandler;

// In the bridge's fixed order; rows of handlers not built yet are left out.
const H::Row kTable[] = {
    {"CreateQuery", &H::CreateQuery},
    {"CreateIterableQuery", &H::CreateIterableQuery},
    {"CreateBinding", &H::CreateBinding},
    {"PostCommand", &H::PostCommand},
    {"GetValue", &H::GetValue},
    {"GetTransientMenuData", &H::GetTransientMenuData},
    {"SetTransientMenuData", &H::SetTransientMenuData},
    {"GetPersistentMenuData", &H::GetPersistentMenuData},
    {"SetPersistentMenuData", &H::SetPersistentMenuData},
    {"GetProfileMenuData", &H::GetProfileMenuData},
    {"SetProfileMenuData", &H::SetProfileMenuData},
    {"GetMenuContext", &H::GetMenuContext},
    {"GetAndClearMenuContext", &H::GetAndClearMenuContext},
    {"SetMenuContext", &H::SetMenuContext},
    {"RegisterMessageHandler", &H::RegisterMessageHandler},
    {"GetLocalizedText", &H::GetLocalizedText},
    {"FindDialogObjectByID", &H::FindDialogObjectByID},
    {"GetDialogStyleByName", &H::GetDialogStyleByName},
    {"IsVenueLoaded", &H::IsVenueLoaded},
    {"ProcessPendingUnlock", &H::ProcessPendingUnlock},
    {"IsUnlocked", &H::IsUnlocked},
    {"IsUnlockable", &H::IsUnlockable},
    {"SilentUnlock", &H::SilentUnlock},
    {"GetStaticUnlockObject", &H::GetStaticUnlockObject},
    {"GetPendingUnlocksForPresentationLocation", &H::GetPendingUnlocksForPresentationLocation},
    {"GetActiveGuitarClass", &H::GetActiveGuitarClass},
    {"IsGuitarClassBass", &H::IsGuitarClassBass},
    {"IsGuitarClassStandard", &H::IsGuitarClassStandard},
    {"IsGuitarClassSimulated", &H::IsGuitarClassSimulated},
    {"SelectGuitarClassBass", &H::SelectGuitarClassBass},
    {"SelectGuitarClassStandard", &H::SelectGuitarClassStandard},
    {"SelectGuitarClassSimulated", &H::SelectGuitarClassSimulated},
    {"SelectStandardInstrumentKey", &H::SelectStandardInstrumentKey},
    {"SelectBassInstrumentKey", &H::SelectBassInstrumentKey},
    {"GetUnlockedGuitarCount", &H::GetUnlockedGuitarCount},
    {"StartGuitarView", &H::StartGuitarView},
    {"IsGuitarViewLoaded", &H::IsGuitarViewLoaded},
    {"StopGuitarView", &H::StopGuitarView},
    {"GetPlayerGuitarName", &H::GetPlayerGuitarName},
    {"GetEquippedTones", &H::GetEquippedTones},
    {"LoadPresetTone", &H::LoadPresetTone},
    {"LoadCustomTone", &H::LoadCustomTone},
    {"PreSaveCustomTone", &H::PreSaveCustomTone},
    {"SaveCustomTone", &H::SaveCustomTone},
    {"DeleteCustomTone", &H::DeleteCustomTone},
    {"HasReachedMaxSavedCustomTonesCount", &H::HasReachedMaxSavedCustomTonesCount},
    {"IsCalibratingTone", &H::IsCalibratingTone},
    {"GetStaticToneObject", &H::GetStaticToneObject},
    {"IsAuthenticToneName", &H::IsAuthenticToneName},
    {"DoesToneNameExist", &H::DoesToneNameExist},
    {"GetCustomToneCount", &H::GetCustomToneCount},
    {"GetSavedCustomTone", &H::GetSavedCustomTone},
    {"GetCurrentDefaultToneName", &H::GetCurrentDefaultToneName},
    {"GetStaticGuitarObject", &H::GetStaticGuitarObject},
    {"GetStaticPedalObject", &H::GetStaticPedalObject},
    {"IsRewardReady", &H::IsRewardReady},
    {"SetOption", &H::SetOption},
    {"GetOption", &H::GetOption},
    {"RebuildSPInstrumentVolume", &H::RebuildSPInstrumentVolume},
    {"RebuildMPInstrumentVolume", &H::RebuildMPInstrumentVolume},
    {"PreviewGuitarVolume", &H::PreviewGuitarVolume},
    {"PreviewBassVolume", &H::PreviewBassVolume},
    {"SelectSPInstrumentMode", &H::SelectSPInstrumentMode},
    {"SelectMPInstrumentMode", &H::SelectMPInstrumentMode},
    {"SelectNoInstrumentMode", &H::SelectNoInstrumentMode},
    {"RestoreDefaultOptions", &H::RestoreDefaultOptions},
    {"GetEventMinimumSongs", &H::GetEventMinimumSongs},
    {"GetEventMaximumSongs", &H::GetEventMaximumSongs},
    {"UpdateEventSetList", &H::UpdateEventSetList},
    {"ComputeEventSongCQP", &H::ComputeEventSongCQP},
    {"IsDescreasingEventSongCQPAllowed", &H::IsDescreasingEventSongCQPAllowed},
    {"DecreaseEventSongCQP", &H::DecreaseEventSongCQP},
    {"GetEventSongQualificationPoints", &H::GetEventSongQualificationPoints},
    {"IsEventSongQualified", &H::IsEventSongQualified},
    {"IsSongSectionLocked", &H::IsSongSectionLocked},
    {"IsSongSectionVisible", &H::IsSongSectionVisible},
    {"IsSongUsingChords", &H::IsSongUsingChords},
    {"GetSongAssociatedTechniques", &H::GetSongAssociatedTechniques},
    {"ComputeSongSectionMastery", &H::ComputeSongSectionMastery},
    {"ComputeSongSectionSpeed", &H::ComputeSongSectionSpeed},
    {"GetUIEventInfoPanel", &H::GetUIEventInfoPanel},
    {"GetUISongInfoPanel", &H::GetUISongInfoPanel},
    {"GetUITechniquesInfoPanel", &H::GetUITechniquesInfoPanel},
    {"GetUITechniqueInfoPanel", &H::GetUITechniqueInfoPanel},
    {"GetSongObject", &H::GetSongObject},
    {"HasGuitarClassArrangements", &H::HasGuitarClassArrangements},
    {"GetSongAlbumArtPath", &H::GetSongAlbumArtPath},
    {"GetArrangementFullName", &H::GetArrangementFullName},
    {"GetSongArrangementFullName", &H::GetSongArrangementFullName},
    {"GetSongPluckingStyleUIName", &H::GetSongPluckingStyleUIName},
    {"GetSectionFullName", &H::GetSectionFullName},
    {"ResetPhraseLevelsToLowest", &H::ResetPhraseLevelsToLowest},
    {"ResetPhraseLevelsToHighest", &H::ResetPhraseLevelsToHighest},
    {"CalculateRiffDifficultyRatioFromDifficultyIndex",
     &H::CalculateRiffDifficultyRatioFromDifficultyIndex},
    {"GetRiffCurrentDifficultyIndex", &H::GetRiffCurrentDifficultyIndex},
    {"GetRiffCurrentSpeed", &H::GetRiffCurrentSpeed},
    {"DoGameSupportInGameMenu", &H::DoGameSupportInGameMenu},
    {"GetAndClearTimelineContext", &H::GetAndClearCurrentTimelineSession},
    {"GetAndClearCurrentTimelineSession", &H::GetAndClearCurrentTimelineSession},
    {"GetCurrentTimelineSession", &H::GetCurrentTimelineSession},
    {"GetLastTimelineSession", &H::GetLastTimelineSession},
    {"GetPlayerFretvaultPoints", &H::GetPlayerFretvaultPoints},
    {"GetPlayerRankInfo", &H::GetPlayerRankInfo},
    {"ShowKeyboardUI", &H::ShowKeyboardUI},
    {"GetNextActivityFeed", &H::GetNextActivityFeed},
    {"RequestLeaderboardData", &H::RequestLeaderboardData},
    {"ShowGamerCard", &H::ShowGamerCard},
    {"IsFriendOfSignedInGamer", &H::IsFriendOfSignedInGamer},
    {"IsSignedInGamer", &H::IsSignedInGamer},
    {"IsUserOnline", &H::IsUserOnline},
    {"OnPlayerPadSelect", &H::OnPlayerPadSelect},
    {"ActivateExtendedPadManagement", &H::ActivateExtendedPadManagement},
    {"GetLocalProfileList", &H::GetLocalProfileList},
    {"SelectLocalProfile", &H::SelectLocalProfile},
    {"CreateNewLocalProfile", &H::CreateNewLocalProfile},
    {"DeleteLocalProfile", &H::DeleteLocalProfile},
    {"CancelLocalProfileSelection", &H::CancelLocalProfileSelection},
    {"ExitLocalProfile", &H::ExitLocalProfile},
    {"GetErrorDescriptionForInvalidNewLocalProfileName",
     &H::GetErrorDescriptionForInvalidNewLocalProfileName},
    {"IsValidNewLocalProfileName", &H::IsValidNewLocalProfileName},
    {"GenerateNewLocalProfileName", &H::GenerateNewLocalProfileName},
    {"IsProfileActive", &H::IsProfileActive},
    {"GetPlayerProfileName", &H::GetPlayerProfileName},
    {"IsOnlineRestrictedDueToParentalControl", &H::IsOnlineRestrictedDueToParentalControl},
    {"RequestAutosave", &H::RequestAutosave},
    {"ProcessDeferredNotifications", &H::ProcessDeferredNotifications},
    {"AreDeferredNotificationsComplete", &H::AreDeferredNotificationsComplete},
    {"NotifyMenuIsInitialized", &H::NotifyMenuIsInitialized},
    {"GetCurrentLanguage", &H::GetCurrentLanguage},
    {"IsWin32", &H::IsWin32},
    {"IsX360", &H::IsX360},
    {"IsPS3", &H::IsPS3},
    {"IsMac", &H::IsMac},
    {"IsWin32OrMac", &H::IsWin32OrMac},
    {"ForceGC", &H::ForceGC},
    {"IsMultiplayerGame", &H::IsMultiplayerGame},
    {"GetScreenMode", &H::GetScreenMode},
    {"GetScreenResolution", &H::GetScreenResolution},
    {"GetVisualQuality", &H::GetVisualQuality},
    {"GetCompatibleScreenResolutionList", &H::GetCompatibleScreenResolutionList},
    {"SetScreenMode", &H::SetScreenMode},
    {"SetScreenResolution", &H::SetScreenResolution},
    {"SetVisualQuality", &H::SetVisualQuality},
    {"SaveVideoSettingsAsDefault", &H::SaveVideoSettingsAsDefault},
    {"GetAudioRecordingDeviceName", &H::GetAudioRecordingDeviceName},
    {"GetAudioRecordingDeviceStatus", &H::GetAudioRecordingDeviceStatus},
    {"GetAudioLatency", &H::GetAudioLatency},
    {"GetAudioExclusivityStatus", &H::GetAudioExclusivityStatus},
    {"SetAudioRecordingDeviceStatus", &H::SetAudioRecordingDeviceStatus},
    {"SetAudioLatency", &H::SetAudioLatency},
    {"SetAudioExclusivityStatus", &H::SetAudioExclusivityStatus},
    {"SaveAudioSettingsAsDefault", &H::SaveAudioSettingsAsDefault},
    {"IsPS3JapanEnterButtonAssignment", &H::IsPS3JapanEnterButtonAssignment},
    {"GetRegion", &H::GetRegion},
    {"GetSystemLanguage", &H::GetSystemLanguage},
    {"Win32_UseHandCursor", &H::Win32_UseHandCursor},
    {nullptr, nullptr},
};

}  // namespace

// The table has no separate count; it ends at the row whose name is null, and code that walks it
// has to stop there.
const DatabaseCommandHandler::Row* DatabaseCommandHandler::GetTable() {
    return kTable;
}

// The handler takes its own share of the list, so the list stays alive after the creating function
// has dropped its pointer.
DatabaseCommandHandler::DatabaseCommandHandler(DatabaseService* service, GFxLiveObjects* list)
    : m_service(service), m_list(uikit::Ptr<GFxLiveObjects>::Share(list)) {}

// userData is the table row that Attach or CallRow stored with the call, and it selects the member
// function to run. Without a result to write to, the handler is not run at all, which is why the
// handlers write params.result unchecked.
void DatabaseCommandHandler::Call(const Params& params) {
    const auto* row = static_cast<const Row*>(params.userData);
    if (row != nullptr && row->handler != nullptr && params.result != nullptr)
        (this->*row->handler)(params);
}

// Succeeds without doing anything when the path already holds a value, so repeated calls are
// harmless but do not replace the bridge, not even for a different service.
bool DatabaseCommandHandler::Attach(DatabaseService* service, uikit::MovieView* movie,
                                    const char* path) {
    if (service == nullptr || movie == nullptr || path == nullptr) return false;
    uikit::Value existing;
    // An undefined value counts as absent. Detach writes exactly that, so a bridge can be attached
    // again after it.
    if (movie->GetVariable(&existing, path) && !existing.IsUndefined()) return true;
    uikit::Value bridge;
    movie->CreateObject(&bridge);
    const uikit::Ptr<GFxLiveObjects> list = uikit::Ptr<GFxLiveObjects>::Adopt(new GFxLiveObjects());
    // The functions hold the counts; this one is dropped at the end.
    const uikit::Ptr<DatabaseCommandHandler> handler =
        uikit::Ptr<DatabaseCommandHandler>::Adopt(new DatabaseCommandHandler(service, list.Get()));
    // One handler object serves all the names: the functions differ only in the row they carry as
    // user data. The const_cast merely fits the row to the parameter type, as Call reads it back
    // as const.
    for (const Row* row = kTable; row->name != nullptr; ++row) {
        uikit::Value function;
        movie->CreateFunction(&function, handler.Get(), const_cast<Row*>(row));
        bridge.SetMember(row->name, function);
    }
    return movie->SetVariable(path, bridge, uikit::kSetVarSticky);
}

// Runs one row directly, with a handler and a live object list made for this call alone. True
// means that the name was found and dispatched; a handler that rejected its arguments still gives
// true, with null or false in the result. The JSON a handler returns is passed out through json
// when the caller asks for it.
bool DatabaseCommandHandler::CallRow(DatabaseService* service, uikit::MovieView* movie,
                                     const char* name, const uikit::Value* arguments,
                                     uint32_t count, uikit::Value* result, JSONValuePtr* json) {
    // Cleared ahead of the name checks, so an unknown name cannot leave an old value with the
    // caller.
    if (json != nullptr) *json = nullptr;
    if (name == nullptr) return false;
    // The search is linear and case-sensitive. If it runs into the closing row, the name is not in
    // the table.
    const Row* row = kTable;
    while (row->name != nullptr && std::strcmp(row->name, name) != 0) ++row;
    if (row->name == nullptr) return false;
    const uikit::Ptr<GFxLiveObjects> list = uikit::Ptr<GFxLiveObjects>::Adopt(new GFxLiveObjects());
    const uikit::Ptr<DatabaseCommandHandler> handler =
        uikit::Ptr<DatabaseCommandHandler>::Adopt(new DatabaseCommandHandler(service, list.Get()));
    // Takes the answer when the caller wants none. Call skips the handler when the result pointer
    // is null, and with it any side effects the handler has.
    uikit::Value ignored;
    Params params;
    params.result = result != nullptr ? result : &ignored;
    params.movie = movie;
    // Pointer and count are made to agree: a count of 0 gives a null pointer, and a null pointer
    // gives a count of 0.
    params.arguments = count > 0 ? arguments : nullptr;
    params.argumentCount = arguments != nullptr ? count : 0;
    params.userData = const_cast<Row*>(row);
    JSONValuePtr captured;
    // The capture points at a local variable, so it is set just before the call and reset right
    // after it. Left in place, it would refer to a dead object once this function returns.
    GFxCaptureJSONResult(&captured);
    handler->Call(params);
    GFxCaptureJSONResult(nullptr);
    if (json != nullptr) *json = captured;
    return true;
}

// Clears kBridgePath by setting it to undefined, which Attach reads as no bridge. A bridge that
// was attached under some other path is not touched.
void DatabaseCommandHandler::Detach(uikit::MovieView* movie) {
    if (movie != nullptr) movie->SetVariable(kBridgePath, uikit::Value(), uikit::kSetVarSticky);
}

// ---- [SECTION] Queries, bindings, commands and values ---------------------------------

namespace {

// A String member's text; empty when missing or of another kind.
std::string MemberText(const uikit::Value& object, const char* name) {
    uikit::Value member;
    return object.GetMember(name, &member) && member.IsString() ? member.GetText() : std::string();
}

// Case is ignored, so "Descending" works. A missing, empty or unknown word, such as "desc", means
// unsorted and is not an error.
int32_t SortOrderCode(const std::string& word) {
    struct Code {
        const char* word;
        int32_t code;
    };
    static const Code kCodes[] = {{"ascending", kJSONQueryAscending},
                                  {"descending", kJSONQueryDescending},
                                  {"ascending_special", kJSONQueryAscendingSpecial},
                                  {"descending_special", kJSONQueryDescendingSpecial}};
    for (const Code& code : kCodes)
        if (strcasecmp(word.c_str(), code.word) == 0) return code.code;
    return kJSONQueryUnsorted;
}

}  // namespace

void DatabaseCommandHandler::CreateQuery(const Params& params) {
    MakeQuery(params, false);
}

void DatabaseCommandHandler::CreateIterableQuery(const Params& params) {
    MakeQuery(params, true);
}

// Does the work for both kinds of query. The argument is a description object whose members name
// what to get, how to sort it and whom to notify. The answer stays null if the description is not
// an object or the service makes no query.
void DatabaseCommandHandler::MakeQuery(const Params& params, bool iterable) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    if (arguments.Count() < 1 || !arguments.IsObject(0) || !m_service || params.movie == nullptr)
        return;
    const uikit::Value& description = arguments.At(0);
    // Members that are missing or not strings arrive as empty text and are passed on like that;
    // this function does not reject them.
    const std::string get = MemberText(description, "get");
    const std::string sortBy = MemberText(description, "sort_by");
    const std::string secondary = MemberText(description, "sort_by_secondary");
    const int32_t order = SortOrderCode(MemberText(description, "sort_order"));
    JSONQuery* query =
        m_service->CreateQuery(get.c_str(), sortBy.c_str(), secondary.c_str(), order);
    if (query == nullptr) return;
    // Stays undefined when the description has no "notification" member; the query is made all the
    // same.
    uikit::Value listener;
    description.GetMember("notification", &listener);
    uikit::Value result;
    params.movie->CreateObject(&result);
    // The script object is created first and given to the constructor, and it is published in
    // params.result only after that, so the script never receives it half set up.
    GFxQuery* made =
        iterable ? new GFxIterableQuery(result, params.movie, listener, query, m_list.Get(),
                                        m_service.Get(), MemberText(description, "filter_special"))
                 : new GFxQuery(result, params.movie, listener, query, m_list.Get());
    // Gives up the count that came with new. This function keeps no pointer to the query.
    made->Release();
    *params.result = result;
}

void DatabaseCommandHandler::CreateBinding(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* path = nullptr;
    // Only the kind of the path is checked here, so an empty string still goes to the service. The
    // answer is null unless the service makes a binding for it.
    if (!arguments.String(0, &path) || !m_service || params.movie == nullptr) return;
    JSONPathBinding* binding = m_service->CreatePathBinding(path);
    if (binding == nullptr) return;
    // The listener is taken only from a call with exactly two arguments. With one argument, or
    // with three, the binding gets an undefined listener.
    const uikit::Value listener = arguments.CountIs(2) ? arguments.At(1) : uikit::Value();
    uikit::Value result;
    params.movie->CreateObject(&result);
    GFxBinding* made = new GFxBinding(params.movie, result, listener, m_list.Get(), binding);
    // As in MakeQuery, the creation count is dropped and the script receives the object only after
    // the binding has been constructed.
    made->Release();
    *params.result = result;
}

// Answers with a boolean where most handlers here answer null: false for anything rejected before
// the queue, otherwise whatever Post returns.
void DatabaseCommandHandler::PostCommand(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    if (arguments.Count() < 1 || !arguments.IsObject(0) || !m_service) return;
    uikit::Value name;
    // A command needs a non-empty string in its "Command" member. This is tested on the Flash
    // value, before the whole object is converted.
    if (!arguments.At(0).GetMember("Command", &name) || IsEmptyFlashString(name)) return;
    // This pointer keeps the converted value alive while the plain object pointer taken from it is
    // used in the call to Post.
    const JSONValuePtr command = FlashValueToJSON(arguments.At(0));
    JSONObject* object = command != nullptr ? command->AsObject() : nullptr;
    if (object == nullptr || m_service->GetCommandQueue() == nullptr) return;
    *params.result = uikit::Value(m_service->GetCommandQueue()->Post(object));
}

// Looks the path up in the service's tree and returns what is found there as JSON. Only the first
// argument is read; further ones are ignored.
void DatabaseCommandHandler::GetValue(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* path = nullptr;
    if (!arguments.String(0, &path) || !m_service || m_service->GetTree() == nullptr) return;
    GFxReturnJSON(params, m_service->GetTree()->FindPathConst(path));
}

// ---- [SECTION] Menu data and the menu context -------------------------------------------

namespace {

constexpr const char* kDefaultContext = "DEFAULT";
// Cannot clash with a player's store, because PlayerIndex lets only 0 and 1 through.
constexpr int32_t kTransientStore = -1;

// Reads one entry from one context, without any fallback; GetMenuData adds that by calling it a
// second time.
JSONObjectPtr ReadMenuItem(DatabaseService& service, int32_t store, const char* context,
                           const char* entry) {
    return store == kTransientStore ? service.GetTransientMenuItem(context, entry)
                                    : service.GetProfileMenuItem(store, context, entry);
}

}  // namespace

// The argument at first is the entry and the next one the context. Transient and persistent calls
// pass 0 and need exactly two arguments; profile calls pass 1, because the player comes first, and
// need exactly three. The context must therefore be passed even when it is null or empty.
void DatabaseCommandHandler::GetMenuData(const Params& params, int32_t store, uint32_t first) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* entry = nullptr;
    if (!arguments.CountIs(first + 2) || !arguments.NonEmptyString(first, &entry) || !m_service)
        return;
    const char* context = nullptr;
    // A context that is empty or not a string means "DEFAULT". String leaves context null on
    // failure, so the test for an empty text runs only after it has succeeded.
    if (!arguments.String(first + 1, &context) || context[0] == '\0') context = kDefaultContext;
    JSONObjectPtr found = ReadMenuItem(*m_service, store, context, entry);
    // An entry missing from the named context is looked up again in "DEFAULT": asking for "volume"
    // in "SHOP" gives the default "volume" if "SHOP" has none.
    if (found == nullptr) found = ReadMenuItem(*m_service, store, kDefaultContext, entry);
    GFxReturnJSON(params, found.Get());
}

// Takes entry, context, value and an optional merge flag, counted from first: three or four
// arguments for transient and persistent data, four or five for a profile, where the player
// precedes them. Only the given context is written; the fallback to "DEFAULT" in GetMenuData has
// no counterpart here beyond an empty or non-string context. The answer is null whether or not
// something was stored, so a script cannot tell a rejected call from a successful one.
void DatabaseCommandHandler::SetMenuData(const Params& params, int32_t store, uint32_t first) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* entry = nullptr;
    if (!arguments.CountIn(first + 3, first + 4) || !arguments.NonEmptyString(first, &entry) ||
        !m_service)
        return;
    const char* context = nullptr;
    if (!arguments.String(first + 1, &context) || context[0] == '\0') context = kDefaultContext;
    bool merge = true;
    // Merging is the default when the flag is missing or not a boolean. SetMenuContext defaults to
    // the opposite.
    if (!arguments.Boolean(first + 3, &merge)) merge = true;
    const uikit::Value& value = arguments.At(first + 2);
    // Chooses the store in one place for both the null and the object case below. It captures by
    // reference and is only used within this call.
    auto store_ = [&](JSONValue* converted) {
        if (store == kTransientStore)
            m_service->SetTransientMenuItem(context, entry, converted, merge);
        else
            m_service->SetProfileMenuItem(store, context, entry, converted, merge);
    };
    // A null value is passed on to the store as a null pointer. Other values that are not objects,
    // such as a number or a string, are dropped below and change nothing.
    if (value.IsNull()) {
        store_(nullptr);
        return;
    }
    if (!value.IsObject()) return;
    // Owns the converted value until the store call has returned. A conversion that does not yield
    // a JSON object is dropped.
    const JSONValuePtr converted = FlashValueToJSON(value);
    if (converted == nullptr || converted->AsObject() == nullptr) return;
    store_(converted.Get());
}

void DatabaseCommandHandler::GetTransientMenuData(const Params& params) {
    GetMenuData(params, kTransientStore, 0);
}
void DatabaseCommandHandler::SetTransientMenuData(const Params& params) {
    SetMenuData(params, kTransientStore, 0);
}
// Persistent data is the profile data of player 0: this reads the same store as GetProfileMenuData
// with 0 as its first argument.
void DatabaseCommandHandler::GetPersistentMenuData(const Params& params) {
    GetMenuData(params, 0, 0);
}
void DatabaseCommandHandler::SetPersistentMenuData(const Params& params) {
    SetMenuData(params, 0, 0);
}

void DatabaseCommandHandler::GetProfileMenuData(const Params& params) {
    // Set here as well as in GetMenuData, because a bad player index returns before GetMenuData is
    // reached.
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    GetMenuData(params, player, 1);
}

void DatabaseCommandHandler::SetProfileMenuData(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    // The 1 skips the player argument, so the entry is read from index 1, the context from 2, the
    // value from 3 and the merge flag from 4.
    SetMenuData(params, player, 1);
}

void DatabaseCommandHandler::GetMenuContext(const Params& params) {
    params.result->SetNull();
    if (!m_service) return;
    // The local pointer holds the context while it is being turned into the answer.
    const JSONObjectPtr context = m_service->GetMenuContext();
    GFxReturnJSON(params, context.Get());
}

// The answer has to be written before the context is cleared, or there would be nothing left to
// return. Clearing happens even if the context was already empty.
void DatabaseCommandHandler::GetAndClearMenuContext(const Params& params) {
    GetMenuContext(params);
    if (m_service) m_service->SetMenuContext(nullptr, false);
}

// Takes the new context and an optional merge flag that defaults to false. Null clears the context
// whatever the flag says, and any other value that is not an object leaves the context as it was.
void DatabaseCommandHandler::SetMenuContext(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    if (!arguments.CountIn(1, 2) || !m_service) return;
    bool merge = false;
    if (!arguments.Boolean(1, &merge)) merge = false;
    const uikit::Value& value = arguments.At(0);
    if (value.IsNull()) {
        m_service->SetMenuContext(nullptr, false);
        return;
    }
    if (!value.IsObject()) return;
    // The smart pointer must outlive the plain object pointer taken from it, which is used until
    // the service call below returns.
    const JSONValuePtr converted = FlashValueToJSON(value);
    JSONObject* object = converted != nullptr ? converted->AsObject() : nullptr;
    if (object != nullptr) m_service->SetMenuContext(object, merge);
}

// ---- [SECTION] Messages -------------------------------------------------------------

void DatabaseCommandHandler::RegisterMessageHandler(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* name = nullptr;
    // Needs exactly a non-empty name and an object to receive the messages. The answer stays null
    // on success too, so it does not tell the script whether the registration took place.
    if (!arguments.CountIs(2) || !arguments.NonEmptyString(0, &name) || !arguments.IsObject(1) ||
        !m_service || params.movie == nullptr)
        return;
    auto* receiver =
        new TQGfxMessageHandler(params.movie, arguments.At(1), name, m_service->GetMessageSystem());
    // Drops the creation count. No pointer to the receiver is kept here, so this class offers no
    // way to unregister it later.
    receiver->Release();
}
