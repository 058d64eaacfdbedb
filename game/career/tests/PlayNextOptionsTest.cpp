// The Play Next options: candidates from the saved items, their order, the
// three chosen, and each option's command, tile and info panel.
#include <algorithm>
#include <string>

#include "data/json/JSONArray.h"
#include "game/career/playnext/TQPlayNextOptions.h"
#include "game/career/tests/PlayNextSupport.h"
#include "tov/Math/Random.h"

namespace playnextoptionstest {

using namespace playnexttest;

// The four ids share one shape and differ in their last digit alone. The tile and panel cases
// spell the first one out inside their raw JSON, where a constant can't be spliced in, so a change
// here has to be made there as well.
constexpr const char* kSongA = "000000000000000000000000000000A1";
constexpr const char* kSongB = "000000000000000000000000000000A2";
constexpr const char* kSongC = "000000000000000000000000000000A3";
constexpr const char* kSongD = "000000000000000000000000000000A4";

// The number comes last so that it can be appended after the raw text and followed by the closing
// brace. "CompareStr" stays "AddEvent 5" whatever id is passed; only "EventId" follows the
// argument.
std::string MasterEvent(int eventId = 5) {
    return R"({"PlayNextId": 1, "Priority": 175, "PlayNextType": "Event", "PlayNextSubType": "Normal",
               "GuitarClass": "Standard", "MasterPlayNextEvent": true, "CompareStr": "AddEvent 5",
               "EventId": )" +
           std::to_string(eventId) + "}";
}

// The extra text is pasted in just before the closing brace, so it must start with its own comma,
// as in R"(, "Cleaned": true)". "EventId" is fixed at 5 to agree with the master event and the
// saved event that Profile() writes.
std::string SongItem(const char* subtype, const char* song, int id, int priority,
                     const char* extra = "") {
    // "CompareStr" becomes the subtype with the song in brackets, such as UntriedEvent(...A1), and
    // the expected lists below rebuild that same text. The std::string at the front is needed
    // because a literal and a const char* can't be added together.
    return std::string(R"({"PlayNextType": "Song", "PlayNextSubType": ")") + subtype +
           R"(", "Song_DataFileIdStr": ")" + song + R"(", "EventId": 5, "PlayNextId": )" +
           std::to_string(id) + R"(, "Priority": )" + std::to_string(priority) +
           R"(, "CompareStr": ")" + subtype + "(" + song + ")\"" + extra + "}";
}

