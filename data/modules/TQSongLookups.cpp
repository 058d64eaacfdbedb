// Song, arrangement, section and technique lookups.
#include "data/modules/TQSongLookups.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/database/DatabaseService.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "data/modules/TQModulePorts.h"
#include "game/play/SongSaves.h"
#include "game/presentation/highway/InstrumentChoice.h"
#include "game/presentation/localization/Localization.h"

// ---- Texts and numbers ---------------------------------------------------------

namespace {

// Null stands both for a session without localization and for one without tables, so callers need
// one test before they fall back to the English text inside the string.
TQLocalization* TablesOrNull() {
    TQLocalization* localization = TQSession().GetLocalization();
    return localization != nullptr && localization->GetTableCount() > 0 ? localization : nullptr;
}

// The English form of "$[id]English|arg": the text between ']' and '|',
// in place (the panels localise a dozen texts a call).
std::string_view EnglishSpan(const char* text) {
    // The view points into the caller's text, which must outlive it. "$[91284]Fingered" gives
    // "Fingered"; a text without the "$[" prefix or without a ']' comes back whole, and null gives
    // an empty view.
    if (text == nullptr) return std::string_view();
    const char* close = std::strncmp(text, "$[", 2) == 0 ? std::strchr(text, ']') : nullptr;
    if (close == nullptr) return std::string_view(text);
    const char* english = close + 1;
    const char* bar = std::strchr(english, '|');
    return bar != nullptr ? std::string_view(english, static_cast<size_t>(bar - english))
                          : std::string_view(english);
}

// An owned copy of the span, for callers that edit or index the text.
std::string EnglishForm(const char* text) {
    return std::string(EnglishSpan(text));
}

// Takes a null object, so lookups can be chained without a check at each step. The array is
// borrowed from the object; the const is cast off because the path helper wants a mutable object.
JSONArray* ArrayMember(const JSONObject* object, const char* name) {
    return object != nullptr ? JSONGetArrayAtPath(name, const_cast<JSONObject*>(object)) : nullptr;
}

// The strings of an array member (other elements left out).
std::vector<std::string> Strings(const JSONObject* object, const char* name) {
    // A missing member and an empty array both give an empty list; a caller that must tell them
    // apart checks ArrayMember first, as TQEntryHasGuitarClass does.
    std::vector<std::string> out;
    const JSONArray* array = ArrayMember(object, name);
    for (uint32_t i = 0; array != nullptr && i < array->GetCount(); ++i) {
        const JSONValuePtr element = array->GetAt(i);
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        if (text != nullptr) out.emplace_back(text->GetText());
    }
    return out;
}

// The entries of a list under the database root, in array order.
JSONArray* RootList(DatabaseService& database, const char* path) {
    // The root reference is dropped on return, so the list stays valid only as long as the
    // database's own tree holds it.
    const JSONObjectPtr root = database.GetRoot();
    return root != nullptr ? JSONGetArrayAtPath(path, root.Get()) : nullptr;
}

bool ReadNumber(const JSONObject* object, const char* name, double& out) {
    return object != nullptr && JSONGetNumberAtPath(name, object, out);
}

}  // namespace

tov::utf8string TQLocalizeText(const char* text) {
    // With tables the whole text, id included, goes to Localize; without them the English between
    // the id and the arguments is used. Null gives an empty string.
    if (text == nullptr) return tov::utf8string();
    if (TQLocalization* localization = TablesOrNull())
        return localization->Localize(tov::utf8string(text));
    return tov::utf8string(EnglishSpan(text));
}

