// Buses: the master bus, children, volumes for the voices and the lower
// engine, ducks that glide, hold, recover and floor, and the bank item.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "NodeFakes.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/objects/Bus.h"
#include "audio/engine/objects/InternalActions.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

// What reached the lower engine's bus setters.
struct BusLowerCall {
    const char* what;
    CAuAudioNode* bus;
    float value;
    uint32_t mask;
};
std::vector<BusLowerCall> g_busLowerCalls;

const AuBusLowerEngine kBusRecorder{
    [](CAuAudioNode* bus, float dB) {
        g_busLowerCalls.push_back({"set volume", bus, dB, 0});
    },
    [](CAuAudioNode* bus, float dB) {
        g_busLowerCalls.push_back({"add volume", bus, dB, 0});
    },
    [](CAuAudioNode* bus, float dB) {
        g_busLowerCalls.push_back({"set lfe", bus, dB, 0});
    },
    [](CAuAudioNode* bus, float dB) {
        g_busLowerCalls.push_back({"add lfe", bus, dB, 0});
    },
    [](CAuAudioNode* bus, uint32_t bits, uint32_t mask) {
        g_busLowerCalls.push_back({"bypass", bus, static_cast<float>(bits), mask});
    },
    [](CAuAudioNode* bus, uint32_t slot) {
        g_busLowerCalls.push_back({"effect", bus, static_cast<float>(slot), 0});
    }};

struct BusRecoveryPost {
    AuUniqueID bus;
    uint32_t delay;
    uint32_t ticket;
};
std::vector<BusRecoveryPost> g_busRecoveryPosts;
AURESULT g_busRecoveryAnswer = AU_Success;

AURESULT RecordBusRecovery(AuUniqueID bus, uint32_t delay, uint32_t ticket) {
    g_busRecoveryPosts.push_back({bus, delay, ticket});
    return g_busRecoveryAnswer;
}

struct BusDuckBytes {
    uint32_t target;
    float volume;
    int32_t fadeOutMs;
    int32_t fadeInMs;
    uint8_t curve;
};

// A bus item's body after its id, as the bank writer writes it.
std::vector<uint8_t> BusBody(uint32_t parent, float volume, uint32_t recoveryMs, float maxDuck,
                             const std::vector<BusDuckBytes>& ducks) {
    bankgen::BusDescription bus;
    bus.id = 1;
    bus.parentBusId = parent;
    bus.params.volume = volume;
    bus.recoveryMs = recoveryMs;
    bus.maxDuckVolume = maxDuck;
    for (const BusDuckBytes& duck : ducks) {
        bus.ducks.push_back(
            bankgen::Duck{duck.target, duck.volume, duck.fadeOutMs, duck.fadeInMs, duck.curve});
    }
    return bankgen::BusItem(bus, false).body;
}

class Buses : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        g_busLowerCalls.clear();
        g_busRecoveryPosts.clear();
        g_busRecoveryAnswer = AU_Success;
        AuSetBusLowerEngine(&kBusRecorder);
        AuSetPostDuckRecovery(RecordBusRecovery);
    }
    void TearDown() override {
        NodeServicesTest::TearDown();
        AuSetBusLowerEngine(nullptr);
        AuInstallBusDuckRecovery(false);
    }
    CAuBus* Bus(AuUniqueID id) { return Make<CAuBus>(id); }
    // Reads a body from a copy of exactly its bytes, so a read past them is
    // caught.
    static AURESULT Read(CAuBus& bus, const std::vector<uint8_t>& body) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[body.size() + 1]);
        std::copy(body.begin(), body.end(), copy.get());
        AuItemCursor cursor(copy.get(), static_cast<uint32_t>(body.size()));
        return bus.SetInitialValues(cursor, false);
    }
    static void Deactivate(CAuAudioNode* node) {
        AuCountingRecord record;
        node->DecrementPlayCount(record);
    }
    // The volume deltas a node below the bus heard.
    static float HeardVolume(const TestActor& actor) {
        float sum = 0.0f;
        for (const TestActor::Param& each : actor.params) {
            if (each.kind == AuParamVolume) sum += each.value;
        }
        return sum;
    }
};

}  // namespace