// The usual path of a test is Profile() to fill the fake, then Options() for the finished list or
// Priorities() for the candidates before the choice. Tests of a single builder skip the choice and
// pass Candidate() straight to it, together with Context() where the builder wants one.
class PlayNextOptions : public PlayNextRig {
protected:
    // The library is started once for the whole suite and not per test, so JSON values can be
    // parsed in SetUp() and in the test bodies alike.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        // The base set-up runs first, so the root assigned below can't be replaced by it.
        PlayNextRig::SetUp();
        // Entries are found by different keys depending on the item. An Unlock item names a game
        // by "PlayNextUnlockKey" (ArcadeTwo gives Geese), while a Strumfair item names it by
        // "UnlockKey" (GameOne gives Ducks). A technique is found by "UnlockKeyGameChallenge" from
        // an Unlock item and through "PlayNextNames" from an articulation. The tile and panel
        // cases depend on these texts.
        fake.root = Parse(R"({
            "Techniques": {"Entries": [
                {"UnlockKeyGameChallenge": "ChallengeBends", "PlayNextNames": ["Bends"],
                 "CompatibleGuitars": ["Standard"], "UIName": "Bending", "Description": "Bend it",
                 "AlbumArtPath": "art/bends.png"}]},
            "Strumfair": {"Games": {"Entries": [
                {"PlayNextUnlockKey": "ArcadeOne", "UnlockKey": "GameOne", "Title": "Ducks",
                 "CompatibleGuitars": ["Standard"], "Description": "Shoot", "AlbumArtPath": "art/ducks.png"},
                {"PlayNextUnlockKey": "ArcadeTwo", "UnlockKey": "GameTwo", "Title": "Geese",
                 "CompatibleGuitars": ["Standard"]},
                {"PlayNextUnlockKey": "ArcadeBass", "UnlockKey": "GameBass", "Title": "Bass only",
                 "CompatibleGuitars": ["Bass"]}]}}})");
    }

    // A profile whose master event (5) holds the given songs, with these items.
    void Profile(const std::vector<std::string>& items,
                 const std::vector<const char*>& eventSongs = {kSongA, kSongB, kSongC, kSongD},
                 const std::string& songTable = "[]") {
        // The master event opens the list, so each added item can put its comma in front, and an
        // empty item list still gives valid JSON.
        std::string list = MasterEvent();
        for (const std::string& item : items) list += ", " + item;
        std::string songs;
        for (const char* song : eventSongs)
            songs += std::string(songs.empty() ? "" : ", ") + R"({"DataAssetIdStr": ")" + song + "\"}";
        // The whole profile is replaced, not merged. A second call within one test therefore also
        // drops the "CurrentPlayNextOptions" written by an earlier build. The song table is
        // inserted as raw text and must be a complete JSON array.
        fake.profileObject = Parse(R"({"EventsSave": {"Events": [{"EventId": 5, "Songs": [)" + songs +
                                   R"(]}]}, "SongsSave": {"SongTable": )" + songTable +
                                   R"(}, "PlayNextSaveData": [)" + list + "]}");
    }

    // Builds for player 0 and reads the result back out of the profile, so what is compared is the
    // stored list in its stored order, one "CompareStr" per option.
    std::vector<std::string> Options() {
        TQPlayNext::BuildCurrentOptions(fake, 0);
        std::vector<std::string> out;
        const JSONValuePtr value =
            fake.profileObject->GetMember(JSONKey::Intern("CurrentPlayNextOptions"));
        const JSONArray* list = value != nullptr ? value->AsArray() : nullptr;
        // The marker keeps a list that was not written apart from one that is empty. A test that
        // expects an empty vector fails if the build stored no array.
        if (list == nullptr) return {"<no array>"};
        for (uint32_t i = 0; i < list->GetCount(); ++i) {
            // Declared inside the loop so that the text of one option can't carry over into the
            // next.
            tov::utf8string command;
            list->GetAt(i)->AsObject()->GetStringMember(JSONKey::Intern("CompareStr"), command);
            out.push_back(command.c_str());
        }
        return out;
    }

    // Stops after the gathering, before the options are sorted and chosen, and returns the
    // priorities in the order the candidates were gathered. This is where a lowered priority can
    // be seen directly, since Options() shows just the resulting order.
    std::vector<float> Priorities() {
        TQPlayNextContext context;
        TQPlayNext::LoadSaveContext(fake, context);
        std::vector<TQPlayNextCandidate> candidates;
        TQPlayNext::GatherCandidates(context, candidates);
        std::vector<float> out;
        for (const TQPlayNextCandidate& candidate : candidates) out.push_back(candidate.priority);
        return out;
    }

    // A candidate of the item with its copy, as the build makes it.
    TQPlayNextCandidate Candidate(const std::string& item) {
        // AddCandidate() needs a list to work with, but here only the candidate it returns is used
        // and the list is dropped.
        std::vector<TQPlayNextCandidate> list;
        TQPlayNextCandidate candidate = TQPlayNext::AddCandidate(Parse(item), list);
        // The builders write their results into the copy. Cloning keeps those writes out of the
        // item, which the command test checks.
        candidate.copy = JSONObjectPtr(candidate.item->Clone()->AsObject());
        return candidate;
    }
    // The context is loaded from the fake at the time of the call, so Profile() has to come before
    // it.
    TQPlayNextContext Context() {
        TQPlayNextContext context;
        TQPlayNext::LoadSaveContext(fake, context);
        return context;
    }
    static std::string Text(const JSONObject* object, const char* path) {
        const JSONValue* value = object != nullptr ? object->FindPathConst(path) : nullptr;
        const JSONString* text = value != nullptr ? value->AsString() : nullptr;
        return text != nullptr ? text->GetText() : "<none>";
    }
    // The fallback lies far from the tile types 1 to 10 that are compared with it, so a missing or
    // non-numeric field can't pass as a match.
    static double Number(const JSONObject* object, const char* path) {
        const JSONValue* value = object != nullptr ? object->FindPathConst(path) : nullptr;
        const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
        return number != nullptr ? number->GetValue() : -12345.0;
    }
    // Asks for presence alone; the type and the value of the member are not looked at.
    static bool Has(const JSONObject* object, const char* path) {
        return object != nullptr && object->FindPathConst(path) != nullptr;
    }
};

TEST_F(PlayNextOptions, EqualPrioritiesPutTheNewerItemFirst) {
    // The item with id 4 is saved before the one with id 9 and comes out after it, so the tie at
    // 175 is settled by "PlayNextId" and not by saved order. The master event, also at 175, is not
    // offered itself; unlike these two it carries no "Qualified".
    Profile({R"({"PlayNextType": "Event", "EventId": 5, "Qualified": true, "Priority": 175, "PlayNextId": 4, "CompareStr": "four"})",
             R"({"PlayNextType": "Event", "EventId": 5, "Qualified": true, "Priority": 175, "PlayNextId": 9, "CompareStr": "nine"})"});
    EXPECT_EQ(Options(), std::vector<std::string>({"nine", "four"}));
}

