// The players' options and the "options" script table.
#include "data/modules/TQOptions.h"

#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONListeners.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "data/modules/TQModulePorts.h"

namespace {

// Keeps each player's options in the "Options" object of the profile and offers them to Lua as
// json.options. Reads and writes reach that object through HeldRecord, which asks one cache per
// player. Without a record, setters do nothing and getters answer false. RegisterOptionsSection
// creates missing records, so it has to run before defaults are applied or options written. The
// static "Options" of the database root supply the defaults, which either fill gaps
// (ApplyOptionDefaults) or overwrite (ResetPlayerOptions).
JSONKeyPtr OptionsKey() { return JSONKey::Intern("Options"); }

// The defaults with the player's template merged over them (the template's
// values win); null without static options.
JSONObjectPtr DefaultsFor(int32_t player) {
    DatabaseService* database = GetDatabaseService();
    const JSONObjectPtr root = database != nullptr ? database->GetRoot() : nullptr;
    JSONObjectPtr options;
    if (root == nullptr || !root->GetObjectMember(OptionsKey(), options)) return nullptr;
    // The merge below changes its target, so it works on a clone and the static options stay as
    // loaded for the next player.
    JSONValuePtr copy = options->Clone();
    JSONObjectPtr defaults = copy != nullptr ? copy->AsObject() : nullptr;
    if (defaults == nullptr) return nullptr;
    const JSONValuePtr templates = options->GetMember(JSONKey::Intern("PlayerTemplates"));
    const JSONArray* list = templates != nullptr ? templates->AsArray() : nullptr;
    // A player beyond the end of the list keeps the plain defaults: with one template, player 0
    // gets it and player 1 does not.
    if (list != nullptr && player >= 0 && static_cast<uint32_t>(player) < list->GetCount()) {
        JSONValuePtr element = list->GetAt(static_cast<uint32_t>(player));
        JSONValue* target = JSONResolved(element);
        const JSONObject* playerTemplate = target != nullptr ? target->AsObject() : nullptr;
        if (playerTemplate != nullptr) {
            // Cloned as well, so whatever the merge keeps of it is not the static template's own.
            JSONValuePtr templateCopy = playerTemplate->Clone();
            if (templateCopy != nullptr && templateCopy->AsObject() != nullptr) {
                defaults->Merge(templateCopy->AsObject(), true);
            }
        }
    }
    return defaults;
}

// A player's options record held between reads: every option read comes
// here. The walk to it (the root's "Persistent", its "Profiles", the
// player's element, its "Options") is made again only when the database
// differs, the player's element is another object, or a listener heard
// one of the walk's members change or one of its objects go. Only plain
// members are held (each object's parent is the one before it); anything
// else is walked for every read.
class OptionsRecordCache final : public JSONObjectListener {
public:
    JSONObject* Find(DatabaseService& database, int32_t player) {
        if (m_record != nullptr && m_database == &database && m_root == database.GetTree()) {
            // The array is held by "Persistent", which is watched; the held
            // profile is a plain element, so the stored one is compared.
            const uint32_t at = static_cast<uint32_t>(player);
            // No listener watches the array's elements, so this comparison is what notices another
            // profile in the player's place. A shorter array fails the count test first and leads
            // to a new walk.
            if (at < m_profiles->GetCount() && m_profiles->GetStoredAt(at) == m_profile)
                return m_record;
        }
        // Takes this listener off the old objects before the walk adds it again, otherwise an
        // object on both paths would hold it twice.
        Forget(nullptr);
        return Walk(database, player);
    }