TEST_F(Buses, TheFirstBusIsTheMasterUntilItGoes) {
    CAuBus* first = CAuBus::Create(1);
    held.push_back(first);
    CAuBus* second = CAuBus::Create(2);
    held.push_back(second);
    EXPECT_TRUE(first->IsMasterBus());
    EXPECT_FALSE(second->IsMasterBus());
    // The master's stage applies its volume: the buses below leave it out.
    ASSERT_EQ(first->AddChild(2), AU_Success);
    first->SetBusVolume(-6.0f);
    second->SetBusVolume(-1.0f);
    EXPECT_TRUE(first->IsMixedSeparately());
    EXPECT_FALSE(second->IsMixedSeparately());
    EXPECT_FLOAT_EQ(second->GetVolume(0), -1.0f);
    EXPECT_EQ(second->GetMixingBus(), nullptr);
    ASSERT_FALSE(g_busLowerCalls.empty());
    EXPECT_STREQ(g_busLowerCalls.back().what, "add volume");
    EXPECT_EQ(g_busLowerCalls.back().bus, first);
    Drop(first);
    CAuAudioNode* master = AuGetMasterBusAndAddRef();
    EXPECT_EQ(master, nullptr);
    if (master != nullptr) master->Release();
}

TEST_F(Buses, ChildrenThatCannotJoinAreRefused) {
    CAuBus* bus = Bus(1);
    CAuBus* other = Bus(2);
    TestActor* sound = Actor(10);
    ASSERT_EQ(other->AddChild(sound->ID()), AU_Success);
    EXPECT_EQ(sound->OutputBus(), other);
    struct Row {
        AuUniqueID child;
        AURESULT result;
    };
    for (const Row row : {Row{0, AU_InvalidID}, Row{99, AU_IDNotFound},
                          Row{1, AU_CannotAddItselfAsAChild}, Row{10, AU_ChildAlreadyHasAParent}}) {
        SCOPED_TRACE(row.child);
        EXPECT_EQ(bus->AddChild(row.child), row.result);
    }
    EXPECT_EQ(bus->GetChildCount(), 0u);
    // A bus joins as a child bus: its output bus is the parent.
    ASSERT_EQ(bus->AddChild(2), AU_Success);
    EXPECT_EQ(other->OutputBus(), bus);
    EXPECT_EQ(bus->RemoveChild(2), AU_Success);
    EXPECT_EQ(other->OutputBus(), nullptr);
    EXPECT_EQ(bus->RemoveChild(2), AU_Success);
    EXPECT_EQ(bus->GetChildCount(), 0u);
}

// A voice below two buses gathers both; a bus with an effect keeps its
// volume, and its parent's, for the lower engine.
TEST_F(Buses, VoicesTakeTheVolumesOfBusesNotMixedApart) {
    CAuBus* top = Bus(1);
    CAuBus* middle = Bus(2);
    TestActor* sound = Actor(10);
    ASSERT_EQ(top->AddChild(2), AU_Success);
    ASSERT_EQ(middle->AddChild(10), AU_Success);
    top->SetBusVolume(-3.0f);
    middle->SetBusVolume(-2.0f);
    middle->SetBusPitch(100.0f);
    AuAudioParams params;
    ASSERT_EQ(sound->GetAudioParameters(params, AuMaskAll, nullptr, kAll, false, nullptr, true),
              AU_Success);
    EXPECT_FLOAT_EQ(params.volume, -5.0f);
    EXPECT_FLOAT_EQ(params.pitch, 100.0f);
    EXPECT_FLOAT_EQ(middle->GetVolume(0), -5.0f);

    ASSERT_EQ(middle->SetFx(0, 500, false), AU_Success);
    ASSERT_TRUE(middle->IsMixedSeparately());
    EXPECT_EQ(sound->GetMixingBus(), middle);
    params = AuAudioParams{};
    ASSERT_EQ(sound->GetAudioParameters(params, AuMaskAll, nullptr, kAll, false, nullptr, true),
              AU_Success);
    EXPECT_FLOAT_EQ(params.volume, 0.0f);
    EXPECT_FLOAT_EQ(params.pitch, 100.0f);
    // A top mixed apart too is left to its own stage, unless mode 1 asks.
    ASSERT_EQ(top->SetFx(1, 501, false), AU_Success);
    EXPECT_FLOAT_EQ(middle->GetVolume(0), -2.0f);
    EXPECT_FLOAT_EQ(middle->GetVolume(1), -5.0f);
}

