// Tone records of the content database: look-ups, slot changes, custom tones
// and their XML copies.
//
// Index:
//   [SECTION] helpers
//   [SECTION] look-ups
//   [SECTION] slots and custom tones
//   [SECTION] changes
//   [SECTION] XML copy
#include "audio/tone/ToneRecords.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"

// The position is the effect slot number and the text is the member name inside a tone's
// `PedalList`, so reordering or renaming an entry changes which stored pedal a number reaches.
// Index 3 is the amp and 7 the cabinet.
const char* const TQToneRecords::kEffectSlotNames[kEffectSlotCount] = {
    "PrePedal1",  "PrePedal2",  "PrePedal3", "Amp",        "LoopPedal1", "LoopPedal2",
    "LoopPedal3", "Cabinet",    "PostPedal1", "PostPedal2", "PostPedal3"};

//===-- [SECTION] helpers --------------------------------------------------===//
namespace {

constexpr const char* kPresetEntriesPath = "Tones.Presets.Entries";
constexpr const char* kPedalEntriesPath = "Tones.Pedals.Entries";
constexpr const char* kInvalidCustomToneName = "INVALID Custom Tone Key [%s]";
// Longest file name part kept of a key; the rest still counts in its hash.
constexpr size_t kMaxXMLCopyNameBytes = 64;

// Folds ASCII letters only; other bytes, such as those of accented UTF-8 letters, must match
// exactly. Neither argument may be null. The difference test comes before the end test, so with
// "Amp" and "Amps" the walk stops at the shorter string's terminator and never reads past it.
bool EqualsIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// Index of the first object element whose string member `field` matches;
// -1 when none, the array is missing or an argument is null.
int32_t FindIndexBy(JSONArray* array, const char* field, const char* text, bool ignoreCase) {
    if (array == nullptr || text == nullptr) return -1;
    // Interned once here, so the walk does not look the field name up again for each element.
    const JSONKeyPtr fieldKey = JSONKey::Intern(field);
    for (uint32_t i = 0; i < array->GetCount(); ++i) {
        // Borrowed, not counted: look-ups walk whole catalogues, and each
        // counted read of a parsed catalogue's value is two locked updates.
        const JSONValue* element = JSONResolved(const_cast<JSONValue*>(array->GetStoredAt(i)));
        const JSONObject* object = element != nullptr ? element->AsObject() : nullptr;
        const JSONValue* member = object != nullptr ? object->FindMemberValue(fieldKey.Get()) : nullptr;
        const JSONString* string = member != nullptr ? member->AsString() : nullptr;
        if (string == nullptr) continue;
        // A string without text is compared as an empty one, so a search for "" can match it.
        const char* value = string->GetText() != nullptr ? string->GetText() : "";
        if (ignoreCase ? EqualsIgnoringCase(value, text) : std::strcmp(value, text) == 0) {
            return int32_t(i);
        }
    }
    return -1;
}

// Index of the first object element whose string member `fieldKey` is
// exactly `text`; -1 when none, the array is missing or an argument is null.
// Texts are interned, so a string that is the text holds its key: the walk
// compares key pointers, and bytes only for a string longer than the text
// (one with a zero byte just after it still matches, as strcmp would).
int32_t FindIndexByExactText(JSONArray* array, const JSONKey* fieldKey, const char* text) {
    if (array == nullptr || fieldKey == nullptr || text == nullptr) return -1;
    const size_t length = std::strlen(text);
    // The walk still runs when this is null, because a longer string with an embedded zero byte
    // may match. Null keys are dealt with before the pointer comparison, so a null `wanted` never
    // equals one.
    const JSONKeyPtr wanted = JSONKey::Find(text, length);
    for (uint32_t i = 0; i < array->GetCount(); ++i) {
        const JSONValue* element = JSONResolved(const_cast<JSONValue*>(array->GetStoredAt(i)));
        const JSONObject* object = element != nullptr ? element->AsObject() : nullptr;
        const JSONValue* member = object != nullptr ? object->FindMemberValue(fieldKey) : nullptr;
        const JSONString* string = member != nullptr ? member->AsString() : nullptr;
        if (string == nullptr) continue;
        const JSONKey* key = string->GetKey();
        // A string without a key stands for empty text and matches only a search for "".
        if (key == nullptr) {
            if (length == 0) return int32_t(i);
            continue;
        }
        if (key == wanted.Get()) return int32_t(i);
        // The size test comes first and keeps the read at `length` inside the text. For "Amp", a
        // stored string of "Amp", a zero byte and "X" has size 5 and a zero at index 3, so it
        // matches; "Amps" does not.
        if (key->GetSize() > length && key->GetText()[length] == '\0' &&
            std::memcmp(key->GetText(), text, length) == 0)
            return int32_t(i);
    }
    return -1;
}

// Takes the result of an index search directly: -1, an index past the end, a missing array and an
// element that is not an object all give null. The result is only borrowed, so replacing or
// removing the element can leave the pointer dangling.
JSONObject* ObjectAt(JSONArray* array, int32_t index) {
    if (array == nullptr || index < 0) return nullptr;
    if (uint32_t(index) >= array->GetCount()) return nullptr;
    // The array keeps the element alive; the caller borrows it.
    JSONValue* element = JSONResolved(const_cast<JSONValue*>(array->GetStoredAt(uint32_t(index))));
    return element != nullptr ? element->AsObject() : nullptr;
}

// A missing record or member counts as not custom, so such a tone is looked up among the presets.
bool IsCustomTone(const JSONObject* record) {
    bool custom = false;
    return record != nullptr && record->GetBoolMember(JSONKey::Intern("IsCustom"), custom) &&
           custom;
}

uint32_t HashKeyBytes(const char* key) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* c = key; *c != '\0'; ++c) {
        // The cast to an unsigned byte keeps the hash the same whether plain `char` is signed or
        // not. The value ends up in file names, so a change here would give the same key a
        // different file.
        hash = (hash ^ uint8_t(*c)) * 16777619u;
    }
    return hash;
}

