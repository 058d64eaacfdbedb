// Controller sequences: activation and easing, the ease and transition
// windows, text keys across wraps with their manager times, key times
// ahead, pausing, ranking, and the divisions by a frequency of 0.
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/sequences/KyControllerSequence.h"
#include "engine/animation/tests/AnimationTestSupport.h"

namespace animtest {
namespace {

// Marks "no value" wherever a frame or a time is expected, so the tests compare it exactly instead
// of within a tolerance.
constexpr float INV = KyControllerSequence::INV;

// Stands in for the manager that a sequence plays under. The pose binding is real because Play
// adds the clip's evaluators to it; the palette, the scratch sizes and the applied-pose query
// answer null, 0 or false. The fixture owns the host and passes its address to Start, so sequences
// are used within the life of the test.
class Host : public KyControllerSequence::Host {
public:
    Host() { m_spBinding = new KyPoseBinding(nullptr, KyFixedString(), false); }
    KyPoseBinding* GetPoseBinding() const override { return m_spBinding; }
    KyAVObjectPalette* GetPalette() const override { return nullptr; }
    const KyFixedString& GetAccumRootName() const override { return m_kRoot; }
    uint32_t GetLargestScratchPadSize() const override { return 0; }
    uint32_t GetLargestUniqueBasisCount() const override { return 0; }
    bool HasPoseBeenApplied(float) const override { return false; }

