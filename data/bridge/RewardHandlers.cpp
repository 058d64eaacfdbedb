// The bridge handlers of unlocks and rewards, and of the guitars and the
// guitar class: the lock tests and unlocks of the menus, the pending unlocks
// of one place in the menus, the reward menu's readiness, the players'
// guitar class and guitar, the guitar records and counts, and the guitar
// view of the rewards module.
#include <strings.h>

#include <cmath>
#include <cstring>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQRewards.h"
#include "data/modules/TQUnlocks.h"
#include "game/presentation/highway/InstrumentChoice.h"

namespace {

JSONKeyPtr HKey(const char* name) { return JSONKey::Intern(name); }

// A Number that is finite and fits 32 bits, truncated toward zero; any other
// first argument counts as player 0.
int32_t LenientPlayer(const GFxBridgeArguments& arguments) {
    // Both failure paths give player 0, so a caller of this helper cannot tell a bad argument from
    // a real 0. Handlers that must refuse a bad player use PlayerIndex instead.
    double number = 0.0;
    if (!arguments.FiniteNumber(0, &number)) return 0;
    const double truncated = std::trunc(number);
    // The range is tested on the double, because casting a value outside int32_t is undefined. 2.9
    // becomes 2 and -1.7 becomes -1, while 3000000000 fails the test and becomes 0. Negative
    // numbers that fit are passed on unchanged.
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return 0;
    return static_cast<int32_t>(truncated);
}

// A key that is no non-empty String is the empty key, which is never locked.
const char* LenientKey(const GFxBridgeArguments& arguments, uint32_t index) {
    const char* key = nullptr;
    return arguments.NonEmptyString(index, &key) ? key : "";
}

// An absent or non-String instance is the empty text.
const char* OptionalInstance(const GFxBridgeArguments& arguments, uint32_t index) {
    const char* instance = nullptr;
    // The count is tested before the argument is read, since handlers that accept two or three
    // arguments call this with index 2 even when only two were given.
    return index < arguments.Count() && arguments.String(index, &instance) ? instance : "";
}

// The player's class name from the option "GuitarClass"; a missing option is
// a standard player.
const char* PlayerClassName(int32_t player) {
    tov::utf8string name;
    if (!TQOptions::GetPlayerOption(player, "GuitarClass", name)) return "Standard";
    // The stored text is turned into a class and back into a name, so callers get the class
    // table's own spelling and can compare it exactly. The returned pointer comes from
    // TQGuitarClassName, not from the local string, which is gone after the return.
    return TQGuitarClassName(TQGuitarClassFromName(name.c_str()));
}

// This is the numeric class held by the database environment. PlayerClassName above reads the
// player's option instead, so the two helpers draw on different sources.
int32_t PlayerGuitarClass(DatabaseService& database, int32_t player) {
    return database.GetEnvironment().GetPlayerGuitarClass(player);
}

// Null stands for a missing guitars root, a missing "Entries" member or a member that is no array.
// Callers test for null in their loop condition, which makes each of these cases behave like an
// empty list.
const JSONArray* GuitarEntries(DatabaseService& database) {
    const JSONObjectPtr guitars = database.GetGuitarsRoot();
    const JSONValuePtr list = guitars != nullptr ? guitars->GetMember(HKey("Entries")) : JSONValuePtr();
    return list != nullptr ? list->AsArray() : nullptr;
}

// A null entry gives false, so callers can pass the result of AsObject() straight in and skip list
// elements that are not objects.
bool Text(const JSONObject* entry, const char* name, tov::utf8string& out) {
    return entry != nullptr && entry->GetStringMember(HKey(name), out);
}

// Arguments after the player are ignored, and a bad player index leaves the class as it was. The
// callers set the null result themselves.
void SelectClass(const GFxBridgeArguments& arguments, const char* className) {
    int32_t player = 0;
    if (!arguments.PlayerIndex(0, &player)) return;
    TQOptions::SelectGuitarClass(className, player);
}

}  // namespace

// ---- Unlocks and rewards.

void DatabaseCommandHandler::ProcessPendingUnlock(const Params& params) {
    // The result is null on every path, so the script cannot learn from it whether the arguments
    // were accepted.
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* key = nullptr;
    if (!m_service || !arguments.CountIn(2, 3) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &key))
        return;
    // The commit runs before the reward is recorded below, and its outcome is not looked at. The
    // instance is optional: with two arguments the empty text is passed.
    TQUnlocks::FlushPending(*m_service, player, key, OptionalInstance(arguments, 2));
    // Booked whether or not an entry was committed.
    TQCareer().RecordRewardReceived(PlayerGuitarClass(*m_service, player), player, key);
}

// The arguments are read leniently here, unlike in the handlers that change something. A wrong
// argument count or an absent service answers false, but a key of the wrong kind becomes the empty
// key and answers true. For example, ("x", 5) is read as player 0 with the empty key, which counts
// as unlocked.
void DatabaseCommandHandler::IsUnlocked(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    if (!m_service || !arguments.CountIn(2, 3)) return;
    *params.result = uikit::Value(!TQUnlocks::IsLocked(*m_service, LenientPlayer(arguments),
                                                       LenientKey(arguments, 1),
                                                       OptionalInstance(arguments, 2)));
}