// Windows keeps these names for devices, in either case and even with an extension, so a copy
// called "con.xml" would not become an ordinary file. Only the whole name counts: "CONCERT" is
// free.
bool IsReservedDeviceName(const tov::utf8string& name) {
    static const char* const kReserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                            "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
                                            "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                            "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char* reserved : kReserved) {
        if (EqualsIgnoringCase(name.c_str(), reserved)) return true;
    }
    return false;
}

}  // namespace

TQToneMemberKeys::TQToneMemberKeys()
    : pedalEntries(kPedalEntriesPath), presetEntries(kPresetEntriesPath) {
    // Filled in the order of the name table, so an effect slot number indexes both.
    for (int32_t i = 0; i < TQToneRecords::kEffectSlotCount; ++i)
        slots[i] = JSONKey::Intern(TQToneRecords::kEffectSlotNames[i]);
}

TQToneRecords::TQToneRecords(IToneRecordServices& services, tov::utf8string xmlCopyFolder)
    : m_services(services), m_xmlCopyFolder(std::move(xmlCopyFolder)) {}

TQToneRecords::~TQToneRecords() = default;

// Makes the interned keys and parsed paths on first use and keeps them for later reads. A set
// whose `key` is null is incomplete and is replaced once interning works, so callers should fetch
// the reference anew for each look-up rather than store it.
const TQToneMemberKeys& TQToneRecords::GetToneMemberKeys() {
    if (m_toneKeys != nullptr && m_toneKeys->key != nullptr) return *m_toneKeys;
    // Made before the library's start-up, nothing interned: made again once
    // the library is up (never while a read holds the old set, as the
    // library does not start inside one).
    if (m_toneKeys == nullptr || JSONKey::Intern("Key") != nullptr)
        m_toneKeys = std::make_unique<TQToneMemberKeys>();
    return *m_toneKeys;
}

//===-- [SECTION] look-ups -------------------------------------------------===//

