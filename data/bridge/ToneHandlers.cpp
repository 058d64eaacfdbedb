// The bridge handlers of the tone menus: presets and pedals of the content
// database, the player's custom tones, loading a tone into a tone slot and
// telling the game about the changed slot. The tone work is the tone
// manager's, reached through the session port.
#include <strings.h>

#include <cmath>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/modules/TQModulePorts.h"

namespace {

// The limit is inclusive: with 49 saved tones the menu is told there is room, with 50 it is told
// the maximum is reached.
constexpr int32_t kMaximumCustomTones = 50;

JSONKeyPtr TKey(const char* name) { return JSONKey::Intern(name); }

// A tone slot: a finite Number truncated toward zero, from 0 to the largest
// 32-bit index; -1, NaN and anything wider are no slot.
bool ToneSlot(const GFxBridgeArguments& arguments, uint32_t index, int32_t* out) {
    double number = 0.0;
    if (!arguments.FiniteNumber(index, &number)) return false;
    const double truncated = std::trunc(number);
    // The test is written so that NaN fails it too. Truncation comes first, so -0.5 becomes -0.0
    // and passes as slot 0, while -1.0 is refused; the upper bound keeps the cast below defined.
    if (!(truncated >= 0.0 && truncated <= 2147483647.0)) return false;
    *out = static_cast<int32_t>(truncated);
    return true;
}

// The arguments shared by the load, save and delete handlers. `name` is a borrowed pointer, to be
// used during the call.
struct ToneCall {
    int32_t player = 0;
    int32_t slot = 0;
    const char* name = nullptr;
};

bool ReadToneCall(const GFxBridgeArguments& arguments, ToneCall& call) {
    // Exactly three arguments. A call with a fourth is refused, unlike the section handlers of the
    // song menus, which ignore extra ones.
    return arguments.CountIs(3) && arguments.PlayerIndex(0, &call.player) &&
           ToneSlot(arguments, 1, &call.slot) && arguments.NonEmptyString(2, &call.name);
}

const JSONArray* EntriesAt(DatabaseService& database, const char* path) {
    // The array returned is borrowed: this local reference to the root ends with the function, so
    // callers use the array at once and do not store it.
    const JSONObjectPtr root = database.GetRoot();
    const JSONValue* list = root != nullptr ? root->FindPathConst(path) : nullptr;
    return list != nullptr ? list->AsArray() : nullptr;
}

const JSONObject* ObjectAt(const JSONArray* entries, uint32_t index) {
    // `entries` must not be null here; the loops that call this test it in their condition.
    const JSONValue* element = entries->GetStoredAt(index);
    return element != nullptr ? element->AsObject() : nullptr;
}

bool TextIs(const JSONObject* entry, const char* member, const char* wanted) {
    tov::utf8string text;
    // An entry that is no object, or has no such text member, matches nothing. Letter case is
    // ignored.
    return entry != nullptr && entry->GetStringMember(TKey(member), text) &&
           strcasecmp(text.c_str(), wanted) == 0;
}

// The first entry of the key (any case); with `skipPreviewOnly`, entries
// marked "IsPreviewOnlyItem" are passed over.
const JSONObject* FindByKey(const JSONArray* entries, const char* key, bool skipPreviewOnly) {
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
        const JSONObject* entry = ObjectAt(entries, i);
        // TextIs is false for a null entry, so past this line `entry` can be dereferenced without
        // another test.
        if (!TextIs(entry, "Key", key)) continue;
        bool previewOnly = false;
        // An entry without the flag, or with a flag that is no Boolean, counts as an ordinary one
        // and is returned. Skipping goes on with the loop, so a later entry of the same key can
        // still be found.
        if (skipPreviewOnly && entry->GetBoolMember(TKey("IsPreviewOnlyItem"), previewOnly) &&
            previewOnly)
            continue;
        return entry;
    }
    return nullptr;
}

const JSONObject* FindByName(const JSONArray* entries, const char* name) {
    // A null array runs no iteration and ends as "not found", so callers can hand over the result
    // of a failed path lookup directly.
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
        const JSONObject* entry = ObjectAt(entries, i);
        if (TextIs(entry, "Name", name)) return entry;
    }
    return nullptr;
}

// (key, optional skip flag): the flag is read only when it was passed, and
// only as a Boolean.
void ReturnStaticEntry(DatabaseService* service, const uikit::FunctionHandler::Params& params,
                       const char* path) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* key = nullptr;
    // One or two arguments; a third makes the answer null. The key must be a text that is not
    // empty.
    if (service == nullptr || !arguments.CountIn(1, 2) || !arguments.NonEmptyString(0, &key))
        return;
    bool skip = false;
    if (arguments.Count() == 2) arguments.Boolean(1, &skip);
    // No match gives a null object, which Flash receives as null.
    GFxReturnJSON(params, FindByKey(EntriesAt(*service, path), key, skip));
}

}  // namespace

bool DatabaseCommandHandler::PostToneSlotUpdate(DatabaseService& service, int32_t slot) {
    // The slot travels as a JSON number, hence the double. The two load handlers share this
    // function so that both send the same command name and members.
    JSONObjectPtr command = new JSONObject();
    command->SetStringMember(TKey("Command"), "OnToneSlotUpdate");
    command->SetNumberMember(TKey("Slot"), static_cast<double>(slot));
    return service.PostCommand(command.Get());
}

void DatabaseCommandHandler::GetEquippedTones(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    if (!arguments.CountIs(1) || !arguments.PlayerIndex(0, &player)) return;
    GFxReturnJSON(params, TQSession().GetEquippedTones(player).Get());
}