    // Losing one of the watched objects drops the whole path, because the held pointers below it
    // may go with it.
    void OnObjectDestroyed(JSONObject* object) override { Forget(object); }
    void OnMemberAdded(JSONObject* object, JSONKey* key, JSONValue*) override { Heard(object, key); }
    void OnMemberRemoved(JSONObject* object, JSONKey* key, JSONValue*) override {
        Heard(object, key);
    }
    void OnMemberChanged(JSONObject* object, JSONKey* key, JSONValue*, JSONValue*) override {
        Heard(object, key);
    }

private:
    JSONObject* Walk(DatabaseService& database, int32_t player) {
        JSONObject* root = database.GetTree();
        JSONObject* persistent = root != nullptr ? JSONGetObjectAtPath("Persistent", root) : nullptr;
        JSONArray* profiles =
            persistent != nullptr ? JSONGetArrayAtPath("Profiles", persistent) : nullptr;
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (profiles == nullptr || player < 0) return nullptr;
        const JSONValuePtr element = profiles->GetAt(static_cast<uint32_t>(player));
        JSONObject* profile = element != nullptr ? element->AsObject() : nullptr;
        JSONObject* record = profile != nullptr ? JSONGetObjectAtPath("Options", profile) : nullptr;
        if (record == nullptr) return nullptr;
        // The listeners sit on these very objects. If a step led through some indirection, its
        // target could be replaced without their hearing of it, and the held record would dangle.
        // Such a record is still returned, just not remembered.
        const bool plain = persistent->GetParent() == root && profiles->GetParent() == persistent &&
                           profile->GetParent() == profiles && record->GetParent() == profile;
        if (plain) {
            m_database = &database;
            m_root = root;
            m_persistent = persistent;
            m_profiles = profiles;
            m_profile = profile;
            m_record = record;
            // Three listeners cover five objects: a replaced array is reported by "Persistent" and
            // a replaced record by the profile, as changes of their members.
            root->AddListener(this);
            persistent->AddListener(this);
            profile->AddListener(this);
        }
        return record;
    }

    // A change of a member the walk went through.
    void Heard(JSONObject* object, JSONKey* key) {
        const char* name = JSONKeyText(key);
        if (name == nullptr) return;
        // Object and name must match together. A new "Options" in the profile drops the path,
        // while another profile member leaves it alone. Writing an option changes the record
        // itself, which is not listened to, so the cache survives ordinary writes.
        if ((object == m_root && std::strcmp(name, "Persistent") == 0) ||
            (object == m_persistent && std::strcmp(name, "Profiles") == 0) ||
            (object == m_profile && std::strcmp(name, "Options") == 0))
            Forget(nullptr);
    }

    // Leaves the objects still there (not `gone`, which is being destroyed).
    void Forget(JSONObject* gone) {
        // This also runs from inside a notification, so RemoveListener has to be allowed there.
        // With nothing held, the pointers are null and the loop does nothing.
        for (JSONObject* object : {m_root, m_persistent, m_profile})
            if (object != nullptr && object != gone) object->RemoveListener(this);
        m_database = nullptr;
        m_root = m_persistent = m_profile = m_record = nullptr;
        m_profiles = nullptr;
    }

    // These pointers own nothing and are set and cleared together, so a non-null m_record means
    // that the others are set too. This one is compared and never followed.
    const DatabaseService* m_database = nullptr;
    JSONObject* m_root = nullptr;
    JSONObject* m_persistent = nullptr;
    // Has no listener of its own. It stays valid as long as the "Profiles" member of m_persistent
    // is unchanged.
    JSONArray* m_profiles = nullptr;
    JSONObject* m_profile = nullptr;
    JSONObject* m_record = nullptr;
};

// Never destroyed: the objects they listen to may outlive static
// destruction order.
OptionsRecordCache* RecordCache(int32_t player) {
    static OptionsRecordCache* caches = new OptionsRecordCache[2];
    // A player other than 0 or 1 has no cache, so HeldRecord answers null and options for that
    // number are neither read nor written.
    return player == 0 || player == 1 ? &caches[player] : nullptr;
}

// Borrowed for the length of one read or write.
JSONObject* HeldRecord(int32_t player) {
    DatabaseService* database = GetDatabaseService();
    OptionsRecordCache* cache = RecordCache(player);
    // The pointer holds no reference, and a change to the tree can end its life, so callers must
    // not keep it past their own call.
    return database != nullptr && cache != nullptr ? cache->Find(*database, player) : nullptr;
}

}  // namespace

