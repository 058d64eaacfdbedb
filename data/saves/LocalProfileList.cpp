// The local profile list and its JSON form.
#include "data/saves/LocalProfileList.h"

#include <algorithm>
#include <cmath>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"

namespace {

// Keeps a machine's profiles in a flat vector, searched linearly by id, user index or name, and
// converts it to and from JSON. Parse empties the vector and refills it through Add, so the rule
// of one entry per id also holds for what was read. Serialize goes the other way through
// BuildDocument, which sorts pointers and leaves the vector's own order alone. User indexes are
// not written, so entries come back from Parse with -1. The checks on new names share TrimName and
// IsNameTaken.
constexpr const char* kTrimmed = " \t\n\r";

// A good element gives its entry; anything else is skipped by the caller.
bool ReadEntry(const JSONValue* element, TQLocalProfile& entry) {
    const JSONObject* object = element != nullptr ? element->AsObject() : nullptr;
    if (object == nullptr) return false;
    tov::utf8string id;
    JSONValuePtr modified = object->GetMember(JSONKey::Intern("LastModified"));
    const JSONNumber* number = modified != nullptr ? modified->AsNumber() : nullptr;
    // The name is read straight into the entry, so a refused element can leave it half filled;
    // Parse drops the entry in that case.
    if (!object->GetStringMember(JSONKey::Intern("UniqueID"), id) ||
        !entry.uniqueId.FromGUIDString(id) ||
        !object->GetStringMember(JSONKey::Intern("PlayerName"), entry.playerName) ||
        number == nullptr) {
        return false;
    }
    // A time from a file: finite and not before 1970, or the element is no entry.
    entry.lastModified = number->GetValue();
    // NaN needs the isfinite test, since NaN < 0.0 is false; a NaN time would also break the
    // ordering BuildDocument sorts by.
    if (!std::isfinite(entry.lastModified) || entry.lastModified < 0.0) return false;
    entry.userIndex = -1;
    return entry.IsValid();
}

}  // namespace

bool TQLocalProfileList::Parse(const char* text, uint32_t* skipped) {
    m_entries.clear();
    if (skipped != nullptr) *skipped = 0;
    if (text == nullptr) return false;
    const char* cursor = text;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    const JSONObject* document = value != nullptr ? value->AsObject() : nullptr;
    JSONValuePtr profiles =
        document != nullptr ? document->GetMember(JSONKey::Intern("Profiles")) : nullptr;
    const JSONArray* array = profiles != nullptr ? profiles->AsArray() : nullptr;
    if (array == nullptr) return false;
    for (uint32_t i = 0; i < array->GetCount(); ++i) {
        TQLocalProfile entry;
        if (ReadEntry(array->GetAt(i), entry)) {
            // Add rather than push_back: when an id occurs twice, the later element replaces the
            // earlier one in its place, and neither counts as skipped.
            Add(entry);
        } else if (skipped != nullptr) {
            ++*skipped;
        }
    }
    return true;
}

JSONObjectPtr TQLocalProfileList::BuildDocument(bool unusedOnly) const {
    std::vector<const TQLocalProfile*, tov::StdAllocator<const TQLocalProfile*>> order;
    for (const TQLocalProfile& entry : m_entries) {
        if (!unusedOnly || entry.userIndex == -1) order.push_back(&entry);
    }
    // Times 5, 9, 5 come out as 9, then the two fives in list order.
    std::stable_sort(order.begin(), order.end(), [](const TQLocalProfile* a, const TQLocalProfile* b) {
        return a->lastModified > b->lastModified;
    });
    JSONObjectPtr document = new JSONObject();
    JSONPtr<JSONArray> profiles = document->SetNewArrayMember(JSONKey::Intern("Profiles"));
    for (const TQLocalProfile* entry : order) {
        JSONObjectPtr element = new JSONObject();
        element->SetStringMember(JSONKey::Intern("UniqueID"), entry->uniqueId.ToString().c_str());
        element->SetStringMember(JSONKey::Intern("PlayerName"), entry->playerName.c_str());
        element->SetNumberMember(JSONKey::Intern("LastModified"), entry->lastModified);
        profiles->Append(element);
    }
    return document;
}