tov::utf8string TQLocalizeWithArgument(const char* text, const char* argument) {
    if (text == nullptr) return tov::utf8string();
    if (TQLocalization* localization = TablesOrNull()) {
        // With tables loaded, a text without the "$[" prefix is returned as it is and the argument
        // is not used.
        if (std::strncmp(text, "$[", 2) == 0) {
            // The order matters: the parsed text and its arguments are held in the localization
            // object between the calls, and GetText builds the result from them.
            localization->ParseLocText(tov::utf8string(text));
            localization->AddArgument(tov::utf8string(argument != nullptr ? argument : ""));
            tov::utf8string out;
            localization->GetText(out);
            return out;
        }
        return tov::utf8string(text);
    }
    std::string english = EnglishForm(text);
    // Without tables the first "[1]" is filled in by hand: "Part [1]" with "2" gives "Part 2". A
    // null argument removes the placeholder, and a text without one stays unchanged.
    const size_t place = english.find("[1]");
    if (place != std::string::npos) english.replace(place, 3, argument != nullptr ? argument : "");
    return tov::utf8string(english.c_str());
}

tov::utf8string TQLocalizeWithArguments(const char* text,
                                        std::initializer_list<const char*> arguments) {
    if (text == nullptr) return tov::utf8string();
    if (TQLocalization* localization = TablesOrNull()) {
        if (std::strncmp(text, "$[", 2) != 0) return tov::utf8string(text);
        localization->ParseLocText(tov::utf8string(text));
        // Arguments go in by list order, and a null one is added as an empty string so that those
        // after it keep their numbers.
        for (const char* argument : arguments)
            localization->AddArgument(tov::utf8string(argument != nullptr ? argument : ""));
        tov::utf8string out;
        localization->GetText(out);
        return out;
    }
    // Each placeholder once, in one pass, so that an argument holding "[2]"
    // is not replaced again.
    const std::string english = EnglishForm(text);
    std::string out;
    for (size_t i = 0; i < english.size(); ++i) {
        // A placeholder has one or two digits between its brackets: "[12]" has its ']' three
        // places on and passes, while "[]" and "[123]" are ordinary text. The limit also keeps
        // std::stoul from meeting a number too large for it.
        const size_t close = english[i] == '[' ? english.find(']', i) : std::string::npos;
        if (close != std::string::npos && close > i + 1 && close - i <= 3) {
            const std::string digits = english.substr(i + 1, close - i - 1);
            if (digits.find_first_not_of("0123456789") == std::string::npos) {
                const size_t number = std::stoul(digits);
                // Placeholders count from 1. With two arguments "[0]" and "[3]" match none and are
                // copied to the output character by character.
                if (number >= 1 && number <= arguments.size()) {
                    const char* argument = *(arguments.begin() + (number - 1));
                    out += argument != nullptr ? argument : "";
                    // Continues at the closing bracket, which the loop's own increment then steps
                    // over.
                    i = close;
                    continue;
                }
            }
        }
        out += english[i];
    }
    return tov::utf8string(out.c_str());
}

tov::utf8string TQFormatGrouped(int64_t value) {
    // Written backwards from the last digit, a comma before every third:
    // the panels format a number or two a call. The magnitude in 64 bits
    // unsigned, so the lowest value has one too.
    char text[32];
    // Starts one past the end and moves down before each write. The longest result, the lowest
    // 64-bit value, takes 19 digits, 6 commas and a sign, 26 of the 32 bytes; no terminator is
    // written, as the length is passed on.
    char* start = text + sizeof(text);
    // Inverting the bits and adding one negates in unsigned arithmetic: -5 gives 5, with no signed
    // overflow at the lowest value.
    uint64_t magnitude =
        value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    int written = 0;
    // The body runs once before the test, so zero gives "0" and not an empty string.
    do {
        // The comma goes in before the next digit is written, so none ends up in front: 123456
        // gives "123,456", not ",123,456".
        if (written > 0 && written % 3 == 0) *--start = ',';
        *--start = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++written;
    } while (magnitude != 0);
    if (value < 0) *--start = '-';
    return tov::utf8string(start, static_cast<size_t>(text + sizeof(text) - start));
}