namespace TQOptions {

// The counted pointer keeps the record alive during a write, even if a listener reacting to the
// change replaces it. The value getters change nothing and use the bare pointer instead.
JSONObjectPtr GetOptionsRecord(int32_t player) {
    return JSONObjectPtr(HeldRecord(player));
}

// Without this overload a string literal would pick the bool one, because pointer to bool is a
// standard conversion and beats a conversion to utf8string. The setters take the name as one
// member key while the getters take it as a path, so a name with a dot would be written in one
// place and looked up in another.
void SetPlayerOption(int32_t player, const char* name, const char* text) {
    const JSONObjectPtr record = GetOptionsRecord(player);
    if (record == nullptr || name == nullptr || text == nullptr) return;
    record->SetStringMember(JSONKey::Intern(name), text);
}

void SetPlayerOption(int32_t player, const char* name, const tov::utf8string& text) {
    SetPlayerOption(player, name, text.c_str());
}

// Widening to double is exact, so 0.1f is stored as about 0.10000000149 and reads back as the same
// float.
void SetPlayerOption(int32_t player, const char* name, float value) {
    const JSONObjectPtr record = GetOptionsRecord(player);
    if (record == nullptr || name == nullptr) return;
    record->SetNumberMember(JSONKey::Intern(name), static_cast<double>(value));
}

void SetPlayerOption(int32_t player, const char* name, int32_t value) {
    const JSONObjectPtr record = GetOptionsRecord(player);
    if (record == nullptr || name == nullptr) return;
    record->SetNumberMember(JSONKey::Intern(name), static_cast<double>(value));
}

void SetPlayerOption(int32_t player, const char* name, bool value) {
    const JSONObjectPtr record = GetOptionsRecord(player);
    if (record == nullptr || name == nullptr) return;
    record->SetBoolMember(JSONKey::Intern(name), value);
}

bool GetPlayerOption(int32_t player, const char* name, tov::utf8string& out) {
    const JSONObject* record = HeldRecord(player);
    return record != nullptr && name != nullptr && JSONGetStringAtPath(name, record, out);
}

bool GetPlayerOption(int32_t player, const char* name, float& out) {
    const JSONObject* record = HeldRecord(player);
    // Read into a local so that `out` keeps the caller's value when the option is missing or not a
    // number.
    double value = 0.0;
    if (record == nullptr || name == nullptr || !JSONGetNumberAtPath(name, record, value)) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool GetPlayerOption(int32_t player, const char* name, int32_t& out) {
    const JSONObject* record = HeldRecord(player);
    return record != nullptr && name != nullptr && JSONGetIntAtPath(name, record, out);
}

bool GetPlayerOption(int32_t player, const char* name, bool& out) {
    const JSONObject* record = HeldRecord(player);
    return record != nullptr && name != nullptr && JSONGetBoolAtPath(name, record, out);
}

// Answers -1 for a missing record, name or member. The script functions choose their conversion by
// this type, so a script can neither add an option nor change the kind of an existing one.
int32_t GetPlayerOptionType(int32_t player, const char* name) {
    const JSONObjectPtr record = GetOptionsRecord(player);
    if (record == nullptr || name == nullptr) return -1;
    const JSONValuePtr member = record->GetMember(JSONKey::Intern(name));
    return member != nullptr ? member->GetType() : -1;
}

void ApplyOptionDefaults(int32_t player) {
    const JSONObjectPtr record = GetOptionsRecord(player);
    const JSONObjectPtr defaults = record != nullptr ? DefaultsFor(player) : nullptr;
    if (defaults == nullptr) return;
    for (const JSONObject::Member& member : defaults->GetMembers()) {
        // A member the player already has is left alone, so a second call adds nothing. With a
        // record of A = 1 and defaults of A = 5 and B = 2, the result is A = 1 and B = 2.
        if (record->GetMember(member.key) != nullptr) continue;
        JSONValue* value = JSONResolved(member.value);
        if (value == nullptr) continue;
        // The record gets its own copy, since the value found here belongs to the temporary
        // defaults.
        record->AddMember(member.key, value->Clone());
    }
}

void ResetPlayerOptions(int32_t player) {
    const JSONObjectPtr record = GetOptionsRecord(player);
    const JSONObjectPtr defaults = record != nullptr ? DefaultsFor(player) : nullptr;
    // Here the defaults win: A = 1 in the record and A = 5 in the defaults give A = 5.
    if (defaults != nullptr) record->Merge(defaults, true);
}

void RegisterOptionsSection(DatabaseService& database) {
    for (int32_t player = 0; player < DatabaseService::kPlayerCount; ++player) {
        const JSONObjectPtr profile = database.GetProfile(player);
        // A player without a profile is passed over and gets a record only from a later call made
        // once the profile exists.
        if (profile == nullptr) continue;
        JSONObjectPtr existing;
        if (!profile->GetObjectMember(OptionsKey(), existing)) {
            profile->SetNewObjectMember(OptionsKey());
        }
    }
    for (const tov::utf8string& name : database.GetPersistedProfileMembers()) {
        // Already listed, so calling this function again does not add the name twice.
        if (name == "Options") return;
    }
    database.AddPersistedProfileMember("Options");
}

void SelectGuitarClass(const char* className, int32_t player) {
    if (className == nullptr) return;
    // The option is stored first because the career and the profile binding are refreshed for the
    // new class. Both refreshes run even when the player has no record to store it in.
    SetPlayerOption(player, "GuitarClass", className);
    TQCareer().RefreshPlayerCareer(player);
    if (DatabaseService* database = GetDatabaseService()) database->RefreshProfileBinding(player);
}

}  // namespace TQOptions

namespace {

// The instrument of the guitar entry of that key, with the style its
// headstock gives: inline pegs one way, any other the other.
void SelectInstrument(const char* guitarKey, int32_t player, const char* keyOption,
                      const char* styleOption, const char* inlineStyle, const char* otherStyle) {
    DatabaseService* database = GetDatabaseService();
    const JSONObjectPtr root = database != nullptr ? database->GetRoot() : nullptr;
    const JSONValue* list = root != nullptr && guitarKey != nullptr
                                ? root->FindPathConst("Guitars.Entries")
                                : nullptr;
    const JSONArray* entries = list != nullptr ? list->AsArray() : nullptr;
    // The first entry with the key decides. An unknown key, or no list at all, leaves both options
    // as they were.
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
        const JSONValuePtr value = entries->GetAt(i);
        const JSONObject* entry = value != nullptr ? value->AsObject() : nullptr;
        tov::utf8string key;
        tov::utf8string style;
        if (entry == nullptr || !entry->GetStringMember(JSONKey::Intern("Key"), key) ||
            key != guitarKey)
            continue;
        // Leaves before either option is written, so the stored key and style do not come from
        // different instruments.
        if (!entry->GetStringMember(JSONKey::Intern("HeadstockPegStyle"), style)) return;
        TQOptions::SetPlayerOption(player, keyOption, guitarKey);
        TQOptions::SetPlayerOption(player, styleOption, style == "Inline" ? inlineStyle : otherStyle);
        return;
    }
}

}  // namespace

