// Unlock bookkeeping, presentation follow-ups, rule passes, operations and
// the "unlocks" script table.
#include "data/modules/TQUnlocks.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <lua.hpp>

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONScriptModule.h"
#include "data/json/JSONString.h"
#include "data/modules/TQScriptTables.h"
#include "data/modules/TQVenues.h"

namespace {

// CreatePendingEntry writes this text where the static entry has no type, name or description, so
// a pending entry has a string for those three members. As a type it matches none of the kinds in
// ApplyPlayNextReaction.
constexpr const char* kNone = "{NONE}";

int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }
// This is never null, because SetClock puts SystemClock back when it is handed null. Now can
// therefore call it without a test.
TQUnlocks::Clock g_clock = &SystemClock;

JSONKeyPtr UKey(const char* name) { return JSONKey::Intern(name); }

// A member found by its name's text. The lock test reads its records this
// way: the all-songs check asks it of every arrangement of the catalogue,
// and interning a name takes the key table's lock each time. A name with a
// dot is no path here, so it goes through its key.
JSONValue* NamedMember(const JSONObject* object, const char* name) {
    if (object == nullptr || name == nullptr) return nullptr;
    // The counted pointer that GetMember returns is gone at the end of this statement. The raw
    // result is valid just as long as the object keeps the member, so callers use it at once or
    // take a reference, as NamedObject does.
    if (std::strchr(name, '.') != nullptr) return object->GetMember(UKey(name)).Get();
    return const_cast<JSONValue*>(object->FindPathConst(name));
}

JSONObjectPtr NamedObject(const JSONObject* object, const char* name) {
    JSONValue* value = NamedMember(object, name);
    // A missing member and one that is no object both give null. As NamedMember accepts a null
    // object, lookups can be chained without a test between the levels.
    return JSONObjectPtr(value != nullptr ? value->AsObject() : nullptr);
}

bool IsUnlockPlayer(int32_t player) { return player == 0 || player == 1; }

const char* UnlockOrEmpty(const char* text) { return text != nullptr ? text : ""; }

JSONObject* UnlockObject(const JSONValuePtr& value) {
    // The result is borrowed: the caller keeps the value pointer alive for as long as it uses the
    // object.
    return value != nullptr ? value->AsObject() : nullptr;
}

// A member's string text where it lies (valid while the entry holds it);
// null when the member is no string.
const char* UnlockTextAt(const JSONObject* entry, const JSONKey* name) {
    const JSONValue* value = entry != nullptr ? entry->FindMemberValue(name) : nullptr;
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    return text != nullptr ? UnlockOrEmpty(text->GetText()) : nullptr;
}

// A member that is a string; `nonEmpty` refuses the empty text. `out` is
// left as it was when the member is refused.
bool UnlockText(const JSONObject* entry, const JSONKey* name, tov::utf8string& out, bool nonEmpty) {
    const char* bytes = UnlockTextAt(entry, name);
    if (bytes == nullptr || (nonEmpty && bytes[0] == '\0')) return false;
    out.assign(bytes);
    return true;
}

bool UnlockText(const JSONObject* entry, const char* name, tov::utf8string& out, bool nonEmpty) {
    // This form interns the name on each call and so takes the key table's lock. A loop over many
    // entries should intern once and use the JSONKey form, as ProcessUnlockRules does.
    return entry != nullptr && UnlockText(entry, UKey(name).Get(), out, nonEmpty);
}

bool UnlockFlag(const JSONObject* entry, const JSONKey* name) {
    const JSONValue* value = entry != nullptr ? entry->FindMemberValue(name) : nullptr;
    const JSONBoolean* flag = value != nullptr ? value->AsBoolean() : nullptr;
    // A missing member and one of another type both read as false, so a number 1 does not set a
    // flag.
    return flag != nullptr && flag->GetValue();
}

bool UnlockFlag(const JSONObject* entry, const char* name) {
    return entry != nullptr && UnlockFlag(entry, UKey(name).Get());
}

// A number member that is finite; content numbers that are not count as
// missing.
bool UnlockNumber(const JSONObject* entry, const char* name, double& out) {
    if (entry == nullptr) return false;
    const JSONValuePtr value = entry->GetMember(UKey(name));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = number->GetValue();
    return true;
}

bool UnlockPathText(const JSONObject* entry, const char* path, tov::utf8string& out) {
    if (entry == nullptr) return false;
    // The name is followed as a path here, where a dot leads into a nested object, while
    // UnlockText treats its name as one member key.
    const JSONValue* value = entry->FindPathConst(path);
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    if (text == nullptr || text->GetText() == nullptr || text->GetText()[0] == '\0') return false;
    out.assign(text->GetText());
    return true;
}

// The values of an object's members in member order, held while a walk
// changes the tree.
std::vector<JSONValuePtr> MemberValues(const JSONObject& object) {
    std::vector<JSONValuePtr> values;
    for (const auto& member : object.GetMembers()) values.push_back(object.GetMember(member.key));
    return values;
}

int32_t GuitarClassOf(DatabaseService& database, int32_t player) {
    return database.GetEnvironment().GetPlayerGuitarClass(player);
}

JSONObjectPtr ProfileOf(DatabaseService& database, int32_t player) {
    // Players other than 0 and 1 give null before the service is asked, which makes the record
    // lookups built on this simply find nothing for them.
    return IsUnlockPlayer(player) ? database.GetProfile(player) : nullptr;
}

JSONObjectPtr UnlocksEntries(DatabaseService& database, int32_t player) {
    const JSONObjectPtr record = TQUnlocks::GetUnlocksRecord(database, player);
    return NamedObject(record.Get(), "UnlocksEntries");
}

// The follow-up steps after a pending entry was made: points, the timeline
// point and the play-next reaction (which see `stepsEntry`), then the flush
// when `flushAlways` or the pending entry has no presentation.
void FollowUp(DatabaseService& database, int32_t player, const char* key, const char* instance,
              const JSONObject* stepsEntry, const JSONObject* pending, bool flushAlways) {
    // The static entry behind the key supplies the points, while stepsEntry decides the timeline
    // point and the reaction. The flush comes last because it moves the unlock from the pending
    // list to the records; the callers hold their own reference to the pending entry, so it
    // survives that.
    TQUnlocks::AwardUnlockPoints(database, key, player);
    TQUnlocks::AddUnlockTimelinePoint(database, key, instance, player, stepsEntry);
    TQUnlocks::ApplyPlayNextReaction(database, player, key, stepsEntry);
    if (flushAlways || TQUnlockEntry::IsNonePresentation(pending))
        TQUnlocks::FlushPending(database, player, key, instance);
}

}  // namespace

