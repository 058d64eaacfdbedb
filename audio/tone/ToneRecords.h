// The tone records of the content database and the operations on them: the
// preset and pedal catalogues, each player's tone slots and saved custom
// tones, loading, setting, saving and deleting a tone in a slot, the active
// tone's display name and the XML copy of a saved custom tone. The tone
// manager owns one and forwards its record operations to it; loading,
// setting and saving end by reactivating the slot through the manager.
//
// Main thread only, like the database it reads.
#pragma once

#include <cstdint>
#include <memory>

#include "data/json/JSONKey.h"
#include "data/json/JSONKeyPath.h"
#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class JSONArray;
class JSONValue;

// What the tone records need of the tone manager, the session, the game's
// data modules and the online services. The game wires the real ones; tests
// give a recording double.
class IToneRecordServices {
public:
    virtual ~IToneRecordServices() = default;
    // The content database's root, and element n of its "Profiles" resolved;
    // null when absent.
    virtual JSONObjectPtr GetDatabaseRoot() = 0;
    virtual JSONObjectPtr GetProfile(int32_t player) = 0;
    // 2 is bass; 1 standard.
    virtual int32_t GetPlayerGuitarClass(int32_t player) = 0;
    // The tone manager's: the player's active slot (-1 none, 3 by key), the
    // balance of the player's active tone (1.0 when none) and reactivation.
    virtual int32_t GetActiveSlot(int32_t player) = 0;
    virtual float GetToneBalance(int32_t player) = 0;
    virtual void ReactivateSlot(int32_t player, int32_t slot) = 0;
    // A database message to the handlers of `filter`.
    virtual void SendDatabaseMessage(const char* filter, const char* name,
                                     JSONObjectPtr payload) = 0;
    virtual void SetAchievement(int32_t player, int32_t achievement) = 0;
    virtual void Unlock(int32_t player, const char* key, const char* secondName) = 0;
    // The setting "TQ.Tones.SaveXMLCopy"; false when it or the configuration is missing.
    virtual bool ShouldSaveXMLCopy() = 0;
};

struct TQToneMemberKeys;

class TQToneRecords {
public:
    static constexpr int32_t kMaxCustomTones = 50;
    // Saved custom tones at which "NoiseGate" unlocks.
    static constexpr int32_t kNoiseGateUnlockCount = 10;
    static constexpr int32_t kCustomToneAchievement = 37;
    static constexpr int32_t kGuitarClassBass = 2;
    static constexpr int32_t kEffectSlotCount = 11;
    static const char* const kEffectSlotNames[kEffectSlotCount];

    // `xmlCopyFolder` is where custom tone copies go (the executable's
    // folder); the services must outlive the records.
    TQToneRecords(IToneRecordServices& services, tov::utf8string xmlCopyFolder);
    ~TQToneRecords();
    TQToneRecords(const TQToneRecords&) = delete;
    TQToneRecords& operator=(const TQToneRecords&) = delete;

    // The member names a tone and its pedals read, interned the first time
    // they are asked for once the JSON library is up and kept for the
    // records' life, which lies within one start-up of the library (a
    // restarted library's names are other keys): reading a tone (under the
    // tone manager's lock) then interns nothing. Before the library's
    // start-up every key is null and nothing is kept.
    const TQToneMemberKeys& GetToneMemberKeys();

    // ---- Look-ups. Keys and names compare ignoring ASCII case unless said.

    JSONObject* FindPresetByKey(const char* key);
    JSONObject* FindPedalByKey(const char* key);
    // A tone's pedals match their key byte for byte.
    JSONObject* FindPedalByExactKey(const char* key);
    // The same within the pedal catalogue's entries as GetPedalEntries gave
    // them: a reader of many pedals walks the path to them once.
    JSONObject* FindPedalByExactKey(JSONArray* pedals, const char* key);
    // The pedal catalogue's entries ("Tones.Pedals.Entries" of the database
    // root; null when absent), valid while `root` holds the root it took.
    JSONArray* GetPedalEntries(JSONObjectPtr& root);
    static JSONObject* FindEntryByKey(JSONValue* root, const char* arrayPath, const char* key);
    static JSONObject* FindEntryByName(JSONValue* root, const char* arrayPath, const char* name);
    static int32_t FindIndexByKey(JSONValue* root, const char* arrayPath, const char* key);
    // The preset whose "Key" is exactly the key (what activation by name uses).
    JSONObject* FindPresetByExactKey(const char* key);