// A guitar whose peg style is "Inline" stores "6-IN-LINE" in "GuitarTypeMP"; any other style text
// stores "3+3".
void TQSelectPlayerGuitar(const char* guitarKey, int32_t player) {
    SelectInstrument(guitarKey, player, "GuitarKey", "GuitarTypeMP", "6-IN-LINE", "3+3");
}

// Uses its own pair of options, so choosing a bass leaves the chosen guitar in place.
void TQSelectPlayerBass(const char* bassKey, int32_t player) {
    SelectInstrument(bassKey, player, "GuitarBassKey", "BassStyle", "4-IN-LINE", "2+2");
}

namespace {

// An integer-valued, finite number that fits 32 bits.
bool ScriptPlayer(lua_State* state, int index, int32_t& player) {
    // Tests the type itself, because lua_tonumber would also accept a text such as "1".
    if (lua_type(state, index) != LUA_TNUMBER) return false;
    const double value = lua_tonumber(state, index);
    // Passes 1.0 and refuses 1.5, NaN and the infinities. The bound keeps the cast below defined.
    // Negative numbers pass here and fail later, when no cache exists for them.
    if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 2147483647.0) {
        return false;
    }
    player = static_cast<int32_t>(value);
    return true;
}

// The last argument, as the functions that only act answer it.
int ReturnLast(lua_State* state) {
    if (lua_gettop(state) == 0) return 0;
    // Pushes a copy of the top value, so a call with a player and a text returns the text.
    lua_pushvalue(state, lua_gettop(state));
    return 1;
}