// ---- Entry accessors.

bool TQUnlockEntry::GetUnlockKey(const JSONObject* entry, tov::utf8string& out) {
    return UnlockText(entry, "UnlockKey", out, true);
}
bool TQUnlockEntry::GetUnlockType(const JSONObject* entry, tov::utf8string& out) {
    return UnlockText(entry, "UnlockType", out, true);
}
bool TQUnlockEntry::GetUnlockName(const JSONObject* entry, tov::utf8string& out) {
    return UnlockText(entry, "UnlockName", out, true);
}
bool TQUnlockEntry::GetUnlockDescription(const JSONObject* entry, tov::utf8string& out) {
    return UnlockText(entry, "UnlockDescription", out, true);
}
bool TQUnlockEntry::GetPresentationAsset(const JSONObject* entry, tov::utf8string& out) {
    return UnlockPathText(entry, "PresentationAsset", out);
}
bool TQUnlockEntry::GetPresentationModel(const JSONObject* entry, tov::utf8string& out) {
    return UnlockPathText(entry, "PresentationModel", out);
}
bool TQUnlockEntry::GetFretvaultPointsAward(const JSONObject* entry, tov::utf8string& out) {
    // An empty award is accepted here, unlike an empty key, type or name, and so reaches
    // AddTemplatePoints.
    return UnlockText(entry, "FretvaultPointsAward", out, false);
}

bool TQUnlockEntry::GetFretvaultPoints(const JSONObject* entry, int64_t& out) {
    double value = 0.0;
    if (!UnlockNumber(entry, "FretvaultPoints", value)) return false;
    // Fractions are dropped first, so 99.9 counts as 99 points and 0.5 as 0, which
    // AwardUnlockPoints then does not add.
    value = std::trunc(value);
    // 2^63 itself does not fit.
    if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return false;
    out = static_cast<int64_t>(value);
    return true;
}

bool TQUnlockEntry::IsPlayNextEnabled(const JSONObject* entry) {
    // The default is true: without an entry, or when the member cannot be read as a boolean, the
    // reaction is enabled. An entry has to say false to switch it off.
    bool value = true;
    if (entry == nullptr || !entry->GetBoolMember(UKey("PlayNextEnabled"), value)) return true;
    return value;
}

bool TQUnlockEntry::IsRewardPresentation(const JSONObject* entry) {
    if (entry == nullptr) return true;
    const JSONValuePtr value = entry->GetMember(UKey("PresentationType"));
    // A missing type counts as "Reward" here and as none in IsNonePresentation. An entry without
    // the member thus gets its timeline point and is also flushed at once by FollowUp.
    if (value == nullptr) return true;
    const JSONString* text = value->AsString();
    return text != nullptr && strcasecmp(UnlockOrEmpty(text->GetText()), "Reward") == 0;
}

bool TQUnlockEntry::IsNonePresentation(const JSONObject* entry) {
    if (entry == nullptr) return true;
    const JSONValuePtr value = entry->GetMember(UKey("PresentationType"));
    if (value == nullptr) return true;
    const JSONString* text = value->AsString();
    // A type that is present but no string is neither a reward nor none, so its pending entry
    // stays in the list until something flushes it.
    if (text == nullptr) return false;
    const char* type = UnlockOrEmpty(text->GetText());
    // The empty text counts as none here but is no "Reward" above, so an empty type and a missing
    // one differ in the timeline test.
    return type[0] == '\0' || strcasecmp(type, "None") == 0;
}

// ---- Rule lists.

TQUnlockRules::TQUnlockRules(const JSONObjectPtr& entry, const TQUnlockRuleContext& context)
    : TQUnlockRules(entry, context, UKey("UnlockKey"), UKey("Rules")) {}

// The two member names come in as keys so that a walk over many entries interns them once. The
// shorter constructor interns them itself and suits a single entry.
TQUnlockRules::TQUnlockRules(const JSONObjectPtr& entry, const TQUnlockRuleContext& context,
                             const JSONKeyPtr& unlockKeyName, const JSONKeyPtr& rulesName)
    : m_entry(entry), m_context(context) {
    if (entry == nullptr) return;
    // The key stays empty when the entry has none. The lock test answers "not locked" for an empty
    // key, so a caller has to check the key before it relies on these rules.
    UnlockText(entry.Get(), unlockKeyName.Get(), m_key, true);
    // Borrowed reads: the list holds its entry, the entry its rules.
    const JSONValue* value = entry->FindMemberValue(rulesName.Get());
    const JSONArray* list = value != nullptr ? value->AsArray() : nullptr;
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        // The stored element is resolved before its type is asked, so an element that stands for
        // another value is judged by that value.
        const JSONValue* element = JSONResolved(const_cast<JSONValue*>(list->GetStoredAt(i)));
        const JSONObject* rule = element != nullptr ? element->AsObject() : nullptr;
        if (rule == nullptr) continue;
        std::unique_ptr<ITQUnlockRule> built = TQCareer().CreateUnlockRule(*rule, m_context);
        // A rule that the career service cannot build is dropped, so this list may be shorter than
        // the one in the content and may even end up empty.
        if (built != nullptr) m_rules.push_back(std::move(built));
    }
}

bool TQUnlockRules::AllPass() const {
    // One failing rule ends the walk, and an empty list passes. Callers for whom "no rules" must
    // not mean "unlocked" ask IsEmpty first, as ProcessUnlockRules does.
    for (const std::unique_ptr<ITQUnlockRule>& rule : m_rules) {
        if (!rule->Passes(m_context)) return false;
    }
    return true;
}

// ---- Bookkeeping.

tov::utf8string TQUnlocks::MakeInstancedKey(const char* key, const char* instance) {
    tov::utf8string text(UnlockOrEmpty(key));
    // With key "Song" and instance "Lead" the result is "Song|Lead"; without an instance it is
    // "Song" alone, with no trailing bar. Records and pending entries are both stored under this
    // form.
    if (instance == nullptr || instance[0] == '\0') return text;
    text += "|";
    text += instance;
    return text;
}

