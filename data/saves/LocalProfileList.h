// The local profile list ("LocalProfiles.json"): the named profiles of this
// machine, each with its id, its display name and the time of its last save,
// and the names of the save files that belong to a profile.
//
// The stored bytes are the JSON text of one object followed by one zero byte:
//   { "Profiles" : [ { "UniqueID" : "<32 hex digits>", "PlayerName" : "...",
//                      "LastModified" : <seconds since 1970> }, ... ] }
// newest first. The user index of an entry (which player is using it) lives
// only in memory.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONObject.h"
#include "data/saves/SaveCompression.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

struct TQLocalProfile {
    tov::ID128 uniqueId;         // never all zero in a valid entry
    tov::utf8string playerName;  // trimmed, never empty in a valid entry
    double lastModified = 0.0;   // seconds since 1970-01-01 UTC
    int32_t userIndex = -1;      // the key of the player using it; -1: none

    bool IsValid() const { return !uniqueId.IsZero() && !playerName.empty(); }
};
using TQLocalProfileVector = std::vector<TQLocalProfile, tov::StdAllocator<TQLocalProfile>>;

// What a name typed for a new profile is worth.
enum class TQProfileNameCheck : uint8_t {
    kValid,
    kInvalid,  // empty once trimmed, or a character besides letters, digits, '_' and ' '
    kTaken,    // an entry has it, ignoring ASCII case
};

class TQLocalProfileList {
public:
    static constexpr const char* kFileName = "LocalProfiles.json";
    // "Player0" ... "Player999" are offered before the bare "Player".
    static constexpr int32_t kGeneratedNames = 1000;

    // Replaces the entries with the text's. False, with the list empty, when
    // the text is no object with a "Profiles" array; an element that is no
    // good entry is skipped and counted in `skipped`, the others are kept.
    bool Parse(const char* text, uint32_t* skipped = nullptr);
    // The document of the entries, newest first (equal times keep list
    // order); `unusedOnly` lists only entries no player is using.
    JSONObjectPtr BuildDocument(bool unusedOnly) const;
    // The stored form: the document's text and a zero byte.
    void Serialize(TQSaveBytes& bytes) const;

    const TQLocalProfileVector& GetEntries() const { return m_entries; }
    TQLocalProfileVector& GetEntries() { return m_entries; }
    // An entry with the same id is replaced; else the entry is appended.
    void Add(const TQLocalProfile& entry);
    bool Remove(const tov::ID128& id);
    TQLocalProfile* Find(const tov::ID128& id);
    const TQLocalProfile* Find(const tov::ID128& id) const;
    // The first entry the key is using; null for -1 or none.
    const TQLocalProfile* FindByUserIndex(int32_t userIndex) const;
    // Every entry that carries the key loses it.
    void ReleaseUserIndex(int32_t userIndex);

    TQProfileNameCheck CheckNewName(const char* name) const;
    bool IsNameTaken(const tov::utf8string& name) const;
    tov::utf8string GenerateNewName() const;
    // Blanks, tabs and line ends cut from both ends.
    static tov::utf8string TrimName(const char* name);

private:
    TQLocalProfileVector m_entries;
};

// The cloud name of a save file: the bare name for the list itself (no
// owner), else "<owner's 32-digit id>_<bare name>".
tov::utf8string TQMakeSaveFileName(const tov::ID128* owner, const char* bareName);
