// Sequences and their behaviours: completion counting in parallel, in
// order, looping and group by group; the colour and fading steps with their
// claims and beat timing.
#include <cmath>
#include <cstring>

#include "ShowLightsTestWorld.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "tov/Streams/DataStream.h"

namespace {

using namespace showlighttest;

// The helpers build sequences from single behaviours and step them without a section set, so each
// Update call is one frame of that sequence alone. The behaviour tests further down derive from
// this fixture.
class ShowLightSequenceTest : public World {
public:
    void SetUp() override { game.Sections({"verse"}); }
    // The repeat count is set on the new entity here, before any sequence refers to it and counts
    // its completions.
    tun::EntityPtr Behavior(const char* model, int32_t repeats) {
        tun::EntityPtr behavior = Spawn(model);
        Set(behavior, ITQSLBehavior::kRepeats, repeats, tun::SInt32Type::kDataType);
        return behavior;
    }
    // Only turns a flag on. Call it before Resolve, as the tests do.
    void Flag(const tun::EntityPtr& sequence, tun::PropertyID id) {
        Set(sequence, id, true, tun::BooleanType::kDataType);
    }
    // Steps the sequence directly, as its set would.
    void Steps(TQSLSequence* sequence, int count, float dt = 1.0f / 15.0f) {
        for (int i = 0; i < count; ++i) sequence->Update(dt);
    }
};

// Colour A to B takes 1 beat (rate 1), the hold a frame, B to A a beat: a
// cycle per light every 2 s + 2 frames at P = 1, dt = 1/15.
constexpr int kFramesPerCycle = 32;

TEST_F(ShowLightSequenceTest, TwoParallelBehavioursFinishAfterSixCompletionsEach) {
    // Three lights with two repeats each give the six completions per behaviour.
    for (int i = 0; i < 3; ++i) Light("left");
    tun::EntityPtr a = Behavior("ColorShow", 2);
    tun::EntityPtr b = Behavior("FadeShow", 2);
    tun::EntityPtr entity = Sequence({"left"}, {a->GetID(), b->GetID()});
    system->Init();
    Resolve(entity);
    TQSLSequence* sequence = Part<TQSLSequence>(entity);
    ASSERT_EQ(sequence->GetCompletions().size(), 2u);
    int frames = 0;
    // The frame limit keeps a sequence that never finishes from hanging the test; the check after
    // the loop tells the two endings apart.
    while (!sequence->IsFinished() && frames < 1000) {
        sequence->Update(1.0f / 15.0f);
        ++frames;
    }
    EXPECT_TRUE(sequence->IsFinished());
    // Two cycles take about 2 x 32 = 64 frames. The allowed range of 62 to 95 leaves room for
    // rounding but not for a third cycle.
    EXPECT_GE(frames, 2 * kFramesPerCycle - 2);
    EXPECT_LT(frames, 3 * kFramesPerCycle);
    // A further Update must not start a finished sequence again, since it does not loop.
    sequence->Update(1.0f / 15.0f);
    EXPECT_FALSE(sequence->IsActive());
}

TEST_F(ShowLightSequenceTest, CompletionsCountPerLightAndCycle) {
    // Fed by hand: 3 lights x 2 repeats = 6 reports finish behaviour 0.
    for (int i = 0; i < 3; ++i) Light("left");
    tun::EntityPtr a = Behavior("ColorShow", 2);
    tun::EntityPtr b = Behavior("ColorShow", 2);
    tun::EntityPtr entity = Sequence({"left"}, {a->GetID(), b->GetID()});
    system->Init();
    Resolve(entity);
    TQSLSequence* sequence = Part<TQSLSequence>(entity);
    // Five of the six reports are shown as a plain count; the sixth replaces the count with the
    // kDone marker.
    for (int i = 0; i < 5; ++i) sequence->OnBehaviorDone(2, 0);
    EXPECT_EQ(sequence->GetCompletions()[0], 5u);
    sequence->OnBehaviorDone(2, 0);
    EXPECT_EQ(sequence->GetCompletions()[0], TQSLSequence::kDone);
    // Behaviour 1 has reported nothing yet, and the pass needs both.
    EXPECT_FALSE(sequence->IsFinished());
    sequence->OnBehaviorDone(2, 7);  // beyond the behaviours: ignored
    // The largest index shows that the bounds check holds at the far end too, not only just past
    // the two behaviours.
    sequence->OnBehaviorDone(2, 0xFFFFFFFFu);
    for (int i = 0; i < 6; ++i) sequence->OnBehaviorDone(2, 1);
    EXPECT_TRUE(sequence->IsFinished());
    // Finishing the pass sets the counters back to zero, so kDone can only be read while other
    // behaviours are still open.
    EXPECT_EQ(sequence->GetCompletions(), (std::vector<uint32_t>{0, 0}));
}

TEST_F(ShowLightSequenceTest, ALoopingSequenceStartsOverAfterItsPass) {
    Light("left");
    tun::EntityPtr a = Behavior("ColorShow", 1);
    tun::EntityPtr entity = Sequence({"left"}, {a->GetID()});
    Flag(entity, TQSLSequence::kLoop);
    system->Init();
    Resolve(entity);
    TQSLSequence* sequence = Part<TQSLSequence>(entity);
    // One light and one repeat make this single report a full pass. A looping sequence answers it
    // by clearing the counter and does not become finished.
    sequence->OnBehaviorDone(1, 0);
    EXPECT_FALSE(sequence->IsFinished());
    EXPECT_EQ(sequence->GetCompletions()[0], 0u);
    // 34 frames are more than one cycle, so a pass that was really played, and not only reported
    // by hand, also ends within them.
    Steps(sequence, kFramesPerCycle + 2);
    EXPECT_FALSE(sequence->IsFinished());
    EXPECT_TRUE(sequence->IsActive());
}

TEST_F(ShowLightSequenceTest, InOrderPlaysOneBehaviourAtATime) {
    tun::EntityPtr light = Light("left");
    tun::EntityPtr color = Behavior("ColorShow", 1);
    tun::EntityPtr fade = Behavior("FadeShow", 1);
    tun::EntityPtr entity = Sequence({"left"}, {color->GetID(), fade->GetID()});
    // With this flag only the behaviour at the current index is stepped; without it the fade would
    // raise the intensity from the first frame.
    Flag(entity, TQSLSequence::kPlayBehaviorsInOrder);
    system->Init();
    Resolve(entity);
    TQSLSequence* sequence = Part<TQSLSequence>(entity);
    Steps(sequence, 5);
    EXPECT_GT(ColorOf(light).r, 0.0f);
    EXPECT_FLOAT_EQ(FloatOf(light, kTQLightIntensityProperty), 0.0f);  // the fade waits its turn
    EXPECT_EQ(sequence->GetCurrentBehavior(), 0u);
    int frames = 0;
    while (sequence->GetCurrentBehavior() == 0 && frames++ < 100) sequence->Update(1.0f / 15.0f);
    // Stops the test if the loop above ended by its frame limit; the checks below only make sense
    // after the hand-over.
    ASSERT_EQ(sequence->GetCurrentBehavior(), 1u);
    EXPECT_FALSE(sequence->IsFinished());
    // The first behaviour keeps its marker while the pass goes on; the counters are cleared when
    // the whole pass is done.
    EXPECT_EQ(sequence->GetCompletions()[0], TQSLSequence::kDone);
    // The frame that hands over does not step the next behaviour yet, so the intensity is still
    // zero.
    EXPECT_FLOAT_EQ(FloatOf(light, kTQLightIntensityProperty), 0.0f);
    Steps(sequence, 2);
    EXPECT_GT(FloatOf(light, kTQLightIntensityProperty), 0.0f);
    EXPECT_FLOAT_EQ(ColorOf(light).r, 0.0f);  // the colour rests while the fade plays
    frames = 0;
    while (!sequence->IsFinished() && frames++ < 100) sequence->Update(1.0f / 15.0f);
    EXPECT_TRUE(sequence->IsFinished());
    // The end of the pass sets the index back to the first behaviour.
    EXPECT_EQ(sequence->GetCurrentBehavior(), 0u);
}

TEST_F(ShowLightSequenceTest, GroupByGroupDrivesLeftThenRight) {
    tun::EntityPtr left = Light("left");
    tun::EntityPtr right = Light("right");
    tun::EntityPtr fade = Behavior("FadeShow", 1);
    // One fade serves both groups: it is played on the lights of "left" and then once more on
    // those of "right".
    tun::EntityPtr entity = Sequence({"left", "right"}, {fade->GetID()});
    Flag(entity, TQSLSequence::kGroupByGroup);
    system->Init();
    Resolve(entity);
    TQSLSequence* sequence = Part<TQSLSequence>(entity);
    Steps(sequence, 3);
    EXPECT_GT(FloatOf(left, kTQLightIntensityProperty), 0.0f);
    EXPECT_FLOAT_EQ(FloatOf(right, kTQLightIntensityProperty), 0.0f);
    int frames = 0;
    while (sequence->GetCurrentGroup() == 0 && frames++ < 200) sequence->Update(1.0f / 15.0f);
    ASSERT_EQ(sequence->GetCurrentGroup(), 1u);
    // Completing the first group is only half of the pass, so the sequence goes on.
    EXPECT_FALSE(sequence->IsFinished());
    Steps(sequence, 3);
    EXPECT_GT(FloatOf(right, kTQLightIntensityProperty), 0.0f);
    frames = 0;
    while (!sequence->IsFinished() && frames++ < 200) sequence->Update(1.0f / 15.0f);
    EXPECT_TRUE(sequence->IsFinished());
}

TEST_F(ShowLightSequenceTest, AGroupKeyThatIsNotADecimalIndexIsNeverDrivenGroupByGroup) {
    tun::EntityPtr light = Light("left");
    tun::EntityPtr fade = Behavior("FadeShow", 1);
    // Built by hand to give the light group the key "first". Group by group, the lights are looked
    // up under the current index written as a decimal number, starting with "0", so this group is
    // never found.
    tun::EntityPtr entity = Spawn("Sequence");
    Key(entity, TQSLSequence::kLightGroups, "first", "left");
    Ref(entity, TQSLSequence::kBehaviors, "a", fade->GetID());
    Flag(entity, TQSLSequence::kGroupByGroup);
    system->Init();
    Resolve(entity);
    TQSLSequence* sequence = Part<TQSLSequence>(entity);
    Steps(sequence, 10);
    EXPECT_FLOAT_EQ(FloatOf(light, kTQLightIntensityProperty), 0.0f);
    sequence->OnBehaviorDone(1, 0);  // no lights under key "0": nothing counts
    // With no lights in the current group there is no number of completions to reach. The report
    // is dropped and does not finish the behaviour.
    EXPECT_EQ(sequence->GetCompletions()[0], 0u);
}

TEST_F(ShowLightSequenceTest, AZeroReferenceLeavesTheBehaviours) {
    Light("left");
    tun::EntityPtr fade = Behavior("FadeShow", 1);
    // The null reference comes first, so the fade must still be found although it does not sit at
    // the first key.
    tun::EntityPtr entity = Sequence({"left"}, {0, fade->GetID()});
    system->Init();
    Resolve(entity);
    uint32_t count = 9;
    entity->GetPropertyCount(TQSLSequence::kBehaviors, count);
    EXPECT_EQ(count, 1u);
    // One counter, not two: an entry left for the null reference would never be reported and the
    // sequence could not finish.
    EXPECT_EQ(Part<TQSLSequence>(entity)->GetCompletions().size(), 1u);
    EXPECT_EQ(system->GetBehaviorEntities(), (std::vector<tun::EntityID>{fade->GetID()}));
}

TEST_F(ShowLightSequenceTest, ABehaviourWithoutRepeatsIsNeverStepped) {
    // Zero and a negative count are both tried because a negative count treated as unsigned would
    // become a huge number of repeats.
    for (const int32_t repeats : {0, -3}) {
        SCOPED_TRACE(repeats);
        tun::EntityPtr light = Light("left");
        tun::EntityPtr fade = Behavior("FadeShow", repeats);
        tun::EntityPtr entity = Sequence({"left"}, {fade->GetID()});
        system->Clear();
        system->Init();
        Resolve(entity);
        Steps(Part<TQSLSequence>(entity), 5);
        EXPECT_FLOAT_EQ(FloatOf(light, kTQLightIntensityProperty), 0.0f);
    }
}

// ---- The Update arguments every call hands a behaviour.

// A behaviour that notes how each Update's stream arrived and then does one
// thing to it a callee may do: keep it, keep a copy (which shares its record
// of byte order), turn its byte order, set its user value, append to it or
// make it read-only.
class ArgumentProbe : public ITQSLBehavior {
    TOV_DECLARE_CLASS(ArgumentProbe, 0x07F1A001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x07F1A002;
    enum class Mischief { kNone, kKeep, kKeepCopy, kSwapOrder, kUserValue, kAppend, kReadOnly };
    // Taken before the probe touches the stream, so it describes what the sequence handed over and
    // not what the probe did to it.
    struct Arrival {
        bool asNew = false;  // writable, host order, user value 0, 20 bytes, at its start
        uint32_t light = 0;  // the light index as its bytes lie, in host order
        uint32_t behavior = 0;
        uint64_t sequence = 0;
    };
    static tun::IBuiltinModel* Create() { return new ArgumentProbe(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override {
        // The table is built and registered once, on first use, and is then shared by all probes.
        // It is kept for the rest of the program, so the reference returned here stays valid.
        static tun::PropertyAccessorMap* table = [] {
            auto* map = tov::NewObject<tun::PropertyAccessorMap>();
            AddCommon<ArgumentProbe>(*map);
            tun::RegisterBuiltinModelPropertyMap(map);
            return map;
        }();
        return *table;
    }
    // Only Update is caught; other behaviours still go to the base class. Update itself is not
    // passed on, so a probe never steps a light or reports completion, and the sequence keeps
    // calling it.
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override {
        if (descriptor == nullptr || descriptor->GetID() != kUpdate)
            return ITQSLBehavior::ExecuteBehavior(descriptor, arguments);
        if (arguments == nullptr) return true;
        Arrival arrival;
        const tov::StreamInfo* info = arguments->GetStreamInfo();
        arrival.asNew = info != nullptr && info->GetByteOrder() == tov::kByteOrderHost && info->GetUserValue() == 0 &&
                        !arguments->IsReadOnly() && arguments->GetSize() == 20 && arguments->GetPosition() == 0;
        // A shorter stream must not be read; the fields then stay zero and asNew is false. The
        // light index lies at byte 4, the behaviour index at 8 and the sequence's id at 12, which
        // with its 8 bytes ends at 20. memcpy is used because offset 12 is not a multiple of 8.
        if (arguments->GetSize() >= 20) {
            std::memcpy(&arrival.light, arguments->GetBuffer() + 4, 4);
            std::memcpy(&arrival.behavior, arguments->GetBuffer() + 8, 4);
            std::memcpy(&arrival.sequence, arguments->GetBuffer() + 12, 8);
        }
        arrivals.push_back(arrival);
        switch (mischief) {
            case Mischief::kNone: break;
            // The smart pointer holds the stream itself beyond the call. If the sequence wrote its
            // next arguments into the same stream, the kept one would change as well.
            case Mischief::kKeep: kept.emplace_back(arguments); break;
            case Mischief::kKeepCopy: kept.emplace_back(new tov::DataStream(*arguments)); break;
            case Mischief::kSwapOrder: arguments->GetStreamInfo()->SetByteOrder(tov::kByteOrderOther); break;
            case Mischief::kUserValue: arguments->GetStreamInfo()->SetUserValue(77); break;
            case Mischief::kAppend:
                // The stream arrives at position 0, so without the Seek the write would overwrite
                // the first four bytes. Appending makes the size 24, and a stream reused like that
                // would fail the check for 20.
                arguments->Seek(arguments->GetSize());
                arguments->WriteUInt32(0xABCDu);
                break;
            case Mischief::kReadOnly: arguments->SetReadOnly(true); break;
        }
        return true;
    }
    Mischief mischief = Mischief::kNone;
    std::vector<Arrival> arrivals;
    std::vector<tov::SmartPointer<tov::DataStream>> kept;

protected:
    // The probe borrows the colour claim because the base wants a flag of the record. Step does
    // nothing and returns false.
    bool& ClaimedFlag(TQShowLightRecord& record) const override { return record.colorClaimed; }
    bool Step(TQShowLightsSystem&, TQShowLightRecord&, tun::Entity&, float) override { return false; }
};

}  // namespace

// Stands between two unnamed namespaces, at file scope. The class is still found by its plain
// name, since an unnamed namespace's members are visible in the rest of the same source file.
TOV_IMPLEMENT_CLASS(ArgumentProbe, ITQSLBehavior)

namespace {

TEST_F(ShowLightSequenceTest, EveryUpdateGetsItsArgumentsInAStreamAsNewWhateverTheLastCalleeDidWithIts) {
    using Mischief = ArgumentProbe::Mischief;
    // The builtin model is registered before the model that uses it is added and before the first
    // probe is spawned. It is done once, outside the loop, as all rounds share it.
    ASSERT_TRUE(world->models->RegisterBuiltinModel("ArgumentProbe", ArgumentProbe::kModelID, &ArgumentProbe::Create));
    world->AddModel(gameworld::Model("Probe", 0x5A40,
                                     Mixin("ArgumentProbe", ArgumentProbe::kModelID, true) +
                                         Of("ArgumentProbe", ITQSLBehavior::kRepeats, "Repeats", "SInt32", "1") +
                                         Updates("ArgumentProbe")));
    for (int i = 0; i < 3; ++i) Light("left");
    for (const Mischief mischief : {Mischief::kNone, Mischief::kKeep, Mischief::kKeepCopy, Mischief::kSwapOrder,
                                    Mischief::kUserValue, Mischief::kAppend, Mischief::kReadOnly}) {
        SCOPED_TRACE(static_cast<int>(mischief));
        tun::EntityPtr probeEntity = Spawn("Probe");
        tun::EntityPtr entity = Sequence({"left"}, {probeEntity->GetID()});
        // Each round starts the system over, so the probe of the round before no longer takes
        // part.
        system->Clear();
        system->Init();
        Resolve(entity);
        ArgumentProbe* probe = Part<ArgumentProbe>(probeEntity);
        ASSERT_NE(probe, nullptr);
        // Set before the first step, so the first call already does the mischief and the five
        // after it can show its effects.
        probe->mischief = mischief;
        Steps(Part<TQSLSequence>(entity), 2);
        // Two steps over three lights give six calls. Fewer would mean that a changed stream kept
        // a later call from arriving.
        ASSERT_EQ(probe->arrivals.size(), 6u);
        for (size_t i = 0; i < probe->arrivals.size(); ++i) {
            const ArgumentProbe::Arrival& arrival = probe->arrivals[i];
            EXPECT_TRUE(arrival.asNew) << i;
            // The lights are visited in the same order in each step, so the six calls carry 0, 1,
            // 2, 0, 1, 2.
            EXPECT_EQ(arrival.light, i % 3) << i;
            EXPECT_EQ(arrival.behavior, 0u) << i;
            EXPECT_EQ(arrival.sequence, entity->GetID()) << i;
        }
        // What a callee kept still holds its own call's arguments.
        for (size_t i = 0; i < probe->kept.size(); ++i) {
            // 99 is no light's index, so it cannot pass for a value that was read. The loop runs
            // only for the two kinds of mischief that keep something; had a kept stream been
            // reused, earlier entries would show a later light's index.
            uint32_t light = 99;
            std::memcpy(&light, probe->kept[i]->GetBuffer() + 4, 4);
            EXPECT_EQ(light, i % 3) << i;
        }
    }
}

// ---- Behaviour steps, driven through a one-light sequence.
class ShowLightBehaviorTest : public ShowLightSequenceTest {
public:
    // Sets up one light and one sequence and leaves them ready to step. The order matters: the
    // light exists before Init loads it, and Resolve follows Init. Set the behaviour's properties
    // and the game's beat period before calling this. The Update with zero time moves nothing on.
    void Drive(const tun::EntityPtr& behavior) {
        light = Light("left");
        sequenceEntity = Sequence({"left"}, {behavior->GetID()});
        system->Init();
        Resolve(sequenceEntity);
        sequence = Part<TQSLSequence>(sequenceEntity);
        system->Update(0.0f);  // takes the beat period
    }
    // A swing 30 degrees either way at `rate`.
    tun::EntityPtr ThirtyDegreeSwing(float rate) {
        // The limits are whole degrees on either side of the rest position and are stored
        // unsigned, so the negative limit is given as 30 and not as -30.
        tun::EntityPtr swing = Behavior("SwingShow", 1);
        Set(swing, TQSLBehaviorRotation::kNegativeLimit, 30u, tun::UInt32Type::kDataType);
        Set(swing, TQSLBehaviorRotation::kPositiveLimit, 30u, tun::UInt32Type::kDataType);
        Set(swing, TQSLBehaviorRotation::kSwingRate, rate, tun::Float32Type::kDataType);
        return swing;
    }
    tun::EntityPtr light;
    tun::EntityPtr sequenceEntity;
    TQSLSequence* sequence = nullptr;
};

TEST_F(ShowLightBehaviorTest, AColourCycleAtHalfASecondBeatLastsOneSecondAndAFrame) {
    // Has to come before Drive, which reads the beat period. At one unit per beat a full move
    // takes 0.5 s, or 30 frames of 1/60 s.
    game.beatPeriod = 0.5f;
    Drive(Behavior("ColorShow", 1));
    const float dt = 1.0f / 60.0f;
    int frames = 0;
    while (!sequence->IsFinished() && frames < 600) {
        sequence->Update(dt);
        ++frames;
    }
    // 30 frames to B, one hold, 30 back to A.
    EXPECT_EQ(frames, 61);
    // The cycle ends exactly on colour A, in the shown colour as well as in the base colour.
    EXPECT_EQ(ColorOf(light), (tov::Color{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(ColorOf(light, kTQLightBaseColorProperty), (tov::Color{0.0f, 0.0f, 0.0f}));
}

TEST_F(ShowLightBehaviorTest, AChannelAboveOneNeverArrives) {
    tun::EntityPtr color = Behavior("ColorShow", 1);
    // The light's red stops at 1.0, so a target of 1.5 is never met. The move to B goes on forever
    // and the behaviour does not complete.
    Set(color, TQSLBehaviorColor::kColorB, tov::Color{1.5f, 0.0f, 0.0f}, tun::ColorType::kDataType);
    Drive(color);
    // 300 frames are 20 s, where an ordinary cycle takes about 32 frames.
    for (int i = 0; i < 300; ++i) sequence->Update(1.0f / 15.0f);
    EXPECT_FALSE(sequence->IsFinished());
    EXPECT_FLOAT_EQ(ColorOf(light).r, 1.0f);
    EXPECT_EQ(system->GetRecord(0)->colorState, 0);
}

TEST_F(ShowLightBehaviorTest, TwoColourBehavioursShareALightByClaims) {
    // Red keeps the model's own colour B and only blue gets another one, so the channel that rises
    // tells which behaviour drives the light.
    tun::EntityPtr red = Behavior("ColorShow", 1);
    tun::EntityPtr blue = Behavior("ColorShow", 1);
    Set(blue, TQSLBehaviorColor::kColorB, tov::Color{0.0f, 0.0f, 1.0f}, tun::ColorType::kDataType);
    light = Light("left");
    sequenceEntity = Sequence({"left"}, {red->GetID(), blue->GetID()});
    system->Init();
    Resolve(sequenceEntity);
    sequence = Part<TQSLSequence>(sequenceEntity);
    system->Update(0.0f);
    Steps(sequence, 5);
    ITQSLBehavior* first = Part<TQSLBehaviorColor>(red);
    ITQSLBehavior* second = Part<TQSLBehaviorColor>(blue);
    EXPECT_TRUE(first->Claims(0));
    EXPECT_FALSE(second->Claims(0));
    // A behaviour that did not get the light still runs; it waits for the claim and does not give
    // up.
    EXPECT_TRUE(second->IsRunning());
    EXPECT_GT(ColorOf(light).r, 0.0f);
    EXPECT_FLOAT_EQ(ColorOf(light).b, 0.0f);
    Steps(sequence, kFramesPerCycle);  // red completes: blue takes the light
    // A few more frames let blue rise far enough from black to be measured.
    Steps(sequence, 5);
    EXPECT_FALSE(first->Claims(0));
    EXPECT_TRUE(second->Claims(0));
    EXPECT_GT(ColorOf(light).b, 0.0f);
}

TEST_F(ShowLightBehaviorTest, TheFadeRampAcceleratesToItsTop) {
    Drive(Behavior("FadeShow", 1));
    // Each frame adds 0.0625 more than the one before: 0.0625, then 0.125, 0.1875, 0.25 and
    // 0.3125, which sums to 0.9375. The sixth would add 0.375 and reach 1.3125, so it is cut to
    // 1.0. The 1/16 s step is exact in binary, which keeps rounding out of the sums.
    const float expected[] = {0.0625f, 0.1875f, 0.375f, 0.625f, 0.9375f, 1.0f};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        sequence->Update(0.0625f);
        EXPECT_FLOAT_EQ(FloatOf(light, kTQLightIntensityProperty), expected[i]);
        EXPECT_FLOAT_EQ(FloatOf(light, kTQLightBaseIntensityProperty), expected[i]);
        // The property, the base property and the record must agree after each frame.
        EXPECT_FLOAT_EQ(system->GetRecord(0)->intensity, expected[i]);
    }
    EXPECT_TRUE(sequence->IsFinished());  // DoneAtTop
}

TEST_F(ShowLightBehaviorTest, RatesThatAreNotNumbersLeaveTheLight) {
    // NaN fails every ordinary comparison while infinity passes some, so a simple range test may
    // catch one and miss the other. Both are tried, as the fade's rate and as the red of colour B.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (const float value : bad) {
        SCOPED_TRACE(value);
        tun::EntityPtr fade = Behavior("FadeShow", 1);
        Set(fade, TQSLBehaviorFading::kFadeUpRate, value, tun::Float32Type::kDataType);
        tun::EntityPtr color = Behavior("ColorShow", 1);
        Set(color, TQSLBehaviorColor::kColorB, tov::Color{value, 0.0f, 0.0f}, tun::ColorType::kDataType);
        // Clear comes before the new lamp is made, so each round loads its own lamp, with nothing
        // left over from the bad values of the first.
        system->Clear();
        tun::EntityPtr lamp = Light("left");
        tun::EntityPtr entity = Sequence({"left"}, {fade->GetID(), color->GetID()});
        system->Init();
        Resolve(entity);
        system->Update(0.0f);
        Steps(Part<TQSLSequence>(entity), 4);
        EXPECT_FLOAT_EQ(FloatOf(lamp, kTQLightIntensityProperty), 0.0f);
        // One bad channel holds back the whole colour; the finite green and blue are zero here in
        // any case.
        EXPECT_EQ(ColorOf(lamp), (tov::Color{0.0f, 0.0f, 0.0f}));
    }
}

TEST_F(ShowLightBehaviorTest, ASectionChangeRestoresTheLookAndReleasesTheClaims) {
    tun::EntityPtr color = Behavior("ColorShow", 1);
    light = Light("left");
    tun::EntityPtr entity = Sequence({"left"}, {color->GetID()});
    Resolve(entity);
    SectionSet("verse set", "verse", {entity->GetID()});
    system->Init();
    system->StartShow();
    // The show starts with one section and then gets a second, "chorus", for which there is no
    // section set.
    game.Sections({"verse", "chorus"});
    for (int i = 0; i < 6; ++i) system->Update(1.0f / 15.0f);
    EXPECT_GT(ColorOf(light).r, 0.0f);
    EXPECT_TRUE(Part<TQSLBehaviorColor>(color)->Claims(0));
    // Moves the game on to "chorus"; the next Update notices the change.
    game.marker = 1;
    system->Update(1.0f / 15.0f);
    // One Update after the change is enough to bring back the colour the light was loaded with.
    EXPECT_EQ(ColorOf(light), (tov::Color{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(Part<TQSLBehaviorColor>(color)->Claims(0));
    // The claim flag in the record has to be cleared as well; left set, it would keep other
    // behaviours off the light.
    EXPECT_FALSE(system->GetRecord(0)->colorClaimed);
    EXPECT_EQ(system->GetRecord(0)->rotationState, 2);
    // The sequence of the section left behind is set back, so it plays from its start if that
    // section returns.
    EXPECT_FALSE(Part<TQSLSequence>(entity)->IsStarted());
}

TEST_F(ShowLightBehaviorTest, SwingLimitsOfZeroArriveAtOnceAndACycleTakesTwoHolds) {
    // Neither limit is set here, so both ends of the swing lie at the rest position and only the
    // holds take time.
    tun::EntityPtr swing = Behavior("SwingShow", 1);
    Drive(swing);
    const float dt = 0.1f;  // hold rate 2 at P = 1: a hold lasts 0.5 s, 5 frames
    std::vector<int32_t> states;
    int frames = 0;
    while (!sequence->IsFinished() && frames < 100) {
        sequence->Update(dt);
        states.push_back(system->GetRecord(0)->rotationState);
        ++frames;
    }
    EXPECT_TRUE(sequence->IsFinished());
    // to +0 (arrives), hold, to rest, to -0, hold, to rest (done); each
    // hold shows from its arrival frame until its fifth frame ends it.
    EXPECT_EQ(frames, 14);
    // Frame 1 arrives, 2 to 6 hold, 7 returns to rest, 8 arrives on the other side, 9 to 13 hold
    // and 14 ends it. State 3 is seen in frames 1 to 5 and 8 to 12, because frames 6 and 13
    // already leave the hold.
    EXPECT_EQ(std::count(states.begin(), states.end(), 3), 10);
    EXPECT_EQ(system->GetRecord(0)->swingAngle, 0.0f);
}

TEST_F(ShowLightBehaviorTest, ASwingTurnsTheLightAboutItsAxisAndBack) {
    tun::EntityPtr swing = ThirtyDegreeSwing(4.0f);
    Drive(swing);
    float largest = 0.0f;
    int frames = 0;
    while (!sequence->IsFinished() && frames < 2000) {
        sequence->Update(1.0f / 30.0f);
        tov::Point3 d;
        light->GetPropertyValue(kTQLightDirectionProperty, &d, tun::Point3Type::kDataType);
        // The angle is stored from 0 to 360, so a turn of -30 degrees reads as 330. Folding it
        // back makes both sides of the swing comparable, and `largest` then takes the greater of
        // them.
        const float z = d.z > 180.0f ? d.z - 360.0f : d.z;
        largest = std::max(largest, std::fabs(z));
        // The swing goes about z, so x must stay at zero throughout.
        EXPECT_NEAR(d.x, 0.0f, 1e-3f);
        ++frames;
    }
    EXPECT_TRUE(sequence->IsFinished());
    EXPECT_NEAR(largest, 30.0f, 0.05f);
    tov::Point3 rest;
    light->GetPropertyValue(kTQLightDirectionProperty, &rest, tun::Point3Type::kDataType);
    EXPECT_NEAR(rest.z > 180.0f ? rest.z - 360.0f : rest.z, 0.0f, 0.05f);
}

// The swing keeps its ends' quaternions from frame to frame of a move: a
// start or target that changes under a move (bit for bit) turns the light
// as a record that never kept them does.
TEST_F(ShowLightBehaviorTest, ASwingsEndsThatChangeUnderAMoveTurnTheLightAsFreshEndsDo) {
    // A rate of 1 instead of 4 keeps the light in the middle of its move after three short frames,
    // which the two ASSERTs below make sure of.
    tun::EntityPtr swing = ThirtyDegreeSwing(1.0f);
    Drive(swing);
    Steps(sequence, 3, 1.0f / 30.0f);
    TQShowLightRecord* record = system->GetRecord(0);
    ASSERT_EQ(record->rotationState, 0);  // still on its way out
    ASSERT_TRUE(record->swingEndsMade);
    // A copy by value, while `record` points at the live one. Restoring it before every Update
    // makes both runs of a case start from the same angle, state and time.
    const TQShowLightRecord kept = *record;
    const auto direction = [&] {
        tov::Point3 d;
        light->GetPropertyValue(kTQLightDirectionProperty, &d, tun::Point3Type::kDataType);
        return d;
    };
    struct Case {
        const char* what;
        tov::Point3 start;
        tov::Point3 target;
    };
    // The first case changes nothing and shows that kept ends by themselves give the same result;
    // the others change the start, the target or both, as a comparison of only one end would miss
    // some of them.
    const Case cases[] = {
        {"the same ends", kept.swingStart, kept.swingTarget},
        {"a new start", tov::Point3{10.0f, 20.0f, 5.0f}, kept.swingTarget},
        {"a new target", kept.swingStart, tov::Point3{0.0f, 40.0f, 300.0f}},
        {"both new", tov::Point3{0.0f, 0.0f, 90.0f}, tov::Point3{45.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // The next frame from the kept ends' quaternions...
        *record = kept;
        record->swingStart = c.start;
        record->swingTarget = c.target;
        sequence->Update(1.0f / 30.0f);
        const tov::Point3 fromKept = direction();
        // ...and from a record that has none yet.
        *record = kept;
        record->swingStart = c.start;
        record->swingTarget = c.target;
        // Clearing the flag makes the next Update work out the quaternions from the start and
        // target again.
        record->swingEndsMade = false;
        sequence->Update(1.0f / 30.0f);
        const tov::Point3 fromFresh = direction();
        // Compares bytes, not values: with == a 0.0 would equal a -0.0 and a difference in the
        // last bit could be hidden by a tolerance.
        EXPECT_EQ(std::memcmp(&fromKept, &fromFresh, sizeof(tov::Point3)), 0)
            << c.what << ": " << fromKept.x << " " << fromKept.y << " " << fromKept.z << " against " << fromFresh.x
            << " " << fromFresh.y << " " << fromFresh.z;
    }
}

TEST_F(ShowLightBehaviorTest, AnXSwingOfALightWithAnAttachmentRotationCompletesAtOnce) {
    tun::EntityPtr swing = Behavior("SwingShow", 1);
    Set(swing, TQSLBehaviorRotation::kAxis, tov::utf8string("X"), tun::StringType::kDataType);
    Set(swing, TQSLBehaviorRotation::kPositiveLimit, 40u, tun::UInt32Type::kDataType);
    Drive(swing);
    // Written into the record after Drive, because Init is what loads the record. Any turn of the
    // attachment will do; here it is 15 degrees about y.
    system->GetRecord(0)->initialAttachmentRotation = tov::Point3{0.0f, 15.0f, 0.0f};
    sequence->Update(1.0f / 30.0f);
    // One frame of 1/30 s is far too short for a real swing of 40 degrees, so the behaviour
    // completed without moving.
    EXPECT_TRUE(sequence->IsFinished());
    // The start value is not a result the test accepts, so a read that wrote nothing would show up
    // as a failure.
    tov::Point3 d{-1.0f, -1.0f, -1.0f};
    light->GetPropertyValue(kTQLightDirectionProperty, &d, tun::Point3Type::kDataType);
    EXPECT_EQ(d, (tov::Point3{0.0f, 0.0f, 0.0f}));
}

TEST_F(ShowLightBehaviorTest, AnXSwingCompletesAtOnceWhenTheLoadedFirstAttachmentIsTurned) {
    tun::EntityPtr swing = Behavior("SwingShow", 1);
    Set(swing, TQSLBehaviorRotation::kAxis, tov::utf8string("X"), tun::StringType::kDataType);
    Set(swing, TQSLBehaviorRotation::kPositiveLimit, 40u, tun::UInt32Type::kDataType);
    light = Light("left");
    // Drive cannot be used here: the attachment has to be added after the light is made and before
    // Init loads it. The steps of Drive therefore follow by hand.
    Attach(light, "mount", tov::Point3{0.0f, 15.0f, 0.0f});
    sequenceEntity = Sequence({"left"}, {swing->GetID()});
    system->Init();
    Resolve(sequenceEntity);
    sequence = Part<TQSLSequence>(sequenceEntity);
    system->Update(0.0f);
    sequence->Update(1.0f / 30.0f);
    EXPECT_TRUE(sequence->IsFinished());
    // Completing at once must also leave the attachment's own rotation alone.
    EXPECT_EQ(AttachmentRotation(light, "mount"), (tov::Point3{0.0f, 15.0f, 0.0f}));
}

TEST_F(ShowLightBehaviorTest, ASwingTurnsTheAttachmentsWhoseAxisIsNotFixed) {
    tun::EntityPtr swing = ThirtyDegreeSwing(4.0f);
    light = Light("left");
    // "a" turns about z from its rest; "b" is fixed about z (its free x
    // flag does not count for a z swing); "c" says nothing and stays.
    Attach(light, "a", tov::Point3{10.0f, 20.0f, 5.0f});
    Attach(light, "b", tov::Point3{1.0f, 2.0f, 3.0f});
    Attach(light, "c", tov::Point3{4.0f, 5.0f, 6.0f});
    // Named variables, because the property calls take the address of the value.
    const bool no = false, yes = true;
    ASSERT_EQ(light->SetPropertyValueByKey(kTQLightFixedRotationZProperty, "a", &no, tun::BooleanType::kDataType),
              tun::PropertyResult_Ok);
    light->SetPropertyValueByKey(kTQLightFixedRotationZProperty, "b", &yes, tun::BooleanType::kDataType);
    light->SetPropertyValueByKey(kTQLightFixedRotationXProperty, "b", &no, tun::BooleanType::kDataType);
    sequenceEntity = Sequence({"left"}, {swing->GetID()});
    system->Init();
    Resolve(sequenceEntity);
    sequence = Part<TQSLSequence>(sequenceEntity);
    system->Update(0.0f);
    bool sawPositive = false, sawNegative = false;
    int frames = 0;
    while (!sequence->IsFinished() && frames < 2000) {
        sequence->Update(1.0f / 30.0f);
        const float a = system->GetRecord(0)->swingAngle;
        sawPositive = sawPositive || a > 1.0f;
        sawNegative = sawNegative || a < -1.0f;
        // The attachment turns against the swing angle: from its rest at 5 degrees, an angle of 30
        // gives -25, stored as 335. fmod keeps the sign of its first operand, hence the correction
        // on the next line.
        float expected = std::fmod(5.0f - a, 360.0f);
        if (expected < 0.0f) expected += 360.0f;
        const tov::Point3 turned = AttachmentRotation(light, "a");
        ASSERT_NEAR(turned.z, expected, 1e-3f) << "frame " << frames << " angle " << a;
        // The other two axes are compared exactly, since a z swing should pass them through and
        // not calculate them again.
        ASSERT_EQ(turned.x, 10.0f);
        ASSERT_EQ(turned.y, 20.0f);
        ++frames;
    }
    EXPECT_TRUE(sequence->IsFinished());
    // Without these two checks a swing that never left its rest would pass all the comparisons in
    // the loop.
    EXPECT_TRUE(sawPositive);
    EXPECT_TRUE(sawNegative);
    EXPECT_EQ(AttachmentRotation(light, "a").z, 5.0f);  // back at rest
    EXPECT_EQ(AttachmentRotation(light, "b"), (tov::Point3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(AttachmentRotation(light, "c"), (tov::Point3{4.0f, 5.0f, 6.0f}));
}

TEST_F(ShowLightBehaviorTest, ANegativeSwingRateCountsAsZero) {
    float angles[2] = {};
    const float rates[2] = {-4.0f, 0.0f};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(rates[k]);
        // Each round starts from an empty system, so record 0 is the light that Drive makes in
        // that round.
        system->Clear();
        tun::EntityPtr swing = Behavior("SwingShow", 1);
        Set(swing, TQSLBehaviorRotation::kPositiveLimit, 30u, tun::UInt32Type::kDataType);
        Set(swing, TQSLBehaviorRotation::kSwingRate, rates[k], tun::Float32Type::kDataType);
        Drive(swing);
        for (int i = 0; i < 30; ++i) sequence->Update(1.0f / 30.0f);
        angles[k] = system->GetRecord(0)->swingAngle;
    }
    // Even a rate of zero moves the light within this second. The check keeps the comparison below
    // from passing only because both angles stayed at zero.
    EXPECT_GT(angles[1], 0.0f);
    EXPECT_FLOAT_EQ(angles[0], angles[1]);
}

TEST_F(ShowLightBehaviorTest, AnimationsPlayTheirListInTheOrderAdded) {
    tun::EntityPtr animation = Behavior("AnimationShow", 1);
    // Playing times in seconds. `again` is deliberately far from 0.5: if setting "spin" a second
    // time replaced its time, idle would not begin in the third frame.
    const float idle = 2.0f, spin = 0.5f, again = 9.0f;
    ASSERT_EQ(animation->SetPropertyValueByKey(TQSLBehaviorAnimation::kAnimationSequences, "spin", &spin,
                                               tun::Float32Type::kDataType), tun::PropertyResult_Ok);
    // "idle" joins after "spin" although it sorts first; setting "spin" again changes nothing.
    animation->SetPropertyValueByKey(TQSLBehaviorAnimation::kAnimationSequences, "idle", &idle,
                                     tun::Float32Type::kDataType);
    animation->SetPropertyValueByKey(TQSLBehaviorAnimation::kAnimationSequences, "spin", &again,
                                     tun::Float32Type::kDataType);
    Drive(animation);
    // Fetched after Drive, since the record exists only once Init has loaded the light.
    TQShowLightRecord& record = *system->GetRecord(0);
    sequence->Update(0.25f);
    EXPECT_EQ(record.animationSequence, 9u);  // spin first
    for (int i = 0; i < 2; ++i) sequence->Update(0.25f);
    EXPECT_EQ(record.animationSequence, 7u);  // 0.5 s of spin, then idle
    // Together with the single Update after the check this makes eight steps of 0.25 s, exactly
    // the 2 s that idle lasts. After seven the cycle must still be open.
    for (int i = 0; i < 7; ++i) sequence->Update(0.25f);
    EXPECT_FALSE(sequence->IsFinished());
    sequence->Update(0.25f);  // 2 s of idle: the cycle is done, idle keeps playing
    EXPECT_TRUE(sequence->IsFinished());
    EXPECT_EQ(record.animationSequence, 7u);
    // No entry is in progress once the cycle is over, although the light keeps the last sequence.
    EXPECT_EQ(record.animationEntry, -1);
}

TEST_F(ShowLightBehaviorTest, AnEmptyAnimationListDoesNothing) {
    Drive(Behavior("AnimationShow", 1));
    for (int i = 0; i < 10; ++i) sequence->Update(0.25f);
    // With no entry there is no cycle to complete, so a sequence holding such a behaviour stays
    // unfinished however long it runs.
    EXPECT_FALSE(sequence->IsFinished());
    EXPECT_EQ(system->GetRecord(0)->animationSequence, kTQNoAnimationSequence);
    EXPECT_EQ(system->GetRecord(0)->animationEntry, -1);
}

}  // namespace
