// Practice set-ups from play-next items, the report of a played item and
// the riff games' game-start command.
#include <cmath>
#include <cstring>
#include <limits>

#include "data/json/JSON.h"
#include "game/career/playnext/TQPlayNextPractice.h"
#include "game/career/playnext/TQPlayNextPracticeCareer.h"
#include "game/career/tests/PlayNextSupport.h"

namespace {

using namespace playnexttest;
using TQPlayNext::RiffKind;

// Fourteen phrase iterations, one phrase each; phrase p has the maximum
// difficulty p % 3; level l lists iteration p for every phrase p. Section 0
// holds iterations 0-11, section 1 iterations 12-13.
void FillChart(TQSongData& chart) {
    // Iteration p runs from 2p to 2p + 2 seconds, so iteration 13 covers 26 to 28. Phrase and
    // iteration numbers coincide throughout the chart, and the expected indexes in the tests rely
    // on that. The maxima repeat as 0, 1, 2, which gives phrase 5 the maximum 2, phrase 12 the
    // maximum 0 and phrase 13 the maximum 1.
    for (int32_t p = 0; p < 14; ++p) {
        TQChartPhrase phrase;
        phrase.maxDifficulty = p % 3;
        std::snprintf(phrase.name, sizeof(phrase.name), "phrase%d", p);
        chart.phrases.push_back(phrase);
        TQChartPhraseIteration iteration;
        iteration.phrase = p;
        iteration.startTime = 2.0f * static_cast<float>(p);
        iteration.endTime = iteration.startTime + 2.0f;
        chart.phraseIterations.push_back(iteration);
    }
    // The levels are numbered 0 to 3, so 4 is the first level the chart lacks; the test of
    // unusable items depends on this count.
    for (int32_t l = 0; l < 4; ++l) {
        TQChartLevel level;
        for (int32_t p = 0; p < 14; ++p) {
            TQChartNote note;
            note.iteration = p;
            note.phrase = p;
            level.notes.push_back(note);
        }
        chart.levels.push_back(std::move(level));
    }
    // Section bounds are inclusive iteration indexes, and the times have to agree with them:
    // iteration 12 starts at 2 * 12 = 24 seconds, where the verse ends and the outro begins.
    TQChartSection verse;
    std::strcpy(verse.name, "verse");
    verse.number = 1;
    verse.startTime = 0.0f;
    verse.endTime = 24.0f;
    verse.firstIteration = 0;
    verse.lastIteration = 11;
    // The outro starts as a copy of the verse, so a field added to the section type carries the
    // verse's value over unless it is set again below.
    TQChartSection outro = verse;
    std::strcpy(outro.name, "outro");
    outro.number = 2;
    outro.startTime = 24.0f;
    outro.endTime = 28.0f;
    outro.firstIteration = 12;
    outro.lastIteration = 13;
    chart.sections.push_back(verse);
    chart.sections.push_back(outro);
}

// Fixture for practice set-up and reporting. The base class supplies the fake game and the profile
// that the items are created in; this class adds a chart. GoogleTest builds a new fixture object
// for each test, but loops inside one test share its items.
class PlayNextPractice : public PlayNextRig {
protected:
    // The success flag is set to true on purpose: a test that later reads false knows that the
    // code under test cleared it. Tests that need to see the flag being raised first set it back
    // to false.
    tun::Entity* Made(uint32_t model) {
        tun::Entity* item = TQPlayNext::CreateItem(fake, profile.Get(), model);
        EXPECT_NE(item, nullptr);
        Set(item, ids::kSuccessfulPerformance, true);
        return item;
    }
    // Stores one level under a text key. The keys are strings such as "0" and "11", so the order
    // in which they are read back is a matter of its own, tested below.
    void Level(tun::Entity* item, const char* key, int32_t level) {
        item->SetPropertyValueByKey(ids::kSectionPhraseLevels, tov::utf8string(key), &level,
                                    tun::SInt32Type::kDataType);
    }
    void SetUp() override {
        PlayNextRig::SetUp();
        // FillChart appends to the chart's lists and doesn't clear them, so it must run once per
        // chart; a second call would give 28 iterations and break the expected indexes.
        FillChart(chart);
    }
    TQSongData chart;
};

// Phrase 13 has no following iteration to bound it. The practice range therefore runs to 100000
// and not to the 28 seconds stored in the chart, while the start is still 2 * 13 = 26. The
// reported position counts from one, hence 14.
TEST_F(PlayNextPractice, ThePhraseOfTheLastIterationEndsAtTheFarEnd) {
    tun::Entity* item = Made(ids::kPhraseItemModel);
    Set(item, ids::kPhraseIndex, 13u);
    Set(item, ids::kPhraseLevel, 1u);
    TQRiffPractice practice;
    ASSERT_TRUE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::Accelerator, chart, item->GetID(),
                                              nullptr, practice));
    EXPECT_FLOAT_EQ(practice.start, 26.0f);
    EXPECT_FLOAT_EQ(practice.end, 100000.0f);
    EXPECT_EQ(practice.name, tov::utf8string("phrase13"));
    EXPECT_EQ(practice.position, 14);
    EXPECT_FALSE(Flag(item, ids::kSuccessfulPerformance)) << "the earlier success is cleared";
}

