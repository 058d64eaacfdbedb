// The camera director: the bot's frets of the coming window, its framing
// event and framer call, the scripted strategy, and the binding of the
// camera entity.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/play/CameraDirector.h"
#include "game/play/GameSession.h"
#include "game/play/SongData.h"
#include "game/play/tests/EntitySession.h"
#include "game/play/tests/GameWorld.h"

namespace {

using namespace cameraprops;

// A chart of one level and the game's view of it.
class ChartGame : public ITQCameraGame {
public:
    // The single level is created here because Level() indexes levels[0] without a check. The
    // level starts without notes, anchors or iterations, so a test adds what it needs, and a game
    // left as constructed stands for a song with no iterations.
    ChartGame() : chart(new TQSongData()) {
        chart->songLength = 100.0f;
        chart->levels.resize(1);
    }
    const TQSongData* GetChart() override { return chart.Get(); }
    bool IsHighwayShown() override { return highwayShown; }
    int32_t GetHudMode() override { return hudMode; }
    bool IsTuningOver() override { return tuningOver; }
    float GetSongTime() override { return songTime; }
    float GetNoteWindowStart() override { return 0.0f; }
    // This is the look-ahead of the game itself, 2 s by default. Collect takes its own look
    // argument, and the tests keep the two apart with notes and anchors that lie beyond 2 s.
    float GetLookAheadTime() override { return lookAhead; }
    float GetSpeed() override { return speed; }
    float GetExplicitEndTime() override { return -1.0f; }
    int32_t GetIterationLevel(int32_t) override { return 0; }
    int32_t GetCurrentAnchorFret() override { return anchorFret; }
    // Positions encode the fret twice, so a framed box can be read back as frets: fret 4 lies at
    // (40, 4, 0) and fret 8 at (80, 8, 0).
    tov::Point3 GetHighwayFretPosition(int32_t fret) override {
        return tov::Point3{10.0f * static_cast<float>(fret), static_cast<float>(fret), 0.0f};
    }

    // Iterations are numbered by the order of these calls, and the iteration argument of Note()
    // refers to that number. Each one refers to phrase 0.
    void Iteration(float start) {
        TQChartPhraseIteration it;
        it.phrase = 0;
        it.startTime = start;
        chart->phraseIterations.push_back(it);
    }
    void Anchor(float start, float end, int32_t fret) {
        TQChartAnchor anchor;
        anchor.startTime = start;
        anchor.endTime = end;
        anchor.fret = fret;
        Level().anchors.push_back(anchor);
    }
    // The returned reference points into the level's note array, so the next Note() call may
    // invalidate it. The tests use it within the same statement, as in Note(1.0f, 9).slideTarget =
    // 12.
    TQChartNote& Note(float time, int32_t fret, int32_t iteration = 0) {
        TQChartNote note;
        note.time = time;
        note.fret = fret;
        note.string = 0;
        note.iteration = iteration;
        Level().notes.push_back(note);
        return Level().notes.back();
    }
    // Adds a hand position as a slide extension of the level. It is separate from the notes and
    // anchors, so a test can place it on a fret of its own.
    void Position(float time, int32_t fret) {
        TQChartSlideExtension position;
        position.time = time;
        position.fret = fret;
        Level().slideExtensions.push_back(position);
    }
    TQChartLevel& Level() { return chart->levels[0]; }
    // Calls the strategy's static Collect with this object as both the chart's owner and the game.
    // The fret rules are thereby tested without entities, a session or a framer.
    TQBotFrame Collect(float look = kDefaultLookAhead) {
        return TQBotCameraDirector::Collect(*chart, *this, look);
    }