TEST_F(PlayNextOptions, FourUntriedSongsGiveThreeCandidatesTheFirstAtItsPriority) {
    // The ids rise with the songs, 2 for A up to 5 for D. A keeps its 173 and B and C drop to 75,
    // where C (id 4) goes before B (id 3). D has the highest id and is still left out, so the
    // limit of three applies during gathering, before newer items are put first.
    Profile({SongItem("UntriedEvent", kSongA, 2, 173), SongItem("UntriedEvent", kSongB, 3, 173),
             SongItem("UntriedEvent", kSongC, 4, 173), SongItem("UntriedEvent", kSongD, 5, 173)});
    EXPECT_EQ(Priorities(), std::vector<float>({173.0f, 75.0f, 75.0f}));
    // The two at 75 go newer first; the fourth is never offered.
    EXPECT_EQ(Options(), std::vector<std::string>({std::string("UntriedEvent(") + kSongA + ")",
                                                   std::string("UntriedEvent(") + kSongC + ")",
                                                   std::string("UntriedEvent(") + kSongB + ")"}));
}

TEST_F(PlayNextOptions, ASongUntriedAndUnqualifiedIsOfferedAsUntriedOnly) {
    // A has an item of both subtypes and B only an unqualified one. B's item shows that
    // unqualified items are offered as such, so A's second item is missing because A is already
    // there as untried. The free third place is not filled with it.
    Profile({SongItem("UntriedEvent", kSongA, 2, 173), SongItem("UnqualifiedEvent", kSongA, 3, 171),
             SongItem("UnqualifiedEvent", kSongB, 4, 171)});
    EXPECT_EQ(Options(), std::vector<std::string>({std::string("UntriedEvent(") + kSongA + ")",
                                                   std::string("UnqualifiedEvent(") + kSongB + ")"}));
}

TEST_F(PlayNextOptions, ASecondUnlockIsTakenOnlyWhenNothingElseIsLeft) {
    const std::string event =
        R"({"PlayNextType": "Event", "EventId": 5, "Qualified": true, "Priority": 175, "PlayNextId": 2, "CompareStr": "event"})";
    const std::string seven =
        R"({"PlayNextType": "Unlock", "PlayNextSubType": "GameStrumfair", "UnlockKey": "ArcadeOne", "Priority": 100, "PlayNextId": 7, "CompareStr": "unlock7"})";
    const std::string three =
        R"({"PlayNextType": "Unlock", "PlayNextSubType": "GameChalenge", "UnlockKey": "ChallengeBends", "Priority": 100, "PlayNextId": 3, "CompareStr": "unlock3"})";
    // Both unlocks have priority 100, so id 7 goes before id 3. With the event taken and no other
    // kind left, the third place falls to the second unlock.
    Profile({event, seven, three});
    EXPECT_EQ(Options(), std::vector<std::string>({"event", "unlock7", "unlock3"}));
    // The added song has a priority of just 10 against 100 for the second unlock, yet it takes the
    // third place. Avoiding a second unlock counts for more than priority.
    Profile({event, seven, three, SongItem("UntriedEvent", kSongA, 4, 10)});
    EXPECT_EQ(Options(),
              std::vector<std::string>({"event", "unlock7", std::string("UntriedEvent(") + kSongA + ")"}));
}

TEST_F(PlayNextOptions, TwoCandidatesMakeTwoOptionsAndABadMasterEventNone) {
    // Fewer than three candidates give a shorter list; it is not padded.
    Profile({SongItem("UntriedEvent", kSongA, 2, 173), SongItem("UntriedEvent", kSongB, 3, 173)});
    EXPECT_EQ(Options().size(), 2u);
    // Saved data is outside input: an "EventId" that is no number, or a
    // master event of the other class, is no master event.
    for (const char* master :
         {R"({"PlayNextType": "Event", "PlayNextSubType": "Normal", "GuitarClass": "Standard", "MasterPlayNextEvent": true, "EventId": "5"})",
          R"({"PlayNextType": "Event", "PlayNextSubType": "Normal", "GuitarClass": "Bass", "MasterPlayNextEvent": true, "EventId": 5})",
          R"({"PlayNextType": "Event", "PlayNextSubType": "Normal", "GuitarClass": "Standard", "MasterPlayNextEvent": true, "EventId": 5, "Cleaned": true})"}) {
        // The third master event differs from a good one by "Cleaned" alone, so a cleaned master
        // event counts as none too.
        SCOPED_TRACE(master);
        // Profile() puts a good master event at the front of its list, so the text is put together
        // by hand here.
        fake.profileObject = Parse(std::string(R"({"EventsSave": {"Events": [{"EventId": 5, "Songs": []}]},
            "PlayNextSaveData": [)") + master + ", " + SongItem("UntriedEvent", kSongA, 2, 173) + "]}");
        // The expected value is an empty list and not the "<no array>" marker, so the build still
        // stores an array when there is no master event.
        EXPECT_EQ(Options(), std::vector<std::string>());
    }
}