// The three rows agree with taking the larger of the stored level and the state's level, then
// capping it at the phrase's maximum. Phrase 1 has stored 2 and state 0, giving 2, capped to 1;
// phrase 2 has stored 0 and state 3, giving 3, capped to 2.
TEST_F(PlayNextPractice, TheLevellersPhraseLevelIsBoundedByTheStateAndTheMaximum) {
    const struct {
        uint32_t phrase;
        uint32_t stored;
        int32_t state;
        int32_t expected;
    } cases[] = {
        {1, 2, 0, 1},  // the phrase's maximum is 1
        {2, 0, 3, 2},  // the state's 3, bounded by the maximum 2
        {5, 0, 1, 1},  // the state's level, within the maximum 2
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.phrase);
        tun::Entity* item = Made(ids::kPhraseItemModel);
        Set(item, ids::kPhraseIndex, one.phrase);
        Set(item, ids::kPhraseLevel, one.stored);
        // The state has one entry for each of the 14 iterations. Just the tested one is raised, so
        // reading a wrong index would yield 0.
        std::vector<int32_t> state(14, 0);
        state[one.phrase] = one.state;
        TQRiffPractice practice;
        ASSERT_TRUE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::Leveller, chart, item->GetID(),
                                                  &state, practice));
        EXPECT_EQ(practice.level, one.expected);
    }
}

// Twelve keys are the point here: with ten or fewer, text order and numeric order are the same.
// Sorted as text, "10" and "11" would follow "1" and put 110 and 111 in third and fourth place.
TEST_F(PlayNextPractice, TwelveStoredLevelsGoInTheirKeysNumericOrder) {
    tun::Entity* item = Made(ids::kSectionItemModel);
    Set(item, ids::kSectionIndex, 0u);
    // Each value is 100 plus its key, so a misplaced level shows up in the comparison. The values
    // are far above the phrases' maxima, and the free-speed set-up is expected to hand them on
    // uncapped.
    for (int32_t k = 0; k < 12; ++k) Level(item, std::to_string(k).c_str(), 100 + k);
    Level(item, "x7", 5);  // not a decimal key: skipped
    TQRiffPractice practice;
    ASSERT_TRUE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::FreeSpeed, chart, item->GetID(),
                                              nullptr, practice));
    std::vector<int32_t> expected;
    for (int32_t k = 0; k < 12; ++k) expected.push_back(100 + k);
    EXPECT_EQ(practice.storedLevels, expected) << "\"10\" and \"11\" come last";
    // There is one maximum for each iteration of section 0, which spans iterations 0 to 11.
    EXPECT_EQ(practice.maxLevels.size(), 12u);
    EXPECT_EQ(practice.name, tov::utf8string("verse #1"));
    EXPECT_FLOAT_EQ(practice.end, 24.0f);
}

