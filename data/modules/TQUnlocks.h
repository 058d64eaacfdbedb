// Unlock keys: each player's record of what is unlocked, the pending
// entries of unlocks not yet presented, the lock test every subsystem uses,
// the presentation follow-ups of an unlock, the rule passes that unlock
// whatever their rules allow, the unlock operations and the script table
// "unlocks" of "json".
//
// A key is locked, pending (an entry in the profile's
// "Unlocks.PendingEntries", matched without regard to case) or unlocked (a
// member of "Unlocks.UnlocksEntries", matched exactly). An instanced unlock
// is recorded as key, '|', instance; its static entry ("Static.Unlocks.
// Entries") is found by the text before the first '|'. A key without a
// static entry can never leave the locked state. All data lives in the
// content database's tree, so it is saved with the profile; the one cached
// value is the configuration's "UnlockAll", read on a service's first lock
// test (DatabaseService::UnlockAllCache).
//
// Points, timeline points, rules, events and recommendations go through the
// career port, the sign-in test through the session port, the achievement
// through the online port (TQModulePorts.h).
//
// Main thread only. Players are 0 and 1; any other index finds no profile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "data/modules/TQModulePorts.h"
#include "tov/Strings/utf8string.h"

class DatabaseService;
struct lua_State;

// Reads of a static or pending unlock entry. A null entry gives false for
// every text, and true for the three presentation tests.
namespace TQUnlockEntry {

// Non-empty strings only.
bool GetUnlockKey(const JSONObject* entry, tov::utf8string& out);
bool GetUnlockType(const JSONObject* entry, tov::utf8string& out);
bool GetUnlockName(const JSONObject* entry, tov::utf8string& out);
bool GetUnlockDescription(const JSONObject* entry, tov::utf8string& out);
// Dotted-path reads; non-empty only.
bool GetPresentationAsset(const JSONObject* entry, tov::utf8string& out);
bool GetPresentationModel(const JSONObject* entry, tov::utf8string& out);
// Any string, also the empty one.
bool GetFretvaultPointsAward(const JSONObject* entry, tov::utf8string& out);
// Truncated toward zero; a number that is not finite or does not fit 64
// bits counts as missing.
bool GetFretvaultPoints(const JSONObject* entry, int64_t& out);
// True unless "PlayNextEnabled" is the boolean false.
bool IsPlayNextEnabled(const JSONObject* entry);
// "PresentationType" missing or "Reward" (any case).
bool IsRewardPresentation(const JSONObject* entry);
// "PresentationType" missing, empty or "None" (any case).
bool IsNonePresentation(const JSONObject* entry);

}  // namespace TQUnlockEntry

// The rules of one static entry, built by the career port: rules it cannot
// build are left out.
class TQUnlockRules {
public:
    TQUnlockRules(const JSONObjectPtr& entry, const TQUnlockRuleContext& context);
    // The same list, read by the names "UnlockKey" and "Rules" interned by the
    // caller: for walks that build a list for many entries.
    TQUnlockRules(const JSONObjectPtr& entry, const TQUnlockRuleContext& context,
                  const JSONKeyPtr& unlockKeyName, const JSONKeyPtr& rulesName);
    const JSONObjectPtr& GetEntry() const { return m_entry; }
    const tov::utf8string& GetUnlockKey() const { return m_key; }
    bool IsEmpty() const { return m_rules.empty(); }
    // True for an empty list.
    bool AllPass() const;

private:
    JSONObjectPtr m_entry;
    tov::utf8string m_key;
    TQUnlockRuleContext m_context;
    std::vector<std::unique_ptr<ITQUnlockRule>> m_rules;
};

