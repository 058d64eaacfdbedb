// Containers heard through the engine: a bank of the bank writer with a
// sequence, a switch and a layer container over sines, posted and captured.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/GameCommands.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

using fv_captured_tone::MeasureHertz;
using fv_captured_tone::RmsDb;
using fv_captured_tone::Tone;

// Builds one bank in memory, loads it into the running engine, posts its events and measures the
// pitch and level of the captured output. Two sines of different pitch tell which child played,
// and a curve over a game parameter shows in the level. The sounds name no bus themselves and are
// heard through their containers, which are routed to the master bus. The order of steps in a test
// matters, since the switch, the parameter value and the sequence's position carry over from one
// play to the next.
constexpr AuGameObjectID kHeardObject = 9;
constexpr uint32_t kLowMedia = 1;   // 440 Hz
constexpr uint32_t kHighMedia = 2;  // 880 Hz
constexpr uint32_t kRate = 48000;

uint32_t HeardId(const std::string& name) {
    return bankgen::BankIdFromName(name);
}

// A node block routed to the master bus (or to no bus) and panned in 2-D.
std::vector<uint8_t> HeardNodeBlock(uint32_t busId) {
    return bankgen::PlainNodeBlock(busId, busId != 0);
}

bankgen::BankDescription HeardContainersBank() {
    using namespace bankgen;
    BankDescription bank = NamedBank("Containers");
    const uint32_t frames = kRate / 2;
    bank.media.push_back(Media{
        kLowMedia, WriteWave(MakeSineWave(WaveEncoding::Pcm16, 440.0f, frames, kRate, 1, 0.5f))});
    bank.media.push_back(Media{
        kHighMedia, WriteWave(MakeSineWave(WaveEncoding::Pcm16, 880.0f, frames, kRate, 1, 0.5f))});
    BusDescription master;
    master.id = HeardId("Master");
    bank.items.push_back(BusItem(master, false));

    // Children first: each container links its children when it is read.
    const struct {
        const char* name;
        uint32_t media;
    } sounds[] = {{"Low", kLowMedia},
                  {"High", kHighMedia},
                  {"Low_Switch", kLowMedia},
                  {"High_Switch", kHighMedia},
                  {"Low_Layer", kLowMedia}};
    // Each container gets sounds of its own, since a node can have only one parent container; the
    // two media are shared between them.
    for (const auto& each : sounds) {
        SoundDescription sound;
        sound.id = HeardId(each.name);
        EXPECT_TRUE(InMemorySource(bank, each.media, sound.source));
        sound.nodeBlock = HeardNodeBlock(0);
        bank.items.push_back(SoundItem(sound));
    }

    RanSeqDescription steps;
    steps.id = HeardId("Steps");
    steps.nodeBlock = HeardNodeBlock(master.id);
    // The sequence test relies on this mode to step through the playlist in order, one item for
    // each post.
    steps.mode = 1;
    steps.children = {HeardId("Low"), HeardId("High")};
    steps.playlist = {{HeardId("Low"), 50}, {HeardId("High"), 50}};
    bank.items.push_back(RanSeqContainerItem(steps));

    SwitchDescription footsteps;
    footsteps.id = HeardId("Footsteps");
    footsteps.nodeBlock = HeardNodeBlock(master.id);
    footsteps.groupId = HeardId("Surface");
    // While the object has no switch set, the list of Grass is used, so Low_Switch at 440 Hz is
    // heard.
    footsteps.defaultValue = HeardId("Grass");
    footsteps.children = {HeardId("Low_Switch"), HeardId("High_Switch")};
    footsteps.values = {{HeardId("Grass"), {HeardId("Low_Switch")}},
                        {HeardId("Stone"), {HeardId("High_Switch")}}};
    bank.items.push_back(SwitchContainerItem(footsteps));

    LayerContainerDescription layers;
    layers.id = HeardId("Layers");
    layers.nodeBlock = HeardNodeBlock(master.id);
    layers.children = {HeardId("Low_Layer")};
    // The curve runs from full level to silence along the blend.
    layers.layers.push_back(
        LayerDescription{HeardId("Layer"),
                         {},
                         HeardId("Blend"),
                         0.0f,
                         {{HeardId("Low_Layer"), {{0.0f, 0.0f, 4}, {100.0f, -96.3f, 4}}}}});
    bank.items.push_back(LayerContainerItem(layers));

    // An event refers to its action by ID, so the names run in pairs: posting Play_Steps runs
    // Play_Steps_Action, which targets Steps.
    for (const char* target : {"Steps", "Footsteps", "Layers"}) {
        ActionDescription play;
        play.id = HeardId(std::string("Play_") + target + "_Action");
        play.target = HeardId(target);
        play.bankId = bank.bankId;
        bank.items.push_back(ActionItem(play));
        bank.items.push_back(EventItem(HeardId(std::string("Play_") + target), {play.id}));
    }
    return bank;
}