JSONObject* TQToneRecords::FindEntryByKey(JSONValue* root, const char* arrayPath,
                                          const char* key) {
    JSONArray* array = root != nullptr ? JSONGetArrayAtPath(arrayPath, root) : nullptr;
    // Ignores case and takes the first match. A null root, array or key passes through as index -1
    // and comes out as null.
    return ObjectAt(array, FindIndexBy(array, "Key", key, true));
}

JSONObject* TQToneRecords::FindEntryByName(JSONValue* root, const char* arrayPath,
                                           const char* name) {
    JSONArray* array = root != nullptr ? JSONGetArrayAtPath(arrayPath, root) : nullptr;
    return ObjectAt(array, FindIndexBy(array, "Name", name, true));
}

// Gives the position rather than the record, with the same case rule as `FindEntryByKey`; -1 means
// not found.
int32_t TQToneRecords::FindIndexByKey(JSONValue* root, const char* arrayPath, const char* key) {
    JSONArray* array = root != nullptr ? JSONGetArrayAtPath(arrayPath, root) : nullptr;
    return FindIndexBy(array, "Key", key, true);
}

JSONObject* TQToneRecords::FindPresetByKey(const char* key) {
    // The temporary root reference lasts until the end of this statement, which covers the whole
    // search; the record returned is borrowed.
    return FindEntryByKey(m_services.GetDatabaseRoot().Get(), kPresetEntriesPath, key);
}

JSONObject* TQToneRecords::FindPedalByKey(const char* key) {
    return FindEntryByKey(m_services.GetDatabaseRoot().Get(), kPedalEntriesPath, key);
}

JSONObject* TQToneRecords::FindPedalByExactKey(const char* key) {
    // Declared here so that the root stays referenced while the entries are searched.
    JSONObjectPtr root;
    return FindPedalByExactKey(GetPedalEntries(root), key);
}

// For callers that already hold the entries, so that several searches can share one path look-up.
// Case matters here, unlike in `FindPedalByKey`.
JSONObject* TQToneRecords::FindPedalByExactKey(JSONArray* pedals, const char* key) {
    return ObjectAt(pedals, FindIndexByExactText(pedals, GetToneMemberKeys().key.Get(), key));
}

// Hands the root back through the parameter because the array is borrowed from it: the caller
// keeps `root` for as long as it uses the array.
JSONArray* TQToneRecords::GetPedalEntries(JSONObjectPtr& root) {
    root = m_services.GetDatabaseRoot();
    return root ? JSONGetArrayAtPath(GetToneMemberKeys().pedalEntries, root.Get()) : nullptr;
}

// Compares interned keys, so case matters: a preset stored as "Lead" is found by `FindPresetByKey`
// with "lead", but not by this method.
JSONObject* TQToneRecords::FindPresetByExactKey(const char* key) {
    const TQToneMemberKeys& keys = GetToneMemberKeys();
    const JSONObjectPtr root = m_services.GetDatabaseRoot();
    JSONArray* presets = root ? JSONGetArrayAtPath(keys.presetEntries, root.Get()) : nullptr;
    return ObjectAt(presets, FindIndexByExactText(presets, keys.key.Get(), key));
}

//===-- [SECTION] slots and custom tones -----------------------------------===//

JSONArray* TQToneRecords::GetPlayerToneSlots(int32_t player) {
    // The player's current guitar class picks the array, so the same slot number means a different
    // tone after a switch between guitar and bass. Fetch the array again rather than keep it
    // across such a switch.
    const JSONObjectPtr profile = m_services.GetProfile(player);
    if (!profile) return nullptr;
    const char* member =
        m_services.GetPlayerGuitarClass(player) == kGuitarClassBass ? "BassTones" : "Tones";
    // The profile lives in the database, which keeps the array alive.
    return JSONGetArrayAtPath(member, profile.Get());
}

JSONObject* TQToneRecords::GetPlayerToneSlot(int32_t slot, int32_t player) {
    return ObjectAt(GetPlayerToneSlots(player), slot);
}

const char* TQToneRecords::GetDefaultToneName(int32_t player) {
    return m_services.GetPlayerGuitarClass(player) == kGuitarClassBass ? "DefaultTone_Bass"
                                                                        : "DefaultTone";
}