// The item stores five levels, but its section starts at iteration 12 and the chart ends at 13.
// Key 0 maps to iteration 12 and key 1 to 13; key 2 would need iteration 14, so keys 2 to 4 are
// dropped.
TEST_F(PlayNextPractice, TheLevellerCutsStoredLevelsAtTheSongsLastIteration) {
    tun::Entity* item = Made(ids::kSectionItemModel);
    Set(item, ids::kSectionIndex, 1u);
    for (int32_t k = 0; k < 5; ++k) Level(item, std::to_string(k).c_str(), k);
    TQRiffPractice practice;
    ASSERT_TRUE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::Leveller, chart, item->GetID(),
                                              nullptr, practice));
    EXPECT_EQ(practice.storedLevels, std::vector<int32_t>({0, 1})) << "iterations 12 and 13 only";
    // The maxima come from the chart: 12 % 3 = 0 and 13 % 3 = 1.
    EXPECT_EQ(practice.maxLevels, std::vector<int32_t>({0, 1}));
}

// The index rows sit just outside the valid ranges: sections are 0 and 1, phrases 0 to 13 and
// levels 0 to 3. The value 0xFFFFFFFF has the same 32 bits as a signed -1, so a check of the upper
// bound on a signed index wouldn't catch it.
TEST_F(PlayNextPractice, ItemsThatCannotBeUsedGiveFalse) {
    const struct {
        const char* what;
        uint32_t model;
        uint32_t property;
        uint32_t value;
    } cases[] = {
        {"a section past the chart", ids::kSectionItemModel, ids::kSectionIndex, 2},
        {"a phrase past the chart", ids::kPhraseItemModel, ids::kPhraseIndex, 14},
        {"phrase -1", ids::kPhraseItemModel, ids::kPhraseIndex, 0xFFFFFFFFu},
        {"a level the chart lacks", ids::kPhraseItemModel, ids::kPhraseLevel, 4},
        {"another model", ids::kChordItemModel, ids::kChordId, 0},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        tun::Entity* item = Made(one.model);
        Set(item, one.property, one.value);
        TQRiffPractice practice;
        EXPECT_FALSE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::Accelerator, chart,
                                                   item->GetID(), nullptr, practice));
    }
    TQRiffPractice practice;
    // Entity id 0 stands for no item, and set-up must refuse it too.
    EXPECT_FALSE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::Accelerator, chart, 0, nullptr,
                                               practice));
}

// Neither kind of item needs a section or phrase index. An interval's title is built from its two
// times with six decimals; 12.5 and 20 are exact as floats, so the text has no rounding noise. A
// song item sets the whole-song flag instead, and its earlier success is cleared like that of
// other items.
TEST_F(PlayNextPractice, IntervalAndSongItems) {
    tun::Entity* interval = Made(ids::kIntervalItemModel);
    const float start = 12.5f;
    const float end = 20.0f;
    interval->SetPropertyValue(ids::kIntervalStart, &start, tun::Float32Type::kDataType);
    interval->SetPropertyValue(ids::kIntervalEnd, &end, tun::Float32Type::kDataType);
    TQRiffPractice practice;
    ASSERT_TRUE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::FreeSpeed, chart, interval->GetID(),
                                              nullptr, practice));
    EXPECT_EQ(practice.name, tov::utf8string("Interval 12.500000 to 20.000000"));
    tun::Entity* song = Made(ids::kSongItemModel);
    TQRiffPractice whole;
    ASSERT_TRUE(TQPlayNext::SetupRiffFromItem(fake, RiffKind::FreeSpeed, chart, song->GetID(),
                                              nullptr, whole));
    EXPECT_TRUE(whole.wholeSong);
    EXPECT_FALSE(Flag(song, ids::kSuccessfulPerformance));
}

