// A query object that the menus walk with a cursor: GFxQuery's result list,
// stepped forward or back under a filter text, with whole-list options taken
// at creation ("only_events", "only_nonevents", "remove_dup" anywhere in the
// "filter_special" text) and two kinds of collapsing that last for the
// object's life (a "skip" pair's member, and one arrangement per song key).
//
// Filter text: tokens split at ';' (empty ones dropped) taken as pairs of a
// dotted member path below the entry and a condition naming what to leave
// out: "true"/"false" leave out entries whose boolean member is that value,
// "empty" those whose array member is empty or missing, "not:x" keeps only
// those whose string member is x, "a:x" and a plain "x" leave out those whose
// string member is x, "skip" collapses runs of one value of that member. An
// odd count of tokens makes every step fail at once.
//
// Counting and seeking walk the list with the same steps as GetItem, so they
// feed the same skip and duplicate state: each count walks the whole list.
// A step reads the members below one first name through one look-up of it,
// and a filter without a skip pair asks first the pair that has left out
// the most entries so far (its other tests only read the entry, and every
// order gives the same answer).
//
// Thread: the main thread (the movie's).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/bridge/GFxDataObjects.h"
#include "data/json/JSONKeyPath.h"

class DatabaseService;

class GFxIterableQuery final : public GFxQuery {
public:
    // `eventSongIds`: the persistent ids of the career's event songs for
    // player 0's guitar class, asked for only when an event option is set.
    GFxIterableQuery(uikit::Value& result, uikit::MovieView* movie, const uikit::Value& listener,
                     JSONQuery* query, GFxLiveObjects* list, DatabaseService* database,
                     const std::string& specialOptions);

    void GetCount(const Params& params) override;
    void GetItem(const Params& params) override;
    void IsAtEnd(const Params& params) override;
    void GetIndex(const Params& params) override;
    void Seek(const Params& params) override;

    // One step under the filter text; null when the bound was reached or the
    // text has an odd count of tokens. On success the current index is the
    // entry's.
    JSONValuePtr NextMatch(bool backward, const char* filter);

    uint32_t GetPosition() const { return m_position; }
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    bool OnlyEvents() const { return m_onlyEvents; }
    bool OnlyNonEvents() const { return m_onlyNonEvents; }
    bool RemovesDuplicates() const { return m_removeDuplicates; }
    const std::set<std::string>& GetEventSongIds() const { return m_eventSongIds; }

private:
    // What a pair's condition asks, read once per filter text.
    enum class Test { kSkip, kFalse, kTrue, kEmpty, kText };
    static constexpr uint32_t kNoHead = 0xFFFFFFFF;
    // A pair's count of entries left out is halved with all others' here.
    static constexpr uint32_t kFailureCountLimit = 1u << 30;
    // A member path split at its first name: the paths a step reads that
    // start with one name (most start with "Attributes") find that member
    // once an entry. A path of one name is read whole.
    struct SplitPath {
        JSONKeyPath whole;
        uint32_t head = kNoHead;  // the first name's place in m_heads
        JSONKeyPath rest;         // the names after the first
        JSONKeyPtr lastName;      // the one name after the first; null for more
    };
    // Where a split path's last names are looked up in an entry: below the
    // head's member, or from the entry for a path read whole.
    struct Located {
        const JSONValue* root;
        const JSONKeyPath* path;
        const JSONKey* lastName;  // the path's one name below root, or null
        // The value the path names (borrowed), or null.
        const JSONValue* Find() const;
    };
    struct Pair {
        std::string path;
        std::string condition;
        std::vector<std::string> parts;  // the condition's ':' split, empty parts dropped
        Test test = Test::kText;
        // The path split into its interned names once: every step reads it
        // in another entry.
        SplitPath keys;
        // A text test: the text compared (the part after "not:" or "a:",
        // else the whole condition), interned, and whether an equal text is
        // what is kept ("not:").
        JSONKeyPtr compared;
        bool keepsEqual = false;
    };
    // False for an odd count of tokens.
    bool ParseFilter(const char* filter, std::vector<Pair>& pairs);
    // The path split, its first name found in m_heads or added there.
    SplitPath Split(const std::string& path);
    // The path's place in the entry of the step under way (Passes).
    Located Locate(const JSONValue* entry, const SplitPath& path);
    bool StringAt(const JSONValue* entry, const SplitPath& path, tov::utf8string& out);
    // NextMatch with the filter's pairs already read.
    JSONValuePtr NextMatch(bool backward, const std::vector<Pair>& pairs);
    bool PairPasses(const JSONValue* entry, const Pair& pair);
    // Whether every pair passes the entry.
    bool PairsPass(const JSONValue* entry, const std::vector<Pair>& pairs);
    bool Passes(const JSONValue* entry, const std::vector<Pair>& pairs);
    // The pairs of the filter text, parsed again only when the text changed
    // since the last step (a walk steps with one text); null for an odd
    // count of tokens.
    const std::vector<Pair>* PairsOf(const char* filter);
    // Forward steps from the start; position and current index restored.
    uint32_t CountFromStart(const char* filter, int32_t* first, int32_t* last);

    uint32_t m_position = 0;
    int32_t m_currentIndex = 0;
    std::string m_specialOptions;
    std::set<std::string> m_eventSongIds;
    std::string m_filterText;
    std::vector<Pair> m_filterPairs;
    bool m_filterParsed = false;
    bool m_filterValid = false;
    // The order the filter's pairs are asked in when it has no skip pair,
    // the pair that left out the most entries first (one place forward at a
    // time), with each pair's count of entries left out; set with the pairs.
    std::vector<uint32_t> m_pairOrder;
    std::vector<uint32_t> m_pairFailures;
    bool m_pairsReorderable = false;
    std::string m_skipKey;
    JSONKeyPath m_skipPath;  // m_skipKey split once
    // The first names of the fixed paths (the first m_fixedHeads) and of
    // the filter's; each head's member in the entry of the step under way,
    // found when a path first asks for it in that step (its stamp is the
    // step's).
    std::vector<JSONKeyPath> m_heads;
    std::vector<JSONKeyPtr> m_headNames;  // each head's one name
    uint32_t m_fixedHeads = 0;
    std::vector<const JSONValue*> m_headValues;
    std::vector<uint64_t> m_headStamps;
    uint64_t m_stepStamp = 0;
    // The members every step may read beside the filter's.
    SplitPath m_persistentIdPath;
    SplitPath m_unlockKeyPath;
    SplitPath m_songKeyPath;
    std::string m_lastSkipValue;
    bool m_onlyEvents = false;
    bool m_onlyNonEvents = false;
    bool m_removeDuplicates = false;
    std::map<std::string, std::string> m_firstEntryPerSong;
    DatabaseService* m_database = nullptr;  // not owned; the bridge's
};