// One list serves both guitar classes, unlike the slots, so its count and its limit cover guitar
// and bass tones together.
JSONArray* TQToneRecords::GetCustomTones(int32_t player) {
    const JSONObjectPtr profile = m_services.GetProfile(player);
    return profile ? JSONGetArrayAtPath("CustomTones", profile.Get()) : nullptr;
}

int32_t TQToneRecords::GetCustomToneCount(int32_t player) {
    const JSONArray* tones = GetCustomTones(player);
    return tones != nullptr ? int32_t(tones->GetCount()) : 0;
}

JSONObject* TQToneRecords::GetSavedCustomTone(int32_t player, const char* key) {
    JSONArray* tones = GetCustomTones(player);
    // Case matters in this search, while loading, saving and deleting ignore it: a tone saved as
    // "Solo" is not found here as "solo".
    return ObjectAt(tones, FindIndexBy(tones, "Key", key, false));
}

bool TQToneRecords::IsCustomToneSlot(int32_t player, int32_t slot) {
    return IsCustomTone(GetPlayerToneSlot(slot, player));
}

//===-- [SECTION] changes --------------------------------------------------===//

bool TQToneRecords::LoadToneIntoSlot(const char* key, int32_t player, int32_t slot, bool custom) {
    // Every check comes before the first change, so a bad slot, a null key or an unknown tone
    // leaves the slot as it was and answers false.
    JSONArray* slots = GetPlayerToneSlots(player);
    if (slots == nullptr || slot < 0 || uint32_t(slot) >= slots->GetCount() || key == nullptr) {
        return false;
    }
    JSONArray* sources = nullptr;
    // Declared outside the branch so that the preset catalogue stays referenced while `source` is
    // read further down.
    JSONObjectPtr root;
    if (custom) {
        sources = GetCustomTones(player);
    } else {
        root = m_services.GetDatabaseRoot();
        sources = root ? JSONGetArrayAtPath(kPresetEntriesPath, root.Get()) : nullptr;
    }
    const JSONObject* source = ObjectAt(sources, FindIndexBy(sources, "Key", key, true));
    if (source == nullptr) return false;

    JSONObjectPtr tone(new JSONObject());
    // Stores the caller's spelling, not the catalogue's: loading "solo" from an entry called
    // "Solo" leaves "solo" in the slot. Later searches by this key therefore have to ignore case.
    tone->SetStringMember(JSONKey::Intern("Key"), key);
    tov::utf8string name;
    if (source->GetStringMember(JSONKey::Intern("Name"), name)) {
        tone->SetStringMember(JSONKey::Intern("Name"), name.c_str());
    }
    // Of the source's remaining members only these two reach the slot. They are cloned, so a knob
    // edit in the slot changes neither the preset nor the saved custom tone.
    for (const char* member : {"PedalList", "Volume"}) {
        const JSONValuePtr value = source->GetMember(JSONKey::Intern(member));
        if (value) tone->SetMember(JSONKey::Intern(member), value->Clone());
    }
    // Records which list the key belongs to; `GetActiveToneName` relies on it to choose between
    // custom tones and presets.
    tone->SetBoolMember(JSONKey::Intern("IsCustom"), custom);
    // Puts a new object in the slot, so a pointer taken earlier from `GetPlayerToneSlot` must not
    // be used after this. Reactivation follows only when the slot has really changed.
    if (!slots->SetAt(tone, uint32_t(slot))) return false;
    m_services.ReactivateSlot(player, slot);
    return true;
}

bool TQToneRecords::LoadPresetTone(const char* key, int32_t player, int32_t slot) {
    return LoadToneIntoSlot(key, player, slot, false);
}

bool TQToneRecords::LoadDefaultTone(int32_t player, int32_t slot) {
    // The default's name serves as a preset key, so the catalogue needs an entry under it for each
    // guitar class.
    return LoadPresetTone(GetDefaultToneName(player), player, slot);
}

bool TQToneRecords::LoadCustomTone(const char* key, int32_t player, int32_t slot) {
    return LoadToneIntoSlot(key, player, slot, true);
}