TEST_F(PlayNextOptions, OnlyPlayerZeroHasOptions) {
    Profile({SongItem("UntriedEvent", kSongA, 2, 173)});
    // For another player the member must be absent altogether, not stored as an empty array.
    TQPlayNext::BuildCurrentOptions(fake, 1);
    EXPECT_EQ(fake.profileObject->GetMember(JSONKey::Intern("CurrentPlayNextOptions")), nullptr);
    // The same profile is built again for player 0, which shows that the absence above came from
    // the player index and not from the saved data.
    TQPlayNext::BuildCurrentOptions(fake, 0);
    EXPECT_NE(fake.profileObject->GetMember(JSONKey::Intern("CurrentPlayNextOptions")), nullptr);
}

// The practice items of the master event's songs, one of each kind.
std::string SongTable(const char* song, const std::string& items) {
    // Gives an array with a single song row, ready to be passed to Profile() as its song table.
    // The items are pasted in as they are, so the caller separates them with commas.
    return std::string(R"([{"Song_DataFileIdStr": ")") + song + R"(", "PlayNextSaveData": [)" +
           items + "]}]";
}

TEST_F(PlayNextOptions, PracticeItemsNeedTheirSongsUnqualifiedItemAndAreOfferedUntilDone) {
    // One item of each of three kinds: the first is open, the second already played successfully,
    // the third cleaned. Only "level" can be offered.
    const std::string practice =
        R"({"PlayNextType": "Leveller", "PlayNextSubType": "Section", "PlayNextId": 20, "CompareStr": "level"},
           {"PlayNextType": "FreeSpeed", "PlayNextSubType": "Section", "PlayNextId": 21, "CompareStr": "free", "SuccessfulPerformance": true},
           {"PlayNextType": "Accelerator", "PlayNextSubType": "Section", "PlayNextId": 22, "CompareStr": "fast", "Cleaned": true})";
    // The unqualified item stands at 171 and a practice item is worth at most 161, so "level"
    // comes second.
    Profile({SongItem("UnqualifiedEvent", kSongA, 2, 171)}, {kSongA}, SongTable(kSongA, practice));
    const std::vector<std::string> options = Options();
    EXPECT_EQ(options, std::vector<std::string>({std::string("UnqualifiedEvent(") + kSongA + ")", "level"}))
        << "a successful and a cleaned practice item are never offered";
    // Without its song's unqualified item (cleaned), the song's practice is off.
    Profile({SongItem("UnqualifiedEvent", kSongA, 2, 171, R"(, "Cleaned": true)")}, {kSongA},
            SongTable(kSongA, practice));
    // The cleaned song item is not offered either, so nothing is left at all, though the Leveller
    // item is still open.
    EXPECT_EQ(Options(), std::vector<std::string>());
}