// A third argument is accepted by the count test, as in IsUnlocked, but only the player and the
// key take part in the answer.
void DatabaseCommandHandler::IsUnlockable(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    if (!m_service || !arguments.CountIn(2, 3)) return;
    *params.result = uikit::Value(
        TQUnlocks::IsUnlockable(*m_service, LenientPlayer(arguments), LenientKey(arguments, 1)));
}

// The result has three states: null when the arguments were refused, true when the item was locked
// at the time of the call, and false when it was already unlocked.
void DatabaseCommandHandler::SilentUnlock(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* key = nullptr;
    if (!m_service || !arguments.CountIn(2, 3) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &key))
        return;
    const char* instance = OptionalInstance(arguments, 2);
    // The lock state is read once, before anything is changed. It picks the branch and is also the
    // answer, so testing again after the unlock could report a different state from the one the
    // caller asked about.
    const bool locked = TQUnlocks::IsLocked(*m_service, player, key, instance);
    if (locked) {
        TQUnlocks::SilentUnlock(*m_service, player, key, instance);
    } else {
        // For an item that is not locked there is nothing to unlock, but entries for it may still
        // be pending, and these are flushed instead.
        TQUnlocks::FlushPending(*m_service, player, key, instance);
    }
    *params.result = uikit::Value(locked);
}

void DatabaseCommandHandler::GetStaticUnlockObject(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* key = nullptr;
    // Unlike the handlers that need a NonEmptyString, this one passes an empty key on to the
    // lookup.
    if (!m_service || !arguments.CountIs(1) || !arguments.String(0, &key)) return;
    GFxReturnJSON(params, TQUnlocks::GetStaticUnlockEntry(*m_service, key).Get());
}

void DatabaseCommandHandler::GetPendingUnlocksForPresentationLocation(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* location = nullptr;
    if (!m_service || !arguments.CountIs(2) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &location))
        return;
    // The array exists before the search, so valid arguments with no match return an empty array.
    // Null is returned only when the arguments or the service fail the test above.
    JSONArrayPtr found = new JSONArray();
    // Copies: the entries stay pending, so a second call finds them again.
    if (const JSONArrayPtr pending = TQUnlocks::GetPendingEntries(*m_service, player)) {
        for (uint32_t i = 0; i < pending->GetCount(); ++i) {
            const JSONValuePtr element = pending->GetAt(i);
            tov::utf8string entryLocation;
            // Text refuses a null element, a non-object and an entry without a location, so the
            // Clone below is reached only with a real element. Locations are compared without
            // regard to case.
            if (!Text(element != nullptr ? element->AsObject() : nullptr, "PresentationLocation",
                      entryLocation) ||
                strcasecmp(entryLocation.c_str(), location) != 0)
                continue;
            found->Append(element->Clone());
        }
    }
    GFxReturnJSON(params, found.Get());
}

void DatabaseCommandHandler::IsRewardReady(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* name = nullptr;
    // The name must be a String but does not affect the answer, which depends only on whether this
    // player's rewards menu is still loading. A refused call answers false, the same as "not ready
    // yet".
    if (arguments.Count() < 2 || !arguments.PlayerIndex(0, &player) || !arguments.String(1, &name))
        return;
    *params.result = uikit::Value(!TQRewards::IsRewardsMenuLoading(player));
}

// ---- Guitars and the guitar class.

void DatabaseCommandHandler::GetActiveGuitarClass(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    GFxReturnText(params, PlayerClassName(player));
}

void DatabaseCommandHandler::IsGuitarClassBass(const Params& params) {
    // A bad player index leaves null here, whereas IsGuitarClassStandard and
    // IsGuitarClassSimulated answer false. Scripts that tell null from false see the difference.
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    *params.result = uikit::Value(std::strcmp(PlayerClassName(player), "Bass") == 0);
}

void DatabaseCommandHandler::IsGuitarClassStandard(const Params& params) {
    *params.result = uikit::Value(false);
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    *params.result = uikit::Value(std::strcmp(PlayerClassName(player), "Standard") == 0);
}

void DatabaseCommandHandler::IsGuitarClassSimulated(const Params& params) {
    *params.result = uikit::Value(false);
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    // The flag starts at false because the success of the lookup is not checked.
    bool simulated = false;
    TQOptions::GetPlayerOption(player, "GuitarSimulated", simulated);
    *params.result = uikit::Value(simulated);
}

void DatabaseCommandHandler::SelectGuitarClassBass(const Params& params) {
    params.result->SetNull();
    SelectClass(GFxBridgeArguments(params), "Bass");
}

void DatabaseCommandHandler::SelectGuitarClassStandard(const Params& params) {
    params.result->SetNull();
    SelectClass(GFxBridgeArguments(params), "Standard");
}