// On failure the output keeps its value, which lets callers set a default first and ignore the
// result, as TQGetTargetScore does.
bool TQReadInt(const JSONObject* object, const char* name, int32_t& out) {
    double number = 0;
    if (!ReadNumber(object, name, number) || !std::isfinite(number)) return false;
    // Truncates toward zero before the range check, so 2147483647.9 still passes as 2147483647.
    // The check must come before the cast, because converting a double outside the int32_t range
    // is undefined.
    const double truncated = std::trunc(number);
    if (truncated < -2147483648.0 || truncated > 2147483647.0) return false;
    out = static_cast<int32_t>(truncated);
    return true;
}

bool TQReadText(const JSONObject* object, const char* name, tov::utf8string& out) {
    return object != nullptr && JSONGetStringAtPath(name, object, out);
}

// An element may be an object or a binding that points to one. One binding is followed; a null
// value, a binding without a target or a target of another type gives null. The object is borrowed
// from its tree.
JSONObject* TQObjectOf(const JSONValue* value) {
    if (value == nullptr) return nullptr;
    if (const JSONBindingValue* binding = value->AsBindingValue()) value = binding->GetTarget();
    return value != nullptr ? const_cast<JSONValue*>(value)->AsObject() : nullptr;
}

// ---- Songs by key -----------------------------------------------------------------

tov::ID128 TQSongIdFromKey(const char* songKey) {
    // The zero ID means "no song", for a null key as well as for one that does not parse. A fresh
    // ID is returned on failure, so nothing of a half-read key gets out.
    tov::ID128 id;
    if (songKey == nullptr || !id.FromGUIDString(songKey)) return tov::ID128();
    return id;
}

JSONObjectPtr TQGetSongAttributes(DatabaseService& database, const char* songKey) {
    const tov::ID128 id = TQSongIdFromKey(songKey);
    // A key that gives no ID ends here with null, without a database lookup.
    return id.IsZero() ? nullptr : database.GetSongAttributes(id);
}

// Null for a zero ID, a player without a profile or a song without an entry. The profile reference
// is released on return, so the record is valid only while the database keeps that profile.
JSONObject* TQFindSongRecord(DatabaseService& database, int32_t player, const tov::ID128& song) {
    if (song.IsZero()) return nullptr;
    const JSONObjectPtr profile = database.GetProfile(player);
    return profile != nullptr ? TQSongSaves::FindSongEntry(profile.Get(), song) : nullptr;
}

bool TQGetBestScore(DatabaseService& database, int32_t player, const tov::ID128& song,
                    int32_t& score) {
    // A missing record is passed on as null and comes back as false, like a song without scores.
    return TQGetBestScoreOfRecord(TQFindSongRecord(database, player, song), score);
}

bool TQGetBestScoreOfRecord(const JSONObject* record, int32_t& score) {
    const JSONArray* scores = ArrayMember(record, "Scores");
    // A "HighScore" counts only beside a non-empty "Scores" array; without one the song has no
    // best score, even if the number is there.
    if (scores == nullptr || scores->GetCount() == 0) return false;
    return TQReadInt(record, "HighScore", score);
}

// ---- Arrangement attributes -------------------------------------------------------------

int32_t TQGetTargetScore(const JSONObject* attributes, bool unplugged) {
    // The default stands when the attribute is missing, is no number or does not fit, since
    // TQReadInt then leaves it alone. Null attributes end the same way.
    int32_t target = unplugged ? 200000 : 100000;
    TQReadInt(attributes, unplugged ? "TargetScoreUnplugged" : "TargetScore", target);
    return target;
}

bool TQGetSongPartition(const JSONObject* attributes, int32_t& out) {
    return TQReadInt(attributes, "SongPartition", out);
}

bool TQGetArrangementName(const JSONObject* attributes, tov::utf8string& out) {
    return TQReadText(attributes, "ArrangementName", out);
}

// The section belongs to the attributes, so the caller must hold them while using it. An index
// past the end gives null, which the readers below turn into false.
JSONObject* TQGetSectionAtIndex(const JSONObject* attributes, uint32_t index) {
    const JSONArray* sections = ArrayMember(attributes, "Sections");
    if (sections == nullptr || index >= sections->GetCount()) return nullptr;
    return TQObjectOf(sections->GetAt(index).Get());
}

