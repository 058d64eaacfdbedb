// The bridge handlers of the start, profile and career menus: points and
// rank, the points timeline, pads and saves, the online questions and the
// ticker line.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"

namespace {

// One source for the whole program, not one per handler object: SetTickerRandom replaces it and
// DrawTickerIndex calls it.
DatabaseCommandHandler::RandomSource g_random = &std::rand;

// A Number as a player index, 0 when it is not one (the progress handlers'
// default).
int32_t PlayerOrZero(const GFxBridgeArguments& arguments, uint32_t index) {
    int32_t player = 0;
    return arguments.PlayerIndex(index, &player) ? player : 0;
}

// The guitar class the player has in the service's environment. Without a service it is 1, the
// code GuitarClassCode gives "Standard" and "Guitar".
int32_t ProgressGuitarClass(DatabaseService* service, int32_t player) {
    return service != nullptr ? service->GetEnvironment().GetPlayerGuitarClass(player) : 1;
}

// Guitar class words as the menus pass them; 255 for none.
int32_t GuitarClassCode(const char* name) {
    if (name == nullptr || name[0] == '\0') return 255;
    // Case is ignored, so "bass" gives 2 and "GUITAR" gives 1. A word outside these three ends at
    // 255, the same as no word.
    if (strcasecmp(name, "Bass") == 0) return 2;
    if (strcasecmp(name, "Standard") == 0 || strcasecmp(name, "Guitar") == 0) return 1;
    return 255;
}

// A rank entry's threshold: a finite, non-negative Number, truncated; 0
// otherwise.
uint64_t Threshold(const JSONObject* entry) {
    const JSONValue* member = entry != nullptr ? entry->FindPathConst("FretvaultPoints") : nullptr;
    const JSONNumber* number = member != nullptr ? member->AsNumber() : nullptr;
    if (number == nullptr) return 0;
    const double value = std::trunc(number->GetValue());
    // Written as a negated comparison so that a NaN, which fails every comparison, also returns 0.
    if (!(value >= 0.0)) return 0;
    // As a double this bound is 2 to the 64th power, one more than UINT64_MAX, and casting it or
    // anything larger would be undefined. Such values are clamped instead; 99.9 was already cut to
    // 99 above.
    return value >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(value);
}

// Returns a copy, so the text stays valid after the entry's holder is released or reused. A null
// entry gives an empty name.
tov::utf8string NameOf(const JSONObject* entry) {
    tov::utf8string name;
    if (entry != nullptr) entry->GetStringMember(JSONKey::Intern("Name"), name);
    return name;
}

// The returned pointer is borrowed: it is good only while hold keeps its value, and the next call
// with the same hold replaces that. Null when the element is missing or is no object.
const JSONObject* EntryAt(const JSONArray& entries, uint32_t index, JSONValuePtr& hold) {
    hold = entries.GetAt(index);
    return hold != nullptr ? hold->AsObject() : nullptr;
}

// False for a null entry, a missing member, a member that is no boolean, and a member that is
// false.
bool IsTrueMember(const JSONObject* entry, const char* name) {
    bool value = false;
    return entry != nullptr && entry->GetBoolMember(JSONKey::Intern(name), value) && value;
}

// A song key is one an entry of "Songs.Entries" carries in its attributes.
bool IsResolvableSongKey(DatabaseService* service, const char* key) {
    // The service is used without a null test here and in IsStrumfairGameName;
    // RequestLeaderboardData tests it before calling either.
    const JSONObjectPtr root = service->GetRoot();
    // The songs are an object's members, walked by key, whereas the minigames' "Entries" is an
    // array walked by index.
    const JSONValue* list = root != nullptr ? root->FindPathConst("Songs.Entries") : nullptr;
    const JSONObject* entries = list != nullptr ? list->AsObject() : nullptr;
    if (entries == nullptr) return false;
    const JSONObject::MemberVector members = entries->GetMembers();
    // A linear search that stops at the first match; the member's own key is not compared, only
    // the "SongKey" inside its "Attributes".
    for (const JSONObject::Member& member : members) {
        JSONValuePtr entry = entries->GetMember(member.key);
        const JSONObject* song = entry != nullptr ? entry->AsObject() : nullptr;
        JSONValuePtr attributes =
            song != nullptr ? song->GetMember(JSONKey::Intern("Attributes")) : nullptr;
        // Declared inside the loop so that no text from an earlier song can be compared for an
        // entry without a key.
        tov::utf8string songKey;
        if (attributes != nullptr && attributes->AsObject() != nullptr &&
            attributes->AsObject()->GetStringMember(JSONKey::Intern("SongKey"), songKey) &&
            songKey == key)
            return true;
    }
    return false;
}

// A minigame is named by the "Name" of an entry of "Strumfair.Games.Entries".
bool IsStrumfairGameName(DatabaseService* service, const char* name) {
    const JSONObjectPtr root = service->GetRoot();
    const JSONValue* list = root != nullptr ? root->FindPathConst("Strumfair.Games.Entries") : nullptr;
    const JSONArray* games = list != nullptr ? list->AsArray() : nullptr;
    // A missing or non-array list leaves games null, the loop does not run and the answer is
    // false.
    for (uint32_t i = 0; games != nullptr && i < games->GetCount(); ++i) {
        JSONValuePtr hold;
        const JSONObject* game = EntryAt(*games, i, hold);
        if (game != nullptr && NameOf(game) == name) return true;
    }
    return false;
}

}  // namespace