void TQLocalProfileList::Serialize(TQSaveBytes& bytes) const {
    tov::utf8string text;
    JSONWriteToString(BuildDocument(false), text);
    bytes.assign(text.begin(), text.end());
    // The zero byte lets the stored bytes be handed to Parse as C text.
    bytes.push_back(0);
}

// A match is overwritten whole, user index included, so a caller that wants to keep the old index
// must copy it into the new entry first. Appending may move the vector's storage, which makes
// pointers from Find stale.
void TQLocalProfileList::Add(const TQLocalProfile& entry) {
    if (TQLocalProfile* listed = Find(entry.uniqueId)) {
        *listed = entry;
        return;
    }
    m_entries.push_back(entry);
}

bool TQLocalProfileList::Remove(const tov::ID128& id) {
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->uniqueId == id) {
            m_entries.erase(entry);
            // Returns at once, as erase has invalidated the iterator; ids put in through Add are
            // unique, so no second match is left behind.
            return true;
        }
    }
    return false;
}

TQLocalProfile* TQLocalProfileList::Find(const tov::ID128& id) {
    for (TQLocalProfile& entry : m_entries) {
        if (entry.uniqueId == id) return &entry;
    }
    return nullptr;
}

const TQLocalProfile* TQLocalProfileList::Find(const tov::ID128& id) const {
    return const_cast<TQLocalProfileList*>(this)->Find(id);
}

const TQLocalProfile* TQLocalProfileList::FindByUserIndex(int32_t userIndex) const {
    // -1 marks unused entries; without this test it would match the first of them.
    if (userIndex == -1) return nullptr;
    for (const TQLocalProfile& entry : m_entries) {
        if (entry.userIndex == userIndex) return &entry;
    }
    return nullptr;
}

void TQLocalProfileList::ReleaseUserIndex(int32_t userIndex) {
    for (TQLocalProfile& entry : m_entries) {
        if (entry.userIndex == userIndex) entry.userIndex = -1;
    }
}

tov::utf8string TQLocalProfileList::TrimName(const char* name) {
    tov::utf8string trimmed(name != nullptr ? name : "");
    trimmed.trim(2, kTrimmed);
    return trimmed;
}

bool TQLocalProfileList::IsNameTaken(const tov::utf8string& name) const {
    // Only names of equal length reach the case-blind comparison, and blanks count: "Ann" matches
    // "ANN" but not "Ann ". CheckNewName therefore trims first.
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const TQLocalProfile& entry) {
        return entry.playerName.size() == name.size() && entry.playerName.icompare(name.c_str()) == 0;
    });
}

TQProfileNameCheck TQLocalProfileList::CheckNewName(const char* name) const {
    const tov::utf8string trimmed = TrimName(name);
    if (trimmed.empty()) return TQProfileNameCheck::kInvalid;
    // Non-ASCII letters are refused too, as each byte of their UTF-8 form lies outside these
    // ranges.
    for (char c : trimmed) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == ' ';
        if (!allowed) return TQProfileNameCheck::kInvalid;
    }
    return IsNameTaken(trimmed) ? TQProfileNameCheck::kTaken : TQProfileNameCheck::kValid;
}

tov::utf8string TQLocalProfileList::GenerateNewName() const {
    // With "Player0" and "player1" listed, the first free name is "Player2".
    for (int32_t number = 0; number < kGeneratedNames; ++number) {
        const tov::utf8string name(tov::utf8string::kFormatted, "Player%d", number);
        if (!IsNameTaken(name)) return name;
    }
    return "Player";
}

tov::utf8string TQMakeSaveFileName(const tov::ID128* owner, const char* bareName) {
    if (owner == nullptr) return bareName;
    return tov::utf8string(tov::utf8string::kFormatted, "%s_%s", owner->ToString().c_str(),
                           bareName);
}