tov::utf8string TQUnlocks::BaseKey(const char* key) {
    const char* text = UnlockOrEmpty(key);
    // The cut is at the first bar: "Song|Lead" gives "Song", and a key without a bar comes back
    // whole.
    const char* bar = std::strchr(text, '|');
    return bar != nullptr ? tov::utf8string(text, static_cast<size_t>(bar - text))
                          : tov::utf8string(text);
}

JSONObjectPtr TQUnlocks::GetStaticUnlockEntry(DatabaseService& database, const char* key) {
    const JSONObjectPtr entries = database.GetUnlockEntries();
    if (entries == nullptr) return nullptr;
    // Instances share one static entry, so the part after the bar is dropped before the lookup.
    // Asking for "Song|Lead" finds the entry "Song".
    return NamedObject(entries.Get(), BaseKey(key).c_str());
}

JSONObjectPtr TQUnlocks::GetUnlocksRecord(DatabaseService& database, int32_t player) {
    const JSONObjectPtr profile = ProfileOf(database, player);
    return NamedObject(profile.Get(), "Unlocks");
}

JSONArrayPtr TQUnlocks::GetPendingEntries(DatabaseService& database, int32_t player) {
    const JSONObjectPtr record = GetUnlocksRecord(database, player);
    JSONValue* value = NamedMember(record.Get(), "PendingEntries");
    // A member that is no array gives null, just as a missing one does, and AddPendingEntry then
    // puts a new array in its place.
    return value != nullptr ? JSONArrayPtr(value->AsArray()) : nullptr;
}

bool TQUnlocks::IsRecorded(DatabaseService& database, int32_t player, const char* key,
                           const char* instance) {
    const JSONObjectPtr entries = UnlocksEntries(database, player);
    if (entries == nullptr) return false;
    // Member names compare byte for byte: the record matches its exact case.
    return NamedMember(entries.Get(), MakeInstancedKey(key, instance).c_str()) != nullptr;
}

bool TQUnlocks::RecordUnlock(DatabaseService& database, int32_t player, const JSONObject* entry) {
    tov::utf8string key;
    // The key is read from the entry itself, so for an instanced unlock the record gets the whole
    // "Song|Lead" form.
    if (!TQUnlockEntry::GetUnlockKey(entry, key)) return false;
    const JSONObjectPtr record = GetUnlocksRecord(database, player);
    if (record == nullptr) return false;
    JSONObjectPtr entries;
    // The inner object is made on demand, but the "Unlocks" record around it is not: without that
    // record the call fails and nothing is stored.
    if (!record->GetObjectMember(UKey("UnlocksEntries"), entries))
        entries = record->SetNewObjectMember(UKey("UnlocksEntries"));
    // The member's presence is the whole record and its value is null. Readers must test whether
    // the member exists, not what it holds, and recording a key twice changes nothing.
    entries->SetNullMember(UKey(key.c_str()));
    return true;
}

bool TQUnlocks::EraseRecord(DatabaseService& database, int32_t player, const char* key,
                            const char* instance) {
    const JSONObjectPtr entries = UnlocksEntries(database, player);
    // The name must match in exact case, as in IsRecorded, while pending entries are found without
    // regard to case.
    return entries != nullptr && entries->RemoveMember(UKey(MakeInstancedKey(key, instance).c_str()));
}

JSONObjectPtr TQUnlocks::FindPendingEntry(DatabaseService& database, int32_t player,
                                          const char* key, const char* instance) {
    const JSONArrayPtr pending = GetPendingEntries(database, player);
    if (pending == nullptr) return nullptr;
    // The full name is composed once before the walk. If two entries carry the same key, the
    // earlier one is returned.
    const tov::utf8string name = MakeInstancedKey(key, instance);
    for (uint32_t i = 0; i < pending->GetCount(); ++i) {
        const JSONValuePtr element = pending->GetAt(i);
        JSONObject* entry = UnlockObject(element);
        const JSONValue* value = NamedMember(entry, "UnlockKey");
        const JSONString* entryKey = value != nullptr ? value->AsString() : nullptr;
        const char* text = entryKey != nullptr ? entryKey->GetText() : nullptr;
        if (text != nullptr && strcasecmp(text, name.c_str()) == 0)
            return JSONObjectPtr(entry);
    }
    return nullptr;
}

JSONObjectPtr TQUnlocks::CreatePendingEntry(DatabaseService& database, const char* key,
                                            const char* instance) {
    const JSONObjectPtr source = GetStaticUnlockEntry(database, key);
    if (source == nullptr) return nullptr;
    const bool instanced = UnlockFlag(source.Get(), "IsInstanced");
    const bool hasInstance = instance != nullptr && instance[0] != '\0';
    // An instanced unlock needs an instance and a plain one must not have one. Either mismatch
    // gives null, so AddPendingEntry adds nothing and the key stays locked.
    if (instanced != hasInstance) return nullptr;

    JSONObjectPtr entry = new JSONObject();
    entry->SetStringMember(UKey("UnlockKey"), MakeInstancedKey(key, instance).c_str());
    // JSON numbers are doubles, which hold whole seconds exactly up to 2^53.
    entry->SetNumberMember(UKey("DateTime"), static_cast<double>(Now()));
    for (const char* name : {"UnlockType", "UnlockName", "UnlockDescription"}) {
        tov::utf8string text;
        entry->SetStringMember(UKey(name),
                               UnlockText(source.Get(), name, text, true) ? text.c_str() : kNone);
    }
    // The pair is written together: the reaction is wanted and has not been performed yet. Without
    // the flag in the static entry both members are left out.
    if (UnlockFlag(source.Get(), "PlayNextEnabled")) {
        entry->SetBoolMember(UKey("PlayNextEnabled"), true);
        entry->SetBoolMember(UKey("PlayNextPerformed"), false);
    }
    for (const char* name : {"PresentationType", "PresentationLocation"}) {
        tov::utf8string text;
        if (UnlockText(source.Get(), name, text, false))
            entry->SetStringMember(UKey(name), text.c_str());
    }
    double priority = 0.0;
    if (UnlockNumber(source.Get(), "PresentationPriority", priority))
        entry->SetNumberMember(UKey("PresentationPriority"), priority);
    return entry;
}