namespace TQUnlocks {

// ---- Bookkeeping.

// The key alone for an empty instance, else "key|instance".
tov::utf8string MakeInstancedKey(const char* key, const char* instance);
// The text before the first '|'.
tov::utf8string BaseKey(const char* key);
JSONObjectPtr GetStaticUnlockEntry(DatabaseService& database, const char* key);
// The profile's "Unlocks" object and its "PendingEntries"; null when missing.
JSONObjectPtr GetUnlocksRecord(DatabaseService& database, int32_t player);
JSONPtr<JSONArray> GetPendingEntries(DatabaseService& database, int32_t player);
bool IsRecorded(DatabaseService& database, int32_t player, const char* key, const char* instance);
bool RecordUnlock(DatabaseService& database, int32_t player, const JSONObject* entry);
bool EraseRecord(DatabaseService& database, int32_t player, const char* key, const char* instance);
JSONObjectPtr FindPendingEntry(DatabaseService& database, int32_t player, const char* key,
                               const char* instance);
JSONObjectPtr CreatePendingEntry(DatabaseService& database, const char* key, const char* instance);
JSONObjectPtr AddPendingEntry(DatabaseService& database, int32_t player, const char* key,
                              const char* instance);
bool RemovePendingEntry(DatabaseService& database, int32_t player, const JSONObject* entry);
bool DiscardPending(DatabaseService& database, int32_t player, const char* key,
                    const char* instance);
bool FlushPending(DatabaseService& database, int32_t player, const char* key, const char* instance);
void FlushPendings(DatabaseService& database, int32_t player);
bool IsLocked(DatabaseService& database, int32_t player, const char* key, const char* instance);
// Empty "Unlocks" data in both profiles; "Unlocks" joins the saved
// profile sections once.
void InitProfileUnlocks(DatabaseService& database);

// The creation times of pending entries and venue records: seconds since
// 1970 (C time by default; null restores it).
using Clock = int64_t (*)();
void SetClock(Clock clock);
int64_t Now();

// ---- Presentation follow-ups.

void AwardUnlockPoints(DatabaseService& database, const char* key, int32_t player);
void AddUnlockTimelinePoint(DatabaseService& database, const char* key, const char* instance,
                            int32_t player, const JSONObject* entry);
void ApplyPlayNextReaction(DatabaseService& database, int32_t player, const char* key,
                           const JSONObject* entry);

// ---- Rules.

TQUnlockRuleContext MakeRuleContext(DatabaseService& database, int32_t player);
bool CanRulesUnlock(DatabaseService& database, int32_t player, const char* key);
bool IsUnlockable(DatabaseService& database, int32_t player, const char* key);
// Answers whether a key left the locked state.
bool UnlockByRules(DatabaseService& database, int32_t player, const TQUnlockRules& rules);
// Pass after pass while a pass unlocked a key; true when any was.
bool ProcessUnlockRules(DatabaseService& database, int32_t player);
void ApplyAutoUnlocks(DatabaseService& database, int32_t player);
void UnlockUnlockables(DatabaseService& database, int32_t player);

// ---- Operations.

void Unlock(DatabaseService& database, int32_t player, const char* key, const char* instance);
void SilentUnlock(DatabaseService& database, int32_t player, const char* key,
                  const char* instance);
void GrantQuietly(DatabaseService& database, int32_t player, const char* key,
                  const char* instance);
// A locked key gets its pending entry, to be presented: no rule test, no
// points, no dependent unlocks.
void ForceUnlock(DatabaseService& database, int32_t player, const char* key,
                 const char* instance);
void Relock(DatabaseService& database, int32_t player, const char* key, const char* instance);
void UnlockAllNormally(DatabaseService& database, int32_t player);
bool IsSongLocked(DatabaseService& database, int32_t player, const char* songKey);
bool CollectUnlockedEventVenues(DatabaseService& database, int32_t player,
                                std::vector<JSONObjectPtr>& out);
bool GetUnlockTexts(DatabaseService& database, const char* key, tov::utf8string& type,
                    tov::utf8string& name, tov::utf8string& description);
void OnFirstEncounterComplete(DatabaseService& database, int32_t guitarClass, int32_t player);

// The table "unlocks" inside the global "json" (which must exist).
void RegisterLuaFunctions(lua_State* state);

}  // namespace TQUnlocks

// The lock test of one player over many keys (the all-songs check asks it
// of every arrangement of the catalogue): the player's records and the
// configuration's "UnlockAll" are read once, and each key's record name is
// looked up by its text in one reused buffer, never interned. Answers as
// TQUnlocks::IsLocked while the records do not change; made for walks that
// unlock nothing.
class TQUnlockLockTest {
public:
    TQUnlockLockTest(DatabaseService& database, int32_t player);
    bool IsLocked(const char* key, const char* instance = "");

private:
    DatabaseService& m_database;
    bool m_unlockAll = false;
    JSONObjectPtr m_entries;
    JSONArrayPtr m_pending;
    tov::utf8string m_name;
};

// The static unlock entry of the guitar whose "Key" is the key in
// "Guitars.Entries" (through its "UnlockKey"); null when any is missing.
JSONObjectPtr TQGetGuitarUnlockEntry(DatabaseService& database, const char* guitarKey);
