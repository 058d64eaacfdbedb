// The accessors through which the rest of the game reads and changes the
// tree; profile export, import and reset; files, bindings and queries.
#include <cstdarg>
#include <cstring>

#include "data/database/DatabaseService.h"
#include "data/database/DatabaseTreeHelpers.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONDump.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONQuery.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/System/TextHelpers.h"

namespace {

// Reads and changes the database tree by path and member name, turns the player profiles into JSON
// text and back, and writes the tree to files. Static content is reached through bindings kept on
// the tree, transient and profile state by looking up the branch on each call. Readers hand out
// references to live objects, so a change made through one changes the tree, while the menu
// setters store clones. The list of persisted members is what export, import and reset share, and
// import runs a reset before it copies anything in.
constexpr uint32_t kDatabaseFileBufferSize = 32 * 1024;

// The result is a counted reference, taken while the argument is still alive. That is why callers
// may pass the temporary from GetRoot() straight in: it is released only at the end of the full
// expression.
JSONObjectPtr ObjectAt(JSONValue* root, const char* path) {
    return root != nullptr ? JSONObjectPtr(JSONGetObjectAtPath(path, root)) : nullptr;
}

JSONObjectPtr ObjectOf(JSONValue* value) {
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : nullptr;
}

// Returns a borrowed pointer: the local reference is gone on return, so the object lives only as
// long as the parent keeps the member. Use it at once, as GetFretvaultPoints does, and don't store
// it.
JSONObject* MemberObjectOf(const JSONObject* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    JSONValuePtr member = parent->GetMember(JSONKey::Intern(name));
    return member != nullptr ? member->AsObject() : nullptr;
}

// Any value other than 2 counts as not bass, so an unknown instrument falls through to the plain
// branches such as "Ranks" and "Stats".
bool IsBass(int32_t instrument) {
    return instrument == DatabaseService::kInstrumentBass;
}

// The value's text written straight to a file.
void WriteToFileSink(void* userData, const char* format, ...) {
    // The user data must be the tov::File that WriteJSONFile passes along with this sink. Nothing
    // is returned from here, so a failed write can only show later in the file's own state.
    auto* file = static_cast<tov::File*>(userData);
    va_list arguments;
    va_start(arguments, format);
    tov::utf8string piece;
    piece.vsprintf(format, arguments);
    va_end(arguments);
    if (file != nullptr) file->Write(piece.c_str(), static_cast<uint32_t>(piece.size()));
}

// For text that is already complete in memory. A file that opened badly or took fewer bytes than
// the text holds counts as failure, and the result is worked out before the file object is
// deleted.
bool WriteTextFile(const tov::utf8string& path, const tov::utf8string& text) {
    tov::File* file =
        tov::File::GetFile(path.c_str(), tov::kFileWriteBinary, kDatabaseFileBufferSize, false);
    if (file == nullptr) return false;
    const bool written =
        file->IsGood() &&
        file->Write(text.c_str(), static_cast<uint32_t>(text.size())) == text.size();
    delete file;
    return written;
}

// Adds to the set without emptying it, so a caller can gather names from several lists. A missing
// member, one that is no array, and elements that are not strings are skipped silently; duplicates
// collapse in the set.
void AddStringElements(const JSONObject* profile, const char* name, DatabaseStringSet& names) {
    if (profile == nullptr) return;
    JSONValuePtr member = profile->GetMember(JSONKey::Intern(name));
    JSONArray* list = member != nullptr ? member->AsArray() : nullptr;
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        JSONValuePtr element = list->GetAt(i);
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        if (text != nullptr && text->GetText() != nullptr) names.emplace(text->GetText());
    }
}

}  // namespace

// Only the part before the first bar is parsed: "1234|abcd" hands "1234" to the id parser, and a
// text without a bar is handed over whole.
tov::ID128 JSONStringToID128(const JSONValue* value) {
    tov::ID128 id;
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    if (text == nullptr || text->GetText() == nullptr) return id;
    const char* bytes = text->GetText();
    const char* bar = std::strchr(bytes, '|');
    const tov::utf8string head = bar != nullptr
                                     ? tov::utf8string(bytes, static_cast<size_t>(bar - bytes))
                                     : tov::utf8string(bytes);
    // Assigned afresh on failure so that nothing a failed parse may have left in the id reaches
    // the caller.
    if (!id.FromGUIDString(head)) id = tov::ID128();
    return id;
}

// ---- Static content