// A name alone isn't enough: the first call fails although the name is already stored. After the
// id is written, the same item is accepted and both outputs are filled.
TEST_F(PlayNextPractice, AChordItemNeedsItsChordId) {
    tun::Entity* item = Made(ids::kChordItemModel);
    Set(item, ids::kChordName, "Em");
    int32_t chord = 99;
    tov::utf8string name;
    EXPECT_FALSE(TQPlayNext::SetupChordTeacherFromItem(fake, item->GetID(), chord, name))
        << "ChordId -1";
    const int32_t three = 3;
    // The id is written explicitly as a signed integer, the type that lets -1 mean that there is
    // no chord.
    item->SetPropertyValue(ids::kChordId, &three, tun::SInt32Type::kDataType);
    ASSERT_TRUE(TQPlayNext::SetupChordTeacherFromItem(fake, item->GetID(), chord, name));
    EXPECT_EQ(chord, 3);
    EXPECT_EQ(name, tov::utf8string("Em"));
}

TEST_F(PlayNextPractice, FreeSpeedSucceedsOnlyAtFullSpeed) {
    const tov::ID128 song = PlayNextRig::Song("00112233445566778899AABBCCDDEEFF");
    // The order of the speeds matters, as both passes use the same profile. The full-speed pass
    // leaves a practice-song item behind; if it ran first, the pass at 99.9 would find that item
    // and fail.
    for (float speed : {99.9f, 100.0f}) {
        SCOPED_TRACE(speed);
        fake.techniques[1] = "Bends";
        TQPlayNext::AddArticulation(fake, 1, profile.Get(), profile.Get());
        // The item is looked up by a key made of the technique's name and number, so the name
        // registered in the fake above must match the one in the key.
        tun::Entity* item = TQPlayNext::FindItem(fake, profile.Get(), "Articulation(Bends,1)");
        ASSERT_NE(item, nullptr);
        TQPlayNext::TQPlayedItem played;
        played.mode = TQPlayNext::PracticeMode::FreeSpeed;
        played.item = item->GetID();
        played.profile = profile.Get();
        played.song = song;
        played.finalSpeed = speed;
        TQPlayNext::ReportPlayedItem(fake, played);
        // The exact float comparison is sound here because 100 is exactly representable and the
        // value comes straight from the same literal.
        const bool full = speed == 100.0f;
        EXPECT_EQ(Flag(item, ids::kSuccessfulPerformance), full);
        EXPECT_EQ(Flag(item, ids::kCleaned), full);
        // Reporting a full-speed run does two things: it retires the played item and adds a
        // practice-song item for the song, whose id is part of the key.
        EXPECT_EQ(TQPlayNext::FindItem(fake, profile.Get(),
                                       "PracticeSong(69,00112233445566778899AABBCCDDEEFF)") != nullptr,
                  full);
    }
}

// The played item's success field is left at its default, which makes this a leveller run without
// a level-up. The section item was made with its success flag set, so the flag staying true shows
// that the report didn't touch it.
TEST_F(PlayNextPractice, ALevellerRunWithoutLevelUpAndARunOutsidePlayNextChangeNothing) {
    tun::Entity* item = Made(ids::kSectionItemModel);
    TQPlayNext::TQPlayedItem played;
    played.mode = TQPlayNext::PracticeMode::Leveller;
    played.item = item->GetID();
    played.profile = profile.Get();
    played.song = PlayNextRig::Song("00112233445566778899AABBCCDDEEFF");
    TQPlayNext::ReportPlayedItem(fake, played);
    EXPECT_TRUE(Flag(item, ids::kSuccessfulPerformance)) << "not marked unsuccessful";
    played.mode = TQPlayNext::PracticeMode::Techniques;
    // With no item there is nothing to mark, and no practice song may be added either. The one
    // remaining key belongs to the section item made above.
    played.item = 0;
    TQPlayNext::ReportPlayedItem(fake, played);
    EXPECT_EQ(Keys().size(), 1u) << "entity id 0: no practice song";
}