void DatabaseCommandHandler::SetTickerRandom(RandomSource source) {
    // A null source brings std::rand back, so g_random can be called without a test.
    g_random = source != nullptr ? source : &std::rand;
}

// ---- Points, rank and timeline.

void DatabaseCommandHandler::GetPlayerFretvaultPoints(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    const char* className = nullptr;
    // A missing or non-string class name becomes null, which GuitarClassCode turns into 255, and
    // the service is then asked with that code.
    if (!arguments.String(1, &className)) className = nullptr;
    if (!m_service) return;
    const int32_t player = PlayerOrZero(arguments, 0);
    *params.result = uikit::Value(
        static_cast<double>(m_service->GetFretvaultPoints(player, GuitarClassCode(className))));
}

// The first entry whose threshold is above the points is the next rank; the
// one before it the current (the first at the bottom, the last at the top).
// A record without entries has no rank: null.
void DatabaseCommandHandler::GetPlayerRankInfo(const Params& params) {
    params.result->SetNull();
    if (!m_service || params.movie == nullptr) return;
    // Here a missing or bad index means player 0, unlike the timeline handlers below, which answer
    // null for it.
    const int32_t player = PlayerOrZero(GFxBridgeArguments(params), 0);
    const int32_t guitarClass = ProgressGuitarClass(m_service, player);
    const JSONObjectPtr ranks = m_service->GetRanks(guitarClass);
    const JSONValue* list = ranks != nullptr ? ranks->FindPathConst("Entries") : nullptr;
    const JSONArray* entries = list != nullptr ? list->AsArray() : nullptr;
    // An empty list has to leave here: count - 1 further down would wrap to the largest uint32_t.
    if (entries == nullptr || entries->GetCount() == 0) return;
    // Asked for the same guitar class as the rank list, so the points are measured against their
    // own class's thresholds.
    const uint64_t points = m_service->GetFretvaultPoints(player, guitarClass);
    const uint32_t count = entries->GetCount();
    // Stays at count when no threshold is above the points, which marks the player as past the
    // last rank.
    uint32_t next = count;
    JSONValuePtr hold;
    for (uint32_t i = 0; i < count; ++i) {
        // The comparison is strict, so points equal to a threshold have reached that rank. With
        // thresholds 0, 100 and 250, 100 points stop at index 2: the next rank is index 2 and the
        // current one index 1. The first hit wins, which relies on the entries standing in
        // ascending order.
        if (points < Threshold(EntryAt(*entries, i, hold))) {
            next = i;
            break;
        }
    }
    // Ranges from 0, below the first threshold, to count, past the last; it is the unclamped
    // value, so it must not be used as an index.
    const uint32_t level = next;
    // Both indexes are kept inside the list. With three entries, a player past the last has next 3
    // and level 3, and both indexes become 2; one below the first has next 0 and level 0, and both
    // become 0. At either end the current and next entries are therefore the same one.
    const uint32_t nextIndex = next < count ? next : count - 1;
    const uint32_t currentIndex = level > 0 ? level - 1 : 0;
    // Two holders, because both entries are read together below; with a shared one, fetching the
    // second would drop the hold on the first.
    JSONValuePtr nextHold;
    JSONValuePtr currentHold;
    const JSONObject* nextEntry = EntryAt(*entries, nextIndex, nextHold);
    const JSONObject* currentEntry = EntryAt(*entries, currentIndex, currentHold);
    JSONObjectPtr info = new JSONObject();
    info->SetNumberMember(JSONKey::Intern("nextrank"), static_cast<double>(Threshold(nextEntry)));
    // "lastrank" is the threshold of the current rank, the lower end of the span that "nextrank"
    // closes, not that of the highest rank.
    info->SetNumberMember(JSONKey::Intern("lastrank"), static_cast<double>(Threshold(currentEntry)));
    info->SetStringMember(JSONKey::Intern("rankname"), NameOf(currentEntry).c_str());
    info->SetStringMember(JSONKey::Intern("nextrankname"), NameOf(nextEntry).c_str());
    info->SetNumberMember(JSONKey::Intern("rankLevelNum"), static_cast<double>(level));
    GFxReturnJSON(params, info);
}

