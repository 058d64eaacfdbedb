// A container's priority, driven by a game parameter, reaches the playing
// children that follow it and leaves those that set their own priority.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BankTestSupport.h"
#include "CapturedTone.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

// A generated bank holds a layer container with two looping sounds, and only the container's
// priority follows a game parameter. The test posts the container's event through the captured
// engine, renders, and reads the priority from each child's playing instance. It does so once with
// the parameter set before the post and once with it changed during playback, so both the starting
// value and the later update are covered.
constexpr AuGameObjectID kPriorityObject = 41;
constexpr const char* kUrgency = "Urgency";

uint32_t PriorityId(const std::string& name) {
    return bankgen::BankIdFromName(name);
}

// A layer container of its own priority (50, driven by "Urgency") over a
// looping sine that follows it and one that keeps its own priority of 80.
bankgen::BankDescription PriorityBank() {
    using namespace bankgen;
    FirstSoundOptions options;
    options.name = "Priorities";
    options.masterBus = true;
    BankDescription bank = MakeFirstSoundBank(options);
    const struct {
        const char* name;
        bool ownPriority;
    } sounds[] = {{"Follower", false}, {"Leader", true}};
    for (const auto& each : sounds) {
        ActorNodeBase base;
        base.positioning.overrideParent = true;
        // The follower's 50 has no effect while overridePriority is false: the test expects the
        // container's value instead.
        base.priority = each.ownPriority ? 80 : 50;
        base.overridePriority = each.ownPriority;
        SoundDescription sound;
        sound.id = PriorityId(each.name);
        // The sounds loop so that their instances still exist when the priorities are read a
        // second time.
        sound.loopCount = 0;
        EXPECT_TRUE(InMemorySource(bank, kFirstSoundPcmMedia, sound.source));
        sound.nodeBlock = ActorNodeBlock(base);
        bank.items.push_back(SoundItem(sound));
    }
    ActorNodeBase base;
    base.outputBusId = PriorityId(kFirstSoundMasterBus);
    base.overridePriority = true;
    // The curve maps 0 to 100 onto itself, so a parameter of 60 gives a priority of 60; it takes
    // the place of the container's own value and is not added to it.
    base.rtpcs.push_back(NodeRtpc{
        PriorityId(kUrgency), 8, 1, 0, {CurvePoint{0.0f, 0.0f, 4}, CurvePoint{100.0f, 100.0f, 4}}});
    LayerContainerDescription layers;
    layers.id = PriorityId("Layers");
    layers.nodeBlock = ActorNodeBlock(base);
    layers.children = {PriorityId("Follower"), PriorityId("Leader")};
    bank.items.push_back(LayerContainerItem(layers));
    AddOneActionEvent(bank, "Play_Layers", 0x4011, layers.id);
    return bank;
}

class PriorityNotifications : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(PriorityBank(), kPriorityObject);
    }
    // The priorities of the node's playing instances.
    static std::vector<float> Priorities(const char* name) {
        std::vector<float> priorities;
        // Held until the function returns, since the node's instances are walked while the engine
        // may be using them.
        tov::ScopedLock guard(AuGlobalLock());
        CAuAudioNode* node = fv_bank_test::FindNode(name);
        EXPECT_NE(node, nullptr);
        if (node == nullptr) return priorities;
        // The callback captures nothing, so the vector reaches it through the void pointer and is
        // cast back there.
        node->ForEachPlaybackInstance(
            [](CAuPlaybackInstance* instance, void* list) {
                static_cast<std::vector<float>*>(list)->push_back(instance->Priority());
            },
            AU_INVALID_GAME_OBJECT, &priorities);
        return priorities;
    }
    static void ExpectPriority(const char* name, float priority) {
        SCOPED_TRACE(name);
        const std::vector<float> priorities = Priorities(name);
        // Must come before the index below: a child that is not playing gives an empty list.
        ASSERT_EQ(priorities.size(), 1u);
        EXPECT_NEAR(priorities[0], priority, 0.01f);
    }
};

}  // namespace

TEST_F(PriorityNotifications, AChildWithItsOwnPriorityKeepsItWhenTheContainersChanges) {
    // Set before the post, so the follower takes 60 as it starts.
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue(kUrgency, 60.0f, kPriorityObject), AU_Success);
    Post("Play_Layers");
    Render(1);
    ExpectPriority("Follower", 60.0f);
    ExpectPriority("Leader", 80.0f);

    // Both children are playing now, so the new value has to reach an existing instance: the
    // follower drops from 60 to 25 and the leader stays at 80.
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue(kUrgency, 25.0f, kPriorityObject), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(1);
    ExpectPriority("Follower", 25.0f);
    ExpectPriority("Leader", 80.0f);
}
