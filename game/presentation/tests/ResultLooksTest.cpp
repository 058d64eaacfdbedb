/*
 * Drives TQBeatLooks through a fake host and checks which models it picks, what it spawns, where
 * that sits and which events it posts. A typical test describes a note with Note, lets
 * ChooseResultLooks settle the model, reports a hit or miss, then steps UpdateResultLooks at
 * chosen times. String effects take a separate path through SpawnStringEffect and
 * UpdateStringEffects. Outcomes are read back from the entities in the kit's world and from the
 * lists LookHost keeps. A look is placed in its first update and plays in the next, so some tests
 * update twice at the same time.
 */
#include "game/presentation/highway/ResultLooks.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

// The same id is the key of the prototype below and the answer of GetStringEffectModel; if the two
// differed, a spawned effect would come up without the actor set up here.
constexpr uint32_t kEffectModel = 0xE77EC700;

// The game around the looks: the kit's built highway, a limit of six live
// looks (the oldest goes), and the posted sounds.
class LookHost : public ITQBeatLookHost {
public:
    // The world is kept by reference and must outlive the host, so the tests declare it first. The
    // visuals are built in the initializer list because the lanes are filled from them in the
    // body.
    explicit LookHost(hwtest::KitWorld& world) : world(world), visuals(hwtest::BuildFrame(world)) {
        lanes.Fill(*visuals);
        hwtest::GiveResultLooks(world);
        // Runs when an entity of this model is spawned and gives it an actor holding the two
        // names, so an effect has something to play.
        world.prototypes[kEffectModel] = [](hwtest::TestWorld& w, tun::EntityID id) {
            hwtest::FakeActor& actor = w.GiveActor(id, hwtest::MakeNode("Effect"));
            actor.Add("Playable");
            actor.Add("color_red");
        };
    }

    ITQHighwayWorld& GetWorld() override { return world; }
    TQStringSet* GetFrets() override { return &visuals->GetFrets(); }
    TQNotewayLanes* GetLanes() override { return &lanes; }
    const TQNotewayLayout& GetLayout() override { return visuals->GetLayout(); }
    // Makes room before adding, so the queue never grows past six: a seventh owner takes it from 6
    // to 5 and back to 6.
    void RegisterResultLook(uint32_t, TQBeatLooks& owner) override {
        if (queue.size() >= 6) {
            // The pointer is copied and the entry popped before the release, so if the release
            // unregisters the same owner, the queue no longer holds it and the erase finds
            // nothing.
            TQBeatLooks* oldest = queue.front();
            queue.pop_front();
            oldest->ReleaseResultLooks(*this);
        }
        queue.push_back(&owner);
    }
    // Matches by the owner's address and does nothing for an owner that is not queued.
    void UnregisterResultLook(uint32_t, TQBeatLooks& owner) override {
        queue.erase(std::remove(queue.begin(), queue.end(), &owner), queue.end());
    }
    // One model answers for every string and flag, so tests tell effects apart by their look name
    // and points, not by their model.
    uint32_t GetStringEffectModel(int32_t, bool, bool, bool) override { return kEffectModel; }
    bool IsFrozen() override { return false; }
    float GetHighwaySpan() override { return span; }
    // Lies far beyond the note times used here, which run from 10 to 16 s, so the end of the song
    // plays no part.
    float GetSongEndTime() override { return 1000.0f; }
    void RigOverSpan(tun::EntityID entity, int32_t from, int32_t to) override { rigs.push_back({entity, from, to}); }
    void PostAudioEvent(const std::string& name) override { audio.push_back(name); }
    void PostSoundEvent(const std::string& name) override { sounds.push_back(name); }

    // Takes the fret first, the other way round from Note, and counts strings from 1 where an item
    // counts from 0: string 2 at fret 5 is checked against At(5, 3).
    tov::Point3 At(int fret, int string) {
        tov::Point3 at;
        visuals->GetFrets().GetStringFretPosition(fret, string, 1, at);
        return at;
    }

