/*
 * Offers null-tolerant access to the statistics, the configuration and the content tables, so that
 * callers need not test each step. Reads start from the world's database or from an object the
 * caller fetched, and fall back to null, zero, empty or a given default when something is missing.
 * NumberAt carries the number reads, and the 32-bit ones saturate or convert on top of it. Nothing
 * is kept between calls.
 */
#include "game/career/stats/TQStatsReads.h"

#include "data/json/JSONBindingValue.h"
#include "data/modules/TQUnlocks.h"
#include "tov/Math/ID128.h"
#include "tov/System/TextHelpers.h"

namespace {

JSONObjectPtr EntryObjectOf(const JSONValuePtr& value) {
    return JSONObjectPtr(value != nullptr ? value->AsObject() : nullptr);
}

}  // namespace

JSONObjectPtr TQStatsReads::Stats(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetProfileStats(player, guitarClass) : nullptr;
}

JSONObjectPtr TQStatsReads::Config(ITQCareerWorld& world) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr ? database->GetStatsConfig() : nullptr;
}

// Leaves out untouched on failure, so a caller may preset its default there. A null object is
// accepted, which lets the result of Stats or Config be passed on unchecked.
bool TQStatsReads::NumberAt(const JSONObject* object, const char* path, double& out) {
    if (object == nullptr || path == nullptr) return false;
    const JSONValue* value = object->FindPathConst(path);
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    out = number->GetValue();
    return true;
}

// Narrows in two steps, first to a 64-bit count and then to 32 bits: 5000000000 reads as
// 4294967295 rather than wrapping to 705032704.
uint32_t TQStatsReads::UInt32At(const JSONObject* object, const char* path) {
    double value = 0.0;
    if (!NumberAt(object, path, value)) return 0;
    const uint64_t count = TQCareerNumbers::ToCount(value);
    return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

// The fallback covers only a missing or non-numeric value; a stored 0 is returned as 0 even when
// missing is something else.
int32_t TQStatsReads::Int32At(const JSONObject* object, const char* path, int32_t missing) {
    double value = 0.0;
    return NumberAt(object, path, value) ? TQCareerNumbers::ToInt32(value) : missing;
}

void TQStatsReads::SetNumber(JSONObject& object, const char* path, double value) {
    object.SetPath(path, JSONValuePtr(JSONNumber::Create(value).Get()));
}

// A null text is stored as an empty string, so the member exists afterwards either way.
void TQStatsReads::SetText(JSONObject& object, const char* path, const char* text) {
    object.SetPath(path, JSONValuePtr(new JSONString(text != nullptr ? text : "")));
}

// The name is a direct member, not a dotted path as in NumberAt.
bool TQStatsReads::Flag(const JSONObject* object, const char* name) {
    bool value = false;
    return object != nullptr && object->GetBoolMember(JSONKey::Intern(name), value) && value;
}

tov::utf8string TQStatsReads::Text(const JSONObject* object, const char* name) {
    tov::utf8string text;
    if (object != nullptr) object->GetStringMember(JSONKey::Intern(name), text);
    return text;
}

bool TQStatsReads::Named(const tov::utf8string& text, const char* name) {
    return tov::Stricmp(text.c_str(), name) == 0;
}

// The table argument is a path to the owner, and "Entries" is looked up below it. The pointers
// refer to the table's own objects, so a write through one changes the table. Elements that are
// not objects are skipped, so a position in the result need not match the position in the table.
std::vector<JSONObjectPtr> TQStatsReads::Entries(ITQCareerWorld& world, const char* table) {
    std::vector<JSONObjectPtr> out;
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr root = database != nullptr ? database->GetRoot() : nullptr;
    JSONValue* found = root != nullptr ? root->FindPath(table) : nullptr;
    JSONObject* owner = found != nullptr ? found->AsObject() : nullptr;
    const JSONValuePtr entries =
        owner != nullptr ? owner->GetMember(JSONKey::Intern("Entries")) : JSONValuePtr();
    if (entries == nullptr) return out;
    if (const JSONArray* array = entries->AsArray()) {
        out.reserve(array->GetCount());
        for (uint32_t i = 0; i < array->GetCount(); ++i)
            if (JSONObjectPtr entry = EntryObjectOf(array->GetAt(i))) out.push_back(entry);
    } else if (const JSONObject* object = entries->AsObject()) {
        // The members in their order, each read as a member lookup reads it
        // (of equal keys the first), without looking each one up again.
        out.reserve(object->GetMemberCount());
        const JSONKey* key = nullptr;
        JSONValue* first = nullptr;
        // Relies on members with equal keys standing next to each other and on interned keys,
        // which makes comparing pointers enough. For members A, A, B the first A's value is
        // resolved once and added twice, then B's follows, so the result keeps one element per
        // member.
        for (const auto& member : object->GetMembers()) {
            if (member.key.Get() != key) {
                key = member.key.Get();
                first = JSONResolved(member.value.Get());
            }
            if (JSONObject* entry = first != nullptr ? first->AsObject() : nullptr)
                out.emplace_back(entry);
        }
    }
    return out;
}

tov::utf8string TQStatsReads::SongText(const tov::ID128& song) {
    return song.ToString();
}

void TQStatsReads::Unlock(ITQCareerWorld& world, int32_t player, const char* key,
                          const char* instance) {
    if (DatabaseService* database = world.GetDatabase())
        TQUnlocks::Unlock(*database, player, key, instance);
}

// Without a database everything counts as locked, so content stays closed rather than open when
// its state cannot be read.
bool TQStatsReads::IsLocked(ITQCareerWorld& world, int32_t player, const char* key,
                            const char* instance) {
    DatabaseService* database = world.GetDatabase();
    return database == nullptr || TQUnlocks::IsLocked(*database, player, key, instance);
}