TEST_F(PlayNextOptions, TheShuffledKindsGiveOnePracticeCandidatePerKindTheFirstAt160) {
    // Ids 20 and 21 share a kind, so the second one drops out. Id 25 names an articulation that is
    // in no "PlayNextNames" of the root. Ids 24 and 27 are both Technique but count as two kinds,
    // split by their subtype. That leaves six candidates for the six kinds.
    const std::string practice =
        R"({"PlayNextType": "Leveller", "PlayNextId": 20},
           {"PlayNextType": "Leveller", "PlayNextId": 21},
           {"PlayNextType": "FreeSpeed", "PlayNextId": 22},
           {"PlayNextType": "Accelerator", "PlayNextId": 23},
           {"PlayNextType": "Technique", "PlayNextSubType": "Articulation", "ArticulationName": "Bends", "PlayNextId": 24},
           {"PlayNextType": "Technique", "PlayNextSubType": "Articulation", "ArticulationName": "Nothing", "PlayNextId": 25},
           {"PlayNextType": "Strumfair", "PlayNextSubType": "Normal", "StrumfairUnlockKey": "GameOne", "PlayNextId": 26},
           {"PlayNextType": "Technique", "PlayNextSubType": "Chord", "PlayNextId": 27})";
    Profile({SongItem("UnqualifiedEvent", kSongA, 2, 171)}, {kSongA}, SongTable(kSongA, practice));
    for (uint32_t seed : {1u, 7u, 99u}) {
        SCOPED_TRACE(seed);
        // The same shuffle is replayed here to learn the place of each kind. It matches the one
        // inside GatherCandidates() only while both start from this same sequence and take the
        // same random draws.
        std::vector<int32_t> order = {4, 5, 6, 1, 2, 3};
        tov::SRand(seed);
        TQPlayNext::ShuffleKinds(order);
        // Seeding again makes the gathering repeat the shuffle above. Nothing between here and
        // GatherCandidates() may draw a random number, or the two orders would differ.
        tov::SRand(seed);
        TQPlayNextContext context = Context();
        std::vector<TQPlayNextCandidate> candidates;
        TQPlayNext::GatherCandidates(context, candidates);
        std::vector<std::string> kinds;
        for (const TQPlayNextCandidate& candidate : candidates) {
            // The song's own unqualified item is gathered as well, but it has no place among the
            // shuffled kinds.
            if (candidate.typeKey == JSONKey::Intern("Song")) continue;
            double id = 0;
            TQCareerNumbers::GetNumber(candidate.item.Get(), "PlayNextId", id);
            // The cast makes the text "20" and not "20.000000".
            kinds.push_back(std::to_string(int(id)));
            // Each kind is worth 160 less its place in the shuffled list, and
            // a random part below 1.
            const char* type = candidate.typeKey->GetText();
            // Maps the candidate back to its number in the order list. Chord and articulation
            // share the type Technique, so the subtype decides between 6 and 4; whatever matches
            // no earlier test falls through to 4.
            const int32_t kind = std::string(type) == "Leveller"    ? 1
                                 : std::string(type) == "FreeSpeed" ? 2
                                 : std::string(type) == "Accelerator" ? 3
                                 : std::string(type) == "Strumfair"   ? 5
                                 : candidate.subtypeKey == JSONKey::Intern("Chord") ? 6
                                                                                      : 4;
            // The place counts from zero, so the first kind in the list is worth 160 and a
            // fraction, the second 159 and a fraction.
            const auto place = std::find(order.begin(), order.end(), kind) - order.begin();
            // The places are those of the kinds still left when the item
            // came, so the first item's kind is at most its shuffled place.
            EXPECT_LE(candidate.priority, 161.0f);
            // Only a lower bound holds for the later items. A kind shuffled to place 4 moves up to
            // place 2 once two kinds before it are taken, and is then worth 158 and a fraction,
            // above the 156 checked here.
            EXPECT_GE(candidate.priority, 160.0f - float(place));
            // Nothing was taken before the first item: its place is exact.
            if (id == 20) {
                // With place 3 the two bounds together hold the value between 157 and 158.
                EXPECT_LE(candidate.priority, 161.0f - float(place));
            }
        }
        // Sorted because the check is about which items were taken, not their order. All ids have
        // two digits, so sorting them as text equals sorting them as numbers.
        std::sort(kinds.begin(), kinds.end());
        // The first item of each kind; the incompatible articulation is not one.
        EXPECT_EQ(kinds, std::vector<std::string>({"20", "22", "23", "24", "26", "27"}));
    }
}