    hwtest::KitWorld& world;
    // Declared before the lanes, which are filled from it, so it is built before them and
    // destroyed after them.
    std::unique_ptr<TQNotewayVisuals> visuals;
    TQNotewayLanes lanes;
    // Oldest owner at the front. The pointers do not own anything, so an owner must stay at its
    // address while it is queued.
    std::deque<TQBeatLooks*> queue;
    struct Rig {
        tun::EntityID entity;
        int32_t from, to;
    };
    std::vector<Rig> rigs;
    // Kept apart because the route matters: a single note's synth event arrives in sounds, a
    // chord's events in audio.
    std::vector<std::string> audio, sounds;
    float span = 4.0f;
};

// The string counts from 0. The window opens half a second ahead of the note, so the default time
// of 10 gives 9.5; everything else keeps the item's defaults until a test changes it.
TQBeatLookItem Note(int32_t string, int32_t fret, float time = 10.0f) {
    TQBeatLookItem item;
    item.time = time;
    item.windowStart = time - 0.5f;
    item.string = string;
    item.fret = fret;
    return item;
}

using ResultLooksTest = hwtest::HighwayTest;

// The rows use different strings where the model table has a string column, so a pick from the
// wrong column fails as well as one from the wrong kind.
TEST_F(ResultLooksTest, ModelsFollowTheNotesKind) {
    struct Row {
        const char* name;
        TQBeatLookItem item;
        uint32_t model;
        bool sustained;
    };
    TQBeatLookItem open = Note(1, 3), sustain = Note(2, 5), sustainOpen = Note(2, 5), slide = Note(4, 7),
                   bend = Note(3, 5), tremolo = Note(0, 2), chord = Note(0, 3), full = Note(0, 3);
    open.open = true;
    sustain.sustain = 1.0f;
    sustainOpen.sustain = 1.0f;
    sustainOpen.open = true;
    // The slide also gets a sustain below, yet its row expects the slide model and no sustained
    // look: sliding outranks sustaining.
    slide.slide = true;
    slide.slideTo = 9;
    slide.sustain = 1.0f;
    // No sustain is set here or for the tremolo, but both rows expect the sustained model: the
    // technique alone is enough.
    bend.bend = 1.0f;
    tremolo.tremolo = true;
    chord.isChord = true;
    full.isChord = true;
    // Set on top of isChord, so the row shows that a full chord wins over the plain chord model.
    full.fullChord = true;
    const Row rows[] = {
        {"plain", Note(5, 3), kTQResultLookModels[kTQLookNormal][5], false},
        {"open", open, kTQResultLookModels[kTQLookOpen][1], false},
        {"sustain", sustain, kTQResultLookModels[kTQLookSustained][2], true},
        {"sustained open", sustainOpen, kTQResultLookModels[kTQLookSustainedOpen][2], true},
        {"slide", slide, kTQResultLookModels[kTQLookSlide][4], false},
        {"bend", bend, kTQResultLookModels[kTQLookSustained][3], true},
        {"tremolo", tremolo, kTQResultLookModels[kTQLookSustained][0], true},
        {"chord", chord, kTQChordLookModel, false},
        {"full chord", full, kTQFullChordLookModel, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQBeatLooks looks;
        looks.ChooseResultLooks(row.item);
        EXPECT_TRUE(looks.chosen);
        EXPECT_EQ(looks.models[0], row.model);
        EXPECT_EQ(looks.sustainedLook, row.sustained);
    }
}

TEST_F(ResultLooksTest, ASecondHitReplaysTheLookWithoutRebuildingIt) {
    hwtest::KitWorld world;
    LookHost host(world);
    TQBeatLooks looks;
    const TQBeatLookItem item = Note(2, 5);
    looks.ChooseResultLooks(item);
    looks.OnHit(item, host);
    ASSERT_EQ(looks.GetLooks().size(), 1u);
    const tun::EntityID entity = looks.GetLooks()[0].entity;
    EXPECT_TRUE(looks.durationValid);
    // The length is already known when the hit is reported, before any update has run.
    EXPECT_EQ(looks.appearanceDuration, 3.0);
    EXPECT_EQ(looks.appearanceState, 0);

    looks.UpdateResultLooks(item, host, 10.0f, 10.0f);  // placed and shown
    EXPECT_TRUE(world.At(entity).shown);
    const tov::Point3 at = world.At(entity).points[0xFD95CA52];
    // The item's string 2 is string 3 for At.
    EXPECT_FLOAT_EQ(at.x, host.At(5, 3).x);
    looks.UpdateResultLooks(item, host, 10.0f, 10.0f);  // the hit plays
    EXPECT_EQ(world.At(entity).actor->Named("Look_Hit")->starts, 1);

    // The look is already placed, so this time a single update is enough to play the hit. The
    // count goes from 1 to 2 while the entity stays the same, which is what rules out a respawn.
    looks.OnHit(item, host);
    looks.UpdateResultLooks(item, host, 10.1f, 10.1f);
    ASSERT_EQ(looks.GetLooks().size(), 1u);
    EXPECT_EQ(looks.GetLooks()[0].entity, entity);
    EXPECT_EQ(looks.GetLooks()[0].hit.count, 2);
    EXPECT_EQ(world.At(entity).actor->Named("Look_Hit")->starts, 2);
    EXPECT_EQ(world.At(entity).actor->Named("Look_Miss")->starts, 0);
}

TEST_F(ResultLooksTest, ASeventhItemRetiresTheLooksOfTheOldest) {
    hwtest::KitWorld world;
    LookHost host(world);
    // Sized once and never grown: the host queues the addresses of these elements, and a
    // reallocation would leave it with stale pointers.
    std::vector<TQBeatLooks> items(7);
    for (size_t i = 0; i < items.size(); ++i) {
        const TQBeatLookItem item = Note(0, 3, 10.0f + static_cast<float>(i));
        items[i].ChooseResultLooks(item);
        // A miss takes a place in the limit just as a hit does. The seventh call releases items[0]
        // from inside the registration of items[6].
        items[i].OnMiss(item, host);
    }
    const size_t live = std::count_if(items.begin(), items.end(), [](const TQBeatLooks& l) { return l.built; });
    EXPECT_EQ(live, 6u);
    EXPECT_FALSE(items[0].built);
    EXPECT_TRUE(items[0].GetLooks().empty());
    // A retired item must also forget its appearance, not just its entity, or it would still
    // report a state for a look that is gone.
    EXPECT_EQ(items[0].appearanceState, TQBeatLooks::kNoAppearance);
    EXPECT_TRUE(items[6].built);
    EXPECT_EQ(host.queue.size(), 6u);
}

// A look that was not made (an open fret, a model that does not spawn)
// leaves nothing in the limit that could later be handed back.
TEST_F(ResultLooksTest, ARefusedLookLeavesTheLimitEmpty) {
    hwtest::KitWorld world;
    LookHost host(world);
    // Only the normal model of string 2 is refused, the one the second row picks. The first row
    // fails earlier, by its fret 0 without the open flag.
    world.refuseSpawns.insert(kTQResultLookModels[kTQLookNormal][2]);
    struct Row {
        const char* name;
        int32_t string, fret;
        uint32_t warning;
    };
    for (const Row& row : {Row{"open fret", 0, 0, TQBeatLooks::kWarnOpenFret},
                           Row{"no spawn", 2, 3, TQBeatLooks::kWarnNoModel}}) {
        SCOPED_TRACE(row.name);
        TQBeatLooks looks;
        const TQBeatLookItem item = Note(row.string, row.fret);
        looks.ChooseResultLooks(item);
        looks.OnHit(item, host);
        EXPECT_TRUE(looks.GetLooks().empty());
        // The warnings are bits in one mask, so only the expected bit is tested and others may be
        // set beside it.
        EXPECT_NE(looks.GetWarnings() & row.warning, 0u);
        // The looks die at the end of each pass while the host lives on, so an entry left here
        // would point at a destroyed owner.
        EXPECT_TRUE(host.queue.empty());
    }
}

TEST_F(ResultLooksTest, ALookNotReadyAtTheResultTakesItsSequencesLength) {
    hwtest::KitWorld world;
    LookHost host(world);
    TQBeatLooks looks;
    const TQBeatLookItem item = Note(1, 4);
    looks.ChooseResultLooks(item);
    looks.OnHit(item, host);
    const tun::EntityID entity = looks.GetLooks()[0].entity;
    // Set while the look is still ready, so the first update shows that the rate alone does not
    // touch the reported length: it stays 3.0.
    world.At(entity).floats[tqlooks::kHitRate] = 4.0f;
    looks.UpdateResultLooks(item, host, 10.0f, 10.0f);
    EXPECT_EQ(looks.appearanceDuration, 3.0);  // ready: the report's 3 s stay
    // Clears the flag that marks the look as ready, which makes the next update work out the
    // length as 2.0 / 4 = 0.5.
    world.At(entity).bools[0x17AEBA8E] = false;
    looks.UpdateResultLooks(item, host, 10.0f, 10.0f);
    EXPECT_TRUE(looks.durationComputed);
    EXPECT_DOUBLE_EQ(looks.appearanceDuration, 0.5);  // 2.0 s at rate 4
}

TEST_F(ResultLooksTest, HeldPairsFollowTheLitStateAndTheNotesEnd) {
    hwtest::KitWorld world;
    LookHost host(world);
    TQBeatLooks looks;
    // Not const, because the test changes the lit and ended flags between updates as the game
    // would during a held note. With the sustain set below, the note is held from 10 to 12 s.
    TQBeatLookItem item = Note(2, 5);
    item.sustain = 2.0f;
    looks.ChooseResultLooks(item);
    looks.UpdateResultLooks(item, host, 9.0f, 9.0f);
    EXPECT_TRUE(looks.GetLooks().empty());  // nothing before the sustain starts
    // No hit was reported: a sustained look is made by the update itself once the time has passed
    // the note's start.
    looks.UpdateResultLooks(item, host, 10.1f, 10.1f);
    ASSERT_EQ(looks.GetLooks().size(), 1u);
    const tun::EntityID entity = looks.GetLooks()[0].entity;
    hwtest::FakeActor& actor = *world.At(entity).actor;
    looks.UpdateResultLooks(item, host, 10.2f, 10.2f);  // placement was the first update
    item.lit = true;
    looks.UpdateResultLooks(item, host, 10.3f, 10.3f);
    EXPECT_TRUE(looks.GetLooks()[0].held.lit);
    EXPECT_TRUE(actor.Named("Held_On")->active);
    // Letting go swaps the pairs: the held one goes dark and the ended one lights in the same
    // update.
    item.lit = false;
    looks.UpdateResultLooks(item, host, 10.4f, 10.4f);
    EXPECT_FALSE(looks.GetLooks()[0].held.lit);
    EXPECT_TRUE(looks.GetLooks()[0].ended.lit);
    EXPECT_FALSE(actor.Named("Held_On")->active);
    EXPECT_TRUE(actor.Named("End_On")->active);
    // The end of the technique puts out the ended pair too, so neither is lit afterwards.
    item.techniqueEnded = true;
    looks.UpdateResultLooks(item, host, 10.5f, 10.5f);
    EXPECT_FALSE(looks.GetLooks()[0].ended.lit);
    EXPECT_TRUE(actor.Named("End_Off")->active);
}

TEST_F(ResultLooksTest, ASlidingLookWithoutSustainSitsAtTheSlidesEnd) {
    hwtest::KitWorld world;
    LookHost host(world);
    // Replaces the prototype for the slide model of string 3 and must come before OnMiss, which
    // spawns from it. The flag makes this look follow its slide.
    world.prototypes[kTQResultLookModels[kTQLookSlide][3]] = [](hwtest::TestWorld& w, tun::EntityID id) {
        w.GiveActor(id, hwtest::MakeNode("Look"));
        w.At(id).bools[tqlooks::kFollowsSlide] = true;
    };
    TQBeatLooks looks;
    TQBeatLookItem item = Note(3, 5);
    item.slide = true;
    item.slideTo = 9;
    looks.ChooseResultLooks(item);
    looks.OnMiss(item, host);
    looks.UpdateResultLooks(item, host, 10.0f, 10.0f);
    // The second update must leave the look at the end as well, not only the one that places it.
    looks.UpdateResultLooks(item, host, 10.0f, 10.0f);
    const tov::Point3 at = world.At(looks.GetLooks()[0].entity).points[0xFD95CA52];
    // Fret 9 is slideTo; a look left at the note's own fret would match At(5, 4) instead.
    EXPECT_FLOAT_EQ(at.x, host.At(9, 4).x);
    // Without a sustain the slide has no length, so a position worked out as a share of it would
    // divide by zero.
    EXPECT_TRUE(std::isfinite(at.x));
}

TEST_F(ResultLooksTest, AChordHitPlaysEveryRepeatTick) {
    hwtest::KitWorld world;
    LookHost host(world);
    std::vector<tun::EntityID> ticks;
    for (int i = 0; i < 2; ++i) {
        ticks.push_back(world.Add(kTQRepeatTickModel));
        world.GiveActor(ticks.back(), hwtest::MakeNode("Tick")).Add("FX_Hit");
    }
    TQBeatLooks looks;
    // No single string belongs to the whole chord, hence -1; the chord model must be chosen
    // without using it as an index.
    TQBeatLookItem item = Note(-1, 3);
    item.isChord = true;
    item.repeatTicks = ticks;
    looks.ChooseResultLooks(item);
    looks.OnHit(item, host);
    // Checked before any update, so the ticks must be started by OnHit itself, once each.
    for (tun::EntityID tick : ticks) EXPECT_EQ(world.At(tick).actor->Named("FX_Hit")->starts, 1);
    looks.UpdateResultLooks(item, host, 10.0f, 10.0f);
    // The whole chord's look sits on the near row of its column.
    const tov::Point3 at = world.At(looks.GetLooks()[0].entity).points[0xFD95CA52];
    EXPECT_FLOAT_EQ(at.x, host.lanes.GetDepthPointClamped(3, 0.0f).x);
}

TEST_F(ResultLooksTest, AStringEffectGrowsFromAlmostNothingToFullSizeAtItsNote) {
    hwtest::KitWorld world;
    LookHost host(world);
    world.delta = 0.05f;
    TQBeatLooks looks;
    TQBeatLookItem item = Note(0, 5);
    item.windowStart = 9.5f;
    looks.SpawnStringEffect(item, host, 0, true, 5);
    ASSERT_EQ(looks.GetStringEffects().size(), 1u);
    const tun::EntityID entity = looks.GetStringEffects()[0].entity;
    // Growth runs over these 2 s: the scale is 0.001 now, about 0.5 at 9 s and 1.0 at the note.
    looks.UpdateStringEffects(item, host, 8.0f, 8.0f);  // 2 s before: duration min(4, 2)
    EXPECT_FLOAT_EQ(looks.GetStringEffects()[0].pulseDuration, 2.0f);
    EXPECT_NEAR(world.At(entity).floats[tqlooks::kScale], 0.001f, 1e-6f);
    EXPECT_FALSE(world.At(entity).shown);
    float d = 8.0f, peak = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        // Sixty steps of 0.05 s carry the time from 8 to 11 s, a second past the note. The step
        // equals world.delta, so both clocks agree.
        d += 0.05f;
        looks.UpdateStringEffects(item, host, d, d);
        const float scale = world.At(entity).floats[tqlooks::kScale];
        const float base = (1.0f - std::clamp((item.time - d) / 2.0f, 0.0f, 1.0f)) * 0.999f + 0.001f;
        // The swell is looked for only after the window opens at 9.5 s; base is the plain growth,
        // so the difference is the swell alone. It may add up to 0.15 at any time.
        if (d > 9.6f) peak = std::max(peak, scale - base);
        EXPECT_LE(scale, base + 0.15f + 1e-5f) << d;
    }
    EXPECT_GT(peak, 0.1f);  // the active note swells
    // By now growth is complete, and the tolerance leaves room for a swell of 0.15.
    EXPECT_NEAR(world.At(entity).floats[tqlooks::kScale], 1.0f, 0.16f);
    EXPECT_FALSE(looks.GetStringEffects()[0].lookRunning);
    EXPECT_TRUE(looks.GetStringEffects()[0].lookDone);
}