TEST_F(PlayNextPractice, TheGameStartCommandRefusesIndexesThatAreNoIndexes) {
    // The JSON library has to be running before the keys are interned and the command is parsed;
    // this fixture doesn't start it, so the test does.
    JSONLibraryStartup();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        double start;
        double end;
        bool found;
        int32_t section;
    } cases[] = {
        {"both in sections", 13, 13, true, 1},
        {"start in the verse", 2, 12, true, 0},
        {"NaN", nan, 3, false, -1},
        {"negative", -1, 3, false, -1},
        {"above 2^31", 4294967296.0, 3, false, -1},
        {"a fraction", 1.5, 3, false, -1},
        {"past the chart", 14, 3, false, -1},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const char* text = R"({"StartPhraseIterationIndex": 0, "SongAssetId": "x"})";
        JSONObjectPtr command = JSONObject::ParseText(&text, nullptr);
        ASSERT_NE(command, nullptr);
        // The numbers are set as members after parsing because JSON text has no way to write NaN.
        command->SetMember(JSONKey::Intern("StartPhraseIterationIndex"),
                           JSONValuePtr(JSONNumber::Create(one.start).Get()));
        command->SetMember(JSONKey::Intern("EndPhraseIterationIndex"),
                           JSONValuePtr(JSONNumber::Create(one.end).Get()));
        // Reset on each pass, so that a refused command can't show the section found by the row
        // before it.
        int32_t section = -1;
        EXPECT_EQ(TQPlayNext::GetGameStartPhraseIteration(chart, command.Get(), section), one.found);
        EXPECT_EQ(section, one.section);
    }
    JSONLibraryShutdown();
}