TEST_F(PlayNextOptions, TheCommandCarriesOnlyWhatTheItemSaysAndEveryCopyIsUnplayed) {
    // The type is matched without regard to case, but copied as the item spells it: "event" gives
    // StartEvent and "UNLOCK" StartUnlock, and the Technique items give StartPlayNext.
    // "CompareStr" and "PlayNextSubType" are written even when empty. An "EventId" of 0 is left
    // out while a "ChordId" of 0 is kept, and -1 is left out. Flags appear when they are the
    // boolean true; false and the text "yes" do not.
    const struct {
        const char* item;
        const char* command;
    } cases[] = {
        {R"({"PlayNextType": "event", "CompareStr": "AddEvent 5", "EventId": 5, "SuccessfulPerformance": true})",
         R"({"Command":"StartEvent","CompareStr":"AddEvent 5","PlayNextType":"event","PlayNextSubType":"","EventId":5})"},
        {R"({"PlayNextType": "UNLOCK", "PlayNextSubType": "GameStrumfair", "EventId": 0, "Rehearse": false})",
         R"({"Command":"StartUnlock","CompareStr":"","PlayNextType":"UNLOCK","PlayNextSubType":"GameStrumfair"})"},
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Chord", "ChordId": -1, "Rehearse": true, "Unplugged": true, "VenueKey": "Club"})",
         R"({"Command":"StartPlayNext","CompareStr":"","PlayNextType":"Technique","PlayNextSubType":"Chord","Rehearse":true,"Unplugged":true,"VenueKey":"Club"})"},
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Chord", "ChordId": 0, "EventId": "7"})",
         R"({"Command":"StartPlayNext","CompareStr":"","PlayNextType":"Technique","PlayNextSubType":"Chord","ChordId":0})"},
        // A "ChordId" that is no number is no chord.
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Chord", "ChordId": "3", "Unplugged": "yes"})",
         R"({"Command":"StartPlayNext","CompareStr":"","PlayNextType":"Technique","PlayNextSubType":"Chord"})"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.item);
        TQPlayNextCandidate candidate = Candidate(one.item);
        TQPlayNext::BuildCommandOnSelected(candidate);
        const JSONValuePtr command = candidate.copy->GetMember(JSONKey::Intern("CommandOnSelected"));
        // An assertion that ends the test, since the next line reads through the pointer.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(JSONText(command.Get()), NormalisedJSON(one.command));
        // Starts as true so that the false below must have come from the copy. The first case has
        // true in its item, and the other items have no such member, yet each copy must hold
        // false.
        bool successful = true;
        EXPECT_TRUE(candidate.copy->GetBoolMember(JSONKey::Intern("SuccessfulPerformance"), successful));
        EXPECT_FALSE(successful);
        EXPECT_EQ(candidate.item->GetMember(JSONKey::Intern("CommandOnSelected")), nullptr)
            << "the stored item is left alone";
    }
}

TEST_F(PlayNextOptions, EachKindGetsItsTile) {
    Profile({});
    // The footer "Chord 2" in the song cases comes from here: the arrangement "Rhythm" is shown as
    // "Chord", followed by the partition 2.
    fake.attributes[kSongA] = Parse(R"({"SongName": "Night Drive", "ArtistName": "The Ohms",
        "ArrangementName": "Rhythm", "SongPartition": 2, "AlbumArtPath": "art/a.png", "SongKey": "NightDrive"})");
    // Each row gives an item and the full tile expected for it. The two events differ in
    // "Unplugged" alone, which moves the type from 3 to 4, changes the background and adds an
    // icon. A name that can't be found shows as "Unknown" for chords, techniques and games, but a
    // song without attributes leaves its texts empty.
    const struct {
        const char* item;
        int type;
        const char* title;
        const char* header;
        const char* subheader;
        const char* background;
        const char* icon;
        const char* footer;
    } cases[] = {
        {R"({"PlayNextType": "Leveller"})", 5, "Play", "Vevo Duvaruri", "Leveller", "AlbumArt\\tiles\\tile-vevoduvaruri.png", "", ""},
        {R"({"PlayNextType": "FreeSpeed"})", 7, "Play", "Vevo Duvaruri", "Free Speed", "AlbumArt\\tiles\\tile-vevoduvaruri.png", "", ""},
        {R"({"PlayNextType": "Accelerator"})", 6, "Play", "Vevo Duvaruri", "Accelerator", "AlbumArt\\tiles\\tile-vevoduvaruri.png", "", ""},
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Chord", "ChordName": "$[1]Am"})", 8, "Practice", "Chord", "$[1]Am", "AlbumArt\\tiles\\tile-chordbook.png", "", ""},
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Chord"})", 8, "Practice", "Chord", "Unknown", "AlbumArt\\tiles\\tile-chordbook.png", "", ""},
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Articulation", "ArticulationName": "Bends"})", 9, "Play", "Bending", "", "AlbumArt\\tiles\\tile-techniques.png", "", ""},
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Articulation", "ArticulationName": "Taps"})", 9, "Play", "Unknown", "", "AlbumArt\\tiles\\tile-techniques.png", "", ""},
        {R"({"PlayNextType": "Unlock", "PlayNextSubType": "GameStrumfair", "UnlockKey": "ArcadeTwo"})", 10, "Play", "Geese", "", "AlbumArt\\tiles\\tile-games.png", "", ""},
        {R"({"PlayNextType": "Strumfair", "StrumfairUnlockKey": "GameOne"})", 10, "Play", "Ducks", "", "AlbumArt\\tiles\\tile-games.png", "", ""},
        {R"({"PlayNextType": "Strumfair", "StrumfairUnlockKey": "Missing"})", 10, "Play", "Unknown", "", "AlbumArt\\tiles\\tile-games.png", "", ""},
        {R"({"PlayNextType": "Unlock", "PlayNextSubType": "GameChalenge", "UnlockKey": "ChallengeBends"})", 9, "Play", "Bending", "", "AlbumArt\\tiles\\tile-techniques.png", "", ""},
        {R"({"PlayNextType": "Event", "EventId": 5, "Unplugged": true})", 4, "Perform", "Event", "", "AlbumArt\\tiles\\tile-event-master.png", "tl-unlock-mastered.png", ""},
        {R"({"PlayNextType": "Event", "EventId": 5})", 3, "Perform", "Event", "", "AlbumArt\\tiles\\tile-event.png", "", ""},
        {R"({"PlayNextType": "Song", "PlayNextSubType": "UntriedEvent", "Song_DataFileIdStr": "000000000000000000000000000000A1", "Unplugged": true})", 2, "Rehearse", "Night Drive", "The Ohms", "art/a.png", "tl-unlock-mastered.png", "Chord 2"},
        {R"({"PlayNextType": "Song", "Song_DataFileIdStr": "000000000000000000000000000000A1"})", 1, "Rehearse", "Night Drive", "The Ohms", "art/a.png", "", "Chord 2"},
        {R"({"PlayNextType": "Song", "Song_DataFileIdStr": "000000000000000000000000000000FF"})", 1, "Rehearse", "", "", "", "", ""},
    };
    const TQPlayNextContext context = Context();
    for (const auto& one : cases) {
        SCOPED_TRACE(one.item);
        TQPlayNextCandidate candidate = Candidate(one.item);
        TQPlayNext::BuildUITile(fake, context, candidate);
        const JSONValuePtr value = candidate.copy->GetMember(JSONKey::Intern("UITile"));
        ASSERT_NE(value, nullptr);
        const JSONObject* tile = value->AsObject();
        EXPECT_EQ(Number(tile, "Type"), one.type);
        EXPECT_EQ(Text(tile, "Title"), one.title);
        EXPECT_EQ(Text(tile, "Header"), one.header);
        EXPECT_EQ(Text(tile, "SubHeader"), one.subheader);
        EXPECT_EQ(Text(tile, "BackgroundArt"), one.background);
        EXPECT_EQ(Text(tile, "IconArt"), one.icon);
        EXPECT_EQ(Text(tile, "Footer"), one.footer);
        // "SongKey" belongs to song tiles alone. It must be there even for the last case, whose
        // song has no attributes; just its presence is checked.
        EXPECT_EQ(Has(tile, "SongKey"), candidate.typeKey == JSONKey::Intern("Song"));
    }
    // A type that is not known gets no tile at all, not an empty one.
    TQPlayNextCandidate other = Candidate(R"({"PlayNextType": "Mystery"})");
    TQPlayNext::BuildUITile(fake, context, other);
    EXPECT_EQ(other.copy->GetMember(JSONKey::Intern("UITile")), nullptr);
}