    TQSongDataPtr chart;
    bool highwayShown = true;
    int32_t hudMode = 2;
    bool tuningOver = true;
    float songTime = 0.0f;
    float lookAhead = 2.0f;
    float speed = 1.0f;
    // With -1 there is no current anchor fret, and an open string then falls back to fret 1. A
    // test that sets 4 here gets fret 4 for the same open string.
    int32_t anchorFret = -1;
};

// Writes the entries in the order of the frame, with a "c" after those that count, so one string
// compares order, frets and flags together. A plain entry on fret 5 followed by a counting one
// there reads "5 5c".
std::string Frets(const TQBotFrame& frame) {
    std::string text;
    for (const TQFretEntry& entry : frame.entries) {
        if (!text.empty()) text += " ";
        text += std::to_string(entry.fret) + (entry.counting ? "c" : "");
    }
    return text;
}

// The expected order is the position, the fret above, the fret below, then the anchor. For
// position 5 that gives 5, 6, 4 and 5c: the plain entry on fret 5 and the counting one stay two
// entries, although they share the fret.
TEST(BotCameraFrets, APositionBringsItsNeighboursAndTheAnchorCounts) {
    const struct {
        int32_t position;
        const char* frets;
    } cases[] = {
        {5, "5 6 4 5c"},
        {1, "1 2 5c"},     // no fret 0
        {26, "26 25 5c"},  // no fret 27
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.position);
        ChartGame game;
        game.Iteration(0.0f);
        game.Anchor(0.0f, 100.0f, 5);
        game.Note(2.0f, 5);
        game.Position(2.0f, row.position);
        const TQBotFrame frame = game.Collect();
        EXPECT_TRUE(frame.anchored);
        EXPECT_EQ(Frets(frame), row.frets);
    }
}

// Both anchors are on fret 7 and meet at 4 s, and one entry is expected for the two. It starts at
// the first note, 1 s, and not at the anchor's 0 s. Its end is 1 + 10 = 11 s, well before the
// second anchor's 100 s.
TEST(BotCameraFrets, SuccessiveSpansOnOneFretMerge) {
    ChartGame game;
    game.Iteration(0.0f);
    game.Anchor(0.0f, 4.0f, 7);
    game.Anchor(4.0f, 100.0f, 7);
    game.Note(1.0f, 7);
    game.Note(5.0f, 7);
    const TQBotFrame frame = game.Collect();
    ASSERT_EQ(Frets(frame), "7c");
    EXPECT_FLOAT_EQ(frame.entries[0].start, 1.0f);
    EXPECT_FLOAT_EQ(frame.entries[0].end, 11.0f) << "the later end: s + 10";
}

// The anchor on fret 3 spans the whole song while the note lies on fret 9. The result shows that
// one contributing anchor is enough to keep the notes and their slide targets out of the frame.
TEST(BotCameraFrets, AfterAnAnchorContributedNotesAddNothing) {
    ChartGame game;
    game.Iteration(0.0f);
    game.Anchor(0.0f, 100.0f, 3);
    game.Note(1.0f, 9).slideTarget = 12;
    EXPECT_EQ(Frets(game.Collect()), "3c") << "no note pass: no 9, no slide to 12";
}

// There are no anchors here, so the notes themselves are read. The chord on frets 0, 7 and 5 gives
// its lowest fretted string, 5, and counts. The open string counts too, while plain notes and
// slide targets do not. A slide to 27 is dropped and one to 12 is kept, which leaves "9 8 12" for
// the last two notes.
TEST(BotCameraFrets, TheNotePassReadsChordsOpenStringsAndSlides) {
    ChartGame game;
    game.Iteration(0.0f);
    TQChordTemplate chord;
    chord.frets[0] = 0;
    chord.frets[1] = 7;
    chord.frets[2] = 5;
    game.chart->chordTemplates.push_back(chord);
    game.Note(1.0f, -1).chordTemplate = 0;
    game.Note(2.0f, 0);  // open, no anchor, current anchor fret -1
    game.Note(3.0f, 9).slideTarget = 27;
    game.Note(4.0f, 8).slideTarget = 12;
    EXPECT_EQ(Frets(game.Collect()), "5c 1c 9 8 12");
    game.anchorFret = 4;
    EXPECT_EQ(Frets(game.Collect()), "5c 4c 9 8 12") << "the open string at the hand's fret";
}