void TQToneRecords::SetCustomTone(const char* key, int32_t player, int32_t slot,
                                  const JSONObject* pedalList, const JSONValue* volume) {
    // Edits the slot's object in place instead of replacing it, so its `Name` and `IsCustom`
    // members stay as they were.
    JSONObject* tone = GetPlayerToneSlot(slot, player);
    if (tone == nullptr || key == nullptr) return;
    tone->SetStringMember(JSONKey::Intern("Key"), key);
    // Without a pedal list the slot gets an empty one, which clears its pedals; without a volume,
    // the line after keeps the old value.
    tone->SetMember(JSONKey::Intern("PedalList"),
                    pedalList != nullptr ? pedalList->Clone() : JSONValuePtr(new JSONObject()));
    if (volume != nullptr) tone->SetMember(JSONKey::Intern("Volume"), volume->Clone());
    // Comes after the members are written, so the reactivated slot is read with its new contents.
    m_services.ReactivateSlot(player, slot);

    JSONObjectPtr payload(new JSONObject());
    payload->SetNumberMember(JSONKey::Intern("Slot"), double(slot));
    m_services.SendDatabaseMessage("Tone", "OnSetCustomTone", payload);
}

bool TQToneRecords::SaveCustomTone(int32_t player, int32_t slot, const char* key) {
    JSONObject* tone = GetPlayerToneSlot(slot, player);
    JSONArray* customTones = GetCustomTones(player);
    if (tone == nullptr || customTones == nullptr || key == nullptr) return false;
    // A key that differs only in case finds the existing entry, which is then overwritten. The
    // limit below applies to new entries alone, so a full list still accepts a save over an old
    // tone.
    const int32_t index = FindIndexBy(customTones, "Key", key, true);
    if (index < 0 && int32_t(customTones->GetCount()) >= kMaxCustomTones) return false;

    // Cloned so that the saved tone and the slot do not share pedals: later knob edits stay in the
    // slot until the next save.
    const JSONValuePtr copyValue = tone->Clone();
    JSONObject* copy = copyValue->AsObject();
    copy->SetStringMember(JSONKey::Intern("Name"), key);
    copy->SetStringMember(JSONKey::Intern("Key"), key);
    // The balance in use now replaces whatever volume the slot held, in the slot and the saved
    // copy alike.
    const double balance = double(m_services.GetToneBalance(player));
    tone->SetNumberMember(JSONKey::Intern("Volume"), balance);
    copy->SetNumberMember(JSONKey::Intern("Volume"), balance);
    tone->SetBoolMember(JSONKey::Intern("IsCustom"), true);
    if (index >= 0) {
        customTones->SetAt(copyValue, uint32_t(index));
    } else {
        customTones->Append(copyValue);
    }

    m_services.SetAchievement(player, kCustomToneAchievement);
    // Tests the length of the list after the save, so overwriting a tone while the count is high
    // enough asks for the unlock again.
    if (int32_t(customTones->GetCount()) >= kNoiseGateUnlockCount) {
        m_services.Unlock(player, "NoiseGate", "");
    }
    // Rebuilds the slot from the entry just stored, which replaces the object behind `tone`; that
    // pointer must not be used from here on. The save already stands, so a failed load is only
    // logged.
    if (!LoadCustomTone(key, player, slot)) {
        TOV_LOG(tov::kLogErr1, "custom tone %s saved but not loaded into slot %d", key, slot);
    }
    // Reads the slot afresh, and its result is ignored: a copy that cannot be written does not
    // undo the save.
    SaveCustomToneXMLCopy(player, slot, key);
    return true;
}