TEST_F(PlayNextOptions, AChordPanelSelectsByIdOrWithoutOneByName) {
    fake.attributes[kSongA] = Parse(R"({"SongName": "Night Drive", "AlbumArtPath": "art/a.png",
        "ChordTemplates": [{"ChordName": "Am", "ChordId": 5}, {"ChordName": "C", "ChordId": 6},
                           {"ChordName": "Am", "ChordId": 7}, {"ChordName": "Am"}]})");
    // The flags follow the order of the four templates above. Id 5 selects by id and ignores the
    // name "C". With -1 the name decides, so all three "Am" templates match, whatever their ids.
    // Id 9 matches no template, but the last "Am" has no id of its own and is therefore still
    // compared by name.
    const struct {
        int32_t id;
        const char* name;
        std::vector<bool> selected;
    } cases[] = {
        {5, "C", {true, false, false, false}},
        {-1, "Am", {true, false, true, true}},
        {9, "Am", {false, false, false, true}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.id);
        const JSONObjectPtr panel = TQPlayNext::BuildChordInfo(fake, kSongA, one.id, one.name);
        const JSONValuePtr list = panel->GetMember(JSONKey::Intern("ChordList"));
        ASSERT_NE(list, nullptr);
        std::vector<bool> selected;
        for (uint32_t i = 0; i < list->AsArray()->GetCount(); ++i) {
            bool flag = false;
            list->AsArray()->GetAt(i)->AsObject()->GetBoolMember(JSONKey::Intern("Selected"), flag);
            selected.push_back(flag);
        }
        EXPECT_EQ(selected, one.selected);
        EXPECT_EQ(Text(panel.Get(), "SongName"), "Night Drive");
        EXPECT_EQ(Text(panel.Get(), "AlbumArt"), "art/a.png");
    }
    // No attributes are set for this song. The panel and its "ChordList" are still made, with no
    // entries.
    const JSONObjectPtr none = TQPlayNext::BuildChordInfo(fake, kSongB, 5, "Am");
    EXPECT_EQ(none->GetMember(JSONKey::Intern("ChordList"))->AsArray()->GetCount(), 0u);
}

