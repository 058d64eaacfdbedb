// The container base: which children a container and an actor-mixer take,
// plays that reach every child of a layer container, layers' crossfades and
// the items the bank writer makes for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeFakes.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/objects/ActorMixer.h"
#include "audio/engine/objects/LayerContainer.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

// Builds small trees of layer containers, actor-mixers and fake sounds in memory and checks how
// they link, play and pass parameters on. The node player is swapped for a recorder: containers
// run their own Play, while a sound's play ends as an ID in a shared list, so order and reach can
// be read off it. A second shared value names a sound whose play fails. Both outlive a test and
// are reset during set-up. The later tests also feed the bank writer's items to the engine's
// readers.
std::vector<AuUniqueID> g_containerPlays;
AuUniqueID g_containerRefused = 0;

// A sound's play ends here; any other node gets its own Play, which lets a container go on to its
// children. The refusal is tested before the ID is recorded, so a refused sound leaves no entry in
// the list.
AURESULT RecordContainerPlay(CAuAudioNode& node, const AuActionPlayRequest& request) {
    if (node.NodeType() != AuNodeSound) return node.Play(request);
    if (node.ID() == g_containerRefused) return AU_Fail;
    g_containerPlays.push_back(node.ID());
    return AU_Success;
}

// A crossfade curve in dB along the game parameter 0..100.
std::vector<AuCurvePoint> ContainerCurve(float fromDb, float toDb) {
    return {{0.0f, fromDb, AuCurveInterpolation_Linear},
            {100.0f, toDb, AuCurveInterpolation_Linear}};
}

// The player is installed after the base set-up and removed before the base tear-down, so the
// recorder is in place only while the node services are.
class ContainerBase : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        AuSetNodePlayer(&RecordContainerPlay);
        g_containerPlays.clear();
        g_containerRefused = 0;
    }
    void TearDown() override {
        AuSetNodePlayer(nullptr);
        NodeServicesTest::TearDown();
    }
    CAuLayerContainer* Layers(AuUniqueID id) { return Make<CAuLayerContainer>(id); }
    CAuActorMixer* Mixer(AuUniqueID id) { return Make<CAuActorMixer>(id); }
    TestActor* Sound(AuUniqueID id) { return Actor(id, AuNodeSound); }
    static AuActionPlayRequest Request(AuGameObjectID object = 5) {
        AuActionPlayRequest request;
        request.gameObject = object;
        request.playingID = 77;
        return request;
    }
    // The crossfade modifier the layer gives `child` for the object; 1 when
    // it gives none.
    static float LayerGain(CAuActorNode* child, AuGameObjectID object) {
        // The ratios are multiplied together starting from 1, so no modifier and a ratio of
        // exactly 1 look the same to the caller. A test that must tell them apart has to ask
        // CrossfadeGain.
        AuArray<AuModifierItem> modifiers;
        modifiers.SetPool(g_DefaultPoolId);
        AuAudioParams params;
        child->GetAudioParameters(params, AuMaskAll, &modifiers, object, false, nullptr, false);
        float gain = 1.0f;
        for (const AuModifierItem& item : modifiers) gain *= item.ratio;
        modifiers.Term();
        return gain;
    }
};