JSONObjectPtr TQUnlocks::AddPendingEntry(DatabaseService& database, int32_t player,
                                         const char* key, const char* instance) {
    // An entry that already waits is returned as it is, with its first DateTime, so adding the
    // same unlock twice does not list it twice.
    if (JSONObjectPtr found = FindPendingEntry(database, player, key, instance)) return found;
    const JSONObjectPtr record = GetUnlocksRecord(database, player);
    if (record == nullptr) return nullptr;
    JSONArrayPtr pending = GetPendingEntries(database, player);
    // The array is created before it is known whether an entry can be built, so a failed call may
    // still leave an empty "PendingEntries" behind. A lock test made earlier would not see that
    // array.
    if (pending == nullptr) pending = record->SetNewArrayMember(UKey("PendingEntries"));
    JSONObjectPtr entry = CreatePendingEntry(database, key, instance);
    if (entry != nullptr) pending->Append(JSONValuePtr(entry.Get()));
    return entry;
}

bool TQUnlocks::RemovePendingEntry(DatabaseService& database, int32_t player,
                                   const JSONObject* entry) {
    const JSONArrayPtr pending = GetPendingEntries(database, player);
    return pending != nullptr && entry != nullptr &&
           pending->Remove(const_cast<JSONObject*>(entry));
}

bool TQUnlocks::DiscardPending(DatabaseService& database, int32_t player, const char* key,
                               const char* instance) {
    const JSONObjectPtr entry = FindPendingEntry(database, player, key, instance);
    // The entry is dropped without being recorded, so the key is locked again unless it was
    // recorded earlier. FlushPending is the counterpart that keeps the unlock.
    return entry != nullptr && RemovePendingEntry(database, player, entry.Get());
}

bool TQUnlocks::FlushPending(DatabaseService& database, int32_t player, const char* key,
                             const char* instance) {
    const JSONObjectPtr entry = FindPendingEntry(database, player, key, instance);
    if (entry == nullptr) return false;
    // The record is written before the pending entry goes, so the unlock does not pass through a
    // state where it is in neither place. The record takes the spelling of the pending entry,
    // which may differ in case from the key passed in.
    if (!IsRecorded(database, player, key, instance)) RecordUnlock(database, player, entry.Get());
    return RemovePendingEntry(database, player, entry.Get());
}

void TQUnlocks::FlushPendings(DatabaseService& database, int32_t player) {
    const JSONArrayPtr pending = GetPendingEntries(database, player);
    if (pending == nullptr) return;
    while (pending->GetCount() != 0) {
        const uint32_t before = pending->GetCount();
        // The counted pointer keeps the element alive while FlushPending takes it out of the
        // array.
        const JSONValuePtr first = pending->GetAt(0);
        tov::utf8string key;
        // The stored key already contains its instance, as in "Song|Lead", so it is passed whole
        // with an empty instance. An element without a key is removed below without being
        // recorded.
        const bool flushed = TQUnlockEntry::GetUnlockKey(UnlockObject(first), key) &&
                             FlushPending(database, player, key.c_str(), "");
        // Whatever the element was, the array gets shorter every round.
        if (!flushed || pending->GetCount() >= before) pending->RemoveAt(0);
    }
}

bool TQUnlocks::IsLocked(DatabaseService& database, int32_t player, const char* key,
                         const char* instance) {
    // An empty key means that nothing guards the item, so it counts as open.
    if (key == nullptr || key[0] == '\0') return false;
    // The test object is built for this one question. Code that asks about many keys should keep
    // one TQUnlockLockTest, which looks up the player's records once.
    return TQUnlockLockTest(database, player).IsLocked(key, instance);
}

TQUnlockLockTest::TQUnlockLockTest(DatabaseService& database, int32_t player)
    : m_database(database) {
    int8_t& unlockAll = database.UnlockAllCache();
    // The cache lives in the database service: a negative value means not read yet, 0 off and 1
    // on. The setting is read from the configuration once, so a later change there shows only
    // after the cache is made negative again.
    if (unlockAll < 0) {
        bool value = false;
        const JSONObjectPtr config = database.GetConfig();
        if (config == nullptr || !config->GetBoolMember(UKey("UnlockAll"), value)) value = false;
        unlockAll = value ? 1 : 0;
    }
    m_unlockAll = unlockAll == 1;
    // With everything unlocked the answer no longer depends on the player, so the records are not
    // looked up and both members stay null.
    if (m_unlockAll) return;
    m_entries = UnlocksEntries(database, player);
    m_pending = TQUnlocks::GetPendingEntries(database, player);
}

bool TQUnlockLockTest::IsLocked(const char* key, const char* instance) {
    if (key == nullptr || key[0] == '\0') return false;
    // Even in this mode a key without a static entry stays locked. An instanced key such as
    // "Song|Lead" is judged by its base entry "Song".
    if (m_unlockAll) return TQUnlocks::GetStaticUnlockEntry(m_database, key) == nullptr;
    // The key itself names the record unless an instance follows it.
    const char* name = key;
    if (instance != nullptr && instance[0] != '\0') {
        // The name is built in a member so that its buffer can be reused from one question to the
        // next. It must keep the same form as MakeInstancedKey, or instanced records would no
        // longer be found.
        m_name.assign(key);
        m_name += "|";
        m_name += instance;
        name = m_name.c_str();
    }
    // Recorded: matched exactly.
    if (m_entries != nullptr && NamedMember(m_entries.Get(), name) != nullptr) return false;
    // Pending: matched without regard to case.
    for (uint32_t i = 0; m_pending != nullptr && i < m_pending->GetCount(); ++i) {
        const JSONValue* value = NamedMember(UnlockObject(m_pending->GetAt(i)), "UnlockKey");
        const JSONString* entryKey = value != nullptr ? value->AsString() : nullptr;
        const char* text = entryKey != nullptr ? entryKey->GetText() : nullptr;
        if (text != nullptr && strcasecmp(text, name) == 0) return false;
    }
    // The answer is "locked" for whatever was found in neither place, which includes keys that the
    // unlock content does not know. A pending unlock already counts as open, before it is
    // presented or recorded.
    return true;
}

void TQUnlocks::InitProfileUnlocks(DatabaseService& database) {
    for (int32_t player = 0; player < DatabaseService::kPlayerCount; ++player) {
        const JSONObjectPtr profile = database.GetProfile(player);
        if (profile == nullptr) continue;
        // A player without a profile is skipped; the others start with an empty record object and
        // an empty pending array, so later lookups find both.
        const JSONObjectPtr unlocks = profile->SetNewObjectMember(UKey("Unlocks"));
        unlocks->SetNewObjectMember(UKey("UnlocksEntries"));
        unlocks->SetNewArrayMember(UKey("PendingEntries"));
    }
    // The member name is registered once, after the loop, because it applies to profiles in
    // general and not to one player.
    database.AddPersistedProfileMember("Unlocks");
}