// Follows items through the career object that the riff games use. The stored levels 5 and 1
// belong to iterations 12 and 13, whose maxima are 0 and 1, so the start levels become 0 and 1.
// The current levels begin equal to them, and the best levels begin at -1, below the lowest real
// level.
TEST_F(PlayNextPractice, TheRiffCareerGivesTheItemsSectionWithItsStoredLevels) {
    tun::Entity* item = Made(ids::kSectionItemModel);
    Set(item, ids::kSectionIndex, 1u);
    Level(item, "0", 5);  // above the phrase's maximum 0
    Level(item, "1", 1);
    // The callback supplies the id of the song being played. Nothing is reported in this test, so
    // an empty id is enough.
    TQPlayNextRiffCareer career(fake, RiffKind::Accelerator, 0, [] { return tov::ID128(); });
    TQRiffSection section;
    tov::utf8string title;
    ASSERT_TRUE(career.FillRecommendedSection(item->GetID(), chart, section, title));
    EXPECT_STREQ(title.c_str(), "outro #2");
    EXPECT_TRUE(section.isInterval);
    EXPECT_EQ(section.first, 12);
    EXPECT_EQ(section.last, 13);
    EXPECT_EQ(section.sectionIndex, 1);
    EXPECT_EQ(section.startTime, 24.0f);
    EXPECT_EQ(section.endTime, 28.0f);
    EXPECT_EQ(section.maxLevels, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(section.startLevels, (std::vector<int32_t>{0, 1})) << "bounded by the maxima";
    EXPECT_EQ(section.currentLevels, section.startLevels);
    EXPECT_EQ(section.bestLevels, (std::vector<int32_t>{-1, -1}));
    EXPECT_FALSE(Flag(item, ids::kSuccessfulPerformance)) << "the earlier success is cleared";
    EXPECT_TRUE(career.RecommendationExists(item->GetID()));
    EXPECT_FALSE(career.RecommendationExists(0));

    tun::Entity* phrase = Made(ids::kPhraseItemModel);
    Set(phrase, ids::kPhraseIndex, 5u);
    Set(phrase, ids::kPhraseLevel, 2u);
    // The same section and title objects are used again, so the call must replace what the outro
    // left in them. A phrase item gives a single iteration with one level; stored level 2 equals
    // the maximum 5 % 3 = 2 and stays as it is.
    ASSERT_TRUE(career.FillRecommendedSection(phrase->GetID(), chart, section, title));
    EXPECT_TRUE(section.isSingle);
    EXPECT_EQ(section.iteration, 5);
    EXPECT_EQ(section.phrase, 5);
    EXPECT_EQ(section.currentLevels, (std::vector<int32_t>{2}));
    EXPECT_STREQ(title.c_str(), "phrase5");

    // A song item plays the game's own range; unknown or unusable items give none.
    tun::Entity* song = Made(ids::kSongItemModel);
    tun::Entity* badSection = Made(ids::kSectionItemModel);
    Set(badSection, ids::kSectionIndex, 2u);
    for (tun::EntityID id : {song->GetID(), badSection->GetID(), tun::EntityID(0)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(career.FillRecommendedSection(id, chart, section, title));
    }
    // The song item is refused as a section, yet its earlier success is still cleared: a false
    // result doesn't mean that the item was left untouched.
    EXPECT_FALSE(Flag(song, ids::kSuccessfulPerformance));
}

// The last three columns are what the item and the list must show afterwards: cleaned, performed
// successfully, and a practice song added. The leveller without a level-up is the mixed case,
// since its item counts as performed but is neither retired nor followed by a practice song.
TEST_F(PlayNextPractice, TheRiffCareersReportFollowsTheModesOwnSuccess) {
    const tov::ID128 played = Song("5F0A0004000000000000000000000001");
    const struct {
        const char* what;
        RiffKind kind;
        bool completed, succeeded;
        bool retired, performed, practiceSong;
    } cases[] = {
        {"accelerator at full speed", RiffKind::Accelerator, true, true, true, true, true},
        {"accelerator short of it", RiffKind::Accelerator, true, false, false, false, false},
        {"free speed at 100", RiffKind::FreeSpeed, true, true, true, true, true},
        {"leveller without a level-up", RiffKind::Leveller, true, false, false, true, false},
        {"leveller levelled up", RiffKind::Leveller, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one profile, so a practice song added by an earlier row has to be cleaned
        // away first; otherwise the lookup at the end could find the old one.
        TQPlayNext::ForceClean(profile.Get(), world.entities.Get(),
                               "PracticeSong(69,5F0A0004000000000000000000000001)");
        tun::Entity* item = Made(ids::kPhraseItemModel);
        // The flag starts false here, the opposite of what the helper sets, so a true at the end
        // must come from the career's calls.
        Set(item, ids::kSuccessfulPerformance, false);
        TQPlayNextRiffCareer career(fake, c.kind, 0, [&] { return played; });
        // Completion is marked before the result is reported, and the expected flags are those
        // left after both calls.
        if (c.completed) career.MarkRecommendationCompleted(item->GetID());
        career.ReportResult({c.completed, c.succeeded});
        EXPECT_EQ(Flag(item, ids::kCleaned), c.retired);
        EXPECT_EQ(Flag(item, ids::kSuccessfulPerformance), c.performed);
        EXPECT_EQ(TQPlayNext::FindItem(fake, profile.Get(),
                                       "PracticeSong(69,5F0A0004000000000000000000000001)") !=
                      nullptr,
                  c.practiceSong);
    }
}

// For a chord lesson the result passed is false, and the item is still retired and marked as
// performed. The second run passes true but has item id 0, and that alone keeps the list
// unchanged.
TEST_F(PlayNextPractice, ALessonRunIsReportedWhateverItsResultAndNotWithoutAnItem) {
    const tov::ID128 played = Song("5F0A0004000000000000000000000001");
    tun::Entity* chord = Made(ids::kChordItemModel);
    Set(chord, ids::kSuccessfulPerformance, false);
    TQPlayNext::ReportPracticeRun(fake, TQPlayNext::PracticeMode::ChordTeacher, chord->GetID(), 0,
                                  played, false);
    EXPECT_TRUE(Flag(chord, ids::kCleaned));
    EXPECT_TRUE(Flag(chord, ids::kSuccessfulPerformance));
    const size_t before = Keys().size();
    TQPlayNext::ReportPracticeRun(fake, TQPlayNext::PracticeMode::Techniques, 0, 0, played, true);
    EXPECT_EQ(Keys().size(), before) << "a run outside play next";
}

}  // namespace