// The reach is measured from the first note at 1 s. The default of ten seconds ends at 11 s and
// takes the note at 9 s, while a look of 3 s ends at 4 s and leaves it out.
TEST(BotCameraFrets, TheLookAheadBoundsTheNotesTaken) {
    ChartGame game;
    game.Iteration(0.0f);
    game.Note(1.0f, 3);
    game.Note(9.0f, 4);  // 8 s after the first note, past the game's 2 s
    EXPECT_EQ(Frets(game.Collect()), "3 4");
    EXPECT_EQ(Frets(game.Collect(3.0f)), "3");
}

// Seen from 21 s, ten seconds reach to 31 s. That overlaps the anchors on fret 6 (20 to 25 s) and
// fret 9 (25 to 40 s), but not the one starting at 40 s. The expected result is the later of the
// two overlapping anchors, not both.
TEST(BotCameraFrets, AWindowInsideOneIterationFramesItsLastAnchorWithoutNotes) {
    ChartGame game;
    game.Iteration(0.0f);
    game.Iteration(50.0f);
    game.Note(0.5f, 2);
    game.Note(60.0f, 2, 1);
    game.Anchor(0.0f, 20.0f, 2);
    game.Anchor(20.0f, 25.0f, 6);
    game.Anchor(25.0f, 40.0f, 9);
    game.Anchor(40.0f, 100.0f, 2);
    game.songTime = 21.0f;  // past the first note; no notes until 60 s
    const TQBotFrame frame = game.Collect();
    EXPECT_TRUE(frame.anchored);
    EXPECT_EQ(Frets(frame), "9c") << "the last anchor overlapping the window";
}

// The first game has no anchors, which matters: with one over the current time the frame would not
// be empty, as the test above shows. The one note, at 1 s, lies long before the song time of 50 s.
TEST(BotCameraFrets, NothingInTheWindowGivesNoEntries) {
    ChartGame game;
    game.Iteration(0.0f);
    game.Note(1.0f, 3);
    game.songTime = 50.0f;
    EXPECT_TRUE(game.Collect().entries.empty());
    ChartGame empty;
    EXPECT_TRUE(empty.Collect().entries.empty()) << "no iterations";
}