void DatabaseCommandHandler::LoadPresetTone(const Params& params) {
    *params.result = uikit::Value(false);
    ToneCall call;
    // A call that does not read returns here and posts no update. The service is needed for the
    // update below; the tone itself is loaded by the session.
    if (!m_service || !ReadToneCall(GFxBridgeArguments(params), call)) return;
    *params.result = uikit::Value(TQSession().LoadPresetTone(call.player, call.slot, call.name));
    // Whatever the answer: the slot's listeners look again.
    PostToneSlotUpdate(*m_service, call.slot);
}

void DatabaseCommandHandler::LoadCustomTone(const Params& params) {
    *params.result = uikit::Value(false);
    ToneCall call;
    if (!m_service || !ReadToneCall(GFxBridgeArguments(params), call)) return;
    *params.result = uikit::Value(TQSession().LoadCustomTone(call.player, call.slot, call.name));
    // Posted after the load, so a listener that looks at the slot finds the state the load left.
    // As with presets, a failed load posts it too.
    PostToneSlotUpdate(*m_service, call.slot);
}

void DatabaseCommandHandler::PreSaveCustomTone(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    int32_t slot = 0;
    // The third argument is counted but not read. Player and slot are checked only to refuse a bad
    // call: the wait below takes neither of them.
    if (!arguments.CountIs(3) || !arguments.PlayerIndex(0, &player) || !ToneSlot(arguments, 1, &slot))
        return;
    TQSession().WaitForToneRequests();
    *params.result = uikit::Value(true);
}

void DatabaseCommandHandler::SaveCustomTone(const Params& params) {
    *params.result = uikit::Value(false);
    ToneCall call;
    if (!ReadToneCall(GFxBridgeArguments(params), call)) return;
    // The profile sync depends on the save: a failed save changes nothing worth storing and
    // answers false without it.
    const bool saved = TQSession().SaveCustomTone(call.player, call.slot, call.name);
    if (saved) TQSession().SyncProfileSaves();
    *params.result = uikit::Value(saved);
}

void DatabaseCommandHandler::DeleteCustomTone(const Params& params) {
    *params.result = uikit::Value(false);
    ToneCall call;
    // The session alone does this work, so it runs without a database service, and no slot update
    // is posted.
    if (!ReadToneCall(GFxBridgeArguments(params), call)) return;
    *params.result = uikit::Value(TQSession().DeleteCustomTone(call.player, call.slot, call.name));
}

void DatabaseCommandHandler::HasReachedMaxSavedCustomTonesCount(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    // A call that does not read answers false, the same as a player who is below the limit.
    if (!arguments.CountIs(1) || !arguments.PlayerIndex(0, &player)) return;
    *params.result = uikit::Value(TQSession().GetCustomToneCount(player) >= kMaximumCustomTones);
}

void DatabaseCommandHandler::IsCalibratingTone(const Params& params) {
    *params.result = uikit::Value(TQSession().IsCalibratingTone());
}

void DatabaseCommandHandler::GetStaticToneObject(const Params& params) {
    ReturnStaticEntry(m_service.Get(), params, "Tones.Presets.Entries");
}

void DatabaseCommandHandler::GetStaticPedalObject(const Params& params) {
    ReturnStaticEntry(m_service.Get(), params, "Tones.Pedals.Entries");
}

void DatabaseCommandHandler::IsAuthenticToneName(const Params& params) {
    *params.result = uikit::Value(false);
    const char* name = nullptr;
    // Matched by display name, letter case ignored. FindByName does not look at the preview mark,
    // so preset entries that ReturnStaticEntry can skip still count as authentic.
    if (!m_service || !GFxBridgeArguments(params).NonEmptyString(0, &name)) return;
    *params.result =
        uikit::Value(FindByName(EntriesAt(*m_service, "Tones.Presets.Entries"), name) != nullptr);
}

void DatabaseCommandHandler::DoesToneNameExist(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* name = nullptr;
    if (!m_service || !arguments.CountIs(2) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &name))
        return;
    // Presets are searched first, so a preset name answers true even for a player who has no
    // profile.
    if (FindByName(EntriesAt(*m_service, "Tones.Presets.Entries"), name) != nullptr) {
        *params.result = uikit::Value(true);
        return;
    }
    // `profile` must stay held until the search below is over, because `custom` points into it. No
    // profile, or a member that is no array, is passed on as a null array and gives false.
    const JSONObjectPtr profile = m_service->GetProfile(player);
    const JSONValue* custom = profile != nullptr ? profile->FindPathConst("CustomTones") : nullptr;
    *params.result = uikit::Value(FindByName(custom != nullptr ? custom->AsArray() : nullptr, name) !=
                                  nullptr);
}

void DatabaseCommandHandler::GetCustomToneCount(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    // Returning here leaves null, so a wrong call is distinguishable from a player with 0 custom
    // tones.
    if (!arguments.CountIs(1) || !arguments.PlayerIndex(0, &player)) return;
    *params.result = uikit::Value(static_cast<double>(TQSession().GetCustomToneCount(player)));
}

void DatabaseCommandHandler::GetSavedCustomTone(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* name = nullptr;
    if (!arguments.CountIs(2) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &name))
        return;
    GFxReturnJSON(params, TQSession().GetSavedCustomTone(player, name).Get());
}

void DatabaseCommandHandler::GetCurrentDefaultToneName(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    if (!arguments.CountIs(1) || !arguments.PlayerIndex(0, &player)) return;
    // The name is a temporary string; its c_str() is valid until this full expression ends, so the
    // pointer must not be kept in a variable.
    GFxReturnText(params, TQSession().GetDefaultToneName(player).c_str());
}