bool TQGetSectionNumberAtIndex(const JSONObject* attributes, uint32_t index, int32_t& out) {
    return TQReadInt(TQGetSectionAtIndex(attributes, index), "Number", out);
}

bool TQGetSectionNameAtIndex(const JSONObject* attributes, uint32_t index, tov::utf8string& out) {
    return TQReadText(TQGetSectionAtIndex(attributes, index), "Name", out);
}

bool TQGetSectionUINameAtIndex(const JSONObject* attributes, uint32_t index,
                               tov::utf8string& out) {
    return TQReadText(TQGetSectionAtIndex(attributes, index), "UIName", out);
}

// Finds the first section with both the name, compared with case, and the number, as several
// sections can share a name: "Verse" with 2 passes over "Verse" with 1.
bool TQFindSectionIndex(const JSONObject* attributes, const char* name, int32_t number,
                        uint32_t& index) {
    const JSONArray* sections = ArrayMember(attributes, "Sections");
    if (sections == nullptr || name == nullptr) return false;
    for (uint32_t i = 0; i < sections->GetCount(); ++i) {
        const JSONObject* section = TQObjectOf(sections->GetAt(i).Get());
        tov::utf8string sectionName;
        int32_t sectionNumber = 0;
        // An entry without a name or number cannot match, but it still takes up its index, so the
        // result is a position in the whole "Sections" array.
        if (!TQReadText(section, "Name", sectionName) ||
            !TQReadInt(section, "Number", sectionNumber))
            continue;
        if (std::strcmp(sectionName.c_str(), name) == 0 && sectionNumber == number) {
            index = i;
            return true;
        }
    }
    return false;
}

bool TQGetAlbumArtPath(DatabaseService& database, const char* songKey, tov::utf8string& out) {
    // The temporary reference holds the attributes until the end of the statement, long enough to
    // copy the path out.
    return TQReadText(TQGetSongAttributes(database, songKey).Get(), "AlbumArtPath", out);
}

bool TQGetArrangementGuitarClass(DatabaseService& database, const char* songKey, int32_t& out) {
    tov::utf8string name;
    if (!TQGetArrangementName(TQGetSongAttributes(database, songKey).Get(), name)) return false;
    // The two bass names give 2 and every other name gives 1, whereas a song without attributes or
    // without a name returns false and leaves the output alone.
    out = std::strcmp(name.c_str(), "Bass") == 0 || std::strcmp(name.c_str(), "ArticulationBass") == 0
              ? 2
              : 1;
    return true;
}

int32_t TQGetEntryGuitarClass(const JSONObject* entry) {
    tov::utf8string name;
    // 255 marks a missing or unknown class; it equals neither 1 nor 2, so such an entry matches
    // neither guitar.
    if (!TQReadText(entry, "GuitarClass", name)) return 255;
    if (std::strcmp(name.c_str(), "Standard") == 0) return 1;
    if (std::strcmp(name.c_str(), "Bass") == 0) return 2;
    return 255;
}

bool TQArrangementFitsGuitarClass(int32_t guitarClass, const JSONObject* entry) {
    // "Attributes" may be a binding, so it is resolved first; a null entry or a missing member
    // reaches the check as null attributes, which do not fit.
    return TQAttributesFitGuitarClass(guitarClass,
                                      TQObjectOf(entry != nullptr
                                                     ? entry->FindPathConst("Attributes")
                                                     : nullptr));
}

bool TQAttributesFitGuitarClass(int32_t guitarClass, const JSONObject* attributes) {
    tov::utf8string name;
    if (!TQReadText(attributes, "ArrangementName", name) || name.empty()) return false;
    const char* text = name.c_str();
    // Class 2 takes "Bass" alone. Any other class value, 255 included, is tested against the three
    // guitar names below, and a missing or empty name fits no class.
    if (guitarClass == 2) return std::strcmp(text, "Bass") == 0;
    return std::strcmp(text, "Lead") == 0 || std::strcmp(text, "Rhythm") == 0 ||
           std::strcmp(text, "Combo") == 0;
}