void DatabaseCommandHandler::GetCurrentTimelineSession(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    // A first argument that is no player index leaves the result null and the career module is not
    // asked.
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    GFxReturnJSON(params, TQCareer().GetCurrentTimeline(player, ProgressGuitarClass(m_service, player)));
}

void DatabaseCommandHandler::GetLastTimelineSession(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    GFxReturnJSON(params, TQCareer().GetLastTimeline(player, ProgressGuitarClass(m_service, player)));
}

void DatabaseCommandHandler::GetAndClearCurrentTimelineSession(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (!GFxBridgeArguments(params).PlayerIndex(0, &player)) return;
    // Goes through TakeCurrentTimeline, where GetCurrentTimelineSession only reads; the player
    // check and the guitar class are the same.
    GFxReturnJSON(params, TQCareer().TakeCurrentTimeline(player, ProgressGuitarClass(m_service, player)));
}

// ---- Pads and saves.

// (player, pad 0..3): the pad is assigned (or, without profiles, the
// sign-in flow ends at once) and stored in the player's controller map.
void DatabaseCommandHandler::OnPlayerPadSelect(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    double pad = 0.0;
    if (!arguments.PlayerIndex(0, &player) || !arguments.FiniteNumber(1, &pad)) return;
    // Truncated before the range test, so 3.7 selects pad 3 and -0.4 selects pad 0, while 4 and -1
    // are refused with the result still false.
    const double padIndex = std::trunc(pad);
    if (padIndex < 0.0 || padIndex > 3.0 || !m_service) return;
    const int32_t chosen = static_cast<int32_t>(padIndex);
    if (TQSession().HasProfiles()) {
        *params.result = uikit::Value(TQSession().AssignPad(player, chosen));
    } else {
        // Without profiles no pad is assigned: the UI is sent the message with the player and pad,
        // and the result stays false.
        JSONObjectPtr payload = new JSONObject();
        payload->SetNumberMember(JSONKey::Intern("PlayerIndex"), player);
        payload->SetNumberMember(JSONKey::Intern("PadIndex"), chosen);
        m_service->SendMessage("UI", "OnSignInFlowComplete", payload);
    }
    // Runs after either branch and whatever AssignPad answered, so the map holds the pad last
    // chosen. Without a transient root it is skipped.
    if (JSONObjectPtr transient = m_service->GetTransientRoot()) {
        // The fixed part takes 23 characters and an int at most 11, so with the terminator the
        // path fits in 40. Player 1 gives "UI.ControllerMap.Player1".
        char path[40];
        std::snprintf(path, sizeof(path), "UI.ControllerMap.Player%d", player);
        transient->SetPath(path, JSONNumber::Create(chosen));
    }
}