void TQUnlocks::SetClock(Clock clock) { g_clock = clock != nullptr ? clock : &SystemClock; }
int64_t TQUnlocks::Now() { return g_clock(); }

// ---- Presentation follow-ups.

void TQUnlocks::AwardUnlockPoints(DatabaseService& database, const char* key, int32_t player) {
    // The points are read from the static entry, since CreatePendingEntry does not copy them into
    // the pending one.
    const JSONObjectPtr entry = GetStaticUnlockEntry(database, key);
    if (entry == nullptr) return;
    int64_t points = 0;
    // Points are only ever added.
    if (TQUnlockEntry::GetFretvaultPoints(entry.Get(), points) && points > 0)
        TQCareer().AddPoints(player, GuitarClassOf(database, player), static_cast<uint64_t>(points));
    tov::utf8string award;
    // The template award comes on top of the plain points; an entry that has both gives both.
    if (TQUnlockEntry::GetFretvaultPointsAward(entry.Get(), award))
        TQCareer().AddTemplatePoints(player, award.c_str());
}

void TQUnlocks::AddUnlockTimelinePoint(DatabaseService& database, const char* key,
                                       const char* instance, int32_t player,
                                       const JSONObject* entry) {
    const JSONObjectPtr source = GetStaticUnlockEntry(database, key);
    tov::utf8string text;
    // One of three signs is enough: the entry presents as a reward, or the static entry has an
    // icon or a timeline label. The text itself is thrown away, and a missing static entry makes
    // the last two fail.
    const bool marked = TQUnlockEntry::IsRewardPresentation(entry) ||
                        UnlockText(source.Get(), "PresentationIcon", text, true) ||
                        UnlockText(source.Get(), "TimelinePointLabel", text, true);
    if (marked)
        TQCareer().AddUnlockTimelinePoint(player, key, UnlockOrEmpty(instance),
                                          GuitarClassOf(database, player));
}

void TQUnlocks::ApplyPlayNextReaction(DatabaseService& database, int32_t player, const char* key,
                                      const JSONObject* entry) {
    if (!TQUnlockEntry::IsPlayNextEnabled(entry)) return;
    tov::utf8string type;
    if (!TQUnlockEntry::GetUnlockType(entry, type)) return;
    // Types compare in exact case here, unlike the presentation types.
    if (type == "NewVenue") {
        tov::utf8string venue;
        if (TQVenues::GetVenueKeyForUnlock(key, venue, database) && !venue.empty())
            TQCareer().SpawnVenueEvent(player, venue.c_str());
        // A venue unlock ends here even when no venue was found for it, so it does not turn into a
        // recommendation.
        return;
    }
    // These texts are compared byte for byte with the "UnlockType" of the content. Changing a
    // spelling here alone would silently stop the recommendation for that type.
    static const char* const kRecommended[] = {"GameMode",        "GameMenu", "GameStrumfair",
                                               "GameChalenge",    "SongArrangement",
                                               "Pedal",           "Guitar"};
    for (const char* kind : kRecommended) {
        if (type == kind) {
            TQCareer().AddUnlockRecommendation(player, key);
            return;
        }
    }
}

// ---- Rules.

TQUnlockRuleContext TQUnlocks::MakeRuleContext(DatabaseService& database, int32_t player) {
    // The context is a snapshot: points or rank won after this call show only in a context made
    // later.
    TQUnlockRuleContext context;
    context.database = &database;
    context.player = player;
    context.guitarClass = GuitarClassOf(database, player);
    const uint64_t points = database.GetFretvaultPoints(player, context.guitarClass);
    // A total above INT64_MAX is capped. A plain cast of 2^63 would come out negative, and a rule
    // that asks for a minimum would then fail for the richest player.
    context.points = points > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(points);
    context.rank = TQCareer().GetRankIndex(player);
    return context;
}

bool TQUnlocks::CanRulesUnlock(DatabaseService& database, int32_t player, const char* key) {
    const JSONObjectPtr entries = database.GetUnlockEntries();
    if (entries == nullptr || key == nullptr) return false;
    // The whole key is the path: an instanced key finds no entry.
    JSONValue* value = JSONResolved(entries->FindPath(key));
    JSONObject* found = value != nullptr ? value->AsObject() : nullptr;
    if (found == nullptr) return false;
    const JSONObjectPtr entry(found);
    const TQUnlockRuleContext context = MakeRuleContext(database, player);
    // These two kinds pass without their rules being looked at: an instanced or automatic entry
    // can be unlocked on request at once.
    if (UnlockFlag(found, "IsInstanced") || UnlockFlag(found, "AutoUnlock")) return true;
    const TQUnlockRules rules(entry, context);
    // An entry without rules may be unlocked on request, whereas ProcessUnlockRules does not
    // unlock such an entry by itself unless it is automatic.
    return rules.IsEmpty() || rules.AllPass();
}

bool TQUnlocks::IsUnlockable(DatabaseService& database, int32_t player, const char* key) {
    // The question is asked without an instance, so an instanced key is judged by its plain name.
    return IsLocked(database, player, key, "") && CanRulesUnlock(database, player, key);
}

bool TQUnlocks::UnlockByRules(DatabaseService& database, int32_t player,
                              const TQUnlockRules& rules) {
    // The pointer reaches into the rules object, which has to outlive the calls below.
    const char* key = rules.GetUnlockKey().c_str();
    // This must be read before the pending entry is added, since adding it is what opens the key.
    const bool wasLocked = IsLocked(database, player, key, "");
    const JSONObjectPtr pending = AddPendingEntry(database, player, key, "");
    if (pending == nullptr) return false;
    // The static entry is passed for the follow-up steps and the pending one only for the flush
    // decision. Unlock and SilentUnlock pass the pending entry for both.
    FollowUp(database, player, key, "", rules.GetEntry().Get(), pending.Get(), false);
    // True means that this call took the key from locked to open. A key that was open before gives
    // false, which keeps it from counting as progress in ProcessUnlockRules.
    return wasLocked && !IsLocked(database, player, key, "");
}

