// The menus' cursor over a query's result list.
#include "data/bridge/GFxIterableQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/bridge/FlashJSONConversion.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONString.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQUnlocks.h"

namespace {

// Whether the string's text, read as a C string (up to its first zero byte,
// as the movie's text is), is the compared text. One key per text: the same
// key is the same text, and another key differs unless the string's text
// goes on past a zero byte after the compared text.
bool SameText(const JSONString& string, const JSONKey* compared) {
    if (compared == nullptr) return false;
    if (string.HasKey(compared)) return true;
    const JSONKey* key = string.GetKey();
    const size_t length = compared->GetSize();
    if (key == nullptr) return length == 0;
    return key->GetSize() > length && key->GetText()[length] == '\0' &&
           std::memcmp(key->GetText(), compared->GetText(), length) == 0;
}

// The ':' split of a condition with its empty parts dropped.
std::vector<std::string> SplitAtColons(const std::string& condition) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= condition.size()) {
        const size_t end = condition.find(':', start);
        const size_t stop = end == std::string::npos ? condition.size() : end;
        if (stop > start) parts.push_back(condition.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

GFxIterableQuery::GFxIterableQuery(uikit::Value& result, uikit::MovieView* movie,
                                   const uikit::Value& listener, JSONQuery* query,
                                   GFxLiveObjects* list, DatabaseService* database,
                                   const std::string& specialOptions)
    : GFxQuery(result, movie, listener, query, list),
      m_specialOptions(specialOptions),
      m_database(database) {
    m_persistentIdPath = Split("Attributes.PersistentID");
    m_unlockKeyPath = Split("Attributes.UnlockKey");
    m_songKeyPath = Split("Attributes.SongKey");
    m_fixedHeads = static_cast<uint32_t>(m_heads.size());
    m_onlyEvents = m_specialOptions.find("only_events") != std::string::npos;
    m_onlyNonEvents = m_specialOptions.find("only_nonevents") != std::string::npos;
    m_removeDuplicates = m_specialOptions.find("remove_dup") != std::string::npos;
    if ((m_onlyEvents || m_onlyNonEvents) && m_database != nullptr)
        TQCareer().CollectEventSongIds(m_database->GetEnvironment().GetPlayerGuitarClass(0),
                                       m_eventSongIds);
}

GFxIterableQuery::SplitPath GFxIterableQuery::Split(const std::string& path) {
    SplitPath split;
    split.whole = JSONKeyPath(path.c_str());
    const size_t dot = path.find('.');
    if (dot == std::string::npos) return split;
    // The first name's member, then the rest below it: the same look-up as
    // the whole path's, one name at a time.
    const std::string head = path.substr(0, dot);
    uint32_t place = 0;
    while (place < m_heads.size() && m_heads[place].GetText() != head.c_str()) ++place;
    if (place == m_heads.size()) {
        m_heads.emplace_back(head.c_str());
        m_headNames.push_back(JSONKey::Intern(head.c_str(), head.size()));
        m_headValues.push_back(nullptr);
        m_headStamps.push_back(0);
    }
    split.head = place;
    split.rest = JSONKeyPath(path.c_str() + dot + 1);
    if (path.find('.', dot + 1) == std::string::npos)
        split.lastName = JSONKey::Intern(path.c_str() + dot + 1, path.size() - dot - 1);
    return split;
}

const JSONValue* GFxIterableQuery::Located::Find() const {
    // One name below an object: its member, read as the walk of the path
    // reads it (a binding as its target); anything else walks the path.
    if (lastName != nullptr && root != nullptr && root->GetStoredType() == kJSONTypeObject)
        return static_cast<const JSONObject*>(root)->FindMemberValue(lastName);
    return path->Find(root);
}

GFxIterableQuery::Located GFxIterableQuery::Locate(const JSONValue* entry, const SplitPath& path) {
    if (path.head == kNoHead) return {entry, &path.whole, nullptr};
    if (m_headStamps[path.head] != m_stepStamp) {
        m_headStamps[path.head] = m_stepStamp;
        // An entry that is an object (each is, in a list of records) has
        // the head as its member; anything else walks the head's path.
        m_headValues[path.head] = entry != nullptr && entry->GetStoredType() == kJSONTypeObject
                                      ? static_cast<const JSONObject*>(entry)->FindMemberValue(
                                            m_headNames[path.head].Get())
                                      : m_heads[path.head].Find(entry);
    }
    return {m_headValues[path.head], &path.rest, path.lastName.Get()};
}

bool GFxIterableQuery::ParseFilter(const char* filter, std::vector<Pair>& pairs) {
    pairs.clear();
    // The filter's heads go with its pairs; the fixed paths' stay.
    m_heads.resize(m_fixedHeads);
    m_headNames.resize(m_fixedHeads);
    m_headValues.resize(m_fixedHeads);
    m_headStamps.resize(m_fixedHeads);
    std::vector<std::string> tokens;
    const char* cursor = filter != nullptr ? filter : "";
    while (*cursor != '\0') {
        const char* end = std::strchr(cursor, ';');
        const size_t length =
            end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
        if (length > 0) tokens.emplace_back(cursor, length);
        if (end == nullptr) break;
        cursor = end + 1;
    }
    if (tokens.size() % 2 != 0) return false;
    for (size_t i = 0; i < tokens.size(); i += 2) {
        const std::string& condition = tokens[i + 1];
        const Test test = condition == "skip"    ? Test::kSkip
                          : condition == "false" ? Test::kFalse
                          : condition == "true"  ? Test::kTrue
                          : condition == "empty" ? Test::kEmpty
                                                 : Test::kText;
        std::vector<std::string> parts = SplitAtColons(condition);
        const bool twoParts = parts.size() == 2;
        const std::string& compared = twoParts ? parts[1] : condition;
        JSONKeyPtr comparedKey = JSONKey::Intern(compared.c_str(), compared.size());
        const bool keepsEqual = twoParts && parts[0] == "not";
        pairs.push_back({tokens[i], condition, std::move(parts), test, Split(tokens[i]),
                         std::move(comparedKey), keepsEqual});
    }
    return true;
}

const std::vector<GFxIterableQuery::Pair>* GFxIterableQuery::PairsOf(const char* filter) {
    const char* text = filter != nullptr ? filter : "";
    if (!m_filterParsed || m_filterText != text) {
        m_filterText = text;
        m_filterValid = ParseFilter(text, m_filterPairs);
        m_filterParsed = true;
        m_pairOrder.resize(m_filterPairs.size());
        for (uint32_t i = 0; i < m_pairOrder.size(); ++i) m_pairOrder[i] = i;
        m_pairFailures.assign(m_filterPairs.size(), 0);
        m_pairsReorderable =
            std::none_of(m_filterPairs.begin(), m_filterPairs.end(),
                         [](const Pair& pair) { return pair.test == Test::kSkip; });
    }
    return m_filterValid ? &m_filterPairs : nullptr;
}

bool GFxIterableQuery::PairPasses(const JSONValue* entry, const Pair& pair) {
    if (pair.test == Test::kSkip) {
        if (m_skipKey != pair.path) {
            m_skipKey = pair.path;
            m_skipPath = pair.keys.whole;
        }
        return true;
    }
    const JSONValue* value = Locate(entry, pair.keys).Find();
    if (pair.test == Test::kFalse || pair.test == Test::kTrue) {
        const JSONBoolean* boolean = value != nullptr ? value->AsBoolean() : nullptr;
        if (boolean == nullptr) return false;
        return pair.test == Test::kFalse ? boolean->GetValue() : !boolean->GetValue();
    }
    if (pair.test == Test::kEmpty) {
        const JSONArray* array = value != nullptr ? value->AsArray() : nullptr;
        return array != nullptr && array->GetCount() > 0;
    }
    const JSONString* string = value != nullptr ? value->AsString() : nullptr;
    if (string == nullptr) return true;
    const bool equal = SameText(*string, pair.compared);
    return pair.keepsEqual ? equal : !equal;
}

bool GFxIterableQuery::StringAt(const JSONValue* entry, const SplitPath& path,
                                tov::utf8string& out) {
    const Located at = Locate(entry, path);
    return JSONGetStringAtPath(*at.path, at.root, out);
}

bool GFxIterableQuery::PairsPass(const JSONValue* entry, const std::vector<Pair>& pairs) {
    // A skip pair is taken only when the pairs before it pass, so with one
    // the pairs go in the text's order.
    if (!m_pairsReorderable || m_pairOrder.size() != pairs.size()) {
        for (const Pair& pair : pairs)
            if (!PairPasses(entry, pair)) return false;
        return true;
    }
    // The other tests only read the entry and the answer is all of them:
    // whichever goes first, an entry passes or not alike, and the test that
    // leaves out most entries spares the rest their look-ups.
    for (size_t place = 0; place < m_pairOrder.size(); ++place) {
        const uint32_t index = m_pairOrder[place];
        if (PairPasses(entry, pairs[index])) continue;
        if (++m_pairFailures[index] == kFailureCountLimit)
            for (uint32_t& failures : m_pairFailures) failures /= 2;
        if (place > 0 && m_pairFailures[index] > m_pairFailures[m_pairOrder[place - 1]])
            std::swap(m_pairOrder[place], m_pairOrder[place - 1]);
        return false;
    }
    return true;
}

bool GFxIterableQuery::Passes(const JSONValue* entry, const std::vector<Pair>& pairs) {
    // A new step: every head is found again, in this entry.
    ++m_stepStamp;
    if (!PairsPass(entry, pairs)) return false;
    tov::utf8string text;
    if (!m_skipKey.empty() && JSONGetStringAtPath(m_skipPath, entry, text)) {
        if (m_lastSkipValue == text.c_str()) return false;
        m_lastSkipValue = text.c_str();
    }
    if (!m_eventSongIds.empty() && StringAt(entry, m_persistentIdPath, text)) {
        const bool isEvent = m_eventSongIds.count(text.c_str()) != 0;
        if (m_onlyEvents && !isEvent) return false;
        if (m_onlyNonEvents && isEvent) return false;
    }
    if (m_database != nullptr && StringAt(entry, m_unlockKeyPath, text) && !text.empty() &&
        TQUnlocks::IsLocked(*m_database, 0, text.c_str(), ""))
        return false;
    if (m_removeDuplicates && StringAt(entry, m_songKeyPath, text)) {
        tov::utf8string id;
        if (!StringAt(entry, m_persistentIdPath, id)) id = tov::utf8string();
        const auto [seen, added] = m_firstEntryPerSong.emplace(text.c_str(), id.c_str());
        if (!added && seen->second != id.c_str()) return false;
    }
    return true;
}

JSONValuePtr GFxIterableQuery::NextMatch(bool backward, const char* filter) {
    const std::vector<Pair>* pairs = GetQuery() != nullptr ? PairsOf(filter) : nullptr;
    return pairs != nullptr ? NextMatch(backward, *pairs) : nullptr;
}

JSONValuePtr GFxIterableQuery::NextMatch(bool backward, const std::vector<Pair>& pairs) {
    JSONQuery* query = GetQuery();
    if (query == nullptr) return nullptr;
    for (;;) {
        const uint32_t count = query->GetCount();
        // The list may have shrunk under the cursor since the last step.
        if (m_position > count) m_position = count;
        uint32_t index = 0;
        if (backward) {
            if (m_position == 0) return nullptr;
            index = --m_position;
        } else {
            if (m_position >= count) return nullptr;
            index = m_position++;
        }
        // Read in place: a step changes no list, and most entries fail.
        const JSONValue* entry = query->GetStoredAt(index);
        if (entry == nullptr || !Passes(entry, pairs)) continue;
        m_currentIndex = static_cast<int32_t>(index);
        return JSONValuePtr(const_cast<JSONValue*>(entry));
    }
}

uint32_t GFxIterableQuery::CountFromStart(const char* filter, int32_t* first, int32_t* last) {
    const uint32_t position = m_position;
    const int32_t current = m_currentIndex;
    m_position = 0;
    uint32_t passed = 0;
    // The filter is read once for the whole walk.
    const std::vector<Pair>* pairs = GetQuery() != nullptr ? PairsOf(filter) : nullptr;
    while (pairs != nullptr && NextMatch(false, *pairs) != nullptr) {
        if (passed == 0 && first != nullptr) *first = m_currentIndex;
        if (last != nullptr) *last = m_currentIndex;
        ++passed;
    }
    m_position = position;
    m_currentIndex = current;
    return passed;
}

void GFxIterableQuery::GetCount(const Params& params) {
    params.result->SetNull();
    JSONQuery* query = GetQuery();
    const bool valid = query != nullptr && query->HasSource();
    double count = valid ? static_cast<double>(query->GetCount()) : 0;
    // A first argument that is no text counts as no filter.
    if (valid && params.argumentCount >= 1 && params.arguments[0].IsString()) {
        const char* filter = params.arguments[0].GetString();
        count =
            filter[0] == '\0' ? 0 : static_cast<double>(CountFromStart(filter, nullptr, nullptr));
    }
    *params.result = uikit::Value(count);
}

void GFxIterableQuery::GetItem(const Params& params) {
    params.result->SetNull();
    JSONQuery* query = GetQuery();
    if (query == nullptr || !query->HasSource() || params.argumentCount < 2) return;
    const uikit::Value* arguments = params.arguments;
    if (!arguments[0].IsBoolean() || !arguments[1].IsString()) return;
    const JSONValuePtr entry = NextMatch(arguments[0].GetBool(), arguments[1].GetString());
    if (entry == nullptr) return;
    if (params.argumentCount == 3 && arguments[2].IsString()) {
        GFxReturnJSON(params, entry->FindPathConst(arguments[2].GetString()));
        return;
    }
    GFxReturnJSON(params, entry.Get());
}

void GFxIterableQuery::IsAtEnd(const Params& params) {
    params.result->SetNull();
    const JSONQuery* query = GetQuery();
    *params.result = uikit::Value(query != nullptr && m_position == query->GetCount());
}

void GFxIterableQuery::GetIndex(const Params& params) {
    params.result->SetNull();
    const JSONQuery* query = GetQuery();
    if (params.argumentCount < 2 || !params.arguments[0].IsBoolean() ||
        !params.arguments[1].IsString()) {
        *params.result = uikit::Value(static_cast<double>(m_currentIndex));
        return;
    }
    const bool fromStart = params.arguments[0].GetBool();
    const char* filter = params.arguments[1].GetString();
    const int64_t count = query != nullptr ? query->GetCount() : 0;
    int64_t index = -1;
    if (filter[0] == '\0') {
        index = fromStart ? 0 : count - 1;
    } else {
        int32_t first = -1;
        int32_t last = -1;
        if (CountFromStart(filter, &first, &last) > 0) index = fromStart ? first : last;
    }
    *params.result = uikit::Value(static_cast<double>(index));
}

void GFxIterableQuery::Seek(const Params& params) {
    params.result->SetNull();
    *params.result = uikit::Value(false);
    JSONQuery* query = GetQuery();
    if (query == nullptr || query->GetCount() == 0 || params.argumentCount < 2) return;
    const uikit::Value* arguments = params.arguments;
    if (!arguments[0].IsNumber() || !arguments[1].IsString()) return;
    const double number = arguments[0].GetNumber();
    // A count from a movie that is no finite number seeks nowhere.
    if (!std::isfinite(number)) return;
    if (params.argumentCount >= 3 && arguments[2].IsObject()) {
        uikit::Value fromStart;
        if (arguments[2].GetMember("SeekFromStart", &fromStart) && fromStart.IsBoolean() &&
            fromStart.GetBool())
            m_position = 0;
    }
    // No more steps can succeed than there are entries: one past that is
    // enough to stop early, whatever the movie asked for.
    const double limit = static_cast<double>(query->GetCount()) + 1;
    const double steps = std::fmin(std::fabs(std::trunc(number)), limit);
    const bool backward = number < 0;
    const std::vector<Pair>* pairs = PairsOf(arguments[1].GetString());
    for (uint32_t i = 0; i < static_cast<uint32_t>(steps); ++i) {
        const bool atBound = backward ? m_position == 0 : m_position >= query->GetCount();
        if (atBound || pairs == nullptr || NextMatch(backward, *pairs) == nullptr) {
            *params.result = uikit::Value(true);
            return;
        }
    }
}