bool TQIsSongShipping(DatabaseService& database, const char* songKey) {
    const JSONObjectPtr attributes = TQGetSongAttributes(database, songKey);
    bool shipping = false;
    // True needs the attributes, a boolean "Shipping" and the value true; an unknown song counts
    // as not shipping.
    return attributes != nullptr && JSONGetBoolAtPath("Shipping", attributes.Get(), shipping) &&
           shipping;
}

// ---- Sections of a song for a player ---------------------------------------------------------

namespace {

// The phrase iterations s..e of a named section, checked against the list.
struct SectionRange {
    // Holds the reference that keeps the iterations below alive; they are borrowed from these
    // attributes.
    JSONObjectPtr attributes;
    const JSONArray* iterations = nullptr;
    int32_t first = 0;
    // With first at 0, the -1 makes an unfilled range empty for the loops that run from first
    // through last.
    int32_t last = -1;
    uint32_t sectionIndex = 0;
};

// Resolves the song, then the section, then its two indices. The range is complete only when true
// is returned; on false some members may already be set.
bool FindRange(DatabaseService& database, const char* songKey, const char* name, int32_t number,
               SectionRange& range) {
    range.attributes = TQGetSongAttributes(database, songKey);
    if (range.attributes == nullptr ||
        !TQFindSectionIndex(range.attributes.Get(), name, number, range.sectionIndex))
        return false;
    const JSONObject* section = TQGetSectionAtIndex(range.attributes.Get(), range.sectionIndex);
    int32_t start = -1;
    int32_t end = -1;
    if (!TQReadInt(section, "StartPhraseIterationIndex", start) ||
        !TQReadInt(section, "EndPhraseIterationIndex", end) || start < 0 || end < 0)
        return false;
    range.iterations = ArrayMember(range.attributes.Get(), "PhraseIterations");
    // Checking the larger index covers both, and 64 bits let it be compared with the unsigned
    // count. A start after the end, such as 5 and 3, is accepted within bounds; the callers' loops
    // then run zero times.
    const int64_t larger = start > end ? start : end;
    if (range.iterations == nullptr || larger >= range.iterations->GetCount()) return false;
    range.first = start;
    range.last = end;
    return true;
}

// The element at `index` of a number array member; false when none.
bool NumberAt(const JSONObject* object, const char* name, int32_t index, double& out) {
    // The output changes only on success. An element that is not a finite number counts as
    // missing, like an index outside the array.
    const JSONArray* array = ArrayMember(object, name);
    if (array == nullptr || index < 0 || static_cast<uint32_t>(index) >= array->GetCount())
        return false;
    const JSONValuePtr element = array->GetAt(static_cast<uint32_t>(index));
    const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr;
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = number->GetValue();
    return true;
}

// A phrase record's "Difficulty" (0 when none or negative).
int32_t PlayerLevel(const JSONArray* records, const char* phraseName) {
    // No records, no record for the phrase and an unusable number all give level 0, so a song not
    // yet played is treated as being at the lowest difficulty.
    if (records == nullptr || phraseName == nullptr) return 0;
    const JSONObject* record = TQSongSaves::FindByName(*records, phraseName);
    int32_t level = 0;
    if (!TQReadInt(record, "Difficulty", level) || level < 0) return 0;
    return level;
}

// Null when the key, the profile or the player's song record is missing; PlayerLevel accepts that
// and gives 0.
const JSONArray* PhraseRecords(DatabaseService& database, int32_t player, const char* songKey) {
    return ArrayMember(TQFindSongRecord(database, player, TQSongIdFromKey(songKey)),
                       "PhrasesSaveData");
}

}  // namespace