JSONObjectPtr DatabaseService::GetRoot() const {
    // The binding is asked for its target on each call and the answer is not cached here. Without
    // a binding the result is null, which ObjectAt passes on, so the getters built on this one
    // need no check of their own.
    return m_staticBinding != nullptr ? ObjectOf(m_staticBinding->GetTarget()) : nullptr;
}

JSONObjectPtr DatabaseService::GetUnlocks() const {
    return m_unlocksBinding != nullptr ? ObjectOf(m_unlocksBinding->GetTarget()) : nullptr;
}

JSONObjectPtr DatabaseService::GetUnlockEntries() const {
    return m_unlockEntriesBinding != nullptr ? ObjectOf(m_unlockEntriesBinding->GetTarget())
                                             : nullptr;
}

JSONObjectPtr DatabaseService::GetSongs() const {
    return ObjectAt(GetRoot(), "Songs");
}
JSONObjectPtr DatabaseService::GetGuitarsRoot() const {
    return ObjectAt(GetRoot(), "Guitars");
}
JSONObjectPtr DatabaseService::GetPreviews() const {
    return ObjectAt(GetRoot(), "Previews");
}
JSONObjectPtr DatabaseService::GetTonePresets() const {
    return ObjectAt(GetRoot(), "Tones.Presets");
}
JSONObjectPtr DatabaseService::GetPedals() const {
    return ObjectAt(GetRoot(), "Tones.Pedals");
}
JSONObjectPtr DatabaseService::GetRanks(int32_t instrument) const {
    return ObjectAt(GetRoot(), IsBass(instrument) ? "RanksBass" : "Ranks");
}
JSONObjectPtr DatabaseService::GetTechniques() const {
    return ObjectAt(GetRoot(), "Techniques");
}
JSONObjectPtr DatabaseService::GetStaticTimeline() const {
    return ObjectAt(GetRoot(), "Timeline");
}
JSONObjectPtr DatabaseService::GetStatsConfig() const {
    return ObjectAt(GetRoot(), "Stats.Config");
}

JSONObjectPtr DatabaseService::GetSongAttributes(const tov::ID128& songId) const {
    JSONObjectPtr entries = ObjectAt(GetRoot(), "Songs.Entries");
    if (entries == nullptr) return nullptr;
    // Song entries are keyed by the id's text form, so the lookup depends on ToString() giving the
    // same spelling as the keys in the content.
    const tov::utf8string key = songId.ToString();
    JSONValuePtr song = entries->GetMember(JSONKey::Find(key.c_str(), key.size()));
    return song != nullptr ? ObjectAt(song, "Attributes") : nullptr;
}

// A linear scan, since techniques are not keyed by song: the first entry whose "SongAssetID"
// matches wins. The ids are compared as text without regard to case, and entries that are no
// object or lack the member are passed over.
JSONObjectPtr DatabaseService::FindTechniqueBySongAssetID(const tov::ID128& songAssetId) const {
    JSONObjectPtr staticRoot = GetRoot();
    if (staticRoot == nullptr) return nullptr;
    JSONQuery query(kJSONQueryUnsorted, staticRoot, "Techniques.Entries", "", "");
    const tov::utf8string key = songAssetId.ToString();
    const JSONKeyPtr assetKey = JSONKey::Intern("SongAssetID");
    for (uint32_t i = 0; i < query.GetCount(); ++i) {
        JSONObjectPtr technique = ObjectOf(query.GetAt(i));
        tov::utf8string id;
        if (technique != nullptr && technique->GetStringMember(assetKey, id) &&
            EqualsIgnoringCase(id, key)) {
            return technique;
        }
    }
    return nullptr;
}

// ---- Transient state

JSONObjectPtr DatabaseService::GetTransientRoot() const {
    return GetTransientObject("");
}
JSONObjectPtr DatabaseService::GetConfig() const {
    return GetTransientObject("Config");
}
JSONObjectPtr DatabaseService::GetTransientUI() const {
    return GetTransientObject("UI");
}
JSONObjectPtr DatabaseService::GetTransientMenuData() const {
    return GetTransientObject("UI.MenuData");
}
JSONObjectPtr DatabaseService::GetMenuContext() const {
    return GetTransientObject("UI.MenuContext");
}

void DatabaseService::SetMenuContext(JSONObject* context, bool keep) {
    JSONObject* ui = EnsureObjectMember(GetTransientObject(""), "UI");
    if (ui == nullptr) return;
    if (context == nullptr) {
        ui->RemoveMember(JSONKey::Intern("MenuContext"));
        return;
    }
    // Copied first: the context given may be the current one itself.
    JSONValuePtr copy = context->Clone();
    JSONObject* current = EnsureObjectMember(ui, "MenuContext");
    // With {a, b} stored and {b} given, clearing first leaves just b; with keep set, a stays
    // beside the merged b.
    if (!keep) current->Clear();
    current->Merge(copy->AsObject(), true);
}