bool TQUnlocks::ProcessUnlockRules(DatabaseService& database, int32_t player) {
    const JSONObjectPtr entries = database.GetUnlockEntries();
    if (entries == nullptr) return false;
    // The entries are held in a list of their own because the unlock steps run career code that
    // may change the tree during the walk.
    const std::vector<JSONValuePtr> values = MemberValues(*entries);
    // Every entry is read by these names: interned once for the run, not
    // once per entry and pass (each interning takes the key table's lock).
    const JSONKeyPtr instancedName = UKey("IsInstanced");
    const JSONKeyPtr manualName = UKey("UseManualRuleProcessing");
    const JSONKeyPtr unlockKeyName = UKey("UnlockKey");
    const JSONKeyPtr automaticName = UKey("AutoUnlock");
    const JSONKeyPtr rulesName = UKey("Rules");
    bool unlockedAny = false;
    bool changed = true;
    // A pass counts as changed only when a key left the locked state: an
    // entry whose key can get no pending entry stays locked and would
    // otherwise make every pass count.
    while (changed) {
        changed = false;
        // The context is made once per pass, so points won in a pass reach the rules in the next
        // one. If unlocking A gives 100 points and B asks for them, B opens in the second pass,
        // and a third pass that changes nothing ends the loop.
        const TQUnlockRuleContext context = MakeRuleContext(database, player);
        // The player's records are found once for the stretch of a pass in
        // which nothing is unlocked; an unlock step may change or replace
        // them, so the test is made anew after each.
        std::optional<TQUnlockLockTest> locks;
        locks.emplace(database, player);
        for (const JSONValuePtr& value : values) {
            JSONObject* entry = UnlockObject(value);
            // Instanced entries are left out because their key alone names no single unlock, and
            // entries marked for manual processing wait for an explicit call.
            if (entry == nullptr || UnlockFlag(entry, instancedName.Get()) ||
                UnlockFlag(entry, manualName.Get()))
                continue;
            // Read in place: the entry outlives the test.
            const char* key = UnlockTextAt(entry, unlockKeyName.Get());
            if (key == nullptr || key[0] == '\0' || !locks->IsLocked(key, "")) continue;
            const bool automatic = UnlockFlag(entry, automaticName.Get());
            // The rules are built even for an automatic entry, because UnlockByRules takes the key
            // and the static entry from this object.
            const TQUnlockRules rules(JSONObjectPtr(entry), context, unlockKeyName, rulesName);
            // An automatic entry skips its rules. For the others an empty list blocks the unlock,
            // so an entry without rules does not open just because nothing forbids it.
            if (!automatic && (rules.IsEmpty() || !rules.AllPass())) continue;
            const bool unlocked = UnlockByRules(database, player, rules);
            // The test is renewed after a failed unlock as well, as AddPendingEntry may have
            // created the pending array that the old test does not know.
            locks.emplace(database, player);
            if (unlocked) {
                changed = true;
                unlockedAny = true;
            }
        }
    }
    return unlockedAny;
}

void TQUnlocks::ApplyAutoUnlocks(DatabaseService& database, int32_t player) {
    const JSONObjectPtr unlocks = database.GetUnlocks();
    const JSONValuePtr value =
        unlocks != nullptr ? unlocks->GetMember(UKey("AutoUnlocks")) : JSONValuePtr();
    const JSONArray* keys = value != nullptr ? value->AsArray() : nullptr;
    if (keys == nullptr) return;
    const JSONArrayPtr hold(const_cast<JSONArray*>(keys));
    for (uint32_t i = 0; i < keys->GetCount(); ++i) {
        const JSONValuePtr element = keys->GetAt(i);
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        if (text == nullptr || UnlockOrEmpty(text->GetText())[0] == '\0') continue;
        // SilentUnlock returns at once for a key that is already open, so running the list again
        // gives no second award of points.
        SilentUnlock(database, player, text->GetText(), "");
    }
}

void TQUnlocks::UnlockUnlockables(DatabaseService& database, int32_t player) {
    // A player who is not signed in gets nothing, not even the automatic unlocks.
    if (!IsUnlockPlayer(player) || !TQSession().IsProfileSignedIn(player)) return;
    // The listed keys go first, so the rule passes already see them as open and count the points
    // they brought.
    ApplyAutoUnlocks(database, player);
    // The refresh depends on the rule passes alone; keys opened by ApplyAutoUnlocks do not cause
    // it.
    if (ProcessUnlockRules(database, player)) database.ForceProfileRefresh(player);
}

// ---- Operations.

void TQUnlocks::Unlock(DatabaseService& database, int32_t player, const char* key,
                       const char* instance) {
    // A key that is already open ends the call here, so the points and the timeline point are not
    // given again.
    if (!IsLocked(database, player, key, instance)) return;
    // The rules are looked up by the key without its instance, because CanRulesUnlock finds no
    // entry for a joined "Song|Lead".
    if (!CanRulesUnlock(database, player, key)) return;
    const JSONObjectPtr pending = AddPendingEntry(database, player, key, instance);
    if (pending == nullptr) return;
    // Whether the unlock is still pending after this depends on its type: one without a
    // presentation is recorded at once, another stays in the list to be shown.
    FollowUp(database, player, key, instance, pending.Get(), pending.Get(), false);
}

void TQUnlocks::SilentUnlock(DatabaseService& database, int32_t player, const char* key,
                             const char* instance) {
    if (!IsLocked(database, player, key, instance)) return;
    const JSONObjectPtr pending = AddPendingEntry(database, player, key, instance);
    if (pending == nullptr) return;
    // The rules are not consulted, but the points, the timeline point and the reaction still
    // happen. The last argument forces the flush, so the unlock is recorded and there is nothing
    // left to present.
    FollowUp(database, player, key, instance, pending.Get(), pending.Get(), true);
}

void TQUnlocks::GrantQuietly(DatabaseService& database, int32_t player, const char* key,
                             const char* instance) {
    if (!IsLocked(database, player, key, instance)) return;
    // FollowUp is left out: the key is recorded without points, timeline point or recommendation.
    if (AddPendingEntry(database, player, key, instance) != nullptr)
        FlushPending(database, player, key, instance);
}

void TQUnlocks::ForceUnlock(DatabaseService& database, int32_t player, const char* key,
                            const char* instance) {
    // The rules are skipped and no follow-up runs; the entry stays pending, which is enough to
    // open the key.
    if (IsLocked(database, player, key, instance))
        (void)AddPendingEntry(database, player, key, instance);
}