bool TQToneRecords::DeleteCustomTone(const char* key, int32_t player, int32_t slot) {
    JSONArray* slots = GetPlayerToneSlots(player);
    const JSONObject* tone = ObjectAt(slots, slot);
    tov::utf8string slotKey;
    if (tone == nullptr || key == nullptr ||
        !tone->GetStringMember(JSONKey::Intern("Key"), slotKey) ||
        !EqualsIgnoringCase(slotKey.c_str(), key)) {
        return false;
    }
    JSONArray* customTones = GetCustomTones(player);
    // Found before anything is changed, so a tone missing from the list leaves the slot untouched
    // as well.
    const int32_t index = FindIndexBy(customTones, "Key", key, true);
    if (index < 0) return false;
    customTones->RemoveAt(uint32_t(index));
    // The slot gets an empty object instead of being removed, which would shift the numbers of the
    // slots after it. Without a `Key` it has no tone name.
    slots->SetAt(JSONValuePtr(new JSONObject()), uint32_t(slot));
    return true;
}

bool TQToneRecords::GetActiveToneName(const char* songToneName, int32_t player,
                                      tov::utf8string& out) {
    // -1 means no active slot. Slot 3 takes the song's own tone name from the caller and does not
    // look at the profile.
    const int32_t active = m_services.GetActiveSlot(player);
    if (active == -1) return false;
    if (active == 3) {
        if (songToneName == nullptr || *songToneName == '\0') return false;
        out = songToneName;
        return true;
    }
    const JSONObject* tone = GetPlayerToneSlot(active, player);
    tov::utf8string key;
    if (tone == nullptr || !tone->GetStringMember(JSONKey::Intern("Key"), key) || key.empty()) {
        return false;
    }
    tov::utf8string name;
    const JSONKeyPtr nameKey = JSONKey::Intern("Name");
    if (IsCustomTone(tone)) {
        JSONArray* customTones = GetCustomTones(player);
        const JSONObject* custom =
            ObjectAt(customTones, FindIndexBy(customTones, "Key", key.c_str(), true));
        // A custom key that is no longer in the list still succeeds, with a marker text as the
        // name; a missing preset leaves the name empty and ends in false.
        if (custom == nullptr) {
            char text[512];
            // Cuts a very long key to fit the buffer instead of running past it.
            std::snprintf(text, sizeof text, kInvalidCustomToneName, key.c_str());
            name = text;
        } else {
            custom->GetStringMember(nameKey, name);
        }
    } else if (const JSONObject* preset = FindPresetByKey(key.c_str())) {
        preset->GetStringMember(nameKey, name);
    }
    // An entry without a name also ends here, and `out` keeps its earlier value, as on every false
    // answer.
    if (name.empty()) return false;
    out = name;
    return true;
}

//===-- [SECTION] XML copy -------------------------------------------------===//

tov::utf8string TQToneRecords::BuildCustomToneXML(const JSONObject& slotObject, const char* key,
                                                  float balance) const {
    TiXmlElement song("song");
    song.SetAttribute("name", key);
    char number[64];
    // Writes six decimals, so 0.5 becomes "0.500000". The largest float takes 39 digits, a point
    // and six decimals, with room left for a sign.
    std::snprintf(number, sizeof number, "%f", double(balance));
    song.SetAttribute("volume", number);

    JSONObjectPtr pedals;
    // A tone without a pedal list still gives a valid document, just a song element with no
    // pedals.
    if (slotObject.GetObjectMember(JSONKey::Intern("PedalList"), pedals) && pedals) {
        const JSONKeyPtr pedalKey = JSONKey::Intern("PedalKey");
        const JSONKeyPtr knobsKey = JSONKey::Intern("KnobValues");
        // The copy lists the chain from its output end back to the input.
        for (int32_t i = kEffectSlotCount - 1; i >= 0; --i) {
            JSONObjectPtr pedal;
            if (!pedals->GetObjectMember(JSONKey::Intern(kEffectSlotNames[i]), pedal) || !pedal) {
                continue;
            }
            // TinyXML inserts a copy and returns it, so the attributes and knobs below must go to
            // the returned element, not to the temporary.
            TiXmlElement* pedalElement = song.InsertEndChild(TiXmlElement("pedal"))->ToElement();
            tov::utf8string pedalName;
            if (pedal->GetStringMember(pedalKey, pedalName)) {
                pedalElement->SetAttribute("name", pedalName.c_str());
            }
            JSONObjectPtr knobs;
            if (!pedal->GetObjectMember(knobsKey, knobs) || !knobs) continue;
            knobs->ForEachMember(
                [](const JSONObject::Member& member, JSONValue* value, void* userData) {
                    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
                    // A value that is not a number is left out of the copy and takes the same
                    // answer as a written one.
                    if (number == nullptr) return true;
                    TiXmlElement rtpc("rtpc");
                    rtpc.SetAttribute("name", JSONKeyText(member.key));
                    char text[16];
                    // The fraction is dropped: 7.9 is written as "7". The longest 32-bit value
                    // takes 11 characters, so 16 bytes are enough.
                    std::snprintf(text, sizeof text, "%d", JSONTruncateToInt32(number->GetValue()));
                    rtpc.SetAttribute("value", text);
                    // Inserted last, because the insertion copies the element and attributes set
                    // afterwards would be lost.
                    static_cast<TiXmlElement*>(userData)->InsertEndChild(rtpc);
                    return true;
                },
                pedalElement);
        }
    }
    TiXmlPrinter printer;
    song.Accept(&printer);
    // The text belongs to the printer, so it is copied into a string before the printer goes out
    // of scope.
    return tov::utf8string(printer.CStr());
}