JSONObjectPtr DatabaseService::GetLastSongData(int32_t player) {
    // Checked here because the choice below knows two names only: without it, any player other
    // than 0 would be given the second player's song data.
    if (player != 0 && player != 1) return nullptr;
    return EnsureObjectMember(GetTransientObject(""),
                              player == 0 ? "LastSong" : "LastSong_Player2");
}

JSONObjectPtr DatabaseService::GetGameStartCommand() {
    return EnsureObjectMember(GetTransientObject(""), "GameStartCommand");
}

// Shared by the transient and the profile menu data. The group is ensured before the value is
// looked at, so removing an item from a missing group still goes through creating that group. A
// null value removes the item whatever keep says.
void DatabaseService::SetMenuItem(JSONObject* menuData, const char* group, const char* item,
                                  JSONValue* value, bool keep) {
    JSONObject* groupObject = EnsureObjectMember(menuData, group);
    if (groupObject == nullptr || item == nullptr) return;
    if (value == nullptr) {
        groupObject->RemoveMember(JSONKey::Intern(item));
        return;
    }
    // Items are objects (their readers answer objects only): another value
    // could be stored but never read back.
    if (value->AsObject() == nullptr) {
        TOV_LOG(tov::kLogErr1, "database: menu item %s.%s is not an object; not stored", group,
                item);
        return;
    }
    // Cloned before the stored item is touched: the value may be that very item, as returned by
    // GetMenuItem, and Clear() would then empty the source before the merge.
    JSONValuePtr copy = value->Clone();
    JSONObject* itemObject = EnsureObjectMember(groupObject, item);
    if (!keep) itemObject->Clear();
    itemObject->Merge(copy->AsObject(), true);
}

JSONObjectPtr DatabaseService::GetMenuItem(const JSONObject* menuData, const char* group,
                                           const char* item) {
    if (menuData == nullptr || group == nullptr || item == nullptr) return nullptr;
    JSONValuePtr groupValue = menuData->GetMember(JSONKey::Intern(group));
    JSONObject* groupObject = groupValue != nullptr ? groupValue->AsObject() : nullptr;
    if (groupObject == nullptr) return nullptr;
    // The member's temporary reference lasts until ObjectOf has taken its own, so the returned
    // object stays valid even if the item is later removed from the group.
    return ObjectOf(groupObject->GetMember(JSONKey::Intern(item)));
}

void DatabaseService::SetTransientMenuItem(const char* group, const char* item, JSONValue* value,
                                           bool keep) {
    JSONObject* transient = GetTransientObject("");
    SetMenuItem(EnsureObjectPath(transient, "UI", "MenuData"), group, item, value, keep);
}

JSONObjectPtr DatabaseService::GetTransientMenuItem(const char* group, const char* item) const {
    return GetMenuItem(GetTransientObject("UI.MenuData"), group, item);
}

// ---- Profile state

JSONObjectPtr DatabaseService::GetPersistentRoot() const {
    return m_root != nullptr ? ObjectAt(m_root, "Persistent") : nullptr;
}

JSONObjectPtr DatabaseService::GetProfile(int32_t player) const {
    return GetProfileObject(player);
}

JSONObjectPtr DatabaseService::GetProfileSave(int32_t player) const {
    return ObjectAt(GetProfileObject(player), "TQProfileSave");
}

JSONObjectPtr DatabaseService::GetProfileStats(int32_t player, int32_t instrument) const {
    return ObjectAt(GetProfileObject(player), IsBass(instrument) ? "StatsBass" : "Stats");
}

JSONObjectPtr DatabaseService::GetProfileTimeline(int32_t player, int32_t instrument) const {
    return ObjectAt(GetProfileObject(player), IsBass(instrument) ? "TimelineBass" : "Timeline");
}

JSONObjectPtr DatabaseService::GetPlayedDLCPreviewSongIDs(int32_t player) const {
    return ObjectAt(GetProfileObject(player), "PlayedDLCPreviewSongIDs");
}

JSONObjectPtr DatabaseService::GetEarnedFretvaultPointsKeys(int32_t player) const {
    return ObjectAt(GetProfileObject(player), "EarnedFretvaultPointsKeys");
}