void TQUnlocks::Relock(DatabaseService& database, int32_t player, const char* key,
                       const char* instance) {
    if (IsLocked(database, player, key, instance)) return;
    // Both places are cleared, because a key is open if it is either pending or recorded. Removing
    // one alone could leave it open.
    DiscardPending(database, player, key, instance);
    EraseRecord(database, player, key, instance);
}

void TQUnlocks::UnlockAllNormally(DatabaseService& database, int32_t player) {
    if (const JSONObjectPtr entries = database.GetUnlockEntries()) {
        // One walk over a snapshot: each entry is looked at once.
        for (const JSONValuePtr& value : MemberValues(*entries)) {
            const JSONObject* entry = UnlockObject(value);
            tov::utf8string full;
            if (!TQUnlockEntry::GetUnlockKey(entry, full)) continue;
            // A key such as "Song|Lead" is split into "Song" and "Lead". Passed whole, it would
            // reach CreatePendingEntry without an instance and be refused for an instanced entry.
            const char* bar = std::strchr(full.c_str(), '|');
            const tov::utf8string key = BaseKey(full.c_str());
            const tov::utf8string instance(bar != nullptr ? bar + 1 : "");
            tov::utf8string type;
            // An entry without a type is skipped, but one whose type is the empty text goes on.
            if (!UnlockText(entry, "UnlockType", type, false)) continue;
            // Gear is left out of this walk. Of these types, the second half brings in the rare
            // pedals, through the unlock key in the pedal list.
            if (type == "Amp" || type == "Cabinet" || type == "Pedal") continue;
            if (IsLocked(database, player, key.c_str(), instance.c_str()))
                AddPendingEntry(database, player, key.c_str(), instance.c_str());
        }
    }
    const JSONObjectPtr pedals = database.GetPedals();
    const JSONValuePtr list = pedals != nullptr ? pedals->GetMember(UKey("Entries")) : JSONValuePtr();
    const JSONArray* entries = list != nullptr ? list->AsArray() : nullptr;
    if (entries == nullptr) return;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* pedal = UnlockObject(element);
        tov::utf8string key;
        // Both helpers accept null, so an element that is no object is skipped here as well.
        if (!UnlockFlag(pedal, "Rare") || !UnlockText(pedal, "UnlockKey", key, true)) continue;
        if (IsLocked(database, player, key.c_str(), ""))
            AddPendingEntry(database, player, key.c_str(), "");
    }
}

bool TQUnlocks::IsSongLocked(DatabaseService& database, int32_t player, const char* songKey) {
    const JSONObjectPtr unlocks = database.GetUnlocks();
    const JSONValuePtr value =
        unlocks != nullptr ? unlocks->GetMember(UKey("SongKeys")) : JSONValuePtr();
    const JSONArray* keys = value != nullptr ? value->AsArray() : nullptr;
    // A song is locked only if it stands in "SongKeys". Without that list nothing is, although
    // IsLocked alone would call an unknown key locked.
    if (keys == nullptr || songKey == nullptr) return false;
    for (uint32_t i = 0; i < keys->GetCount(); ++i) {
        const JSONValuePtr element = keys->GetAt(i);
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        // The comparison is exact, so an entry in another case does not lock the song.
        if (text == nullptr || std::strcmp(UnlockOrEmpty(text->GetText()), songKey) != 0) continue;
        if (IsLocked(database, player, songKey, "")) return true;
    }
    return false;
}

bool TQUnlocks::CollectUnlockedEventVenues(DatabaseService& database, int32_t player,
                                           std::vector<JSONObjectPtr>& out) {
    // The list is emptied before anything can fail. False means that there is no catalogue, while
    // true with an empty list means that no event venue is open yet.
    out.clear();
    const JSONArrayPtr venues = TQVenueCatalog::GetEntries(database);
    if (venues == nullptr) return false;
    for (uint32_t i = 0; i < venues->GetCount(); ++i) {
        const JSONValuePtr element = venues->GetAt(i);
        JSONObject* venue = UnlockObject(element);
        tov::utf8string key;
        // A venue without an unlock key is left out, although IsLocked would call an empty key
        // open.
        if (!UnlockFlag(venue, "EventAllowed") || !UnlockText(venue, "UnlockKey", key, true))
            continue;
        if (!IsLocked(database, player, key.c_str(), "")) out.push_back(JSONObjectPtr(venue));
    }
    return true;
}

bool TQUnlocks::GetUnlockTexts(DatabaseService& database, const char* key, tov::utf8string& type,
                               tov::utf8string& name, tov::utf8string& description) {
    const JSONObjectPtr entry = GetStaticUnlockEntry(database, key);
    // The reads stop at the first missing text, so after false the earlier outputs may already
    // hold new values. Callers should use them only after true.
    return entry != nullptr && TQUnlockEntry::GetUnlockType(entry.Get(), type) &&
           TQUnlockEntry::GetUnlockName(entry.Get(), name) &&
           TQUnlockEntry::GetUnlockDescription(entry.Get(), description);
}

void TQUnlocks::OnFirstEncounterComplete(DatabaseService& database, int32_t guitarClass,
                                         int32_t player) {
    // Class 2 has a key of its own; the other classes share the second one.
    const char* key = guitarClass == 2 ? "BassSoundcheckCompleted" : "FirstEncounterComplete";
    TQCareer().AddMilestonePoint(player, "Milestone", "FirstEncounter");
    // The milestone and the achievement do not depend on the lock state, so they are reported
    // again on a repeated call, while the unlock below is not.
    TQOnline().SetAchievement(0, 21);
    // Unlock still asks the rules, so the key may stay locked after this line.
    if (IsLocked(database, player, key, "")) Unlock(database, player, key, "");
    const JSONObjectPtr context = new JSONObject();
    context->SetStringMember(UKey("InitialScreen"), "SCR_PlayNext_Root");
    // The context is set after the unlock, so the menu it names is entered with the new state in
    // place.
    database.SetMenuContext(context.Get(), false);
}