void DatabaseCommandHandler::ActivateExtendedPadManagement(const Params& params) {
    // The mode is left as it is when the first argument is no Boolean.
    bool on = false;
    if (GFxBridgeArguments(params).Boolean(0, &on)) TQSession().SetExtendedPadManagement(on);
}

void DatabaseCommandHandler::RequestAutosave(const Params& params) {
    params.result->SetNull();
    TQSession().TriggerAutosaveTest();
}

void DatabaseCommandHandler::ProcessDeferredNotifications(const Params& params) {
    // The deferred save is taken before the autosave starts, and the result tells the menu whether
    // there was one; with none, nothing is triggered.
    const bool deferred = TQSession().TakeDeferredSave();
    if (deferred) TQSession().TriggerAutosaveTest();
    *params.result = uikit::Value(deferred);
}

void DatabaseCommandHandler::AreDeferredNotificationsComplete(const Params& params) {
    *params.result = uikit::Value(TQSession().AreDeferredNotificationsComplete());
}

// ---- Local profiles, through the profile service.

void DatabaseCommandHandler::GetLocalProfileList(const Params& params) {
    params.result->SetNull();
    bool unusedOnly = false;
    // Resets the flag when the argument cannot be read, so a call without one asks for the list
    // with unusedOnly false.
    if (!GFxBridgeArguments(params).Boolean(0, &unusedOnly)) unusedOnly = false;
    GFxReturnJSON(params, TQSession().GetLocalProfileList(unusedOnly));
}

void DatabaseCommandHandler::SelectLocalProfile(const Params& params) {
    params.result->SetNull();
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* id = nullptr;
    // The result is null whether or not a profile was selected, so the menu learns nothing from
    // it; a bad player index or an empty id means the session is not called.
    if (arguments.PlayerIndex(0, &player) && arguments.NonEmptyString(1, &id))
        TQSession().SelectLocalProfile(player, id);
}

void DatabaseCommandHandler::CreateNewLocalProfile(const Params& params) {
    params.result->SetNull();
    const char* name = nullptr;
    // An empty or missing name leaves the result null and creates nothing.
    if (GFxBridgeArguments(params).NonEmptyString(0, &name))
        GFxReturnJSON(params, TQSession().CreateNewLocalProfile(name));
}

void DatabaseCommandHandler::DeleteLocalProfile(const Params& params) {
    *params.result = uikit::Value(false);
    const char* id = nullptr;
    // An empty or missing id stays at false without reaching the session.
    if (GFxBridgeArguments(params).NonEmptyString(0, &id))
        *params.result = uikit::Value(TQSession().DeleteLocalProfile(id));
}

void DatabaseCommandHandler::CancelLocalProfileSelection(const Params& params) {
    params.result->SetNull();
    TQSession().CancelLocalProfileSelection();
}

// Both players leave, whichever one asked; the index only has to be one.
void DatabaseCommandHandler::ExitLocalProfile(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    if (GFxBridgeArguments(params).PlayerIndex(0, &player)) TQSession().SignOutPlayers();
}

void DatabaseCommandHandler::GetErrorDescriptionForInvalidNewLocalProfileName(
    const Params& params) {
    params.result->SetNull();
    const char* name = nullptr;
    if (!GFxBridgeArguments(params).NonEmptyString(0, &name)) return;
    const tov::utf8string reason = TQSession().GetInvalidProfileNameReason(name);
    // Null comes back both for a name without a reason against it and for an empty or missing
    // name, so null alone does not tell that a name can be used.
    if (!reason.empty()) GFxReturnText(params, reason.c_str());
}

void DatabaseCommandHandler::IsValidNewLocalProfileName(const Params& params) {
    // Three outcomes: true or false for a name that was checked, and null when there was no
    // non-empty string to check.
    params.result->SetNull();
    const char* name = nullptr;
    if (GFxBridgeArguments(params).NonEmptyString(0, &name))
        *params.result = uikit::Value(TQSession().IsValidNewLocalProfileName(name));
}

void DatabaseCommandHandler::GenerateNewLocalProfileName(const Params& params) {
    params.result->SetNull();
    GFxReturnText(params, TQSession().GenerateNewLocalProfileName().c_str());
}