class ContainerPlayback : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(HeardContainersBank(), kHeardObject);
    }
    // The pitch and level of a capture's steady part.
    static std::pair<double, double> Heard(const Tone& tone) {
        // Four buffers are skipped to keep the onset out of the measurement, then 32 are measured.
        // A capture that is silent or ends less than 36 buffers after the tone's start yields 0 Hz
        // and -200 dB, which fails the checks below.
        const size_t steady = tone.start + 4 * AU_NUM_SAMPLES_PER_FRAME;
        const size_t count = 32 * AU_NUM_SAMPLES_PER_FRAME;
        if (!tone.heard || tone.left.size() < steady + count) return {0.0, -200.0};
        return {MeasureHertz(tone.left, steady, count, CAuLowerEngine::GetSampleRate()),
                RmsDb(tone.left, steady, count)};
    }
};

TEST_F(ContainerPlayback, ASequenceContainerPlaysItsChildrenInTurn) {
    // With two children, the third play wraps round to the first. The captures belong in one test,
    // as each relies on the position the last one left.
    const double expected[] = {440.0, 880.0, 440.0};
    for (double hertz : expected) {
        SCOPED_TRACE(hertz);
        // Half a second of sine lies within 100 buffers.
        EXPECT_NEAR(Heard(Capture("Play_Steps", 100)).first, hertz, 0.5);
    }
}

TEST_F(ContainerPlayback, ASwitchContainerPlaysTheListOfTheObjectsSwitch) {
    EXPECT_NEAR(Heard(Capture("Play_Footsteps", 100)).first, 440.0, 0.5) << "the default";
    ASSERT_EQ(AU::SoundEngine::SetSwitch("Surface", "Stone", kHeardObject), AU_Success);
    EXPECT_NEAR(Heard(Capture("Play_Footsteps", 100)).first, 880.0, 0.5);
    // Shows that Grass is also found when set outright, not just as the default.
    ASSERT_EQ(AU::SoundEngine::SetSwitch("Surface", "Grass", kHeardObject), AU_Success);
    EXPECT_NEAR(Heard(Capture("Play_Footsteps", 100)).first, 440.0, 0.5);
}

TEST_F(ContainerPlayback, ALayersCrossfadeSetsTheLevelItsCurveGives) {
    // Blend has no value yet, so the layer's default of 0 applies, the full-level end of the
    // curve.
    const double full = Heard(Capture("Play_Layers", 100)).second;
    // Keeps the -200 dB of a failed capture from serving as the reference for the later
    // differences.
    ASSERT_GT(full, -20.0);
    // Halfway along the curve lies half the amplitude.
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue("Blend", 50.0f, kHeardObject), AU_Success);
    const double half = Heard(Capture("Play_Layers", 100)).second;
    // Half the amplitude is 20 * log10(0.5), about -6.02 dB.
    EXPECT_NEAR(half - full, 20.0 * std::log10(0.5), 0.1);
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue("Blend", 0.0f, kHeardObject), AU_Success);
    EXPECT_NEAR(Heard(Capture("Play_Layers", 100)).second, full, 0.05) << "0 dB leaves the level";

    // Moved while the child plays, the blend reaches its playing voice.
    ASSERT_TRUE(StartCapture());
    Post("Play_Layers");
    // Blend is back at 0 here. The first window below covers buffers 8 to 16 of the tone, ahead of
    // the change made after 20 rendered buffers; the second covers 40 to 48, well after it, so a
    // short ramp to the new level falls outside both.
    Render(20);
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue("Blend", 50.0f, kHeardObject), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(40);
    const Tone tone = StopCapture();
    ASSERT_TRUE(tone.heard);
    const size_t count = 8 * AU_NUM_SAMPLES_PER_FRAME;
    const double before = RmsDb(tone.left, tone.start + 8 * AU_NUM_SAMPLES_PER_FRAME, count);
    const double after = RmsDb(tone.left, tone.start + 40 * AU_NUM_SAMPLES_PER_FRAME, count);
    EXPECT_NEAR(before, full, 0.1);
    EXPECT_NEAR(after - before, 20.0 * std::log10(0.5), 0.1);
}

}  // namespace