    KyPointer<KyPoseBinding> m_spBinding;
    KyFixedString m_kRoot;
};

// Records every key it is told about.
class Recorder : public KyControllerSequence::TextKeyCallback {
public:
    // The time is the one the sequence reports for the key, which is not the clip time once the
    // clip has wrapped. A text that does not exist is stored as "", since a std::string must not
    // be built from a null pointer.
    void OnTextKey(KyControllerSequence*, KyTextKeyMatch*, const KyFixedString& text, float time) override {
        keys.emplace_back(text.Exists() ? text.GetText() : "", time);
    }
    std::vector<std::pair<std::string, float>> keys;
};

// Accepts every text.
class AnyKey : public KyTextKeyMatch {
public:
    AnyKey() : KyTextKeyMatch(KyFixedString()) {}
    bool IsKeyMatch(const KyFixedString& text) override {
        m_kLastMatch = text;
        return true;
    }
};

// Builds a clip with one evaluator, tagged "Arm", that holds the constant 0.5, plus the given text
// keys. The constant lets a test recognise the clip's value in the pose buffer. The callers list
// their keys in ascending time.
KyPointer<KySequenceData> Clip(float duration, uint32_t cycle,
                               std::initializer_list<std::pair<const char*, float>> keys) {
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString("clip"));
    data->SetDuration(duration);
    data->SetCycleType(cycle);
    KyPointer<KyEvaluator> evaluator = new KyConstFloatEvaluator(0.5f);
    evaluator->SetIDTag(KyFixedString("Arm"), KyFixedString(), KyFixedString("KyAlphaController"),
                        KyFixedString(), KyFixedString());
    data->AddEvaluator(evaluator);
    std::vector<KyTextKey> list;
    for (const auto& [text, time] : keys) list.push_back({time, KyFixedString(text)});
    KyPointer<KyTextKeyExtraData> textKeys = new KyTextKeyExtraData();
    textKeys->SetKeys(list.data(), static_cast<uint32_t>(list.size()));
    data->SetTextKeys(textKeys);
    return data;
}

class ControllerSequenceTest : public AnimationTest {
protected:
    // Adds the clip's evaluators to the host's binding before starting the sequence on that same
    // host. With easeIn at 0 the sequence is ANIMATING straight away; a positive easeIn leaves it
    // in EASEIN. The same clip may be played more than once in a test, which adds its evaluators
    // again.
    KyPointer<KyControllerSequence> Play(KySequenceData* data, float easeIn = 0.0f, float frequency = -1.0f,
                                         float destinationFrame = INV) {
        std::vector<KyEvaluator*> raw;
        for (uint32_t i = 0; i < data->GetEvaluatorCount(); ++i) raw.push_back(data->GetEvaluatorAt(i));
        EXPECT_TRUE(m_host.m_spBinding->AddBindings(raw.data(), static_cast<uint32_t>(raw.size()), nullptr));
        KyPointer<KyControllerSequence> sequence = new KyControllerSequence();
        EXPECT_TRUE(sequence->Start(&m_host, data, 1, 0, 1.0f, easeIn, nullptr, frequency, destinationFrame,
                                    false, false, false, 0.0f));
        return sequence;
    }
    Host m_host;
};

TEST_F(ControllerSequenceTest, EasingInOutAndInterruptingAnEase) {
    KyPointer<KySequenceData> clip = Clip(1.0f, KySequenceData::LOOP, {});
    KyPointer<KyControllerSequence> now = Play(clip);
    EXPECT_EQ(now->GetState(), KyControllerSequence::ANIMATING);
    now->Update(0.0f, 0, true, true);
    EXPECT_EQ(now->GetEaseSpinner(), 1.0f);
    EXPECT_EQ(now->GetTransitionSpinner(), 1.0f);
    // The clip's constant arrives in the pose buffer unscaled: neither the weight nor the spinners
    // are multiplied into it here.
    EXPECT_FLOAT_EQ(*static_cast<float*>(now->GetPoseBuffer()->GetItems(2)), 0.5f);

    // Told to ease out before its ease-in began: it stops at the next update.
    KyPointer<KyControllerSequence> unstarted = Play(clip, 1.0f);
    EXPECT_EQ(unstarted->GetState(), KyControllerSequence::EASEIN);
    EXPECT_TRUE(unstarted->Deactivate(1.0f, false, false, true));
    EXPECT_EQ(unstarted->GetState(), KyControllerSequence::EASEOUT);
    unstarted->Update(0.0f, 0, true, true);
    EXPECT_EQ(unstarted->GetState(), KyControllerSequence::INACTIVE);
    // The sequence is already inactive, so there is nothing to ease out and the call reports
    // false.
    EXPECT_FALSE(unstarted->Deactivate(1.0f, false, false, true));

    // An ease-in at 0.25 turned into a 2 s ease-out ends 0.5 s later.
    KyPointer<KyControllerSequence> easing = Play(clip, 1.0f);
    easing->Update(0.0f, 0, true, true);
    easing->Update(0.25f, 0, true, true);
    ASSERT_FLOAT_EQ(easing->GetEaseSpinner(), 0.25f);
    EXPECT_TRUE(easing->Deactivate(2.0f, false, false, true));
    easing->Update(0.25f, 0, true, true);
    // The new ease-out takes over at the strength reached so far. A spinner of 0.25 is a quarter
    // of the full range, so a quarter of the 2 s remains: 0.25 + 0.25 * 2 = 0.75. Without this the
    // spinner would jump to 1 at the moment of the call.
    EXPECT_FLOAT_EQ(easing->GetEaseEndTime(), 0.75f);
    EXPECT_FLOAT_EQ(easing->GetEaseSpinner(), 0.25f);
    easing->Update(0.5f, 0, true, true);
    // At 0.5 there are 0.25 s left of a 2 s ease: 0.25 / 2 = 0.125.
    EXPECT_FLOAT_EQ(easing->GetEaseSpinner(), 0.125f);
    easing->Update(0.75f, 0, true, true);
    EXPECT_EQ(easing->GetState(), KyControllerSequence::INACTIVE);
}

TEST_F(ControllerSequenceTest, TextKeysAcrossTwoWrapsFireOncePerPassWithTheirManagerTimes) {
    KyPointer<KySequenceData> clip =
        Clip(1.0f, KySequenceData::LOOP, {{"start", 0.0f}, {"hit", 0.25f}, {"mid", 0.5f}, {"late", 0.95f}});
    KyPointer<KyControllerSequence> sequence = Play(clip);
    Recorder recorder;
    sequence->AddTextKeyCallback(&recorder, new AnyKey());

    struct Step {
        // The time is handed to Update, and the keys are those expected from that one call, in
        // firing order.
        float time;
        std::vector<std::pair<std::string, float>> keys;
    };
    const Step steps[] = {
        // The first update includes its start.
        {0.0f, {{"start", 0.0f}}},
        {0.9f, {{"hit", 0.25f}, {"mid", 0.5f}}},
        // (0.9, 1], then the whole cycle [0, 1] once, then [0, 0.3].
        {2.3f,
         {{"late", 0.95f}, {"start", 1.0f}, {"hit", 1.25f}, {"mid", 1.5f}, {"late", 1.95f}, {"start", 2.0f},
          {"hit", 2.25f}}},
        // A key at the previous clip time does not fire again.
        {2.3f, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        // Each step is judged on its own keys, while the sequence keeps its state from step to
        // step. The order of the steps therefore matters.
        recorder.keys.clear();
        sequence->Update(step.time, 0, true, true);
        // Stops here on a mismatch, because the loop below indexes both lists by the expected
        // size.
        ASSERT_EQ(recorder.keys.size(), step.keys.size());
        for (size_t i = 0; i < step.keys.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(recorder.keys[i].first, step.keys[i].first);
            // The reported time is the key's time plus the whole cycles before it, for example 1 +
            // 0.95 = 1.95 for the second "late". That sum is rounded, hence the tolerance. "start"
            // shows up at 1.0 and 2.0 once each, although those instants both end one cycle and
            // begin the next.
            EXPECT_NEAR(recorder.keys[i].second, step.keys[i].second, 1e-5f);
        }
    }
}

TEST_F(ControllerSequenceTest, AClipWithoutLengthIsOnePassOverItsKeys) {
    KyPointer<KySequenceData> clip = Clip(0.0f, KySequenceData::LOOP, {{"only", 0.0f}});
    KyPointer<KyControllerSequence> sequence = Play(clip);
    Recorder recorder;
    sequence->AddTextKeyCallback(&recorder, new AnyKey());
    sequence->Update(0.0f, 0, true, true);
    // With a length of 0 the clip time stays at 0 however far the manager time moves, so the key
    // at 0 fires in the first update and not in the later two.
    sequence->Update(1.0f, 0, true, true);
    sequence->Update(5.0f, 0, true, true);
    ASSERT_EQ(recorder.keys.size(), 1u);
    EXPECT_EQ(recorder.keys[0].second, 0.0f);
    EXPECT_EQ(sequence->GetLastScaledTime(), 0.0f);
}

TEST_F(ControllerSequenceTest, TheNextKeyIsInTheNextCycleWhenLoopingAndNeverWhenClamped) {
    struct Case {
        uint32_t cycle;
        float expected;
    };
    const Case cases[] = {{KySequenceData::LOOP, 1.25f}, {KySequenceData::CLAMP, INV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycle);
        KyPointer<KySequenceData> clip = Clip(1.0f, c.cycle, {{"hit", 0.25f}, {"late", 0.95f}});
        KyPointer<KyControllerSequence> sequence = Play(clip);
        sequence->Update(0.0f, 0, true, true);
        sequence->Update(0.9f, 0, true, true);
        // At 0.9 the key at 0.25 has gone by. A looping clip meets it again at 1 + 0.25 = 1.25; a
        // clamped one stays at its end and gives INV. "late" at 0.95 is still ahead in this pass,
        // so both cycle types agree on it.
        const float at = sequence->GetTimeAt(KyFixedString("hit"), 0.9f);
        if (c.expected == INV) EXPECT_EQ(at, INV);
        else EXPECT_NEAR(at, c.expected, 1e-5f);
        EXPECT_NEAR(sequence->GetTimeAt(KyFixedString("late"), 0.9f), 0.95f, 1e-5f);
        EXPECT_EQ(sequence->GetTimeAt(KyFixedString("absent"), 0.9f), INV);
    }
}

TEST_F(ControllerSequenceTest, APauseShiftsOffsetAndEaseWindow) {
    KyPointer<KySequenceData> clip = Clip(4.0f, KySequenceData::LOOP, {});
    KyPointer<KyControllerSequence> sequence = Play(clip, 1.0f);
    sequence->Update(0.0f, 0, true, true);
    sequence->Update(0.5f, 0, true, true);
    ASSERT_FLOAT_EQ(sequence->GetEaseSpinner(), 0.5f);
    // The last update was at 0.5 and time resumes at 10.5, so the pause lasted 10 s. The offset
    // drops by 10 and the ease window moves from [0, 1] to [10, 11], which lets clip and ease
    // continue where they stopped.
    sequence->AdjustTimeForPause(10.5f);
    EXPECT_FLOAT_EQ(sequence->GetOffset(), -10.0f);
    EXPECT_FLOAT_EQ(sequence->GetEaseStartTime(), 10.0f);
    EXPECT_FLOAT_EQ(sequence->GetEaseEndTime(), 11.0f);
    sequence->Update(10.75f, 0, true, true);
    EXPECT_FLOAT_EQ(sequence->GetEaseSpinner(), 0.75f);
    // The local time is 10.75 - 10 = 0.75, the same as if no pause had taken place.
    EXPECT_FLOAT_EQ(sequence->GetLastScaledTime(), 0.75f);
}

TEST_F(ControllerSequenceTest, AFrequencyOfZeroGivesNoDestinationFrameAndNoKeyTime) {
    KyPointer<KySequenceData> clip = Clip(1.0f, KySequenceData::LOOP, {{"hit", 0.25f}});
    KyPointer<KyControllerSequence> stopped = Play(clip, 0.0f, 0.0f, 0.5f);
    // A frame becomes local time by dividing by the frequency. With a frequency of 0 there is no
    // such time, and the requested 0.5 gives INV rather than an infinity.
    EXPECT_EQ(stopped->GetDestinationFrame(), INV);
    stopped->Update(0.0f, 0, true, true);
    stopped->Update(1.0f, 0, true, true);
    EXPECT_EQ(stopped->GetLastScaledTime(), 0.0f);
    // Local time stands still at 0, so the key at 0.25 is not reached at any manager time.
    EXPECT_EQ(stopped->GetTimeAt(KyFixedString("hit"), 1.0f), INV);
    // Holding at its frame: none to hold at.
    EXPECT_TRUE(stopped->Deactivate(1.0f, true, true, false));
    EXPECT_EQ(stopped->GetDestinationFrame(), INV);

    // At frequency 2 a frame of 0.5 is 0.25 s of local time; INV stays INV.
    KyPointer<KyControllerSequence> fast = Play(clip, 0.0f, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(fast->GetDestinationFrame(), 0.25f);
    KyPointer<KyControllerSequence> none = Play(clip, 0.0f, 2.0f, INV);
    EXPECT_EQ(none->GetDestinationFrame(), INV);
    // Weights and frequencies from code must be numbers.
    EXPECT_FALSE(fast->SetWeight(std::nanf("")));
    EXPECT_FALSE(fast->SetFrequency(INFINITY));
    EXPECT_FLOAT_EQ(fast->GetFrequency(), 2.0f);
}

TEST_F(ControllerSequenceTest, RankingPutsAdditiveThenPriorityThenEaseAndWeight) {
    KyPointer<KySequenceData> clip = Clip(1.0f, KySequenceData::LOOP, {});
    KyPointer<KyControllerSequence> a = Play(clip);
    KyPointer<KyControllerSequence> b = Play(clip);
    a->Update(0.0f, 0, true, true);
    b->Update(0.0f, 0, true, true);
    ASSERT_TRUE(b->SetWeight(0.5f));
    // Both have priority 0 and are fully eased in, so the weight decides: 1 against 0.5.
    EXPECT_TRUE(a->HasHigherRankThan(*b));
    EXPECT_FALSE(b->HasHigherRankThan(*a));
    ASSERT_TRUE(b->Deactivate(0.0f, false, false, false));
    // Restarted with priority 3 and still at weight 0.5, b now outranks a. Priority is compared
    // before weight.
    ASSERT_TRUE(b->Activate(3, 0.5f, 0.0f, nullptr, INV, false, false));
    EXPECT_TRUE(b->HasHigherRankThan(*a));
    // An additive one ranks above any priority.
    KyPointer<KyControllerSequence> additive = new KyControllerSequence();
    // Started directly because Play passes false for the additive flag. The priority of -5 is
    // below that of both others, so ranking first can come from nothing but being additive.
    ASSERT_TRUE(additive->Start(&m_host, clip, 2, -5, 1.0f, 0.0f, nullptr, -1.0f, INV, false, false, true, 0.0f));
    EXPECT_TRUE(additive->IsAdditive());
    EXPECT_TRUE(additive->HasHigherRankThan(*b));
    EXPECT_FALSE(b->HasHigherRankThan(*additive));
    ASSERT_TRUE(b->Deactivate(0.0f, false, false, false));
    // Once inactive, b falls below the animating a, although it was last activated with the higher
    // priority.
    EXPECT_FALSE(b->HasHigherRankThan(*a));
    EXPECT_TRUE(a->HasHigherRankThan(*b));
}

}  // namespace
}  // namespace animtest
