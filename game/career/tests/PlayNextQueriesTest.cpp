// Queries over the saved play-next list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "game/career/playnext/TQPlayNextQueries.h"
#include "tov/Math/Random.h"

namespace {

// The parser takes the address of a text pointer, so it is given a local copy. The JSON library
// must already be running, which the fixture below sees to.
JSONObjectPtr Object(const char* text) {
    const char* cursor = text;
    return JSONObject::ParseText(&cursor, nullptr);
}

// Starts the JSON library once for the whole suite instead of once per test, so keys and objects
// can be created at any point in a test body.
class PlayNextQueries : public testing::Test {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    // Builds a query context from profile text, which must contain a PlayNextSaveData array
    // because the member is dereferenced unchecked. Entries are then matched against the guitar
    // class "Standard".
    TQPlayNextContext Context(const char* profileText) {
        profile = Object(profileText);
        TQPlayNextContext context;
        const JSONValuePtr list = profile->GetMember(JSONKey::Intern("PlayNextSaveData"));
        context.saveData = JSONArrayPtr(list->AsArray());
        context.guitarClassName = "Standard";
        return context;
    }
    // Keeps the parsed document after Context returns, so that a test can look up event records in
    // the same profile.
    JSONObjectPtr profile;
};

// Just the boolean true counts as cleaned; the text "true", false and a missing member all leave
// the entry in play. A null entry gives false, so callers can't read false as proof that an entry
// was cleaned.
TEST_F(PlayNextQueries, CleanedAsAStringIsNotCleanedAndAMissingTypeIsTheEmptyType) {
    const struct {
        const char* entry;
        bool notCleaned;
    } cases[] = {
        {R"({"Cleaned": "true"})", true},
        {R"({"Cleaned": true})", false},
        {R"({"Cleaned": false})", true},
        {R"({})", true},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.entry);
        EXPECT_EQ(TQPlayNext::IsNotCleaned(Object(one.entry).Get()), one.notCleaned);
    }
    EXPECT_FALSE(TQPlayNext::IsNotCleaned(nullptr));
    EXPECT_TRUE(TQPlayNext::HasType("", Object("{}").Get()));
    EXPECT_FALSE(TQPlayNext::HasType("Song", Object("{}").Get()));
}

TEST_F(PlayNextQueries, TheMasterEventAndItsSongsAreFoundInArrayOrder) {
    TQPlayNextContext context = Context(R"({
        "EventsSave": {"Events": [{"EventId": 3.7}, {"EventId": 4}]},
        "PlayNextSaveData": [
            {"PlayNextType": "Event", "PlayNextSubType": "Normal", "GuitarClass": "Bass", "MasterPlayNextEvent": true},
            {"PlayNextType": "Event", "PlayNextSubType": "Normal", "GuitarClass": "Standard", "MasterPlayNextEvent": true, "EventId": 3},
            {"PlayNextType": "Event", "PlayNextSubType": "Normal", "GuitarClass": "Standard", "MasterPlayNextEvent": true, "EventId": 4},
            {"PlayNextType": "Song", "PlayNextSubType": "UntriedEvent", "Song_DataFileIdStr": "A", "EventId": 9},
            {"PlayNextType": "Song", "PlayNextSubType": "UntriedEvent", "Song_DataFileIdStr": "A", "EventId": 3},
            {"PlayNextType": "Song", "PlayNextSubType": "UnqualifiedEvent", "Song_DataFileIdStr": "A", "Cleaned": true}
        ]})");
    // The Bass entry comes first but has the wrong class, so the search moves on to event 3 and
    // stops there, ahead of the equally eligible event 4.
    TQPlayNext::FindMasterEventEntry(context);
    ASSERT_NE(context.masterEventEntry, nullptr);
    int32_t id = 0;
    context.masterEventEntry->GetIntMember(JSONKey::Intern("EventId"), id);
    EXPECT_EQ(id, 3) << "the first eligible one of the class";
    EXPECT_EQ(TQPlayNext::FindUntriedEventSongEntry("A", context), nullptr) << "no master record";
    // The song lookup needs both the master event's record and its id in the context. They are
    // filled in here by hand, after the lookup without them has been shown to return null.
    context.masterEventRecord = TQPlayNext::FindEventsSaveEvent(profile.Get(), 3);
    ASSERT_NE(context.masterEventRecord, nullptr) << "3.7 truncates to 3";
    context.masterEventId = 3;
    // The first matching song entry carries event id 9, the second 3; with the master id 3 the
    // second must be returned.
    JSONObjectPtr untried = TQPlayNext::FindUntriedEventSongEntry("A", context);
    ASSERT_NE(untried, nullptr);
    untried->GetIntMember(JSONKey::Intern("EventId"), id);
    EXPECT_EQ(id, 3) << "the entry of another event is passed over";
    EXPECT_EQ(TQPlayNext::FindUnqualifiedEventSongEntry("A", context), nullptr) << "cleaned";
}

// Seeding with the same value before each call makes both shuffles draw the same random numbers.
// Sorting the result then shows that nothing was lost or doubled, and lists of one and zero
// elements must pass through unchanged.
TEST_F(PlayNextQueries, ASeededShuffleIsRepeatableAndKeepsEveryKind) {
    std::vector<int32_t> one = {1, 2, 3, 4, 5, 6};
    std::vector<int32_t> two = one;
    tov::SRand(7);
    TQPlayNext::ShuffleKinds(one);
    tov::SRand(7);
    TQPlayNext::ShuffleKinds(two);
    EXPECT_EQ(one, two);
    std::vector<int32_t> sorted = one;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, std::vector<int32_t>({1, 2, 3, 4, 5, 6}));
    std::vector<int32_t> single = {9};
    TQPlayNext::ShuffleKinds(single);
    EXPECT_EQ(single, std::vector<int32_t>({9}));
    std::vector<int32_t> none;
    TQPlayNext::ShuffleKinds(none);
    EXPECT_TRUE(none.empty());
}

// Starts from two equal candidates and changes one field at a time. A candidate that isn't unique
// never matches; a unique one matches on type, and on subtype as long as compareSubtype is set.
// That is why "Untried" differs from "Practice" until the flag is turned off.
TEST_F(PlayNextQueries, OnlyUniqueCandidatesAreDuplicatesAndTheOrderTiesOnTheId) {
    TQPlayNextCandidate chosen{1.0f, 1, JSONKey::Intern("Song"), JSONKey::Intern("Practice"), true, true, {}, {}};
    TQPlayNextCandidate same = chosen;
    same.unique = false;
    EXPECT_FALSE(TQPlayNext::ContainsCandidateKind({chosen}, same));
    same.unique = true;
    EXPECT_TRUE(TQPlayNext::ContainsCandidateKind({chosen}, same));
    same.subtypeKey = JSONKey::Intern("Untried");
    EXPECT_FALSE(TQPlayNext::ContainsCandidateKind({chosen}, same));
    same.compareSubtype = false;
    EXPECT_TRUE(TQPlayNext::ContainsCandidateKind({chosen}, same));
    TQPlayNextCandidate later = chosen;
    later.playNextId = 2;
    // Both priorities are 1.0, so the ids 1 and 2 decide. Once the second priority drops to 0.5,
    // that candidate comes first despite its higher id: lower priority values sort to the front.
    EXPECT_TRUE(TQPlayNext::CandidateLess(chosen, later));
    later.priority = 0.5f;
    EXPECT_TRUE(TQPlayNext::CandidateLess(later, chosen));
}

}  // namespace