void DatabaseCommandHandler::IsProfileActive(const Params& params) {
    *params.result = uikit::Value(false);
    int32_t player = 0;
    if (GFxBridgeArguments(params).PlayerIndex(0, &player))
        *params.result = uikit::Value(TQSession().IsProfileActive(player));
}

void DatabaseCommandHandler::GetPlayerProfileName(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    tov::utf8string name;
    // The name is sent only when the index is a player's and the session reports that it has a
    // name for that player; otherwise the result is null.
    if (GFxBridgeArguments(params).PlayerIndex(0, &player) &&
        TQSession().GetPlayerProfileName(player, name))
        GFxReturnText(params, name.c_str());
}

// ---- Online.

void DatabaseCommandHandler::IsUserOnline(const Params& params) {
    *params.result = uikit::Value(false);
    int32_t player = 0;
    // A bad index keeps the false set above, so the menu cannot tell it from a player who is
    // offline.
    if (GFxBridgeArguments(params).PlayerIndex(0, &player))
        *params.result = uikit::Value(TQOnline().IsPlayerOnline(player));
}

void DatabaseCommandHandler::IsSignedInGamer(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* tag = nullptr;
    if (arguments.PlayerIndex(0, &player) && arguments.NonEmptyString(1, &tag))
        *params.result = uikit::Value(TQOnline().IsSignedInGamer(player, tag));
}

// Answers false for every call and does not read its arguments.
void DatabaseCommandHandler::IsFriendOfSignedInGamer(const Params& params) {
    *params.result = uikit::Value(false);
}

// Checks its arguments; there is no gamer card to show.
void DatabaseCommandHandler::ShowGamerCard(const Params& params) {
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* tag = nullptr;
    (void)(arguments.PlayerIndex(0, &player) && arguments.NonEmptyString(1, &tag));
}

// (player, "song" or "game", board key, "World", "Friends" or "MyScore"[,
// start]): the board's key must name a song or a minigame the content has.
void DatabaseCommandHandler::RequestLeaderboardData(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* kind = nullptr;
    const char* key = nullptr;
    const char* view = nullptr;
    // The argument checks come first and cost little; an empty board key is refused here, so the
    // content is not searched for it.
    if (!arguments.CountIn(4, 5) || !arguments.PlayerIndex(0, &player) ||
        !arguments.String(1, &kind) || !arguments.NonEmptyString(2, &key) ||
        !arguments.String(3, &view) || !m_service)
        return;
    // -1 stands for a call without a start. A caller may also pass it outright, since the range
    // test below lets it through.
    double start = -1.0;
    // A fifth argument that is present but no finite number refuses the request; it does not fall
    // back to -1.
    if (arguments.CountIs(5) && !arguments.FiniteNumber(4, &start)) return;
    start = std::trunc(start);
    // The upper bound is the largest int32_t, which keeps the cast at the end defined. Because the
    // value is already truncated, -1.9 passes as -1 and -2 is refused.
    if (start < -1.0 || start > 2147483647.0) return;
    // The kind and the view are matched ignoring case but handed on as the menu wrote them, so the
    // online module may receive "SONG" as well as "song".
    const bool song = strcasecmp(kind, "song") == 0;
    if (!song && strcasecmp(kind, "game") != 0) return;
    if (strcasecmp(view, "World") != 0 && strcasecmp(view, "Friends") != 0 &&
        strcasecmp(view, "MyScore") != 0)
        return;
    // Left for last because it walks the content's list; the kind decides whether the key is
    // looked for among the song keys or the minigame names.
    if (song ? !IsResolvableSongKey(m_service, key) : !IsStrumfairGameName(m_service, key)) return;
    *params.result = uikit::Value(
        TQOnline().RequestLeaderboard(player, kind, key, view, static_cast<int32_t>(start)));
}

