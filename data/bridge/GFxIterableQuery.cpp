// The menus' cursor over a query's result list.
#include "data/bridge/GFxIterableQuery.h"

#include <cmath>
#include <cstring>

#include "data/bridge/FlashJSONConversion.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQUnlocks.h"

namespace {

bool StringAt(const JSONValue* entry, const char* path, tov::utf8string& out) {
    return JSONGetStringAtPath(path, entry, out);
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
    m_onlyEvents = m_specialOptions.find("only_events") != std::string::npos;
    m_onlyNonEvents = m_specialOptions.find("only_nonevents") != std::string::npos;
    m_removeDuplicates = m_specialOptions.find("remove_dup") != std::string::npos;
    if ((m_onlyEvents || m_onlyNonEvents) && m_database != nullptr)
        TQCareer().CollectEventSongIds(m_database->GetEnvironment().GetPlayerGuitarClass(0),
                                       m_eventSongIds);
}

bool GFxIterableQuery::ParseFilter(const char* filter, std::vector<Pair>& pairs) {
    pairs.clear();
    std::vector<std::string> tokens;
    const char* cursor = filter != nullptr ? filter : "";
    while (*cursor != '\0') {
        const char* end = std::strchr(cursor, ';');
        const size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
        if (length > 0) tokens.emplace_back(cursor, length);
        if (end == nullptr) break;
        cursor = end + 1;
    }
    if (tokens.size() % 2 != 0) return false;
    for (size_t i = 0; i < tokens.size(); i += 2)
        pairs.push_back({tokens[i], tokens[i + 1], SplitAtColons(tokens[i + 1])});
    return true;
}

const std::vector<GFxIterableQuery::Pair>* GFxIterableQuery::PairsOf(const char* filter) {
    const char* text = filter != nullptr ? filter : "";
    if (!m_filterParsed || m_filterText != text) {
        m_filterText = text;
        m_filterValid = ParseFilter(text, m_filterPairs);
        m_filterParsed = true;
    }
    return m_filterValid ? &m_filterPairs : nullptr;
}

bool GFxIterableQuery::PairPasses(const JSONValue* entry, const Pair& pair) {
    const std::string& condition = pair.condition;
    const char* path = pair.path.c_str();
    if (condition == "skip") {
        m_skipKey = pair.path;
        return true;
    }
    if (condition == "false" || condition == "true") {
        bool value = false;
        if (!JSONGetBoolAtPath(path, entry, value)) return false;
        return condition == "false" ? value : !value;
    }
    if (condition == "empty") {
        const JSONArray* array = JSONGetArrayAtPath(path, const_cast<JSONValue*>(entry));
        return array != nullptr && array->GetCount() > 0;
    }
    tov::utf8string text;
    if (!StringAt(entry, path, text)) return true;
    const std::vector<std::string>& parts = pair.parts;
    if (parts.size() == 2) {
        const bool equal = std::strcmp(text.c_str(), parts[1].c_str()) == 0;
        return parts[0] == "not" ? equal : !equal;
    }
    return std::strcmp(text.c_str(), condition.c_str()) != 0;
}

bool GFxIterableQuery::Passes(const JSONValue* entry, const std::vector<Pair>& pairs) {
    for (const Pair& pair : pairs)
        if (!PairPasses(entry, pair)) return false;
    tov::utf8string text;
    if (!m_skipKey.empty() && StringAt(entry, m_skipKey.c_str(), text)) {
        if (m_lastSkipValue == text.c_str()) return false;
        m_lastSkipValue = text.c_str();
    }
    if (!m_eventSongIds.empty() && StringAt(entry, "Attributes.PersistentID", text)) {
        const bool isEvent = m_eventSongIds.count(text.c_str()) != 0;
        if (m_onlyEvents && !isEvent) return false;
        if (m_onlyNonEvents && isEvent) return false;
    }
    if (m_database != nullptr && StringAt(entry, "Attributes.UnlockKey", text) && !text.empty() &&
        TQUnlocks::IsLocked(*m_database, 0, text.c_str(), ""))
        return false;
    if (m_removeDuplicates && StringAt(entry, "Attributes.SongKey", text)) {
        tov::utf8string id;
        if (!StringAt(entry, "Attributes.PersistentID", id)) id = tov::utf8string();
        const auto [seen, added] = m_firstEntryPerSong.emplace(text.c_str(), id.c_str());
        if (!added && seen->second != id.c_str()) return false;
    }
    return true;
}

JSONValuePtr GFxIterableQuery::NextMatch(bool backward, const char* filter) {
    JSONQuery* query = GetQuery();
    const std::vector<Pair>* parsed = query != nullptr ? PairsOf(filter) : nullptr;
    if (parsed == nullptr) return nullptr;
    const std::vector<Pair>& pairs = *parsed;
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
        JSONValuePtr entry = query->GetAt(index);
        if (entry == nullptr || !Passes(entry.Get(), pairs)) continue;
        m_currentIndex = static_cast<int32_t>(index);
        return entry;
    }
}

uint32_t GFxIterableQuery::CountFromStart(const char* filter, int32_t* first, int32_t* last) {
    const uint32_t position = m_position;
    const int32_t current = m_currentIndex;
    m_position = 0;
    uint32_t passed = 0;
    while (NextMatch(false, filter) != nullptr) {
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
        count = filter[0] == '\0' ? 0 : static_cast<double>(CountFromStart(filter, nullptr, nullptr));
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
    const char* filter = arguments[1].GetString();
    for (uint32_t i = 0; i < static_cast<uint32_t>(steps); ++i) {
        const bool atBound = backward ? m_position == 0 : m_position >= query->GetCount();
        if (atBound || NextMatch(backward, filter) == nullptr) {
            *params.result = uikit::Value(true);
            return;
        }
    }
}
