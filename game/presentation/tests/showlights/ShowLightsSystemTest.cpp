// The show-lights system: loading lights into groups and records, the
// section names and categories, the category table, the forced set and the
// dimmer, and the frame step's time cap.
#include "ShowLightsTestWorld.h"
#include "tov/Math/Random.h"

namespace {

using namespace showlighttest;

// Checks the show-lights system from loading to playback: spawned lights become grouped records,
// section names become categories, and categories pick the set that plays. Tests spawn their
// entities first, then call Init, and those that play something also start the show or force a set
// before stepping frames. The World base supplies the fake game, session and presenter that they
// steer and read. Playback tests watch whether a set's sequence has started, so they depend on
// which frame a section change falls in.
class ShowLightsSystemTest : public World {};

TEST_F(ShowLightsSystemTest, LightsAreGroupedInTheOrderOfTheirFirstMember) {
    tun::EntityPtr a = Light("left");
    tun::EntityPtr b = Light("right");
    tun::EntityPtr c = Light("left");
    // A light with an empty group name is left out altogether: the count of lights and of records
    // below is 3, not 4.
    tun::EntityPtr d = Light("");
    system->Init();
    // The entity list's own order decides: groups in the order of their
    // first member, members in list order.
    std::vector<tun::EntityID> listed;
    for (tun::Entity* e = world->entities->GetFirstEntity(); e != nullptr; e = world->entities->GetNextEntity(e)) {
        if (e == a.Get() || e == b.Get() || e == c.Get()) listed.push_back(e->GetID());
    }
    // The expected order is worked out from the list. If it runs b, a, c, the result is b, a, c
    // with right at [0, 1) and left at [1, 3). If it runs a, b, c, the result is a, c, b, with b
    // moved behind its neighbour's group.
    std::vector<tun::EntityID> left, right;
    for (const tun::EntityID id : listed) (id == b->GetID() ? right : left).push_back(id);
    const bool leftFirst = listed.front() != b->GetID();
    std::vector<tun::EntityID> expected = leftFirst ? left : right;
    for (const tun::EntityID id : leftFirst ? right : left) expected.push_back(id);
    ASSERT_EQ(system->GetLightCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(system->GetLight(i), expected[i]) << i;
    // The value 9 is no valid bound here, so an output that was never written shows up. The end is
    // exclusive.
    uint32_t first = 9, end = 9;
    system->GetLightGroup("left", first, end);
    EXPECT_EQ(first, leftFirst ? 0u : 1u);
    EXPECT_EQ(end, leftFirst ? 2u : 3u);
    system->GetLightGroup("right", first, end);
    EXPECT_EQ(first, leftFirst ? 2u : 0u);
    EXPECT_EQ(end, leftFirst ? 3u : 1u);
    first = end = 7;
    system->GetLightGroup("back", first, end);  // a missing group leaves the caller's values
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(system->GetRecordCount(), 3u);
}

TEST_F(ShowLightsSystemTest, AFullLightShowsItsBaseLookAndAPlainOneIsNotRendered) {
    tun::EntityPtr full = Light("left");
    Set(full, kTQLightBaseColorProperty, tov::Color{1.0f, 0.0f, 0.0f}, tun::ColorType::kDataType);
    Set(full, kTQLightBaseIntensityProperty, 0.75f, tun::Float32Type::kDataType);
    tun::EntityPtr plain = Light("left", "PlainLight");
    Set(plain, kTQLightColorProperty, tov::Color{0.0f, 0.5f, 0.0f}, tun::ColorType::kDataType);
    system->Init();
    // Init copies the base colour and base intensity into the light's current ones.
    EXPECT_EQ(ColorOf(full), (tov::Color{1.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(FloatOf(full, kTQLightIntensityProperty), 0.75f);
    ASSERT_EQ(system->GetRecordCount(), 2u);
    // Records and lights share their indices here, but the list order is not fixed, so the full
    // light's index is looked up and the plain one is the other of 0 and 1.
    const uint32_t f = system->GetLight(0) == full->GetID() ? 0u : 1u;
    EXPECT_EQ(system->GetRecord(f)->color, (tov::Color{1.0f, 0.0f, 0.0f}));
    // The plain light has no base look set, so its record starts from its current colour.
    EXPECT_EQ(system->GetRecord(1 - f)->initialColor, (tov::Color{0.0f, 0.5f, 0.0f}));
    EXPECT_EQ(system->GetRecord(1 - f)->color, (tov::Color{0.0f, 0.5f, 0.0f}));
    // Both lights have records, but only the full one is announced to the presenter, together with
    // its record index.
    ASSERT_EQ(presenter.added.size(), 1u);
    EXPECT_EQ(presenter.added[0].first, full->GetID());
    EXPECT_EQ(presenter.added[0].second, f);
}

TEST_F(ShowLightsSystemTest, ASecondInitWithoutClearHandsOutTheNewRecordIndices) {
    Light("left");
    system->Init();
    // Init appends: the one light gets a second record at index 1, and the presenter must be told
    // that index, not 0 again. Starting afresh takes a Clear, which also empties the presenter's
    // list.
    system->Init();
    EXPECT_EQ(system->GetRecordCount(), 2u);
    ASSERT_EQ(presenter.added.size(), 2u);
    EXPECT_EQ(presenter.added[1].second, 1u);
    system->Clear();
    EXPECT_TRUE(presenter.added.empty());
    EXPECT_EQ(system->GetLightCount(), 0u);
}

TEST_F(ShowLightsSystemTest, TheFirstAttachmentsRotationIsReadAtLoadAndResetTurnsEveryAttachmentBack) {
    tun::EntityPtr light = Light("left");
    Attach(light, "b", tov::Point3{5.0f, 6.0f, 7.0f});
    Attach(light, "a", tov::Point3{0.0f, 15.0f, 0.0f});
    tun::EntityPtr bare = Light("left");
    system->Init();
    ASSERT_EQ(system->GetRecordCount(), 2u);
    const uint32_t l = system->GetLight(0) == light->GetID() ? 0u : 1u;
    // "a" is the first key, whatever order the attachments came in.
    EXPECT_EQ(system->GetRecord(l)->initialAttachmentRotation, (tov::Point3{0.0f, 15.0f, 0.0f}));
    EXPECT_EQ(system->GetRecord(1 - l)->initialAttachmentRotation, (tov::Point3{0.0f, 0.0f, 0.0f}));
    // Both attachments are given other rotations after loading, so Reset has something to undo. It
    // writes the one recorded rotation to all of them, so "b" ends at (0, 15, 0) and not at its
    // own (5, 6, 7).
    Attach(light, "a", tov::Point3{1.0f, 2.0f, 3.0f});
    Attach(light, "b", tov::Point3{4.0f, 4.0f, 4.0f});
    system->Reset();
    for (const char* key : {"a", "b"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(AttachmentRotation(light, key), (tov::Point3{0.0f, 15.0f, 0.0f}));
    }
}

TEST_F(ShowLightsSystemTest, SectionNamesLoseTrailingDigitsAndBlanksBeforeTheLookup) {
    system->BuildSectionMap();
    // Digits and blanks are stripped from the end in any mix: "verse\t3\r\n" loses the line end,
    // the 3 and the tab. Leading digits stay, so "2verse" finds nothing, and "123" is stripped to
    // nothing. The lookup is case-sensitive, and a miss gives an empty category rather than a
    // default.
    const struct {
        const char* name;
        const char* category;
    } rows[] = {
        {"prechorus2", "chorus"}, {"Chorus", ""},        {"noguitar", "ambient"}, {"verse_2", "verse"},
        {"verse 2", "verse"},     {"verse\t3\r\n", "verse"}, {"123", ""},        {"Intro1", ""},
        {"outro", "intro"},       {"bridge", "solo"},    {"", ""},                {"2verse", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(system->LookupSectionCategory(row.name).c_str(), row.category);
    }
}

TEST_F(ShowLightsSystemTest, CategoryIndicesAreExactAndEverythingElseIsTheLastSlot) {
    // These indices are the slots that GetCategorySet takes in the tests below. Slot 5 serves both
    // "any" and every unknown text, including a known name in another case.
    const struct {
        const char* text;
        int32_t index;
    } rows[] = {{"intro", 0}, {"solo", 1}, {"chorus", 2}, {"verse", 3}, {"ambient", 4},
                {"any", 5},   {"invalid", 5}, {"Verse", 5}, {"", 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TQShowLightsSystem::GetCategoryIndex(row.text), row.index);
    }
}

// A set per category, each with its own sequence over the "left" group
// with one colour behaviour; a set "plays" when its sequence has started.
class ShowLightsSectionTest : public World {
protected:
    // The sets are made before Init, which fills the category slots. Their order in the vector is
    // not the slot order: solo is sets[3] but slot 1, while chorus is 2 in both.
    void SetUp() override {
        light = Light("left");
        for (const char* category : {"intro", "verse", "chorus", "solo", "ambient", "any"}) {
            tun::EntityPtr behavior = Spawn("ColorShow");
            tun::EntityPtr sequence = Sequence({"left"}, {behavior->GetID()});
            Resolve(sequence);
            sets.push_back(SectionSet(category, category, {sequence->GetID()}));
        }
        system->Init();
        system->StartShow();
    }
    // Searches by set name, which SetUp makes equal to the category. Null if no set has that name.
    TQSLSequence* SequenceOf(const char* name) {
        for (const tun::EntityPtr& set : sets) {
            TQSLSectionSet* component = Part<TQSLSectionSet>(set);
            if (component->GetName() == name) return component->GetSequences().front();
        }
        return nullptr;
    }
    // The names of the sets whose sequence has started.
    std::string Playing() {
        // Names are joined in the order of the sets vector, so comparing with a single name also
        // proves that no other set is playing. Sets without sequences are skipped before front()
        // is called, which needs at least one element.
        std::string names;
        for (const tun::EntityPtr& set : sets) {
            TQSLSectionSet* component = Part<TQSLSectionSet>(set);
            if (!component->GetSequences().empty() && component->GetSequences().front()->IsStarted()) {
                names += std::string(names.empty() ? "" : " ") + component->GetName().c_str();
            }
        }
        return names;
    }
    void Frames(int count, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < count; ++i) system->Update(dt);
    }
    tun::EntityPtr light;
    std::vector<tun::EntityPtr> sets;
};

TEST_F(ShowLightsSectionTest, EachSectionPlaysItsCategorysSetFromTheSecondFrame) {
    const struct {
        const char* section;
        const char* plays;
    } rows[] = {{"prechorus2", "chorus"}, {"Chorus", "any"},  {"noguitar", "ambient"},
                {"Verse", "any"},         {"solo", "solo"},   {"fadein", "intro"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.section);
        // Without the reset, the set from the row before would still be running.
        system->Reset();
        game.Sections({row.section});
        Frames(1);
        // A section with a category spends its first frame on the change and plays from the
        // second. "Chorus" and "Verse" have no category because of their capitals; after a reset
        // that is no change, so "any" plays at once.
        EXPECT_EQ(Playing(), row.section == std::string("Chorus") || row.section == std::string("Verse") ? "any" : "");
        Frames(1);
        EXPECT_EQ(Playing(), row.plays);
    }
}

TEST_F(ShowLightsSectionTest, TwoUnmappedSectionsInARowRestoreNothing) {
    // Both names miss the lookup, so moving the marker from one to the other keeps the same empty
    // category. The section therefore stays steady in the very frame of the move, where a real
    // change would report false.
    game.Sections({"Intro1", "Outro"});
    Frames(3);
    EXPECT_EQ(Playing(), "any");
    game.marker = 1;
    Frames(1);
    EXPECT_TRUE(system->IsSectionSteady());
    EXPECT_EQ(Playing(), "any");  // no restore: the sequence kept its state
}

TEST_F(ShowLightsSectionTest, ASongAllVersePlaysWithoutABreakAndAChangeRestoresFirst) {
    // "verse" and "verse2" reduce to the same category, so moving to marker 1 is no change. Only
    // marker 2 brings one, which costs a frame in which nothing plays.
    game.Sections({"verse", "verse2", "chorus"});
    Frames(2);
    TQSLSequence* verse = SequenceOf("verse");
    EXPECT_TRUE(verse->IsStarted());
    game.marker = 1;
    Frames(1);
    EXPECT_TRUE(verse->IsStarted());
    EXPECT_EQ(Playing(), "verse");
    game.marker = 2;
    Frames(1);  // the change: lights restored, sets reset, nothing plays
    EXPECT_EQ(Playing(), "");
    EXPECT_FALSE(system->IsSectionSteady());
    Frames(1);
    EXPECT_EQ(Playing(), "chorus");
}

TEST_F(ShowLightsSectionTest, NoMarkersPlayNothingAndNeitherDoesAPausedSession) {
    // Having no markers is not the same as an unmapped section: even the "any" set stays silent.
    game.Sections({});
    Frames(4);
    EXPECT_EQ(Playing(), "");
    game.Sections({"verse"});
    session.paused = true;
    Frames(4);
    EXPECT_EQ(Playing(), "");
    // The count comes from the four frames before the pause; the four paused ones add nothing.
    EXPECT_EQ(presenter.updates, 4);  // only the unpaused frames refresh the renderer
}

TEST_F(ShowLightsSectionTest, AStoppedShowLeavesTheLightsButTheRendererRuns) {
    system->StopShow();
    game.Sections({"verse"});
    Frames(5);
    EXPECT_EQ(Playing(), "");
    EXPECT_EQ(presenter.updates, 5);
}

TEST_F(ShowLightsSectionTest, AForcedSetRunsWhileTheShowIsStoppedAndAnUnknownNameUnforces) {
    system->StopShow();
    game.Sections({"verse"});
    // The forced set is found by name and ignores the current verse section. It starts in the
    // first frame, without the frame a section change would cost.
    system->ForceSectionSet("solo");
    Frames(1);
    EXPECT_EQ(Playing(), "solo");
    EXPECT_TRUE(Part<TQSLSectionSet>(sets[3])->IsForced());
    system->ForceSectionSet("no such set");
    EXPECT_EQ(system->GetForcedSet(), nullptr);
    EXPECT_FALSE(Part<TQSLSectionSet>(sets[3])->IsForced());
    EXPECT_EQ(Playing(), "");  // unforcing reset it
}

TEST_F(ShowLightsSectionTest, TheForcedSetIsHeldThroughLaterRegistrations) {
    system->StopShow();
    game.Sections({"verse"});
    // Forcing comes before the new registrations on purpose: a forced set remembered by its
    // position in the registry would now be a different one.
    system->ForceSectionSet("chorus");
    // Sets registering later reorder the registry; the forced one stays.
    SectionSet("early", "intro", {});
    SectionSet("earlier", "intro", {});
    Frames(1);
    EXPECT_EQ(Playing(), "chorus");
    EXPECT_EQ(system->GetForcedSet(), Part<TQSLSectionSet>(sets[2]));
}

TEST_F(ShowLightsSectionTest, ASetThatGoesAwayLeavesItsSlotEmpty) {
    TQSLSectionSet* chorus = Part<TQSLSectionSet>(sets[2]);
    EXPECT_EQ(system->GetCategorySet(2), chorus);
    // Emptying the slot does not silence its section: the lookup still gives chorus, finds no set
    // there and takes the one in slot 5.
    system->UnregisterSectionSet(chorus);
    EXPECT_EQ(system->GetCategorySet(2), nullptr);
    game.Sections({"chorus"});
    Frames(2);
    EXPECT_EQ(Playing(), "any");  // falls back to slot 5
    system->RegisterSectionSet(chorus);
}

TEST_F(ShowLightsSectionTest, TheDimmerWritesBaseAndFifthAndTheRecord) {
    // The value is not clamped to 1: 2.5 goes unchanged into the base intensity and the record,
    // and 2.5 / 5 = 0.5 into the current intensity.
    for (const float value : {1.0f, 0.0f, 2.5f}) {
        SCOPED_TRACE(value);
        system->ForceShowLightsDimmer(value);
        EXPECT_FLOAT_EQ(FloatOf(light, kTQLightBaseIntensityProperty), value);
        EXPECT_FLOAT_EQ(FloatOf(light, kTQLightIntensityProperty), value / 5.0f);
        EXPECT_FLOAT_EQ(system->GetRecord(0)->intensity, value);
    }
    // NaN is refused, so the record still holds 2.5 from the last pass of the loop.
    system->ForceShowLightsDimmer(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(system->GetRecord(0)->intensity, 2.5f);
}

TEST_F(ShowLightsSectionTest, ALongStepCountsAFifteenthOfASecond) {
    game.Sections({"verse"});
    // This frame is used up by the change to verse and adds nothing to the blend. An extra 1/60
    // would be far outside the tolerance below.
    Frames(1);
    // The half second counts as 1/15, so red reaches about 0.067 instead of 0.5.
    system->Update(0.5f);
    // The verse colour blend (rate 1 a beat of 1 s) went 1/15 of the way.
    EXPECT_NEAR(ColorOf(light).r, 1.0f / 15.0f, 1e-5f);
}

TEST_F(ShowLightsSectionTest, ABeatPeriodThatIsNotANumberChangesNothing) {
    game.Sections({"verse"});
    // Any arithmetic with NaN gives NaN, so one bad period let into a blend would spoil the
    // light's colour for good. Instead the stored period stays 0 and the light stays black.
    game.beatPeriod = std::numeric_limits<float>::quiet_NaN();
    Frames(3);
    EXPECT_EQ(ColorOf(light), (tov::Color{0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(system->GetBeatPeriod(), 0.0f);
}

TEST(ShowLightsChoice, OneOfTwoSoloSetsIsChosenAndTheOtherNeverPlays) {
    // The test needs a new world for each seed, so it creates the fixture itself. The empty
    // TestBody makes the class concrete. GoogleTest does not call SetUp on such an object, so
    // World has to be usable once constructed.
    struct Probe : World {
        void TestBody() override {}
    };
    bool sawFirst = false;
    bool sawSecond = false;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // Seeding comes before the world is built and Init chooses, which makes each pass
        // repeatable. Both outcomes must turn up within the twelve seeds, so a change to the
        // random generator or to how often it is drawn can affect this test.
        tov::SRand(seed);
        Probe probe;
        tun::EntityPtr first = probe.SectionSet("one", "solo", {});
        tun::EntityPtr second = probe.SectionSet("two", "solo", {});
        probe.system->Init();
        TQSLSectionSet* chosen = probe.system->GetCategorySet(1);
        // This has to stop the test on failure, because the line after it would count any other
        // pointer as the second set.
        ASSERT_TRUE(chosen == probe.Part<TQSLSectionSet>(first) || chosen == probe.Part<TQSLSectionSet>(second));
        (chosen == probe.Part<TQSLSectionSet>(first) ? sawFirst : sawSecond) = true;
        // The set that was not chosen does not land in the fallback slot either.
        EXPECT_EQ(probe.system->GetCategorySet(5), nullptr);
    }
    EXPECT_TRUE(sawFirst && sawSecond);
}

TEST_F(ShowLightsSectionTest, SetsSortByTheirSectionWithOtherNamesLast) {
    std::vector<TQSLSectionSet*> sorted;
    // The sets are gathered in slot order 5, 3, 0, so the sort has to reverse them to pass.
    for (const char* category : {"any", "verse", "intro"}) {
        for (const tun::EntityPtr& set : sets) {
            TQSLSectionSet* component = Part<TQSLSectionSet>(set);
            if (component->GetCategory() == category) sorted.push_back(component);
        }
    }
    ASSERT_EQ(sorted.size(), 3u);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TQSLSectionSet* a, const TQSLSectionSet* b) { return TQSLSectionSet::Before(*a, *b); });
    std::string order;
    for (const TQSLSectionSet* set : sorted) order += std::string(order.empty() ? "" : " ") + set->GetCategory().c_str();
    EXPECT_EQ(order, "intro verse any");
    // A set must not come before itself: std::stable_sort requires a strict weak ordering, and its
    // behaviour is undefined without one.
    EXPECT_FALSE(TQSLSectionSet::Before(*sorted[2], *sorted[2]));
}

}  // namespace