TEST_F(Buses, ChangesOfABusMixedApartReachTheLowerEngine) {
    CAuBus* bus = Bus(1);
    TestActor* sound = Actor(10);
    ASSERT_EQ(bus->AddChild(10), AU_Success);
    Activate(sound);
    ASSERT_EQ(bus->SetFx(0, 500, false), AU_Success);
    g_busLowerCalls.clear();
    bus->SetBusVolume(-6.0f);
    bus->SetBusLFE(-4.0f);
    bus->RecalcNotification();
    bus->BypassFxNotification(1, 1, kAll, nullptr);
    bus->UpdateFxNotification(2);
    ASSERT_EQ(g_busLowerCalls.size(), 6u);
    const std::vector<std::pair<std::string, float>> expected{
        {"add volume", -6.0f}, {"add lfe", -4.0f}, {"set volume", -6.0f},
        {"set lfe", -4.0f},    {"bypass", 1.0f},   {"effect", 2.0f}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_busLowerCalls[i].what, expected[i].first);
        EXPECT_EQ(g_busLowerCalls[i].bus, bus);
        EXPECT_FLOAT_EQ(g_busLowerCalls[i].value, expected[i].second);
    }
    // The voices below hear nothing of it: the stage applies it.
    EXPECT_FLOAT_EQ(HeardVolume(*sound), 0.0f);
    EXPECT_TRUE(sound->bypass.empty());
}

// The ducker's first sound glides the target down along the duck's curve
// over its fade-out; the last one glides it back over the fade-in. The
// voices below the target hear every step.
TEST_F(Buses, DucksGlideDownAndBackAlongTheirCurve) {
    for (AuCurveInterpolation curve : {AuCurveInterpolation_Linear, AuCurveInterpolation_Exp1}) {
        SCOPED_TRACE(curve);
        CAuBus* music = Bus(1);
        CAuBus* voice = Bus(2);
        TestActor* song = Actor(10);
        ASSERT_EQ(music->AddChild(10), AU_Success);
        Activate(song);
        ASSERT_EQ(voice->AddDuck(1, -12.0f, 100, 50, curve), AU_Success);
        Activate(voice);
        EXPECT_EQ(voice->GetDuckState(), CAuBus::Ducking);
        Step(10);  // half of 20 frames of 5 ms
        EXPECT_NEAR(music->DuckOf(2), AuCurves::Interpolate(0.5f, 0.0f, -12.0f, curve), 1e-4f);
        EXPECT_NEAR(HeardVolume(*song), music->DuckOf(2), 1e-4f);
        Step(10);
        EXPECT_FLOAT_EQ(music->DuckOf(2), -12.0f);
        EXPECT_FLOAT_EQ(music->GetVolume(0), -12.0f);
        // A second sound changes nothing; the last one leaving starts the way
        // back, at once without a recovery time.
        Activate(voice);
        Deactivate(voice);
        EXPECT_EQ(voice->GetDuckState(), CAuBus::Ducking);
        Deactivate(voice);
        EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckIdle);
        EXPECT_TRUE(g_busRecoveryPosts.empty());
        Step(10);
        EXPECT_FLOAT_EQ(music->DuckOf(2), 0.0f);
        EXPECT_NEAR(HeardVolume(*song), 0.0f, 1e-4f);
        Deactivate(song);
        Drop(song);
        Drop(voice);
        Drop(music);
    }
}