bool TQIsSectionVisible(DatabaseService& database, const char* songKey, const char* name,
                        int32_t number) {
    // Visibility depends on the song's data alone, not on a player: one positive score at any
    // difficulty of any iteration is enough. Scores of 0, 0 and 120 make the section visible.
    SectionRange range;
    if (!FindRange(database, songKey, name, number, range)) return false;
    for (int32_t i = range.first; i <= range.last; ++i) {
        const JSONObject* iteration = TQObjectOf(range.iterations->GetAt(uint32_t(i)).Get());
        const JSONArray* scores = ArrayMember(iteration, "MaxScorePerDifficulty");
        for (uint32_t d = 0; scores != nullptr && d < scores->GetCount(); ++d) {
            double score = 0;
            if (NumberAt(iteration, "MaxScorePerDifficulty", int32_t(d), score) && score > 0)
                return true;
        }
    }
    return false;
}

// Uses the score at the player's own level for the phrase, where TQIsSectionVisible looks at all
// levels. With scores 0, 0 and 120, a player at level 0 finds it locked and one at level 2 finds
// it open.
bool TQIsSectionLocked(DatabaseService& database, const char* songKey, const char* name,
                       int32_t player, int32_t number) {
    SectionRange range;
    // A section that cannot be resolved counts as locked.
    if (!FindRange(database, songKey, name, number, range)) return true;
    const JSONArray* records = PhraseRecords(database, player, songKey);
    for (int32_t i = range.first; i <= range.last; ++i) {
        const JSONObject* iteration = TQObjectOf(range.iterations->GetAt(uint32_t(i)).Get());
        tov::utf8string iterationName;
        TQReadText(iteration, "Name", iterationName);
        const int32_t level = PlayerLevel(records, iterationName.c_str());
        double score = 0;
        // One iteration with a positive score opens the section. A level beyond the end of the
        // score array gives no score and so does not open it.
        if (NumberAt(iteration, "MaxScorePerDifficulty", level, score) && score > 0) return false;
    }
    return true;
}

// Divides the player's levels by the highest possible ones, summed over the iterations. Two
// phrases with maximums 4 and 6 at levels 2 and 3 give 5 / 10 = 0.5. A phrase that is repeated
// counts each time it occurs.
bool TQComputeSectionMastery(DatabaseService& database, const char* songKey, const char* name,
                             int32_t player, int32_t number, float& mastery) {
    SectionRange range;
    if (!FindRange(database, songKey, name, number, range)) return false;
    const JSONArray* records = PhraseRecords(database, player, songKey);
    const JSONArray* phrases = ArrayMember(range.attributes.Get(), "Phrases");
    int64_t maximum = 0;
    int64_t levels = 0;
    for (int32_t i = range.first; i <= range.last; ++i) {
        const JSONObject* iteration = TQObjectOf(range.iterations->GetAt(uint32_t(i)).Get());
        int32_t phraseIndex = -1;
        // An iteration without a valid phrase index is left out of both sums, so it does not lower
        // the result.
        if (!TQReadInt(iteration, "PhraseIndex", phraseIndex) || phraseIndex < 0 ||
            phrases == nullptr || static_cast<uint32_t>(phraseIndex) >= phrases->GetCount())
            continue;
        const JSONObject* phrase = TQObjectOf(phrases->GetAt(uint32_t(phraseIndex)).Get());
        if (phrase == nullptr) continue;
        int32_t maxDifficulty = 0;
        TQReadInt(phrase, "MaxDifficulty", maxDifficulty);
        // Added before the name is read, so a phrase without a name still counts in the maximum,
        // with level 0.
        maximum += maxDifficulty;
        tov::utf8string phraseName;
        if (TQReadText(phrase, "Name", phraseName)) levels += PlayerLevel(records, phraseName.c_str());
    }
    // Avoids dividing by zero when no phrase has a difficulty. A player without records gets 0 and
    // the call still succeeds; false is kept for a section that was not found.
    mastery = maximum == 0 || records == nullptr
                  ? 0.0f
                  : static_cast<float>(levels) / static_cast<float>(maximum);
    return true;
}