TEST_F(PlayNextOptions, TechniqueArcadeAndSectionPanelsReadTheirEntries) {
    Profile({});
    // Unlike in the tile test there is no "SongPartition", and the arrangement "Lead" is shown as
    // "Single Note".
    fake.attributes[kSongA] = Parse(R"({"SongName": "Night Drive", "ArtistName": "The Ohms",
        "ArrangementName": "Lead", "AlbumArtPath": "art/a.png",
        "Sections": [{"Name": "intro", "Number": 1, "UIName": "$[1]Intro"},
                     {"Name": "verse", "Number": 2, "UIName": "$[2]Verse [1]"}]})");
    // The key is the song, the section's name and its "Number", joined by slashes. The two values
    // come out as percentages, 0.5 as a mastery of 50 and 0.25 as an accuracy of 25.
    fake.sectionProgress[std::string(kSongA) + "/verse/2"] = {0.5f, 0.25f};
    const TQPlayNextContext context = Context();
    // "SectionIndex" counts from zero, so 1 means the verse, whose "Number" is 2. Its name
    // "$[2]Verse [1]" loses the leading marker and the trailing bracket but keeps the space
    // between, hence "Verse ". An articulation without a name still gets a panel with empty texts,
    // not "Unknown" as on its tile. The arcade panel has no title.
    const struct {
        const char* item;
        const char* panel;
    } cases[] = {
        {R"({"PlayNextType": "Unlock", "PlayNextSubType": "GameChalenge", "UnlockKey": "ChallengeBends"})",
         R"({"Title":"Bending","Description":"Bend it","AlbumArt":"art/bends.png"})"},
        {R"({"PlayNextType": "Technique", "PlayNextSubType": "Articulation"})",
         R"({"Title":"","Description":"","AlbumArt":""})"},
        {R"({"PlayNextType": "Unlock", "PlayNextSubType": "GameStrumfair", "UnlockKey": "ArcadeOne"})",
         R"({"Description":"Shoot","AlbumArt":"art/ducks.png"})"},
        {R"({"PlayNextType": "Leveller", "Song_DataFileIdStr": "000000000000000000000000000000A1", "SectionIndex": 1})",
         R"({"SongName":"Night Drive","ArtistName":"The Ohms","AlbumArt":"art/a.png","ArrangementLabel":"Arrangement",
             "ArrangementName":"Single Note","SectionLabel":"Current Section","SectionName":"Verse ",
             "MasteryLabel":"Section Mastery","Mastery":50,"AccuracyLabel":"Accuracy","Accuracy":25})"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.item);
        TQPlayNextCandidate candidate = Candidate(one.item);
        TQPlayNext::BuildUIInfo(fake, context, candidate);
        const JSONValuePtr panel = candidate.copy->GetMember(JSONKey::Intern("UIInfo"));
        ASSERT_NE(panel, nullptr);
        // Some expected panels run over several source lines, so the text is normalised before it
        // is compared with the built one.
        EXPECT_EQ(JSONText(panel.Get()), NormalisedJSON(one.panel));
    }
    // An event option of no open event gets no panel.
    TQPlayNextCandidate event = Candidate(R"({"PlayNextType": "Event", "EventId": 5})");
    TQPlayNext::BuildUIInfo(fake, context, event);
    EXPECT_EQ(event.copy->GetMember(JSONKey::Intern("UIInfo")), nullptr);
}

TEST_F(PlayNextOptions, TheLogNamesTheOptionsOrNone) {
    // A null profile is a valid argument and reads as having no options.
    EXPECT_EQ(std::string(TQPlayNext::DescribeCurrentOptions(nullptr).c_str()), "none");
    Profile({SongItem("UntriedEvent", kSongA, 2, 173), SongItem("UntriedEvent", kSongB, 3, 173)});
    // Called for its effect on the profile, where it stores the options that are described next;
    // the returned list is not needed.
    Options();
    // The names are joined with a comma and a space in the stored order: A at 173, then B, which
    // was lowered to 75.
    EXPECT_EQ(std::string(TQPlayNext::DescribeCurrentOptions(fake.profileObject.Get()).c_str()),
              std::string("UntriedEvent(") + kSongA + "), UntriedEvent(" + kSongB + ")");
}

}  // namespace playnextoptionstest