// The flag's kind is checked: a String or a Number is no answer to "is the
// guitar simulated", and the option keeps its value.
void DatabaseCommandHandler::SelectGuitarClassSimulated(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    bool simulated = false;
    if (!arguments.CountIs(2) || !arguments.PlayerIndex(0, &player) ||
        !arguments.Boolean(1, &simulated))
        return;
    TQOptions::SetPlayerOption(player, "GuitarSimulated", simulated);
}

// The key is handed to the session without a look at the guitar records, and the player's guitar
// class option is not touched here. SelectBassInstrumentKey does the same for the bass, so each
// takes its own session call.
void DatabaseCommandHandler::SelectStandardInstrumentKey(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* key = nullptr;
    if (!arguments.CountIs(2) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &key))
        return;
    TQSession().SelectPlayerGuitar(key, player);
}

void DatabaseCommandHandler::SelectBassInstrumentKey(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* key = nullptr;
    if (!arguments.CountIs(2) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &key))
        return;
    TQSession().SelectPlayerBass(key, player);
}

void DatabaseCommandHandler::GetPlayerGuitarName(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    tov::utf8string guitarKey;
    // The option is read last, so it is looked up only for a valid player. A player without a
    // "GuitarKey" option gets null.
    if (!m_service || !GFxBridgeArguments(params).PlayerIndex(0, &player) ||
        !TQOptions::GetPlayerOption(player, "GuitarKey", guitarKey))
        return;
    const JSONArray* entries = GuitarEntries(*m_service);
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* guitar = element != nullptr ? element->AsObject() : nullptr;
        tov::utf8string key;
        // The key must match exactly, including case. GetStaticGuitarObject below ignores case, so
        // a key that differs only in case is found there but not here.
        if (!Text(guitar, "Key", key) || key != guitarKey) continue;
        tov::utf8string name;
        if (Text(guitar, "Name", name)) GFxReturnText(params, name.c_str());
        // The first record with the key ends the search even if it has no "Name"; the result then
        // stays null.
        return;
    }
}

void DatabaseCommandHandler::GetStaticGuitarObject(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* wanted = nullptr;
    // Only the first argument is read, and further ones are ignored. No match leaves the null set
    // above.
    if (!m_service || !arguments.NonEmptyString(0, &wanted)) return;
    const JSONArray* entries = GuitarEntries(*m_service);
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* guitar = element != nullptr ? element->AsObject() : nullptr;
        tov::utf8string key;
        if (Text(guitar, "Key", key) && strcasecmp(key.c_str(), wanted) == 0) {
            GFxReturnJSON(params, guitar);
            return;
        }
    }
}

void DatabaseCommandHandler::GetUnlockedGuitarCount(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!m_service || !GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    const char* className = PlayerClassName(player);
    int32_t total = 0;
    int32_t unlocked = 0;
    const JSONArray* entries = GuitarEntries(*m_service);
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* guitar = element != nullptr ? element->AsObject() : nullptr;
        tov::utf8string guitarClass;
        tov::utf8string unlockKey;
        // Only guitars of the player's current class that carry an "UnlockKey" are counted. With
        // three Bass records, one without an "UnlockKey" and one locked, a Bass player gets
        // totalCount 2 and unlockedCount 1.
        if (!Text(guitar, "GuitarClass", guitarClass) || guitarClass != className ||
            !Text(guitar, "UnlockKey", unlockKey))
            continue;
        ++total;
        // The lock is tested for this player with an empty instance, so the same list can give
        // different counts for different players.
        if (!TQUnlocks::IsLocked(*m_service, player, unlockKey.c_str(), "")) ++unlocked;
    }
    // The object is returned even when no guitar was counted or the list is missing; both counts
    // are then 0. Null means that the player or the service was refused.
    JSONObjectPtr counts = new JSONObject();
    counts->AddNumberMember(HKey("totalCount"), total);
    counts->AddNumberMember(HKey("unlockedCount"), unlocked);
    GFxReturnJSON(params, counts.Get());
}

void DatabaseCommandHandler::StartGuitarView(const Params& params) {
    params.result->SetNull();
    const char* key = nullptr;
    if (!m_service || !GFxBridgeArguments(params).NonEmptyString(0, &key)) return;
    // The rewards menu is shown only after the module reports that the view was started. A failed
    // start shows nothing, and the script gets null in both cases.
    if (TQRewards::StartGuitarView(*m_service, key)) TQRewards::ShowRewardsMenu(0);
}

// The answer is the opposite of "still loading", so true means only that the module is not loading
// this key at the moment. An empty or missing key gives null rather than false.
void DatabaseCommandHandler::IsGuitarViewLoaded(const Params& params) {
    params.result->SetNull();
    const char* key = nullptr;
    if (!m_service || !GFxBridgeArguments(params).NonEmptyString(0, &key)) return;
    *params.result = uikit::Value(!TQRewards::IsGuitarViewLoading(*m_service, key));
}

void DatabaseCommandHandler::StopGuitarView(const Params& params) {
    params.result->SetNull();
    const char* key = nullptr;
    if (!m_service || !GFxBridgeArguments(params).NonEmptyString(0, &key)) return;
    TQRewards::StopGuitarView(*m_service, key);
}