// With a recovery time the duck holds where its glide is until the recovery
// action ends it; a sound starting meanwhile ducks again and the late action
// changes nothing, nor does it end the recovery of a later stop.
TEST_F(Buses, ARecoveryHoldsTheDuckUntilItsActionRuns) {
    CAuBus* music = Bus(1);
    CAuBus* voice = Bus(2);
    ASSERT_EQ(Read(*voice, BusBody(0, 0.0f, 500, -96.3f, {{1, -10.0f, 100, 50, 4}})), AU_Success);
    EXPECT_EQ(voice->RecoverySamples(), 24000u);
    Activate(voice);
    Step(10);
    Deactivate(voice);
    ASSERT_EQ(g_busRecoveryPosts.size(), 1u);
    EXPECT_EQ(g_busRecoveryPosts[0].bus, 2u);
    EXPECT_EQ(g_busRecoveryPosts[0].delay, 24000u);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckHolding);
    Step(10);
    EXPECT_NEAR(music->DuckOf(2), -5.0f, 1e-4f);

    Activate(voice);
    Step(20);
    EXPECT_FLOAT_EQ(music->DuckOf(2), -10.0f);
    voice->EndRecovery(g_busRecoveryPosts[0].ticket);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::Ducking);

    // The first stop's recovery, late, does not end the second's.
    Deactivate(voice);
    ASSERT_EQ(g_busRecoveryPosts.size(), 2u);
    voice->EndRecovery(g_busRecoveryPosts[0].ticket);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckHolding);
    voice->EndRecovery(g_busRecoveryPosts[1].ticket);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckIdle);
    Step(5);
    EXPECT_NEAR(music->DuckOf(2), -5.0f, 1e-4f);
    Step(5);
    EXPECT_FLOAT_EQ(music->DuckOf(2), 0.0f);

    // The engine's ducking release ends a holding bus's recovery.
    AuInstallBusDuckRecovery(true);
    AuSetPostDuckRecovery(RecordBusRecovery);
    Activate(voice);
    Deactivate(voice);
    ASSERT_EQ(voice->GetDuckState(), CAuBus::DuckHolding);
    CAuActionDuckingRelease* release =
        CAuActionDuckingRelease::Create(2, 0, g_busRecoveryPosts.back().ticket);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->Execute(AuActionContext{}), AU_Success);
    release->Release();
    EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckIdle);

    // A recovery that cannot be posted lets go at once.
    g_busRecoveryAnswer = AU_Fail;
    Activate(voice);
    Deactivate(voice);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckIdle);
}

TEST_F(Buses, DucksNeverTakeATargetBelowItsFloor) {
    CAuBus* target = Bus(1);
    struct Row {
        float floor;
        float total;
    };
    for (const Row row : {Row{-96.3f, -96.3f}, Row{-20.0f, -20.0f}, Row{-200.0f, -120.0f}}) {
        SCOPED_TRACE(row.floor);
        ASSERT_EQ(Read(*target, BusBody(0, 0.0f, 0, row.floor, {})), AU_Success);
        ASSERT_EQ(target->Duck(7, -60.0f, 0, AuCurveInterpolation_Linear), AU_Success);
        ASSERT_EQ(target->Duck(8, -60.0f, 0, AuCurveInterpolation_Linear), AU_Success);
        EXPECT_FLOAT_EQ(target->DuckTotal(), row.total);
        EXPECT_FLOAT_EQ(target->GetVolume(0), row.total);
        target->Unduck(7, 0, AuCurveInterpolation_Linear);
        target->Unduck(8, 0, AuCurveInterpolation_Linear);
        EXPECT_FLOAT_EQ(target->DuckTotal(), 0.0f);
    }
}

TEST_F(Buses, ABusGoingWhileItDucksLetsItsTargetsRecover) {
    CAuBus* music = Bus(1);
    CAuBus* voice = Bus(2);
    ASSERT_EQ(voice->AddDuck(1, -10.0f, 0, 0, AuCurveInterpolation_Linear), AU_Success);
    Activate(voice);
    EXPECT_FLOAT_EQ(music->DuckOf(2), -10.0f);
    Drop(voice);
    EXPECT_FLOAT_EQ(music->DuckOf(2), 0.0f);
}