TEST_F(ResultLooksTest, AnEffectSpawnedAtItsNoteGrowsOverOneFrameStep) {
    hwtest::KitWorld world;
    LookHost host(world);
    world.delta = 0.02f;
    TQBeatLooks looks;
    const TQBeatLookItem item = Note(1, 3);
    looks.SpawnStringEffect(item, host, 1, true, 3);
    // Half a second past the note the time left is -0.5 s. The duration falls back to the frame
    // step of 0.02 s, so the growth never divides by zero or a negative length.
    looks.UpdateStringEffects(item, host, 10.5f, 10.5f);
    const float duration = looks.GetStringEffects()[0].pulseDuration;
    EXPECT_FLOAT_EQ(duration, 0.02f);
    EXPECT_TRUE(std::isfinite(world.At(looks.GetStringEffects()[0].entity).floats[tqlooks::kScale]));
}

TEST_F(ResultLooksTest, StringEffectsTurnForDownwardSlidesAndUpperBends) {
    hwtest::KitWorld world;
    LookHost host(world);
    struct Row {
        const char* name;
        int32_t string;
        bool slide;
        int32_t slideTo;
        float bend;
        bool turned;
    };
    // Notes start at fret 5, so sliding to 3 goes down and turns the effect while sliding to 9
    // does not. A bend turns it on string 4 but not on string 1.
    const Row rows[] = {
        {"slide down", 2, true, 3, 0.0f, true},  {"slide up", 2, true, 9, 0.0f, false},
        {"bend low string", 1, false, -1, 1.0f, false}, {"bend high string", 4, false, -1, 1.0f, true},
        {"disabled", 0, false, -1, 0.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQBeatLooks looks;
        TQBeatLookItem item = Note(row.string, 5);
        item.slide = row.slide;
        item.slideTo = row.slideTo;
        item.bend = row.bend;
        looks.SpawnStringEffect(item, host, row.string, std::string(row.name) != "disabled", 5);
        if (std::string(row.name) == "disabled") {
            EXPECT_TRUE(looks.GetStringEffects().empty());
            // Nothing was spawned, so the checks below would read past the end of an empty list.
            continue;
        }
        const TQStringEffect& effect = looks.GetStringEffects()[0];
        // The point is written only for a turned effect, so its presence alone tells the two
        // apart.
        EXPECT_EQ(world.At(effect.entity).points.count(0x68C7C29D) != 0, row.turned);
        EXPECT_EQ(effect.lookName, TQTremoloLookName(row.string));
        looks.ReleaseStringEffects(host);
        EXPECT_TRUE(world.At(effect.entity).despawned);
    }
}

TEST_F(ResultLooksTest, SynthEventsNameStringAndFret) {
    hwtest::KitWorld world;
    LookHost host(world);
    TQBeatLooks looks;
    TQBeatLookItem open = Note(4, 7);
    open.open = true;
    looks.PlaySynth(Note(2, 5), host);
    looks.PlaySynth(open, host);
    // The place in the array is the string. A fret of -1 is a string not played and posts nothing,
    // while 0 is an open string and does: four events come from six entries.
    const int32_t frets[6] = {-1, 3, 2, 0, 1, -1};
    // Its own string and fret must not sound, or Play_Synth_1_1 would turn up in the lists.
    TQBeatLookItem chord = Note(1, 1);
    chord.isChord = true;
    chord.chordFrets = frets;
    looks.PlaySynth(chord, host);
    // The open note was made at fret 7 but is named with fret 0.
    EXPECT_EQ(host.sounds, (std::vector<std::string>{"Play_Synth_2_5", "Play_Synth_4_0"}));
    EXPECT_EQ(host.audio,
              (std::vector<std::string>{"Play_Synth_1_3", "Play_Synth_2_2", "Play_Synth_3_0", "Play_Synth_4_1"}));
}

TEST_F(ResultLooksTest, TimesThatAreNoNumbersMoveAndScaleNothing) {
    hwtest::KitWorld world;
    LookHost host(world);
    const float nan = std::nanf("");
    for (float d : {nan, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(d);
        TQBeatLooks looks;
        TQBeatLookItem item = Note(0, 5);
        looks.SpawnStringEffect(item, host, 0, true, 5);
        looks.UpdateStringEffects(item, host, d, d);
        // Counts the key instead of reading the value, since the claim is that no scale was ever
        // written, not that it is some number.
        EXPECT_EQ(world.At(looks.GetStringEffects()[0].entity).floats.count(tqlooks::kScale), 0u);
        // The other way round: the clock is good again and the note's own time is not a number.
        item.time = nan;
        looks.UpdateStringEffects(item, host, 9.0f, 9.0f);
        EXPECT_EQ(world.At(looks.GetStringEffects()[0].entity).floats.count(tqlooks::kScale), 0u);
    }
}

}  // namespace