int SetOption(lua_State* state) {
    int32_t player = 0;
    if (!ScriptPlayer(state, 1, player)) return 0;
    // Raises a Lua error for a missing or unsuitable name, while a bad player just returns no
    // value. Such an error may jump past destructors, so it comes before any local that needs one.
    const char* name = luaL_checkstring(state, 2);
    switch (TQOptions::GetPlayerOptionType(player, name)) {
        case kJSONTypeBoolean:
            if (lua_type(state, 3) != LUA_TBOOLEAN) return 0;
            TQOptions::SetPlayerOption(player, name, lua_toboolean(state, 3) != 0);
            break;
        case kJSONTypeNumber: {
            if (lua_type(state, 3) != LUA_TNUMBER) return 0;
            const float value = static_cast<float>(lua_tonumber(state, 3));
            // Tests the narrowed value: 1e39 is finite as a double but infinite as a float, and is
            // refused.
            if (!std::isfinite(value)) return 0;
            TQOptions::SetPlayerOption(player, name, value);
            break;
        }
        case kJSONTypeString:
            // A number is refused here, although lua_tostring would convert it.
            if (lua_type(state, 3) != LUA_TSTRING) return 0;
            TQOptions::SetPlayerOption(player, name, lua_tostring(state, 3));
            break;
        default:
            return 0;
    }
    // Reached only after a setter call; the refusals above return no value, which a script sees as
    // nil and not as false.
    lua_pushboolean(state, 1);
    return 1;
}

int GetOption(lua_State* state) {
    int32_t player = 0;
    if (!ScriptPlayer(state, 1, player)) return 0;
    const char* name = luaL_checkstring(state, 2);
    switch (TQOptions::GetPlayerOptionType(player, name)) {
        case kJSONTypeBoolean: {
            bool value = false;
            if (!TQOptions::GetPlayerOption(player, name, value)) return 0;
            lua_pushboolean(state, value ? 1 : 0);
            return 1;
        }
        case kJSONTypeNumber: {
            float value = 0.0f;
            if (!TQOptions::GetPlayerOption(player, name, value)) return 0;
            // Numbers pass through float, so whole numbers are exact up to 16777216, and a stored
            // 16777217 reaches the script as 16777216.
            lua_pushnumber(state, static_cast<lua_Number>(value));
            return 1;
        }
        case kJSONTypeString: {
            tov::utf8string value;
            if (!TQOptions::GetPlayerOption(player, name, value)) return 0;
            lua_pushstring(state, value.c_str());
            return 1;
        }
        default:
            return 0;
    }
}

int ApplySoundRTPC(lua_State* state) {
    int32_t player = 0;
    if (!ScriptPlayer(state, 1, player)) return 0;
    // SetOption itself makes no mixer call, so a script that changes a sound option calls this
    // afterwards.
    TQSession().ApplyMixerOptions(player);
    return ReturnLast(state);
}

int SelectActiveGuitarClass(lua_State* state) {
    int32_t player = 0;
    if (!ScriptPlayer(state, 1, player)) return 0;
    const char* className = luaL_checkstring(state, 2);
    // The script passes the player first, the function takes it last.
    TQOptions::SelectGuitarClass(className, player);
    return ReturnLast(state);
}

// Phrase levels are the levelling's own; these two only answer.
int ResetPhraseLevels(lua_State* state) {
    int32_t player = 0;
    // Without a database the script gets no value, the same answer as for a bad player.
    if (!ScriptPlayer(state, 1, player) || GetDatabaseService() == nullptr) return 0;
    return ReturnLast(state);
}

}  // namespace

void TQOptions::OpenScriptModule(lua_State* state) {
    static const luaL_Reg kFunctions[] = {
        {"SetOption", &SetOption},
        {"GetOption", &GetOption},
        {"ApplySoundRTPC", &ApplySoundRTPC},
        {"SelectActiveGuitarClass", &SelectActiveGuitarClass},
        {"ResetPhraseLevelsToHighest", &ResetPhraseLevels},
        {"ResetPhraseLevelsToLowest", &ResetPhraseLevels},
        {nullptr, nullptr},
    };
    // The "json" table must exist before this runs, otherwise no options table is installed.
    lua_getglobal(state, "json");
    if (!lua_istable(state, -1)) {
        // lua_getglobal pushed a value even when the global is missing, so it is popped here to
        // leave the stack level.
        lua_pop(state, 1);
        return;
    }
    lua_newtable(state);
    luaL_setfuncs(state, kFunctions, 0);
    // Takes the new table off the stack and stores it in "json", one below. From a depth of n the
    // stack goes to n + 1, n + 2, back to n + 1 here, and to n after the last pop.
    lua_setfield(state, -2, "options");
    lua_pop(state, 1);
}