bool TQGetSectionAccuracy(DatabaseService& database, const char* songKey, const char* name,
                          int32_t player, int32_t number, float& accuracy) {
    const JSONObjectPtr attributes = TQGetSongAttributes(database, songKey);
    uint32_t index = 0;
    if (attributes == nullptr || !TQFindSectionIndex(attributes.Get(), name, number, index))
        return false;
    const JSONObject* record = TQFindSongRecord(database, player, TQSongIdFromKey(songKey));
    double value = 0;
    // "SectionAccuracy" runs parallel to "Sections", so the section's index is used in both. A
    // section without a stored value gives 0 and true.
    accuracy = NumberAt(record, "SectionAccuracy", int32_t(index), value) ? float(value) : 0.0f;
    return true;
}

// ---- Techniques ------------------------------------------------------------------------

int32_t TQGetPlayerClass(DatabaseService& database, int32_t player) {
    return database.GetEnvironment().GetPlayerGuitarClass(player);
}

bool TQEntryHasGuitarClass(const JSONObject* entry, int32_t guitarClass) {
    // An entry without the list fits no class. This is checked first because Strings would return
    // the same empty list for a missing member as for an empty one.
    if (ArrayMember(entry, "CompatibleGuitars") == nullptr) return false;
    const std::vector<std::string> names = Strings(entry, "CompatibleGuitars");
    return TQListHasGuitarClass(static_cast<uint32_t>(guitarClass), &names);
}

JSONObjectPtr TQFindTechniqueByName(DatabaseService& database, int32_t guitarClass,
                                    const char* name) {
    const JSONArray* entries = RootList(database, "Techniques.Entries");
    if (entries == nullptr || name == nullptr) return nullptr;
    // Bass entries may carry a "Bass" prefix: for class 2, "Slide" matches "BassSlide" as well as
    // "Slide", whichever comes first in the catalog. Case is ignored.
    const std::string lookup = guitarClass == 2 ? std::string("Bass") + name : std::string(name);
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        JSONObject* entry = TQObjectOf(entries->GetAt(i).Get());
        tov::utf8string entryName;
        // The class is tested before the name, so an entry with the right name for the other
        // guitar is passed over and the search goes on.
        if (entry == nullptr || !TQEntryHasGuitarClass(entry, guitarClass) ||
            !TQReadText(entry, "Name", entryName))
            continue;
        if (strcasecmp(entryName.c_str(), lookup.c_str()) == 0 ||
            strcasecmp(entryName.c_str(), name) == 0)
            return JSONObjectPtr(entry);
    }
    return nullptr;
}

JSONObjectPtr TQFindTechniqueBySongId(DatabaseService& database, const tov::ID128& song) {
    const JSONArray* entries = RootList(database, "Techniques.Entries");
    if (entries == nullptr) return nullptr;
    // The ID is turned into text once and compared without case, since the hexadecimal digits in
    // the catalog may be upper or lower case.
    const tov::utf8string wanted = song.ToString();
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        JSONObject* entry = TQObjectOf(entries->GetAt(i).Get());
        tov::utf8string id;
        if (TQReadText(entry, "SongAssetID", id) && strcasecmp(id.c_str(), wanted.c_str()) == 0)
            return JSONObjectPtr(entry);
    }
    return nullptr;
}

JSONArrayPtr TQGetAssociatedTechniques(DatabaseService& database, const char* songKey,
                                       int32_t player) {
    // The result is an array even when nothing is found, so callers can count it without a null
    // check.
    JSONArrayPtr out(new JSONArray());
    if (songKey == nullptr || songKey[0] == '\0') return out;
    const int32_t guitarClass = TQGetPlayerClass(database, player);
    const JSONObjectPtr attributes = TQGetSongAttributes(database, songKey);
    // Attributes of an unknown song are null and give no names. Names without a technique for the
    // player's guitar are skipped; the others keep their order in the song.
    for (const std::string& name : Strings(attributes.Get(), "AssociatedTechniques")) {
        const JSONObjectPtr technique = TQFindTechniqueByName(database, guitarClass, name.c_str());
        // A copy: a container has one parent, so storing the catalog's own
        // entry would take it out of the catalog.
        if (technique != nullptr && TQEntryHasGuitarClass(technique.Get(), guitarClass))
            out->Append(technique->Clone());
    }
    return out;
}