    // ---- A player's slots and custom tones

    // Profile "BassTones" for a bass player, else "Tones"; null when absent.
    JSONArray* GetPlayerToneSlots(int32_t player);
    JSONObject* GetPlayerToneSlot(int32_t slot, int32_t player);
    const char* GetDefaultToneName(int32_t player);
    int32_t GetCustomToneCount(int32_t player);
    bool HasReachedMaxSavedCustomTonesCount(int32_t player) {
        return GetCustomToneCount(player) >= kMaxCustomTones;
    }
    // Exact key.
    JSONObject* GetSavedCustomTone(int32_t player, const char* key);
    bool IsCustomToneSlot(int32_t player, int32_t slot);

    // ---- Changes; each checks every record it needs before writing anything.

    [[nodiscard]] bool LoadPresetTone(const char* key, int32_t player, int32_t slot);
    [[nodiscard]] bool LoadDefaultTone(int32_t player, int32_t slot);
    [[nodiscard]] bool LoadCustomTone(const char* key, int32_t player, int32_t slot);
    // A null pedal list stores an empty one; a null volume keeps the slot's.
    void SetCustomTone(const char* key, int32_t player, int32_t slot, const JSONObject* pedalList,
                       const JSONValue* volume);
    [[nodiscard]] bool SaveCustomTone(int32_t player, int32_t slot, const char* key);
    [[nodiscard]] bool DeleteCustomTone(const char* key, int32_t player, int32_t slot);

    // The tone manager's active slot of the player (-1 none, 3 by key).
    int32_t GetActiveSlot(int32_t player) { return m_services.GetActiveSlot(player); }
    // The display name of the player's active tone; false when there is none.
    [[nodiscard]] bool GetActiveToneName(const char* songToneName, int32_t player,
                                         tov::utf8string& out);

    // ---- The XML copy of a saved custom tone

    // Writes the copy when the setting asks for it and the slot exists;
    // true when a file was written.
    bool SaveCustomToneXMLCopy(int32_t player, int32_t slot, const char* key);
    // The document text of the copy, without declaration.
    tov::utf8string BuildCustomToneXML(const JSONObject& slotObject, const char* key,
                                       float balance) const;
    // The player typed the key: it becomes a file name that stays inside
    // the folder whatever it holds, and two keys never share a file.
    static tov::utf8string MakeXMLCopyFileName(const char* key);
    tov::utf8string GetXMLCopyPath(const char* key) const;

private:
    bool LoadToneIntoSlot(const char* key, int32_t player, int32_t slot, bool custom);
    JSONArray* GetCustomTones(int32_t player);

    IToneRecordServices& m_services;
    tov::utf8string m_xmlCopyFolder;
    std::unique_ptr<TQToneMemberKeys> m_toneKeys;
};

// See TQToneRecords::GetToneMemberKeys.
struct TQToneMemberKeys {
    JSONKeyPtr pedalList = JSONKey::Intern("PedalList");
    JSONKeyPtr pedalKey = JSONKey::Intern("PedalKey");
    JSONKeyPtr knobValues = JSONKey::Intern("KnobValues");
    JSONKeyPtr volume = JSONKey::Intern("Volume");
    JSONKeyPtr soundBank = JSONKey::Intern("SoundBank");
    JSONKeyPtr effects = JSONKey::Intern("Effects");
    JSONKeyPtr knobs = JSONKey::Intern("Knobs");
    JSONKeyPtr name = JSONKey::Intern("Name");
    JSONKeyPtr rtpcName = JSONKey::Intern("TonePedalRTPCName");
    JSONKeyPtr defaultValue = JSONKey::Intern("DefaultValue");
    JSONKeyPtr key = JSONKey::Intern("Key");
    JSONKeyPtr slots[TQToneRecords::kEffectSlotCount];
    // "Tones.Pedals.Entries" and "Tones.Presets.Entries" of the database root.
    JSONKeyPath pedalEntries;
    JSONKeyPath presetEntries;
    TQToneMemberKeys();
};