// Unlike the menu setters this hands over the value itself, not a clone, and a null value is
// ignored instead of removing the member.
void DatabaseService::SetCurrentPlayNextOptions(int32_t player, JSONValue* value) {
    JSONObject* profile = GetProfileObject(player);
    if (profile != nullptr && value != nullptr) {
        profile->SetMember(JSONKey::Intern("CurrentPlayNextOptions"), JSONValuePtr(value));
    }
}

// Creates "UI" and "MenuData" when they are missing, which is why it is not const.
// GetProfileMenuItem only looks and leaves the profile as it was.
JSONObjectPtr DatabaseService::GetProfileMenuData(int32_t player) {
    JSONObject* profile = GetProfileObject(player);
    return profile != nullptr ? EnsureObjectPath(profile, "UI", "MenuData") : nullptr;
}

void DatabaseService::SetProfileMenuItem(int32_t player, const char* group, const char* item,
                                         JSONValue* value, bool keep) {
    JSONObject* profile = GetProfileObject(player);
    if (profile == nullptr) return;
    SetMenuItem(EnsureObjectPath(profile, "UI", "MenuData"), group, item, value, keep);
}

JSONObjectPtr DatabaseService::GetProfileMenuItem(int32_t player, const char* group,
                                                  const char* item) const {
    JSONObject* profile = GetProfileObject(player);
    return profile != nullptr
               ? GetMenuItem(JSONGetObjectAtPath("UI.MenuData", profile), group, item)
               : nullptr;
}

uint64_t DatabaseService::GetFretvaultPoints(int32_t player, int32_t mode) const {
    JSONObject* profile = GetProfileObject(player);
    const uint64_t total = ReadCount(profile, "FretvaultPoints");
    const uint64_t bass = ReadCount(MemberObjectOf(profile, "StatsBass"), "FretvaultPoints");
    // With a total of 500 and 200 for bass, mode 1 gives 300. The comparison matters because the
    // counts are unsigned: a bass count above the total would wrap to a huge number.
    if (mode == 1) return total > bass ? total - bass : 0;
    if (mode == 2) return bass;
    return total;
}

// The profile's own count is the total over instruments, so bass points go into both "StatsBass"
// and the profile, while other instruments raise the total alone. GetFretvaultPoints relies on
// this to derive the guitar share.
void DatabaseService::AddFretvaultPoints(int32_t player, int32_t instrument, uint64_t amount,
                                         uint64_t cap) {
    JSONObject* profile = GetProfileObject(player);
    if (profile == nullptr) return;
    auto add = [amount, cap](JSONObject* holder) {
        if (holder == nullptr) return;
        const uint64_t current = ReadCount(holder, "FretvaultPoints");
        // Saturates instead of wrapping past 2^64.
        const uint64_t sum = current > UINT64_MAX - amount ? UINT64_MAX : current + amount;
        holder->SetNumberMember(JSONKey::Intern("FretvaultPoints"),
                                static_cast<double>(sum < cap ? sum : cap));
    };
    if (IsBass(instrument)) {
        // Bass statistics that are there but not an object are someone's
        // data: they are left alone, not replaced.
        const JSONValuePtr stats = profile->GetMember(JSONKey::Intern("StatsBass"));
        if (stats == nullptr || stats->AsObject() != nullptr)
            add(EnsureObjectMember(profile, "StatsBass"));
        else
            TOV_LOG(tov::kLogErr1, "database: StatsBass of player %d is not an object", player);
    }
    // Runs for every instrument, and also when the bass statistics were left alone above, so the
    // total still grows in that case.
    add(profile);
}

void DatabaseService::GetPlatformPackageDependencies(int32_t player,
                                                     DatabaseStringSet& names) const {
    AddStringElements(GetProfileObject(player), "DLCPlatformPackageDependencyList", names);
}

void DatabaseService::GetContentPackageDependencies(int32_t player,
                                                    DatabaseStringSet& names) const {
    AddStringElements(GetProfileObject(player), "DLCContentPackageDependencyList", names);
}

// Every listed content package must be mounted, names being compared without regard to case. A
// profile that lists none, or has no list, answers true. The platform package list is not
// consulted.
bool DatabaseService::HasContentDependencies(int32_t player) const {
    DatabaseStringSet names;
    GetContentPackageDependencies(player, names);
    DatabaseContentPackages packages;
    m_environment->GetMountedContentPackages(packages);
    for (const tov::utf8string& name : names) {
        bool mounted = false;
        for (const DatabaseContentPackage& package : packages) {
            mounted = mounted || EqualsIgnoringCase(package.name, name);
        }
        if (!mounted) return false;
    }
    return true;
}