TEST_F(ContainerBase, ContainersRefuseBusesSecondParentsDuplicatesAndThemselves) {
    CAuLayerContainer* container = Layers(10);
    CAuLayerContainer* other = Layers(11);
    Actor(20, AuNodeBus);
    Mixer(21);
    Sound(22);
    Sound(23);
    ASSERT_EQ(other->AddChild(23), AU_Success);
    struct Row {
        AuUniqueID child;
        AURESULT expected;
    };
    // The rows share one container and run in order: 22 is new in its first row and known in the
    // next, and 23 went to the other container before the loop.
    const Row rows[] = {
        {20, AU_NotCompatible},            // a bus
        {21, AU_NotCompatible},            // an actor-mixer does not play
        {22, AU_Success},                  // a sound
        {22, AU_AlreadyConnected},         // the same sound again
        {23, AU_ChildAlreadyHasAParent},   // a sound of another container
        {10, AU_CannotAddItselfAsAChild},  // itself
        {11, AU_Success},                  // another container
        {0, AU_InvalidID},
        {99, AU_IDNotFound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("child " + std::to_string(row.child));
        EXPECT_EQ(container->AddChild(row.child), row.expected);
    }
    // Only 22 and 11 were taken; a refused row must not leave a child behind.
    EXPECT_EQ(container->ChildCount(), 2u);
    EXPECT_EQ(other->Parent(), container);
}

TEST_F(ContainerBase, AnActorMixerTakesAnyNodeButABusAndIsNeverPlayed) {
    CAuActorMixer* mixer = Mixer(10);
    Actor(20, AuNodeBus);
    Layers(21);
    Sound(22);
    Mixer(23);
    EXPECT_EQ(mixer->AddChild(20), AU_NotCompatible);
    EXPECT_EQ(mixer->AddChild(21), AU_Success);
    EXPECT_EQ(mixer->AddChild(22), AU_Success);
    EXPECT_EQ(mixer->AddChild(23), AU_Success);
    EXPECT_EQ(mixer->AddChild(10), AU_CannotAddItselfAsAChild);

    EXPECT_EQ(RecordContainerPlay(*mixer, Request()), AU_NotImplemented);
    EXPECT_TRUE(g_containerPlays.empty());
}

TEST_F(ContainerBase, ALayerContainerPlaysEveryChildInOrderUntilOneFails) {
    CAuLayerContainer* container = Layers(10);
    for (AuUniqueID id : {31u, 32u, 33u}) {
        Sound(id);
        ASSERT_EQ(container->AddChild(id), AU_Success);
    }
    EXPECT_EQ(container->Play(Request()), AU_Success);
    EXPECT_EQ(g_containerPlays, (std::vector<AuUniqueID>{31, 32, 33}));

    // The first play left three IDs in the list, so it is emptied. Now 31 is recorded, 32 fails
    // before it is recorded, and 33 is never asked.
    g_containerPlays.clear();
    g_containerRefused = 32;
    EXPECT_EQ(container->Play(Request()), AU_Fail);
    EXPECT_EQ(g_containerPlays, (std::vector<AuUniqueID>{31}));

    EXPECT_EQ(Layers(11)->Play(Request()), AU_Fail) << "no child to play";
}

TEST_F(ContainerBase, TheCrossfadeFollowsItsGameParameterAndZeroDecibelsLeavesTheGain) {
    constexpr AuUniqueID kFade = 900;
    CAuLayerContainer* container = Layers(10);
    TestActor* low = Sound(31);
    TestActor* flat = Sound(32);
    ASSERT_EQ(container->AddChild(31), AU_Success);
    CAuLayer* layer = CAuLayer::Create(500);
    ASSERT_NE(layer, nullptr);
    const std::vector<AuCurvePoint> fading = ContainerCurve(0.0f, -96.3f);
    const std::vector<AuCurvePoint> level = ContainerCurve(0.0f, 0.0f);
    // Curves are kept by child ID and can be set before the sound is a child. They take hold on
    // attachment: 31 is attached by AddLayer because the container already has it, 32 by the later
    // AddChild.
    ASSERT_EQ(layer->SetChildCurve(31, fading.data(), 2), AU_Success);
    ASSERT_EQ(layer->SetChildCurve(32, level.data(), 2), AU_Success);
    layer->SetCrossfade(kFade, 0.0f);
    ASSERT_EQ(container->AddLayer(layer), AU_Success);
    EXPECT_TRUE(layer->IsAttached(31));
    EXPECT_FALSE(layer->IsAttached(32)) << "not a child yet";
    ASSERT_EQ(container->AddChild(32), AU_Success);
    EXPECT_TRUE(layer->IsAttached(32)) << "attached when the container takes it";

    SetParameter(kFade, 50.0f, 5);
    SetParameter(kFade, 100.0f, 6);
    bool applies = false;
    const float half = layer->CrossfadeGain(31, 5, applies);
    EXPECT_TRUE(applies);
    EXPECT_NEAR(LayerGain(low, 5), half, 1e-6f);
    EXPECT_NEAR(LayerGain(low, 6), 0.0f, 1e-3f) << "the curve's end is silence";
    EXPECT_LT(half, 1.0f);
    EXPECT_GT(half, 0.0f);
    // The flat curve gives 0 dB everywhere: the instance's gain stays.
    EXPECT_FLOAT_EQ(LayerGain(flat, 5), 1.0f);
    // LayerGain reads 1 with or without a modifier, so the flag settles it. It is still true from
    // the call for 31, which means this call has to write false itself.
    layer->CrossfadeGain(32, 5, applies);
    EXPECT_FALSE(applies);

    // Object 5 still has the value 50 here, so the gain of 1 at the end comes from the removed
    // link, not from the parameter.
    EXPECT_EQ(container->RemoveChild(31), AU_Success);
    EXPECT_FALSE(layer->IsAttached(31));
    EXPECT_EQ(low->NumLayers(), 0u);
    EXPECT_FLOAT_EQ(LayerGain(low, 5), 1.0f);
}

TEST_F(ContainerBase, ALayerDrivesItsChildrensParametersByGameParameters) {
    constexpr AuUniqueID kDrive = 901;
    CAuLayerContainer* container = Layers(10);
    TestActor* child = Sound(31);
    ASSERT_EQ(container->AddChild(31), AU_Success);

    bankgen::LayerRtpc volume;
    volume.rtpcId = kDrive;
    volume.paramId = AuParamVolume;
    // Halfway between 0 and -20 lies the -10 expected at parameter 50. The layer has no crossfade
    // curve for the child, so nothing else acts on it.
    volume.points = {{0.0f, 0.0f, 4}, {100.0f, -20.0f, 4}};
    bankgen::LayerContainerDescription description;
    description.layers.push_back(bankgen::LayerDescription{500, {volume}, 0, 0.0f, {{31, {}}}});
    bankgen::Item item = bankgen::LayerContainerItem(description);
    // The layer's bytes start after the node block (empty here), the child
    // list and the layer count.
    AuItemCursor cursor(item.body.data() + 4 + 4 + 4, static_cast<uint32_t>(item.body.size() - 12));
    CAuLayer* layer = CAuLayer::Create(500);
    ASSERT_EQ(layer->SetInitialValues(cursor), AU_Success);
    ASSERT_EQ(container->AddLayer(layer), AU_Success);

    SetParameter(kDrive, 50.0f, 5);
    AuAudioParams params;
    child->GetAudioParameters(params, AuMaskAll, nullptr, 5, false, nullptr, false);
    EXPECT_NEAR(params.volume, -10.0f, 1e-4f);
    // Without the reset, the -10 of the first call would still be in params and the check for 0
    // would fail whatever the mask did.
    params = AuAudioParams{};
    child->GetAudioParameters(params, AuMaskPitch, nullptr, 5, false, nullptr, false);
    EXPECT_EQ(params.volume, 0.0f) << "only the asked parameters";

    // A change while the child plays reaches its instances as a difference.
    Activate(child);
    // Cleared so that only the coming change is counted. Going from 50 to 100 moves the volume
    // from -10 to -20, so the child is told -10, not the total of -20.
    child->params.clear();
    SetParameter(kDrive, 100.0f, 5);
    ASSERT_EQ(child->params.size(), 1u);
    EXPECT_EQ(child->params[0].kind, AuParamVolume);
    EXPECT_NEAR(child->params[0].value, -10.0f, 1e-4f);
}

TEST_F(ContainerBase, ParameterChangesReachTheActiveChildrenThatFollowThem) {
    CAuLayerContainer* container = Layers(10);
    TestActor* idle = Sound(31);
    TestActor* playing = Sound(32);
    TestActor* ownBus = Sound(33);
    TestActor* bus = Actor(40, AuNodeBus);
    for (AuUniqueID id : {31u, 32u, 33u}) ASSERT_EQ(container->AddChild(id), AU_Success);
    // The sound already has the container as its parent, yet the bus takes it: the link to a bus
    // stands beside the one to the parent.
    ASSERT_EQ(bus->AddChild(33), AU_Success);
    Activate(playing);
    Activate(ownBus);

    container->NotifyParamDelta(AuParamVolume, -3.0f, 5, nullptr);
    EXPECT_TRUE(idle->params.empty());
    ASSERT_EQ(playing->params.size(), 1u);
    EXPECT_EQ(playing->params[0].value, -3.0f);
    EXPECT_EQ(ownBus->params.size(), 1u);

    // A bus above the container: the child mixed by its own bus keeps it.
    AuNotificationRecord fromBus;
    fromBus.kind = AuParamVolume;
    fromBus.value = -6.0f;
    container->BusParamNotification(fromBus);
    EXPECT_EQ(playing->params.size(), 2u);
    EXPECT_EQ(ownBus->params.size(), 1u);
}

// The writer's items, read back by the engine's readers.
TEST_F(ContainerBase, WrittenActorMixerAndLayerItemsReadBack) {
    // The sounds must exist before the item is read, since reading it links the children by ID.
    Sound(31);
    Sound(32);
    const std::vector<uint8_t> nodeBlock = bankgen::ActorNodeBlock(bankgen::ActorNodeBase{});

    bankgen::LayerContainerDescription layers;
    layers.id = 10;
    layers.nodeBlock = nodeBlock;
    layers.children = {31, 32};
    layers.layers.push_back(bankgen::LayerDescription{
        500, {}, 900, 25.0f, {{31, {{0.0f, 0.0f, 4}, {100.0f, -96.3f, 4}}}, {32, {}}}});
    bankgen::Item item = bankgen::LayerContainerItem(layers);
    // The writer's body leaves out the item's ID, while the reader expects it first, so its four
    // bytes are put in front, lowest byte first.
    std::vector<uint8_t> body{10, 0, 0, 0};
    body.insert(body.end(), item.body.begin(), item.body.end());
    CAuLayerContainer* container = Layers(10);
    AuItemCursor cursor(body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_EQ(container->SetInitialValues(cursor), AU_Success);
    EXPECT_EQ(container->ChildCount(), 2u);
    ASSERT_EQ(container->NumLayerObjects(), 1u);
    EXPECT_TRUE(container->LayerAt(0)->IsAttached(31));
    bool applies = false;
    SetParameter(900, 25.0f, 6);
    const float atDefault = container->LayerAt(0)->CrossfadeGain(31, 5, applies);
    EXPECT_TRUE(applies);
    EXPECT_FLOAT_EQ(atDefault, container->LayerAt(0)->CrossfadeGain(31, 6, applies))
        << "the default crossfade value stands in for an object without one";
    // At 0 the curve would give a gain of 1, so this rules out that a missing value is read as 0.
    EXPECT_LT(atDefault, 1.0f);

    // Cut short anywhere, the item is refused, never read past.
    container->RemoveAllChildren();
    // The sounds were released first, because a child still held by container 10 would be refused
    // before the short read could show. Sizes run 4, 11, 18 and so on, staying below the full
    // size.
    for (size_t size = 4; size < body.size(); size += 7) {
        SCOPED_TRACE("size " + std::to_string(size));
        CAuLayerContainer* cut = Make<CAuLayerContainer>(static_cast<AuUniqueID>(1000 + size));
        AuItemCursor shortCursor(body.data(), static_cast<uint32_t>(size));
        EXPECT_EQ(cut->SetInitialValues(shortCursor), AU_BankReadShort);
        // A cut item can run out after its children were linked, so they are let go for the next
        // round.
        cut->RemoveAllChildren();
    }
    ASSERT_EQ(container->AddChild(31), AU_Success);

    bankgen::ActorMixerDescription mixer;
    mixer.id = 20;
    mixer.nodeBlock = nodeBlock;
    mixer.children = {10};
    item = bankgen::ActorMixerItem(mixer);
    body = {20, 0, 0, 0};
    body.insert(body.end(), item.body.begin(), item.body.end());
    CAuActorMixer* actorMixer = Mixer(20);
    AuItemCursor mixerCursor(body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_EQ(actorMixer->SetInitialValues(mixerCursor), AU_Success);
    EXPECT_EQ(container->Parent(), actorMixer);
}

}  // namespace
