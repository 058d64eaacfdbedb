// The shared minigame helpers: condition tables, texture loaders, the
// rotating pool and the bomb-defusing game's bookkeeping.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/common/ConditionalMessages.h"
#include "game/minigames/common/MinigamePlacement.h"
#include "game/minigames/common/TextureLoaders.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

// ---- Condition tables.

TEST(ConditionalMessages, ReadsOnlyTheFirstRootAndKeepsVoiceOverNamesAsWritten) {
    RecordingMinigameServices services;
    // The file holds two sibling root elements. Both loaders return 1 because they count condition
    // blocks and stop after the first root, so "late" gets into neither table.
    services.files["c.xml"] =
        "<root><messages condition=\"hit\"><message>$[7]</message></messages>"
        "<VOs condition=\"hit\"><VO>$[7]</VO></VOs></root>"
        "<root><messages condition=\"late\"><message>x</message></messages>"
        "<VOs condition=\"late\"><VO>y</VO></VOs></root>";
    TQMinigameMessageTable messages;
    EXPECT_EQ(TQConditionalMessages::LoadFromXml(services, "c.xml", messages), 1);
    EXPECT_EQ(messages.count("late"), 0u);
    // The placeholder $[7] is resolved to "text 7" for messages, while the voice-over loader below
    // leaves the same text literal because it is a name and not display text.
    EXPECT_EQ(messages["hit"], (std::vector<std::string>{"text 7"}));
    TQMinigameMessageTable voices;
    EXPECT_EQ(TQConditionalMessages::LoadVOsFromXml(services, "c.xml", voices), 1);
    EXPECT_EQ(voices["hit"], (std::vector<std::string>{"$[7]"}));
}

TEST(ConditionalMessages, UnreadableFilesLeaveTheTable) {
    RecordingMinigameServices services;
    // The elements are left unclosed on purpose, so this entry fails in parsing; the next one
    // parses but has a root of another name.
    services.files["broken.xml"] = "<root><messages condition=\"a\">";
    services.files["norootxml"] = "<other><messages condition=\"a\"/></other>";
    for (const char* path : {"missing.xml", "broken.xml", "norootxml", ""}) {
        SCOPED_TRACE(path);
        // The table is rebuilt for each path so that damage done by one path can't hide in the
        // next. The seeded entry shows that a failed load neither clears the table nor adds to it.
        TQMinigameMessageTable table = {{"kept", {"x"}}};
        EXPECT_EQ(TQConditionalMessages::LoadFromXml(services, path, table), 0);
        EXPECT_EQ(TQConditionalMessages::LoadVOsFromXml(services, path, table), 0);
        EXPECT_EQ(table, (TQMinigameMessageTable{{"kept", {"x"}}}));
    }
}

TEST(ConditionalMessages, EntriesBeyondTheLimitOfAConditionAreDroppedWithOneLine) {
    RecordingMinigameServices services;
    std::string text = "<root><VOs condition=\"many\">";
    // Two entries more than the 10000 a condition may hold, so that a limit that is off by one in
    // either direction shows in the size.
    for (int i = 0; i < 10002; ++i) text += "<VO>v</VO>";
    text += "</VOs></root>";
    services.files["big.xml"] = text;
    TQMinigameMessageTable table;
    // The result is 1 although 10002 entries were read: it counts conditions, not entries, and
    // dropping the surplus doesn't make the load fail.
    EXPECT_EQ(TQConditionalMessages::LoadVOsFromXml(services, "big.xml", table), 1);
    EXPECT_EQ(table["many"].size(), 10000u);
}