JSONObjectPtr TQGetGuitarUnlockEntry(DatabaseService& database, const char* guitarKey) {
    const JSONObjectPtr guitars = database.GetGuitarsRoot();
    const JSONValuePtr list = guitars != nullptr ? guitars->GetMember(UKey("Entries")) : JSONValuePtr();
    const JSONArray* entries = list != nullptr ? list->AsArray() : nullptr;
    if (entries == nullptr || guitarKey == nullptr) return nullptr;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr element = entries->GetAt(i);
        const JSONObject* guitar = UnlockObject(element);
        tov::utf8string key;
        // The guitar is found by its "Key" in exact case; its "UnlockKey" then leads to the static
        // entry.
        if (!UnlockText(guitar, "Key", key, false) || key != guitarKey) continue;
        tov::utf8string unlockKey;
        // The first guitar with a matching key decides. If it has no unlock key the answer is
        // null, and later entries are not tried.
        if (!TQUnlockEntry::GetUnlockKey(guitar, unlockKey)) return nullptr;
        return TQUnlocks::GetStaticUnlockEntry(database, unlockKey.c_str());
    }
    return nullptr;
}

// ---- The "unlocks" script table. Arguments are read before any counted
// value lives: a raised argument error unwinds with longjmp.

namespace {

// A number (or a numeric string) truncated toward zero; false otherwise.
bool ScriptPlayerArgument(lua_State* state, int index, int32_t& player) {
    if (!lua_isnumber(state, index)) return false;
    const double value = std::trunc(lua_tonumber(state, index));
    // The test is written as a negated range so that NaN is refused as well: both comparisons are
    // false for it, whereas testing for "too small or too large" would let it pass.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return false;
    player = static_cast<int32_t>(value);
    return true;
}

const char* ScriptInstance(lua_State* state, int index) {
    const int type = lua_type(state, index);
    // Types are checked by hand so that nil, a table or a missing argument gives the empty
    // instance instead of an error.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return "";
    // For a number lua_tostring converts the value on the stack in place. The pointer stays valid
    // while the argument is on the stack, which covers the whole call.
    return lua_tostring(state, index);
}

// This holds plain values and borrowed pointers only, with no destructor to run. It must stay so,
// because the error raised by luaL_checkstring jumps out of ReadKeyCall past the caller's frame.
struct KeyCall {
    DatabaseService* database = nullptr;
    int32_t player = -1;
    const char* key = nullptr;
    const char* instance = "";
};

// Player, key and instance read; false (nothing to do) without a service,
// for a player argument that is no number or a player other than 0 and 1.
bool ReadKeyCall(lua_State* state, KeyCall& call) {
    call.database = GetDatabaseService();
    if (call.database == nullptr) return false;
    if (!ScriptPlayerArgument(state, 1, call.player)) return false;
    // This raises a script error when the key is no string or number. The range of the player is
    // tested after it, so player 5 without a key raises the error, while player 5 with a key
    // quietly does nothing.
    call.key = luaL_checkstring(state, 2);
    call.instance = ScriptInstance(state, 3);
    return IsUnlockPlayer(call.player);
}

bool ReadPlayerCall(lua_State* state, DatabaseService*& database, int32_t& player) {
    database = GetDatabaseService();
    if (database == nullptr) return false;
    // The player is written even when it is then refused, so callers rely on the result and not on
    // the value.
    return ScriptPlayerArgument(state, 1, player) && IsUnlockPlayer(player);
}

int LuaGetStaticUnlockEntry(lua_State* state) {
    // The argument is checked before the entry pointer exists, as a raised error would skip its
    // release.
    const char* key = luaL_checkstring(state, 1);
    DatabaseService* database = GetDatabaseService();
    if (database == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const JSONObjectPtr entry = TQUnlocks::GetStaticUnlockEntry(*database, key);
    JSONScriptPush(state, entry.Get());
    return 1;
}

int LuaIsLocked(lua_State* state) {
    KeyCall call;
    // Returning no value lets the script tell "could not ask" from a real false, since an
    // assignment then receives nil.
    if (!ReadKeyCall(state, call)) return 0;
    lua_pushboolean(state, TQUnlocks::IsLocked(*call.database, call.player, call.key, call.instance));
    return 1;
}

int LuaIsUnlockable(lua_State* state) {
    KeyCall call;
    if (!ReadKeyCall(state, call)) return 0;
    // The instance was read but plays no part: IsUnlockable asks about the key alone.
    lua_pushboolean(state, TQUnlocks::IsUnlockable(*call.database, call.player, call.key));
    return 1;
}

// The operation is a template argument, so each one becomes a plain C function of its own that Lua
// can register, with no lookup at call time.
template <void (*Operation)(DatabaseService&, int32_t, const char*, const char*)>
int LuaKeyOperation(lua_State* state) {
    KeyCall call;
    if (ReadKeyCall(state, call)) Operation(*call.database, call.player, call.key, call.instance);
    return 0;
}

// FlushPending returns a bool and so does not fit the template's void signature. This wrapper
// drops the result.
void FlushPendingOperation(DatabaseService& database, int32_t player, const char* key,
                           const char* instance) {
    TQUnlocks::FlushPending(database, player, key, instance);
}

template <void (*Operation)(DatabaseService&, int32_t)>
int LuaPlayerOperation(lua_State* state) {
    DatabaseService* database = nullptr;
    int32_t player = -1;
    if (ReadPlayerCall(state, database, player)) Operation(*database, player);
    return 0;
}

}  // namespace

void TQUnlocks::RegisterLuaFunctions(lua_State* state) {
    // The null pair ends the list, as is usual for luaL_Reg arrays, so new functions go above it.
    // The names are what scripts call, and changing one breaks those scripts.
    static const luaL_Reg kFunctions[] = {
        {"GetStaticUnlockEntry", &LuaGetStaticUnlockEntry},
        {"IsLocked", &LuaIsLocked},
        {"IsUnlockable", &LuaIsUnlockable},
        {"Unlock", &LuaKeyOperation<&TQUnlocks::Unlock>},
        {"FlushPending", &LuaKeyOperation<&FlushPendingOperation>},
        {"SilentUnlock", &LuaKeyOperation<&TQUnlocks::SilentUnlock>},
        {"UnlockUnlockables", &LuaPlayerOperation<&TQUnlocks::UnlockUnlockables>},
        {"FlushPendings", &LuaPlayerOperation<&TQUnlocks::FlushPendings>},
        {"UnlockAllNormally", &LuaPlayerOperation<&TQUnlocks::UnlockAllNormally>},
        {nullptr, nullptr},
    };
    TQRegisterScriptTable(state, "unlocks", kFunctions);
}