// Turns a key into a file name without its extension. "Lead 1" stays as it is, while "Lead/1"
// becomes "Lead_1" plus a tilde and the hash of the key. The tilde is not a plain byte, so an
// unaltered name never looks like a suffixed one.
tov::utf8string TQToneRecords::MakeXMLCopyFileName(const char* key) {
    tov::utf8string name;
    bool altered = false;
    for (const char* c = key; *c != '\0'; ++c) {
        const char byte = *c;
        // Works on bytes, so a two-byte UTF-8 letter becomes two underscores. A space is kept
        // except at the very end of the key.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                           byte == '(' || byte == ')' || (byte == ' ' && c[1] != '\0');
        // Tested before adding a byte, so a key of exactly 64 plain bytes passes unaltered and the
        // 65th triggers the cut.
        if (name.size() >= kMaxXMLCopyNameBytes) {
            altered = true;
            break;
        }
        name += plain ? byte : '_';
        altered = altered || !plain;
    }
    // An empty key leaves no name at all, so the hash suffix becomes the whole name: "~811C9DC5".
    altered = altered || name.empty() || IsReservedDeviceName(name);
    if (altered) {
        // Keys that lose bytes to the folding keep files of their own.
        char suffix[16];
        // Hashes the full key, not the shortened name, so two long keys with the same first 64
        // bytes get different suffixes unless their hashes collide.
        std::snprintf(suffix, sizeof suffix, "~%08X", HashKeyBytes(key));
        name += suffix;
    }
    return name;
}

tov::utf8string TQToneRecords::GetXMLCopyPath(const char* key) const {
    return tov::FilePath::Combine(m_xmlCopyFolder, MakeXMLCopyFileName(key) + ".xml");
}

bool TQToneRecords::SaveCustomToneXMLCopy(int32_t player, int32_t slot, const char* key) {
    // False also means that copies are turned off, so it is not always an error; only a failed
    // open or write is logged.
    if (key == nullptr || !m_services.ShouldSaveXMLCopy()) return false;
    const JSONObject* tone = GetPlayerToneSlot(slot, player);
    if (tone == nullptr) return false;
    // The text is complete before the file is opened, so a missing tone never touches an existing
    // copy.
    const tov::utf8string text = BuildCustomToneXML(*tone, key, m_services.GetToneBalance(player));
    const tov::utf8string path = GetXMLCopyPath(key);
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileWriteBinary, 0x1000, false);
    if (file == nullptr) {
        TOV_LOG(tov::kLogErr1, "custom tone copy %s: cannot open", path.c_str());
        return false;
    }
    const uint32_t size = uint32_t(text.size());
    // A short write counts as failure. The result is taken before the file object is deleted, and
    // the deletion happens on success and failure alike.
    const bool written = file->Write(text.c_str(), size) == size;
    delete file;
    if (!written) TOV_LOG(tov::kLogErr1, "custom tone copy %s: write failed", path.c_str());
    return written;
}