TEST(ConditionalMessages, EveryPlaceholderTakesThePlayerNameLeftToRight) {
    RecordingMinigameServices services;
    // With no profile the placeholder becomes "Nobody". The third row uses a name that is itself
    // the placeholder: the replacement must go on behind the inserted text, or it would find the
    // same tag again and never end.
    struct Case {
        bool profile;
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {false, "", "$(GAMERTAG) wins", "Nobody wins"},
        {true, "Ada", "$(GAMERTAG) and $(GAMERTAG)", "Ada and Ada"},
        // A name holding the placeholder is not replaced again.
        {true, "$(GAMERTAG)", "[$(GAMERTAG)]", "[$(GAMERTAG)]"},
        {true, "Ada", "no tag", "no tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The services object is shared by the rows, so both the profile flag and the name are set
        // anew each time.
        services.hasProfile = c.profile;
        services.playerName = c.name;
        EXPECT_EQ(TQConditionalMessages::ReplaceGamertag(services, c.text), c.expected);
    }
}

// ---- Texture loaders.

TEST(TextureLoaders, EachSlotTakesTheFirstPathOfItsOwnAnswer) {
    RecordingMinigameServices services;
    BombDefuser_TextureLoader loader(services);
    // Each slot gets its own asset name before the paths are requested, which then gives one
    // locate request per slot.
    for (size_t slot = 0; slot < BombDefuser_TextureLoader::kSlotCount; ++slot) {
        loader.SetAssetName(slot, ("Tex" + std::to_string(slot)).c_str());
    }
    EXPECT_TRUE(loader.RequestPaths());
    ASSERT_EQ(services.locateRequests.size(), 10u);
    // The response category is what ties an answer to its slot. It is kept in a variable because
    // the same category is answered a second time at the end of the test.
    const uint64_t second = loader.GetResponseCategory(1);
    services.Deliver(second, {"Data/tex/b.dds", "Data/other.dds"});
    // Two rules in one check: the first path of the answer wins over the second, and its forward
    // slashes are stored as backslashes.
    EXPECT_STREQ(loader.GetResultPath(1).c_str(), "Data\\tex\\b.dds");
    // An empty answer and one on a category of no slot change nothing.
    services.Deliver(loader.GetResponseCategory(2), {});
    EXPECT_TRUE(loader.GetResultPath(2).empty());
    // This calls the handler directly, past the subscriptions, so the loader itself has to turn
    // away a category that none of its slots owns.
    loader.OnLocatedPaths(0xFFFF0000u, {"Data/x.dds"});
    for (size_t slot = 0; slot < 10; ++slot) {
        SCOPED_TRACE(slot);
        // After three answers slot 1 alone holds a path, which shows that neither the empty answer
        // nor the foreign category reached a neighbouring slot.
        EXPECT_EQ(loader.GetResultPath(slot).empty(), slot != 1);
    }
    // A later answer replaces the path.
    services.Deliver(second, {"c.dds"});
    EXPECT_STREQ(loader.GetResultPath(1).c_str(), "c.dds");
}

TEST(TextureLoaders, AnAnswerAfterDestructionReachesNothing) {
    RecordingMinigameServices services;
    // Copied out of the loader because it is still needed once the loader is gone.
    uint64_t category = 0;
    {
        auto loader = std::make_unique<Baseball_TextureLoader>(services);
        loader->RequestPaths();
        loader->RequestPaths();  // a second request keeps one subscription a slot
        EXPECT_EQ(services.subscribers.size(), Baseball_TextureLoader::kSlotCount);
        category = loader->GetResponseCategory(3);
    }
    // The destructor has to drop each subscription the loader made. One left behind would let the
    // delivery below call into a destroyed object.
    EXPECT_TRUE(services.subscribers.empty());
    // There is no result to compare: the step passes when the delivery finds no receiver and
    // returns.
    services.Deliver(category, {"late.dds"});
}

// ---- Rotating pool.

TEST(RotatingPool, HandsOutInTurnAndStartsOverWhenShrunk) {
    int objects[3] = {10, 11, 12};
    // The pool works on raw pointers into the array above, so the array has to outlive it. Handing
    // out doesn't remove anything.
    TQRotatingPool<int> pool;
    // An empty pool answers null, so a caller has to check the result before using it.
    EXPECT_EQ(pool.Next(), nullptr);
    for (int& object : objects) pool.Objects().push_back(&object);
    std::vector<int> handed;
    // Four calls on three objects: the index runs 0, 1, 2 and wraps to 0, so the fourth call gives
    // 10 again and leaves the index at 1.
    for (int i = 0; i < 4; ++i) handed.push_back(*pool.Next());
    EXPECT_EQ(handed, (std::vector<int>{10, 11, 12, 10}));
    pool.Next();  // the stored index is now 2
    // The list is shrunk behind the pool's back. The stored index 2 now lies past the end of two
    // objects, and Next has to notice this and go back to the first one instead of reading outside
    // the list.
    pool.Objects().resize(2);
    EXPECT_EQ(pool.Next(), &objects[0]);
    pool.Objects().clear();
    EXPECT_EQ(pool.Next(), nullptr);
}

// ---- Placement and tracking.

TEST(SequenceTracker, PlayTrackUntrackAndFreeze) {
    RecordingMinigameServices services;
    const MinigameEntityId dancer = services.AddEntity("Dancer");
    const MinigameEntityId still = services.AddEntity("Still");  // no actor
    // The tracker copies the length of sequence 0 into the record, so 2.5 is expected again in
    // record 0 below.
    services.Find(dancer)->sequenceLengths[0] = 2.5f;
    // Both entities start hidden, so that being visible later can be put down to the tracker.
    services.Find(dancer)->visible = false;
    services.Find(still)->visible = false;
    TQSequenceTracker tracker(services);
    // Playing places the entity, shows it and adds a record with the given repeat flag. Tracking,
    // used next, shows it and adds a record but doesn't move it.
    tracker.PlayEntitySequence(dancer, {1, 2, 3}, true);
    tracker.TrackEntity(still);
    tracker.TrackEntity(dancer);
    // A call for no entity adds no record, so four calls leave three. The dancer is played and
    // tracked and thus has two, at 0 and 2.
    tracker.PlayEntitySequence(kNoMinigameEntity, {0, 0, 0}, true);
    ASSERT_EQ(tracker.GetRecords().size(), 3u);
    EXPECT_EQ(services.Find(dancer)->points[minigame_placement::kPositionProperty],
              (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(services.Find(dancer)->visible);
    EXPECT_TRUE(services.Find(still)->visible);
    EXPECT_EQ(services.Find(still)->points.count(minigame_placement::kPositionProperty), 0u);
    EXPECT_EQ(tracker.GetRecords()[0].length, 2.5f);
    EXPECT_TRUE(tracker.GetRecords()[0].repeat);
    EXPECT_EQ(tracker.GetRecords()[1].length, 0.0f);  // no sequence 0
    EXPECT_FALSE(tracker.GetRecords()[2].repeat);

    // Freezing reaches both records of the dancer: each gets the new length 0.75, starts again at
    // 0 and stops repeating. The actor itself is paused once, not once per record.
    tracker.FreezeTrackedEntity(dancer, 0.75f);
    EXPECT_TRUE(services.Find(dancer)->animationPaused);
    EXPECT_EQ(services.Find(dancer)->pauseTimesStored, 1);
    for (size_t at : {0u, 2u}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(tracker.GetRecords()[at].length, 0.75f);
        EXPECT_EQ(tracker.GetRecords()[at].elapsed, 0.0f);
        EXPECT_FALSE(tracker.GetRecords()[at].repeat);
    }
    // Pausing a paused actor keeps the time it first stopped at.
    TQPauseEntityAnimation(services, dancer, true);
    EXPECT_EQ(services.Find(dancer)->pauseTimesStored, 1);

    // Untracking removes the first record only, keeping the order.
    tracker.UntrackEntity(dancer);
    ASSERT_EQ(tracker.GetRecords().size(), 2u);
    EXPECT_EQ(tracker.GetRecords()[0].entity, still);
    EXPECT_EQ(tracker.GetRecords()[1].entity, dancer);
    // The dancer is hidden although its second record is still in the list: untracking doesn't
    // look for further records of the same entity.
    EXPECT_FALSE(services.Find(dancer)->visible);
    // An untracked entity changes nothing, not even its visibility.
    const MinigameEntityId stranger = services.AddEntity("Stranger");
    tracker.UntrackEntity(stranger);
    EXPECT_EQ(tracker.GetRecords().size(), 2u);
    EXPECT_TRUE(services.Find(stranger)->visible);
}

TEST(SequenceTracker, SlotsHideAndTheListTakesTheFirstName) {
    RecordingMinigameServices services;
    // The ten slots not filled below stay value-initialised, so hiding has to cope with slots that
    // were given no entity.
    std::array<MinigameEntityId, 12> slots{};
    slots[3] = services.AddEntity("A");
    slots[11] = services.AddEntity("B");
    TQHideEntitySlots(services, slots);
    EXPECT_FALSE(services.Find(slots[3])->visible);
    EXPECT_FALSE(services.Find(slots[11])->visible);
    TQNamedEntityList list;
    services.Find(slots[11])->strings[minigame_placement::kNameProperty] = "Balloon";
    list.Add(services, slots[3]);  // no name: the list stays unnamed
    EXPECT_TRUE(list.name.empty());
    list.Add(services, slots[11]);
    list.Add(services, kNoMinigameEntity);
    // A gets a name only after the list has taken "Balloon" from B. Adding A again must not rename
    // the list: the first name found stays.
    services.Find(slots[3])->strings[minigame_placement::kNameProperty] = "Later";
    list.Add(services, slots[3]);
    EXPECT_STREQ(list.name.c_str(), "Balloon");
    EXPECT_EQ(list.entities.size(), 3u);
}

TEST(PropertyWriters, RaisingKeepsTheGreaterAndUnsetStoresNothing) {
    RecordingMinigameServices services;
    const MinigameEntityId entity = services.AddEntity("Career");
    // This reference into the entity's record is used until the end of the test, so no further
    // entity is added while it is held.
    auto& uints = services.Find(entity)->uints;
    // The value 0xFFFFFFFF means unset. As a new value it stores nothing, even when forced; as a
    // stored value it gives way to any real one, so 1 replaces it although it is numerically
    // smaller.
    struct Step {
        const char* what;
        bool stored;   // a value is stored before the step
        uint32_t before;
        uint32_t value;
        bool force;
        bool expectStored;
        uint32_t expected;
    };
    const Step steps[] = {
        {"nothing stored yet", false, 0, 5, false, true, 5},
        {"lower", true, 5, 3, false, true, 5},
        {"higher", true, 5, 9, false, true, 9},
        {"unset value", true, 5, 0xFFFFFFFFu, false, true, 5},
        {"stored unset", true, 0xFFFFFFFFu, 1, false, true, 1},
        {"forced lower", true, 5, 3, true, true, 3},
        {"forced unset", false, 0, 0xFFFFFFFFu, true, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Steps without force run through both writers, because the one that can force has to
        // behave like plain raising when it isn't told to. With 5 stored, 3 leaves 5 in both;
        // forced, it becomes 3.
        for (uint32_t property : {minigame_placement::kRaisedValue, minigame_placement::kForcedValue}) {
            const bool forcing = property == minigame_placement::kForcedValue;
            if (step.force && !forcing) continue;
            uints.clear();
            if (step.stored) uints[property] = step.before;
            if (forcing) {
                TQRaiseOrForceValue(services, entity, step.value, step.force);
            } else {
                TQRaiseValue(services, entity, step.value);
            }
            // Presence is tested with count first, since reading through the index operator would
            // itself create an entry of 0.
            EXPECT_EQ(uints.count(property) == 1, step.expectStored);
            if (step.expectStored) {
                EXPECT_EQ(uints[property], step.expected);
            }
        }
    }
    // One below the unset mark is an ordinary value and has to be stored unchanged.
    TQStoreUnsignedValue(services, entity, 0xFFFFFFFEu);
    EXPECT_EQ(uints[minigame_placement::kUnsignedValue], 0xFFFFFFFEu);
    // Signed values go to a map of their own, so a negative number isn't turned into a large
    // unsigned one.
    TQStoreSignedValue(services, entity, -4);
    EXPECT_EQ(services.Find(entity)->ints[minigame_placement::kSignedValue], -4);
    // Marking as started writes two properties: the start value and the flag.
    TQMarkStarted(services, entity, 12);
    EXPECT_EQ(uints[minigame_placement::kStartValue], 12u);
    EXPECT_TRUE(services.Find(entity)->bools[minigame_placement::kStarted]);
}

// ---- Bomb-defusing game.

class CountingLight : public ITQMinigameLight {
public:
    // Counting the calls lets a test tell a light that was never touched from one that was set to
    // the level it already had.
    void SetDimmer(float dimmer) override {
        this->dimmer = dimmer;
        ++revision;
    }
    float dimmer = 1.0f;
    int revision = 0;
};

TEST(BombDefuser, ResettingTheFadeDimsTheLightOnlyWhenThereIsOne) {
    for (bool withLight : {false, true}) {
        SCOPED_TRACE(withLight);
        // The light exists in both runs but is attached in the second one alone. In the first it
        // has to keep its starting level of 1 and a count of 0, and the reset must get by with a
        // null pointer.
        CountingLight light;
        TQBombDefuserState game;
        game.light = withLight ? &light : nullptr;
        game.lightLevel = 0.7f;
        game.lightTarget = 1.0f;
        game.lightFade = 1;
        TQBombDefuserResetLightFade(game);
        EXPECT_EQ(game.lightLevel, 0.0f);
        EXPECT_EQ(game.lightTarget, 0.0f);
        EXPECT_EQ(game.lightFade, 0);
        EXPECT_EQ(light.dimmer, withLight ? 0.0f : 1.0f);
        // With a light attached the reset sets the dimmer exactly once.
        EXPECT_EQ(light.revision, withLight ? 1 : 0);
    }
}

TEST(BombDefuser, TheCameraHomeIsWhereTheCameraStandsAndNoMoveRuns) {
    RecordingMinigameServices services;
    const MinigameEntityId entity = services.AddEntity("Camera");
    services.Find(entity)->points[TQMinigameCamera::kPositionProperty] = {1, 2, 3};
    TQMinigameCamera camera{services, entity};
    camera.InitFromEntity();
    TQBombDefuserState game;
    // Leftovers of a running move: the flag and the target are given wrong values here so that the
    // test sees them overwritten.
    game.cameraMove = -1;
    game.cameraTarget = {9, 9, 9};
    TQBombDefuserStoreCameraHome(game, camera);
    // Home, position and target must all be the same point. A target left elsewhere would give the
    // camera somewhere to go as soon as the game starts.
    for (const TQVector3* point : {&game.cameraHome, &game.cameraPosition, &game.cameraTarget}) {
        EXPECT_EQ(point->x, 1.0f);
        EXPECT_EQ(point->y, 2.0f);
        EXPECT_EQ(point->z, 3.0f);
    }
    EXPECT_EQ(game.cameraMove, 0);
}

TEST(BombDefuser, TheNextWireIsCopiedAndTheNoiseMeterCleared) {
    TQBombDefuserState game;
    // Each pair is string, then fret. The index steps from -1 to 0 and 1, copying {0, 5} and then
    // {2, 7} into the current wire.
    game.wires = {{0, 5}, {2, 7}};
    game.noiseTime = 1.5f;
    game.noiseFlag = true;
    TQBombDefuserNextWire(game);  // a new bomb starts at -1
    EXPECT_EQ(game.wireIndex, 0);
    EXPECT_EQ(game.wire.fret, 5);
    EXPECT_EQ(game.noiseTime, 0.0f);
    EXPECT_FALSE(game.noiseFlag);
    TQBombDefuserNextWire(game);
    EXPECT_EQ(game.wire.string, 2);
    EXPECT_EQ(game.wire.fret, 7);
    TQBombDefuserNextWire(game);  // past the list: the last wire stays
    // The index still advances to 2, the size of the list, while the current wire is left alone.
    // Code that indexes the list with it has to check the range first.
    EXPECT_EQ(game.wireIndex, 2);
    EXPECT_EQ(game.wire.fret, 7);
}

TEST(BombDefuser, ScoresOfADefusedBomb) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t level;
        int32_t combo;
        float remaining;
        bool perfect;
        int32_t timeScore;
        int32_t perfectScore;
    };
    // One second left is worth 900 points at level 9, 10000 at level 10 and 50000 at level 25, so
    // 12.5 seconds give 11250 and 125000 in the first two rows. The last two rows would exceed 32
    // bits and are held at the maximum instead of wrapping to a negative score.
    const Case cases[] = {
        {9, 0, 12.5f, false, 11250, 0},
        {10, 0, 12.5f, false, 125000, 0},
        {25, 0, 1.0f, false, 50000, 0},
        {3, 5, 0.0f, true, 0, 3000},
        {3, 5, 0.0f, false, 0, 0},
        {1000, 0, 100.0f, false, kMax, 0},
        {1000, 30000, 0.0f, true, 0, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " combo " << c.combo);
        TQBombDefuserState game;
        game.remainingTime = c.remaining;
        game.perfect = c.perfect;
        // A leftover from an earlier bomb. A round that wasn't perfect has to overwrite it with 0,
        // not merely skip the bonus.
        game.perfectScore = 77;
        TQBombDefuserScoreDefusedBomb(game, c.level, c.combo);
        EXPECT_EQ(game.shownTime, c.remaining);
        EXPECT_EQ(game.timeScore, c.timeScore);
        EXPECT_EQ(game.perfectScore, c.perfectScore);
    }
}

}  // namespace