void DatabaseService::ExportProfile(int32_t player, tov::utf8string& out) const {
    JSONObject* profile = GetProfileObject(player);
    if (profile == nullptr) return;
    JSONObjectPtr exported(new JSONObject());
    for (const tov::utf8string& name : m_persistedMembers) {
        JSONValue* value = profile->FindPath(name.c_str());
        // The clone keeps the exported document separate from the live profile. SetPath takes the
        // same dotted name, so a member keeps its place in the text; one that the profile lacks is
        // left out.
        if (value != nullptr) exported->SetPath(name.c_str(), value->Clone());
    }
    JSONWriteToString(exported, out);
}

bool DatabaseService::ImportProfile(const char* text, int32_t player) {
    JSONObject* profile = GetProfileObject(player);
    if (profile == nullptr || text == nullptr) return false;
    const char* cursor = text;
    JSONValuePtr parsed = JSONParseText(&cursor, nullptr);
    JSONObject* document = parsed != nullptr ? parsed->AsObject() : nullptr;
    // A document that is no object must not cost the player the profile.
    if (document == nullptr) return false;
    // Must come after the parse check and before the copying. A listed member that the text lacks
    // keeps what the reset gave it, so nothing of the old value survives, and members of the text
    // that are not listed are ignored.
    ResetProfile(player);
    for (const tov::utf8string& name : m_persistedMembers) {
        JSONValuePtr value(document->FindPath(name.c_str()));
        if (value != nullptr) profile->SetPath(name.c_str(), value);
    }
    return true;
}

// Touches the listed members, then lays the defaults over the profile; members outside the list
// are not cleared. The order matters, since clearing after the merge would wipe defaults that fall
// under a listed name.
void DatabaseService::ResetProfile(int32_t player) {
    JSONObject* profile = GetProfileObject(player);
    if (profile == nullptr) return;
    for (const tov::utf8string& name : m_persistedMembers) {
        JSONValue* value = profile->FindPath(name.c_str());
        if (value == nullptr) continue;
        if (JSONContainer* container = JSONOwnContainer(value)) {
            // Emptied in place rather than removed, so code that holds a reference to the
            // container keeps looking at the one in the profile. Plain values have nothing to
            // empty and are removed.
            container->Clear();
        } else {
            profile->RemovePath(name.c_str());
        }
    }
    if (m_profileDefaults != nullptr) {
        // Merging a clone keeps the profile from sharing objects with the defaults, where later
        // play would change the defaults for the next reset.
        JSONValuePtr copy = m_profileDefaults->Clone();
        profile->Merge(copy->AsObject(), true);
    }
    m_environment->ResetPlayerData(player);
}

// ---- Files, bindings and queries

bool DatabaseService::WriteJSONFile(const tov::utf8string& path, const JSONValue* value) const {
    if (value == nullptr) return false;
    tov::File* file =
        tov::File::GetFile(path.c_str(), tov::kFileWriteBinary, kDatabaseFileBufferSize, false);
    if (file == nullptr) return false;
    const bool open = file->IsGood();
    // The value is streamed piece by piece instead of being built as one string first. Since the
    // sink reports nothing, success is read from the file's state afterwards.
    if (open) value->WriteText(&WriteToFileSink, &JSONWriteIndentTabs, file, 0);
    const bool written = open && file->IsGood();
    delete file;
    return written;
}

bool DatabaseService::DumpToFile(const tov::utf8string& path) const {
    return WriteJSONFile(path, m_root);
}

// Covers the whole tree, profiles and transient state included, like the other two dumps. The text
// is built in memory first, so WriteTextFile can compare the length written with the length
// wanted.
bool DatabaseService::DumpTypesToFile(const tov::utf8string& path) const {
    tov::utf8string text;
    JSONDumpTypes(m_root, text, 0);
    return WriteTextFile(path, text);
}

bool DatabaseService::DumpValuesToFile(const tov::utf8string& path) const {
    tov::utf8string text;
    JSONDumpValues(m_root, text, 0);
    return WriteTextFile(path, text);
}

JSONPathBinding* DatabaseService::CreatePathBinding(const char* path) const {
    return m_root != nullptr ? new JSONPathBinding(m_root, path) : nullptr;
}

// The path starts at the whole tree, so static content needs its "Static." prefix here, unlike the
// query in FindTechniqueBySongAssetID, which starts at the static root. Null when there is no
// tree.
JSONQuery* DatabaseService::CreateQuery(const char* path, const char* primarySort,
                                        const char* secondarySort, int32_t sortMode) const {
    return m_root != nullptr ? new JSONQuery(sortMode, m_root, path, primarySort, secondarySort)
                             : nullptr;
}