// Names are compared exactly, so "botcamera" in lower case gives null, and a null name does too.
// The casts look at the concrete type behind the returned pointer, whose temporary owner lives
// until the comparison is done.
TEST(CameraStrategies, OnlyTheTwoNamesMakeAStrategy) {
    ChartGame game;
    EXPECT_NE(dynamic_cast<TQBotCameraDirector*>(TQCreateCameraDirector("BotCamera", &game).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TQScriptedCameraDirector*>(
                  TQCreateCameraDirector("ScriptedCamera", &game).get()),
              nullptr);
    EXPECT_EQ(TQCreateCameraDirector("botcamera", &game), nullptr);
    EXPECT_EQ(TQCreateCameraDirector(nullptr, &game), nullptr);
}

// ---- The director on its entities.

struct StageCamera : ITQStageCamera {
    tov::Point3 GetPosition() override { return position; }
    tov::Matrix3 GetRotation() override {
        tov::Matrix3 m;
        m.MakeIdentity();
        return m;
    }
    tov::Point3 GetFocus() override { return focus; }
    // The z of 3 is what shows up as "follow 3" in the call log. The focus has z 0, so the log
    // tells which of the two points an attached entity was moved to.
    tov::Point3 position{1.0f, 2.0f, 3.0f};
    tov::Point3 focus{0.0f, 0.0f, 0.0f};
};

// Stands in for the engine side of the camera and writes each registration, framing and entity
// move into calls as a short text, so a test compares what happened and in which order with one
// vector.
struct FramerWorld : ITQCameraWorld {
    // One entity at a time has a camera here. A test that changes to another camera entity must
    // first set cameraEntity to its id, or the lookup gives null just as it does for the follower.
    ITQStageCamera* FindCamera(tun::EntityID entity) override {
        return entity == cameraEntity ? &camera : nullptr;
    }
    void SetMainCamera(ITQStageCamera*) override { calls.push_back("main"); }
    void RegisterSplitCamera(ITQStageCamera*, uint16_t player) override {
        calls.push_back("split " + std::to_string(player));
    }
    bool HasFramer() override { return true; }
    void Frame(ITQStageCamera*, const tov::Point3& boxMin, const tov::Point3& boxMax,
               const tov::Point3&, bool anchored, bool tuningOver) override {
        // The first digit is the anchored flag. In these tests the second digit is the opposite of
        // ChartGame's tuningOver: the default true gives "frame 10", and false gives "frame 01".
        calls.push_back("frame " + std::to_string(anchored) + std::to_string(tuningOver));
        lastMin = boxMin;
        lastMax = boxMax;
    }
    void SetEntityTransform(tun::Entity*, const tov::Matrix3&, const tov::Point3& p) override {
        // Logs the z alone, cut to a whole number, which is enough to recognise the stage camera's
        // position.
        calls.push_back("follow " + std::to_string(static_cast<int>(p.z)));
    }
    // Returns false and leaves value untouched for any other property and while sessionLookAhead
    // is negative. Zero would be handed out as a real value.
    bool ReadSessionFloat(uint32_t property, float& value) override {
        if (property != kSessionLookAhead || sessionLookAhead < 0.0f) return false;
        value = sessionLookAhead;
        return true;
    }
    tun::EntityID cameraEntity = 0;
    float sessionLookAhead = -1.0f;  // -1: the session entity has none
    StageCamera camera;
    std::vector<std::string> calls;
    tov::Point3 lastMin;
    tov::Point3 lastMax;
};

// The framing event's arguments as the camera script reads them.
std::vector<float>& Framings() {
    // The behaviour is registered as a plain function pointer and cannot carry state, so its
    // results go into this static. It outlives a single test, and SetUp therefore clears it.
    static std::vector<float> values;
    return values;
}

// The reads must follow the order and widths of the event's arguments, as one wrong width shifts
// all that follows. In the resulting list, index 0 is the song time, 1 the started flag, 2 to 7
// the box, 8 and 9 the lowest and highest fret, 10 the entry count, and from 11 on come four
// floats for each counting entry. Clearing first means the list holds the latest event alone.
void ReadFraming(tun::Entity*, tov::DataStream* arguments) {
    Framings().clear();
    float f = 0.0f;
    bool started = false;
    arguments->ReadFloat32(f);
    Framings().push_back(f);
    arguments->ReadBool(started);
    Framings().push_back(started ? 1.0f : 0.0f);
    // Three floats for the box's minimum corner, then three for its maximum.
    for (int i = 0; i < 6; ++i) {
        arguments->ReadFloat32(f);
        Framings().push_back(f);
    }
    int32_t fret = 0;
    arguments->ReadInt32(fret);
    Framings().push_back(static_cast<float>(fret));
    arguments->ReadInt32(fret);
    Framings().push_back(static_cast<float>(fret));
    int16_t count = 0;
    arguments->ReadInt16(count);
    Framings().push_back(count);
    // The count just read sets how much follows: each entry has two x bounds and then two times,
    // so a count of 1 brings four more floats and a count of 0 brings none.
    for (int i = 0; i < 4 * count; ++i) {
        arguments->ReadFloat32(f);
        Framings().push_back(f);
    }
}

class DirectorOnEntities : public ::testing::Test {
protected:
    // Registers the native function and returns the XML that refers to it. The source and name in
    // the XML repeat the pair used for the registration, and that ties the two together, so they
    // have to change together.
    static std::string Immediate(const char* name, uint32_t id, tun::NativeBehaviorFunction function) {
        tun::RegisterNativeBehavior("CameraTest", name, function);
        return "<behavior id=\"" + std::to_string(id) + "\" name=\"" + name +
               "\" type=\"C\" source=\"CameraTest\"><trait value=\"Immediate\"/></behavior>";
    }
    // Builds a game entity whose Cameras property maps three names: BotCamera to a real stage
    // camera, Lights to an entity without a camera, and Ghost to an id that belongs to no entity.
    // The chart gets an anchor on fret 5, with a note and a hand position on the same fret at 2 s.
    void SetUp() override {
        using gameworld::Property;
        world.AddModel(gameworld::Model(
            "CameraGame", 901,
            "<property id=\"" + std::to_string(kCameras) +
                "\" name=\"Cameras\" type=\"AssocEntityRef\"><trait value=\"Mutable\"/></property>" +
                Property(kBoundCamera, "Bound", "EntityRef", "0")));
        world.AddModel(gameworld::Model(
            "StageCameraEntity", 902,
            Property(kSlot, "Slot", "UInt16", "0") + Property(kSplitScreen, "Split", "Boolean", "false") +
                Property(kHold, "Hold", "Boolean", "false") +
                Immediate("Framing", kFramingBehavior, &ReadFraming) +
                Immediate("CameraStart", kStartBehavior, &gameworld::Record) +
                Immediate("CameraHeld", kHeldBehavior, &gameworld::Record) +
                Immediate("CameraReset", kResetBehavior, &gameworld::Record)));
        // The layout starts at 9, a value no test writes, so a changed value proves that the
        // director reached this entity.
        world.AddModel(gameworld::Model("Follower", 903,
                                        Property(kLayoutIndex, "Layout", "UInt32", "9")));
        world.Start();
        gameEntity = world.Spawn("CameraGame");
        camera = world.Spawn("StageCameraEntity");
        follower = world.Spawn("Follower");
        session.entities = world.entities.Get();
        // The session is registered globally by address although it is a member of this fixture,
        // so TearDown has to unregister it before the fixture goes away.
        SetGameSession(&session);
        cameraWorld.cameraEntity = camera->GetID();
        const tun::EntityID cameraId = camera->GetID();
        const tun::EntityID followerId = follower->GetID();
        gameEntity->SetPropertyValueByKey(kCameras, "BotCamera", &cameraId, tun::kEntityRefDataType);
        gameEntity->SetPropertyValueByKey(kCameras, "Lights", &followerId, tun::kEntityRefDataType);
        const tun::EntityID nobody = 0xABCDEF;
        gameEntity->SetPropertyValueByKey(kCameras, "Ghost", &nobody, tun::kEntityRefDataType);
        // Clears what spawning and earlier tests may have recorded, so both lists hold just the
        // events of the test body.
        gameworld::Heard().clear();
        Framings().clear();
        game.Iteration(0.0f);
        game.Anchor(0.0f, 100.0f, 5);
        game.Note(2.0f, 5);
        game.Position(2.0f, 5);
    }
    void TearDown() override { SetGameSession(nullptr); }

    // Members are destroyed in reverse order, so with the world declared first, the entity
    // pointers below are released before it.
    gameworld::World world;
    EntitySession session;
    FramerWorld cameraWorld;
    ChartGame game;
    tun::EntityPtr gameEntity;
    tun::EntityPtr camera;
    tun::EntityPtr follower;
};

// Three separate ways for a binding to fail: the name has no entry, the entry's id has no entity,
// or the entity has no stage camera. Choosing a strategy afterwards does not make up for the lost
// binding, and Update sends no event and makes no call.
TEST_F(DirectorOnEntities, ANameTheGameEntityDoesNotMapLeavesItUnbound) {
    TQGameCameraDirector director(&game, &cameraWorld);
    EXPECT_FALSE(director.BindCamera(gameEntity.Get(), "NoSuchCamera"));
    EXPECT_FALSE(director.BindCamera(gameEntity.Get(), "Ghost")) << "an entity nobody knows";
    EXPECT_FALSE(director.BindCamera(gameEntity.Get(), "Lights")) << "an entity without camera";
    EXPECT_FALSE(director.HasEntity());
    director.SwitchCamera("BotCamera");
    director.Update();
    EXPECT_TRUE(Framings().empty());
    EXPECT_TRUE(cameraWorld.calls.empty()) << "unbound: Update does nothing";
}

TEST_F(DirectorOnEntities, TheBotFramesAndTheStartEventFollowsTheFirstFraming) {
    TQGameCameraDirector director(&game, &cameraWorld);
    // Collecting the attached entities is what brings "follow 3" into the calls below and lets
    // SetLayoutIndex reach the follower. The tests that leave this out log the registration and
    // the framing without a "follow".
    director.CollectAttachedEntities(gameEntity.Get());
    // The 3 is the slot, and binding writes it to the camera entity. The id of the bound camera is
    // written back to the game entity as well.
    ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera", 3));
    uint16_t slot = 0;
    camera->GetPropertyValue(kSlot, &slot, tun::UInt16Type::kDataType);
    EXPECT_EQ(slot, 3);
    tun::EntityID bound = 0;
    gameEntity->GetPropertyValue(kBoundCamera, &bound, tun::kEntityRefDataType);
    EXPECT_EQ(bound, camera->GetID());
    director.SwitchCamera("BotCamera");
    EXPECT_STREQ(director.GetCameraKind().c_str(), "BotCamera");
    EXPECT_TRUE(director.IsSettled()) << "the bot's camera is always settled";
    director.Update();
    // Song time 0, not started, box of frets 4 and 8, frets 4..8, one
    // counting entry: x 50..80, from 2 s to 10 s after the first note.
    const std::vector<float> expected = {0.0f, 0.0f, 40.0f, 4.0f, 0.0f, 80.0f, 8.0f, 0.0f,
                                         4.0f, 8.0f, 1.0f, 50.0f, 80.0f, 2.0f, 12.0f};
    // In the order of ReadFraming, 40 4 0 and 80 8 0 are the highway positions of frets 4 and 8.
    // The counting entry runs from x 50, fret 5, to x 80, fret 8. Its times are the first note's 2
    // s and 2 + 10 = 12 s.
    EXPECT_EQ(Framings(), expected);
    EXPECT_EQ(cameraWorld.calls, (std::vector<std::string>{"main", "follow 3", "frame 10"}));
    EXPECT_EQ(gameworld::Heard(), (std::vector<std::string>{"CameraStart"}));
    EXPECT_TRUE(director.IsStarted());
    // The first framing still carried 0 for started, because the director is marked as started
    // after it. The second one carries 1 and sends no further CameraStart.
    director.Update();
    EXPECT_EQ(Framings()[1], 1.0f) << "the started flag travels";
    EXPECT_EQ(gameworld::Heard().size(), 1u) << "the start event once";

    // Index 1 arrives at the follower as 0. The model's default of 9 rules out that the property
    // was simply left alone.
    director.SetLayoutIndex(1);
    uint32_t layout = 0;
    follower->GetPropertyValue(kLayoutIndex, &layout, tun::UInt32Type::kDataType);
    EXPECT_EQ(layout, 0u);
    director.SetHold(true);
    bool hold = false;
    camera->GetPropertyValue(kHold, &hold, tun::BooleanType::kDataType);
    EXPECT_TRUE(hold);
    // The list keeps the previous event until the next one arrives, so it has to be emptied before
    // its emptiness can show that nothing was framed.
    Framings().clear();
    director.Update();
    EXPECT_TRUE(Framings().empty()) << "held: the hold behaviour instead of framing";
    EXPECT_EQ(gameworld::Heard().back(), "CameraHeld");
}

TEST_F(DirectorOnEntities, SwitchingBindsTheCameraTheGameEntityMapsUnderTheName) {
    TQGameCameraDirector director(&game, &cameraWorld);
    ITQCameraDirector& port = director;
    // A second entity of the same model serves as the scripted camera. The game entity does not
    // map it yet, so the first switch below has nothing to bind.
    tun::EntityPtr scripted = world.Spawn("StageCameraEntity");
    ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera", 2));
    director.SwitchCamera("BotCamera");
    // No scripted camera mapped yet: the bot's camera stays bound.
    port.SwitchCamera("ScriptedCamera");
    EXPECT_EQ(director.GetCameraEntity(), camera.Get());
    EXPECT_STREQ(port.GetCameraName().c_str(), "BotCamera");
    port.SwitchCamera("BotCamera");
    const tun::EntityID scriptedId = scripted->GetID();
    gameEntity->SetPropertyValueByKey(kCameras, "ScriptedCamera", &scriptedId, tun::kEntityRefDataType);
    // FramerWorld knows one camera entity at a time, so it has to point at the new one before the
    // switch. Otherwise the entity would be mapped but have no camera, and the binding would fail.
    cameraWorld.cameraEntity = scriptedId;
    port.SwitchCamera("ScriptedCamera");
    EXPECT_STREQ(port.GetCameraKind().c_str(), "ScriptedCamera");
    EXPECT_STREQ(port.GetCameraName().c_str(), "ScriptedCamera");
    EXPECT_EQ(director.GetCameraEntity(), scripted.Get());
    uint16_t slot = 0;
    scripted->GetPropertyValue(kSlot, &slot, tun::UInt16Type::kDataType);
    EXPECT_EQ(slot, 2) << "the slot of the earlier binding";
    // Switching to a camera by name also makes it active.
    const auto active = [](const tun::EntityPtr& entity) {
        bool value = false;
        entity->GetPropertyValue(kHold, &value, tun::BooleanType::kDataType);
        return value;
    };
    cameraWorld.cameraEntity = camera->GetID();
    port.SwitchToCamera("BotCamera");
    EXPECT_EQ(director.GetCameraEntity(), camera.Get());
    EXPECT_TRUE(active(camera));
    cameraWorld.cameraEntity = scriptedId;
    // Takes a slot of its own, unlike the switch by name further up, which carried over the 2 of
    // the first binding.
    port.SwitchToScripted(3);
    EXPECT_EQ(director.GetCameraEntity(), scripted.Get());
    EXPECT_TRUE(active(scripted));
    scripted->GetPropertyValue(kSlot, &slot, tun::UInt16Type::kDataType);
    EXPECT_EQ(slot, 3) << "the scripted camera of the player asked for";
}

TEST_F(DirectorOnEntities, ShowingAndActivatingWriteTheCamerasActiveProperty) {
    TQGameCameraDirector director(&game, &cameraWorld);
    // The song game reaches it through its port.
    ITQCameraDirector& port = director;
    port.SetShown(true);  // unbound: nothing to write
    ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera", 1));
    const auto active = [this] {
        bool value = false;
        // Checks the result code as well: a failed read would leave value at false and look just
        // like an inactive camera.
        EXPECT_EQ(camera->GetPropertyValue(kHold, &value, tun::BooleanType::kDataType), 0);
        return value;
    };
    EXPECT_FALSE(active());
    port.SetShown(true);
    EXPECT_TRUE(active());
    port.SetShown(false);
    EXPECT_FALSE(active());
    port.Activate();
    EXPECT_TRUE(active());
    // SetShown and Activate write the same entity property that SetHold does, but leave the flag
    // behind IsHeld alone. The two can therefore differ, and the property cannot be used to tell
    // whether the director is held.
    EXPECT_FALSE(director.IsHeld()) << "the director's own hold stays as it was";
}

// Without anchors the frame comes from the notes, and then the box spans -1000 to 1000 in height
// and no longer the frets' own y values. With split screen on, the camera is registered for player
// 1, although no slot is passed to BindCamera.
TEST_F(DirectorOnEntities, NotesOnlyOpenTheHeightAndTurnTheFlagsOff) {
    game.Level().anchors.clear();
    TQGameCameraDirector director(&game, &cameraWorld);
    director.SetSplitScreen(true);
    ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera"));
    director.SwitchCamera("BotCamera");
    director.Update();
    EXPECT_EQ(cameraWorld.calls, (std::vector<std::string>{"split 1", "frame 00"}));
    EXPECT_FLOAT_EQ(cameraWorld.lastMin.y, -1000.0f);
    EXPECT_FLOAT_EQ(cameraWorld.lastMax.y, 1000.0f);
}

// The one note, at 2 s, is far behind the song time of 90 s and the anchor is gone. The camera is
// still registered as the main one, so "main" alone in the calls shows that the skipped part is
// the framing.
TEST_F(DirectorOnEntities, NothingInTheWindowSendsNoEventAndCallsNoFramer) {
    game.Level().anchors.clear();
    game.songTime = 90.0f;
    TQGameCameraDirector director(&game, &cameraWorld);
    ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera"));
    director.SwitchCamera("BotCamera");
    director.Update();
    EXPECT_TRUE(Framings().empty());
    EXPECT_EQ(cameraWorld.calls, (std::vector<std::string>{"main"}));
    EXPECT_FALSE(director.IsStarted()) << "nothing framed, nothing started";
}

TEST_F(DirectorOnEntities, WithoutALookAheadOnEitherEntityTenSecondsAreFramed) {
    game.Level().anchors.clear();
    game.Note(10.0f, 7);  // 8 s after the first note
    TQGameCameraDirector director(&game, &cameraWorld);
    ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera"));
    director.SwitchCamera("BotCamera");
    director.Update();
    // Guards the index accesses below, since the list is empty if no framing event arrived.
    ASSERT_GE(Framings().size(), 10u);
    // The lowest fret is 5 and not 4, so without an anchor the hand position from SetUp does not
    // bring in its neighbours.
    EXPECT_EQ(Framings()[8], 5.0f);
    EXPECT_EQ(Framings()[9], 7.0f) << "10 s reach the second note";
    // Three seconds from the first note at 2 s end at 5 s, before the note at 10 s. The highest
    // fret therefore falls back to 5, and the new value takes effect with the next Update.
    cameraWorld.sessionLookAhead = 3.0f;
    director.Update();
    EXPECT_EQ(Framings()[9], 5.0f) << "the session entity's 3 s do not";
}

TEST_F(DirectorOnEntities, TheScriptedStrategyHandsAnEmptyBoxAndResetStartsOver) {
    game.tuningOver = false;
    TQGameCameraDirector director(&game, &cameraWorld);
    ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera"));
    // No entity is mapped under this name here, so the strategy changes while the bot's camera
    // entity stays bound. That is why Update still reaches the framer.
    director.SwitchCamera("ScriptedCamera");
    director.Update();
    EXPECT_EQ(cameraWorld.calls.back(), "frame 01");
    // A minimum of 10000 is far beyond any fret position in this game and marks a box that no fret
    // has entered.
    EXPECT_FLOAT_EQ(cameraWorld.lastMin.x, 10000.0f);
    EXPECT_TRUE(director.IsStarted());
    director.Reset();
    EXPECT_FALSE(director.IsStarted());
    EXPECT_FALSE(director.HasFramed());
    // The first CameraStart comes from Update. The other two events come from Reset itself, as no
    // Update follows it, and the director still counts as not started after them.
    EXPECT_EQ(gameworld::Heard(),
              (std::vector<std::string>{"CameraStart", "CameraReset", "CameraStart"}));
}

}  // namespace