// The item: the parent bus links, the ducks are listed, and items cut short
// or naming an unknown parent are refused.
TEST_F(Buses, InstanceLimitsChangeForEveryObjectAndFromGameParametersOnlyWhenSet) {
    CAuBus* bus = Bus(1);
    // Neither a limit for one object nor a game parameter sets a limit the
    // bus does not have.
    bus->SetMaxNumInstances(4, 7, nullptr, false);
    bus->SetMaxNumInstances(4, kAll, nullptr, true);
    EXPECT_EQ(bus->MaxNumInstances(), 0u);
    bus->SetMaxNumInstances(5, kAll, nullptr, false);
    EXPECT_EQ(bus->MaxNumInstances(), 5u);
    // A busy bus: a game parameter moves the running limit only.
    ASSERT_EQ(bus->IncrementActivityCount(0), AU_Success);
    ASSERT_NE(bus->Activity(), nullptr);
    EXPECT_EQ(bus->Activity()->limit.limit, 5u);
    bus->SetMaxNumInstances(3, kAll, nullptr, true);
    bus->SetMaxNumInstances(2, 7, nullptr, true);
    EXPECT_EQ(bus->MaxNumInstances(), 5u);
    EXPECT_EQ(bus->Activity()->limit.limit, 3u);
    bus->DecrementActivityCount(0);
}

TEST_F(Buses, TheBankItemReadsItsParentAndDucks) {
    CAuBus* parent = Bus(1);
    CAuBus* bus = Bus(2);
    const std::vector<uint8_t> body =
        BusBody(1, -3.0f, 0, -40.0f, {{5, -6.0f, 10, 20, 4}, {6, -9.0f, 10, 20, 99}});
    ASSERT_EQ(Read(*bus, body), AU_Success);
    EXPECT_EQ(bus->OutputBus(), parent);
    EXPECT_EQ(bus->NumDucks(), 2u);
    EXPECT_FLOAT_EQ(bus->MaxDuckVolume(), -40.0f);
    EXPECT_EQ(bus->BaseVolume(), -30);

    CAuBus* orphan = Bus(3);
    EXPECT_EQ(Read(*orphan, BusBody(99, 0.0f, 0, -96.3f, {})), AU_Fail);
    const std::vector<uint8_t> whole = BusBody(0, 0.0f, 0, -96.3f, {{5, -6.0f, 10, 20, 4}});
    for (size_t cut : {size_t{3}, size_t{30}, whole.size() - 5, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Read(*orphan, std::vector<uint8_t>(whole.begin(), whole.begin() + cut)),
                  AU_BankReadShort);
    }
    std::vector<BusDuckBytes> tooMany;
    for (uint32_t i = 0; i <= CAuBus::kMaxDucks; ++i) tooMany.push_back({100 + i, -1.0f, 0, 0, 4});
    EXPECT_EQ(Read(*orphan, BusBody(0, 0.0f, 0, -96.3f, tooMany)), AU_Fail);
}

// A floor or a duck level that is not a number would hold every duck total
// at NaN: the floor falls back to its default, a level to no duck.
TEST_F(Buses, ANaNFloorOrDuckLevelFromTheBankDoesNotPoisonTheBus) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CAuBus* ducker = Bus(1);
    CAuBus* target = Bus(5);
    ASSERT_EQ(Read(*ducker, BusBody(0, 0.0f, 0, nan, {{5, nan, 0, 0, 4}})), AU_Success);
    ASSERT_EQ(Read(*target, BusBody(0, 0.0f, 0, nan, {})), AU_Success);
    EXPECT_FLOAT_EQ(target->MaxDuckVolume(), CAuBus::kDefaultMaxDuckVolume);
    Activate(ducker);
    EXPECT_FALSE(std::isnan(target->GetVolume(0)));
    EXPECT_FLOAT_EQ(target->DuckOf(1), 0.0f);
    Deactivate(ducker);
}