int32_t TQGetTechniqueMedalRank(DatabaseService& database, int32_t player,
                                const JSONObject* technique) {
    tov::utf8string songId;
    if (!TQReadText(technique, "SongAssetID", songId) || songId.empty()) return 0;
    int32_t best = 0;
    // Without a best score there is no medal, whatever the thresholds are.
    if (!TQGetBestScore(database, player, TQSongIdFromKey(songId.c_str()), best)) return 0;
    int32_t threshold = 0;
    // Tested from the highest medal down, so the first threshold reached decides: with gold at
    // 90000 and silver at 70000, a best of 75000 gives 2. A missing threshold skips that medal.
    if (TQReadInt(technique, "GoldScore", threshold) && best >= threshold) return 3;
    if (TQReadInt(technique, "SilverScore", threshold) && best >= threshold) return 2;
    if (TQReadInt(technique, "BronzeScore", threshold) && best >= threshold) return 1;
    return 0;
}

// ---- Display texts -----------------------------------------------------------------------

bool TQGetPluckingStyleText(const JSONObject* attributes, tov::utf8string& out) {
    tov::utf8string plucked;
    if (!TQReadText(attributes, "PluckedType", plucked)) return false;
    // Only the exact text "Not Picked" means fingered; any other value present reads as picked.
    // Without the attribute the function has already returned false and left the output alone.
    out = TQLocalizeText(std::strcmp(plucked.c_str(), "Not Picked") == 0 ? "$[91284]Fingered"
                                                                          : "$[91283]Picked");
    return true;
}

tov::utf8string TQGetSectionFullName(const char* sectionName) {
    // The empty argument fills the place of the section's number, so the name appears without one.
    return TQLocalizeWithArgument(sectionName, "");
}

tov::utf8string TQGetArrangementFullName(const char* arrangementName, int32_t partition) {
    struct Key {
        const char* name;
        const char* key;
    };
    static const Key kKeys[] = {{"Lead", "$[4091]Single Note"},
                                {"Rhythm", "$[4092]Chord"},
                                {"Combo", "$[4093]Combo"},
                                {"Bass", "$[4094]Bass"}};
    const char* name = arrangementName != nullptr ? arrangementName : "";
    // A name outside the table is localized as it stands, so unknown arrangements still show their
    // own text; null becomes an empty string.
    const char* text = name;
    for (const Key& key : kKeys)
        if (std::strcmp(name, key.name) == 0) text = key.key;
    const tov::utf8string localized = TQLocalizeText(text);
    // The first partition has no number; from 2 on it is appended, so "Lead" with partition 2
    // reads "Single Note 2" in English. The longest int32_t suffix fits the 16 bytes.
    if (partition < 2) return localized;
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), " %d", partition);
    return tov::utf8string((std::string(localized.c_str()) + suffix).c_str());
}

int32_t TQGetTuningCode(const char* tuningName) {
    const char* name = tuningName != nullptr ? tuningName : "";
    // No name counts as E Standard. The comparisons are exact, and a name that is not listed gives
    // 5.
    if (name[0] == '\0' || std::strcmp(name, "E Standard") == 0) return 0;
    if (std::strcmp(name, "Drop D") == 0) return 1;
    if (std::strcmp(name, "Eb") == 0) return 2;
    if (std::strcmp(name, "Open G") == 0) return 3;
    return 5;
}

// Takes the codes of TQGetTuningCode; its 5 has no case of its own and falls to the default with
// every other unlisted number. The result is a key that still has to be localized.
const char* TQGetTuningKey(int32_t code) {
    switch (code) {
        case 0: return "$[4128]E STANDARD";
        case 1: return "$[4129]DROP D";
        case 2: return "$[91263]E FLAT";
        case 3: return "$[91264]OPEN G";
        default: return "$[-1]Unknown";
    }
}