// (player, text, title, description): the three texts are checked, not
// passed on; the entry is the custom tone name's.
void DatabaseCommandHandler::ShowKeyboardUI(const Params& params) {
    *params.result = uikit::Value(false);
    const GFxBridgeArguments arguments(params);
    int32_t player = 0;
    const char* text = nullptr;
    const char* title = nullptr;
    const char* description = nullptr;
    // The text and the title must not be empty, while the description only has to be a string.
    if (!arguments.CountIs(4) || !arguments.PlayerIndex(0, &player) ||
        !arguments.NonEmptyString(1, &text) || !arguments.NonEmptyString(2, &title) ||
        !arguments.String(3, &description))
        return;
    *params.result = uikit::Value(TQOnline().ShowKeyboardUI());
}

// ---- The ticker.

bool DatabaseCommandHandler::DrawTickerIndex(uint32_t count, uint32_t& index) {
    // Nothing to draw from; leaving here also keeps the bag from staying empty, which would make
    // the modulo below divide by zero.
    if (count == 0) return false;
    // Refilled only once it has run out, so each index comes up once per round. A count that
    // changes in mid-round has no effect until the next refill, which is why GetNextActivityFeed
    // tests the drawn index again.
    if (m_tickerBag.empty()) {
        for (uint32_t i = 0; i < count; ++i) m_tickerBag.push_back(i);
    }
    const int drawn = g_random();
    // Brings a negative draw into range without overflow: -1 becomes 0, and INT_MIN becomes
    // INT_MAX, where plain negation would be undefined. With a bag of 0, 1, 2 a draw of 7 takes
    // position 1 and leaves 0, 2; another 7 then takes position 1 again, which is index 2.
    const size_t position = static_cast<size_t>(drawn < 0 ? -(drawn + 1) : drawn) % m_tickerBag.size();
    index = m_tickerBag[position];
    m_tickerBag.erase(m_tickerBag.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
}

// The online services' feed first; then a database ticker entry (entries of
// other platforms leave the array for good), every one shown once before
// any repeats.
void DatabaseCommandHandler::GetNextActivityFeed(const Params& params) {
    params.result->SetNull();
    int32_t player = 0;
    const GFxBridgeArguments arguments(params);
    if (!arguments.CountIs(1) || !arguments.PlayerIndex(0, &player) || params.movie == nullptr) return;
    tov::utf8string text = TQOnline().NextActivityFeed();
    // With a text from the online feed, the database is not touched: no entry is removed and the
    // bag keeps its indexes.
    if (text.empty() && m_service) {
        const JSONObjectPtr root = m_service->GetRoot();
        JSONValue* list = root != nullptr ? root->FindPath("Ticker.Entries") : nullptr;
        JSONArray* entries = list != nullptr ? list->AsArray() : nullptr;
        if (entries != nullptr) {
            // Walks from the back because a removal moves the later entries down by one; going
            // forward would skip the entry after each one removed. It also has to finish before
            // the draw, so that the count handed over is that of the entries left.
            for (uint32_t i = entries->GetCount(); i-- > 0;) {
                // Keeps the entry alive while its members are read, even as the array lets go of
                // it.
                JSONValuePtr hold;
                const JSONObject* entry = EntryAt(*entries, i, hold);
                if (IsTrueMember(entry, "IsX360Only") || IsTrueMember(entry, "IsPS3Only"))
                    entries->RemoveAt(i);
            }
            uint32_t index = 0;
            // The test after the draw is for an index left in the bag from a longer array: if 4 is
            // drawn when only three entries remain, no entry is read and the text stays empty.
            if (index < entries->GetCount() && DrawTickerIndex(entries->GetCount(), index) &&
                index < entries->GetCount()) {
                JSONValuePtr hold;
                if (const JSONObject* entry = EntryAt(*entries, index, hold))
                    entry->GetStringMember(JSONKey::Intern("Text"), text);
            }
        }
    }
    // Reached with an empty text when there is no service, no list, no entry left, or the entry
    // has no "Text"; the menu still gets a complete item to show.
    if (text.empty()) text = "ERROR: Could not find ticker data!";
    JSONObjectPtr item = new JSONObject();
    // The category and the empty heading are the same for each item; only the text varies with the
    // source.
    item->SetStringMember(JSONKey::Intern("Category"), "Default");
    item->SetStringMember(JSONKey::Intern("Heading"), "");
    item->SetStringMember(JSONKey::Intern("Text"), text.c_str());
    GFxReturnJSON(params, item);
}
