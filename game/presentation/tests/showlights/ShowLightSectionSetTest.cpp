// The section set on its own: its sequences one after another or side by
// side, resolving its references, its behaviour dispatch and the order the
// system sorts sets in.
#include "ShowLightsTestWorld.h"

namespace {

using namespace showlighttest;

class ShowLightSectionSetTest : public World {
protected:
    // One light in "left" and behaviours of one repeat mean that a pass needs 1 x 1 = 1 report.
    // Adding a second light here would break every test that finishes a sequence with a single
    // OnBehaviorDone.
    void SetUp() override {
        game.Sections({"verse"});
        light = Light("left");
    }
    // A sequence over "left" with one colour behaviour of one repeat: one
    // BehaviorDone finishes its pass.
    tun::EntityPtr OneBehaviourSequence() { return Sequence({"left"}, {Spawn("ColorShow")->GetID()}); }
    // Three such sequences under one set, resolved after the lights loaded.
    TQSLSectionSet* ThreeSequenceSet(bool inOrder) {
        std::vector<tun::EntityID> ids;
        std::vector<tun::EntityPtr> sequences;
        for (int i = 0; i < 3; ++i) {
            sequences.push_back(OneBehaviourSequence());
            ids.push_back(sequences.back()->GetID());
        }
        tun::EntityPtr entity = SectionSet("three", "verse", ids);
        // The flag is written for both values, so the test does not depend on the model's default.
        Set(entity, TQSLSectionSet::kPlaySequencesInOrder, inOrder, tun::BooleanType::kDataType);
        system->Init();
        for (const tun::EntityPtr& sequence : sequences) Resolve(sequence);
        return Part<TQSLSectionSet>(entity);
    }
    static constexpr float kFrame = 1.0f / 60.0f;
    tun::EntityPtr light;
};

TEST_F(ShowLightSectionSetTest, InOrderTheNextSequencePlaysOnceTheCurrentIsDoneAndTheThirdWrapsToTheFirst) {
    TQSLSectionSet* set = ThreeSequenceSet(true);
    ASSERT_EQ(set->GetSequences().size(), 3u);
    // Reads the list anew at each call instead of holding pointers taken earlier.
    const auto sequence = [&](uint32_t i) { return set->GetSequences()[i]; };
    set->Update(kFrame);
    EXPECT_EQ(set->GetCurrentSequence(), 0u);
    EXPECT_TRUE(sequence(0)->IsStarted());
    EXPECT_FALSE(sequence(1)->IsStarted());
    EXPECT_FALSE(sequence(2)->IsStarted());
    set->Update(kFrame);
    EXPECT_EQ(set->GetCurrentSequence(), 0u);  // not done: it stays
    // 0 -> 1 -> 2 -> 0 -> 1: each hand-over on the advance after the done.
    for (uint32_t step = 0; step < 4; ++step) {
        // Step 2 goes from 2 to 0 and step 3 from 0 to 1. The fourth step is there to show that a
        // sequence which has already played once can finish and hand over again.
        const uint32_t from = step % 3;
        const uint32_t to = (step + 1) % 3;
        SCOPED_TRACE(step);
        // The arguments are the repeats and the behaviour's index: one repeat of behaviour 0,
        // which completes the pass.
        sequence(from)->OnBehaviorDone(1, 0);
        ASSERT_TRUE(sequence(from)->IsFinished());
        // The report alone does not move the set on; the hand-over waits for the set's next
        // Update.
        EXPECT_EQ(set->GetCurrentSequence(), from);
        set->Update(kFrame);
        EXPECT_EQ(set->GetCurrentSequence(), to);
        // The hand-over also clears the finished state of the sequence left behind. Without that,
        // it would still count as done when the order wraps round to it.
        EXPECT_FALSE(sequence(from)->IsFinished());
        EXPECT_TRUE(sequence(to)->IsActive());
        // Only in the first step is the third sequence still untouched; from step 1 on it has been
        // started.
        if (step == 0) {
            EXPECT_FALSE(sequence(2)->IsStarted());
        }
    }
    // The fourth step left the set at sequence 1, so the zero below really comes from Reset.
    set->Reset();
    EXPECT_EQ(set->GetCurrentSequence(), 0u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(sequence(i)->IsStarted()) << i;
}

TEST_F(ShowLightSectionSetTest, SideBySideEveryAdvancePlaysEverySequence) {
    TQSLSectionSet* set = ThreeSequenceSet(false);
    ASSERT_EQ(set->GetSequences().size(), 3u);
    // The middle sequence is finished before the first Update, so one advance shows both cases:
    // its neighbours start and it stays finished.
    set->GetSequences()[1]->OnBehaviorDone(1, 0);
    set->Update(kFrame);
    EXPECT_EQ(set->GetCurrentSequence(), 0u);
    EXPECT_TRUE(set->GetSequences()[0]->IsActive());
    EXPECT_FALSE(set->GetSequences()[1]->IsActive());  // finished, not looping
    EXPECT_TRUE(set->GetSequences()[1]->IsFinished());
    EXPECT_TRUE(set->GetSequences()[2]->IsActive());
}

TEST_F(ShowLightSectionSetTest, ResolvingDropsNullReferencesAndSkipsEntitiesWithoutASequence) {
    tun::EntityPtr sequence = OneBehaviourSequence();
    // Keys "0" to "3": a null reference, a light (no sequence on it), the
    // sequence and an id no entity has.
    tun::EntityPtr entity = SectionSet("mixed", "verse", {0, light->GetID(), sequence->GetID(), 0x7A7A7A7A});
    TQSLSectionSet* set = Part<TQSLSectionSet>(entity);
    // The list is already filled here, before the test resolves the set itself further down.
    EXPECT_EQ(set->GetSequences(), (std::vector<TQSLSequence*>{Part<TQSLSequence>(sequence)}));
    // Starting at 9 makes the check below fail if the call writes nothing.
    uint32_t count = 9;
    entity->GetPropertyCount(TQSLSectionSet::kSequences, count);
    // Of four references only the null one leaves the property. The light and the unknown id stay
    // in it, although neither gives a sequence.
    EXPECT_EQ(count, 3u);
    tun::EntityID id = 1;
    EXPECT_NE(entity->GetPropertyValueByKey(TQSLSectionSet::kSequences, tov::utf8string("0"), &id,
                                            tun::EntityRefType::kDataType),
              tun::PropertyResult_Ok);
    // Resolving again starts over instead of adding to the list.
    Resolve(entity, TQSLSectionSet::kResolveReferences);
    EXPECT_EQ(set->GetSequences().size(), 1u);
}

TEST_F(ShowLightSectionSetTest, BehavioursRunThroughTheHandlerMapAndOthersAreRefused) {
    tun::EntityPtr sequence = OneBehaviourSequence();
    // Spawned directly, without the SectionSet helper, so the reference is set but not yet
    // resolved. That is why the list is still empty below.
    tun::EntityPtr entity = Spawn("SectionSet");
    Ref(entity, TQSLSectionSet::kSequences, "a", sequence->GetID());
    TQSLSectionSet* set = Part<TQSLSectionSet>(entity);
    ASSERT_TRUE(set->GetSequences().empty());
    EXPECT_EQ(TQSLSectionSet::GetHandlers().size(), 1u);
    // A sequence's behaviour is not the set's.
    EXPECT_FALSE(set->InvokeBehavior(TQSLSequence::kBehaviorDone, nullptr));
    // A refused behaviour must leave the set as it was, not resolve it by accident.
    EXPECT_TRUE(set->GetSequences().empty());
    EXPECT_TRUE(set->InvokeBehavior(TQSLSectionSet::kResolveReferences, nullptr));
    EXPECT_EQ(set->GetSequences().size(), 1u);
}

TEST_F(ShowLightSectionSetTest, SetsNamedVerseIntroAndBridgeSortIntroVerseBridge) {
    const std::vector<std::vector<const char*>> registrations = {
        {"verse", "intro", "bridge"}, {"bridge", "verse", "intro"}, {"intro", "bridge", "verse"}};
    for (const std::vector<const char*>& names : registrations) {
        SCOPED_TRACE(std::string(names[0]) + " " + names[1] + " " + names[2]);
        // Without Clear the sets of the round before would still be registered and the joined
        // names would be longer than three words.
        system->Clear();
        for (const char* name : names) SectionSet(name, name, {});
        system->Init();
        std::string order;
        for (const TQSLSectionSet* set : system->GetRegistry()) {
            order += std::string(order.empty() ? "" : " ") + set->GetCategory().c_str();
        }
        EXPECT_EQ(order, "intro verse bridge");
    }
    // This is the registry of the last round, registered as intro, bridge, verse.
    const std::vector<TQSLSectionSet*>& sorted = system->GetRegistry();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_TRUE(TQSLSectionSet::Before(*sorted[0], *sorted[1]));
    EXPECT_TRUE(TQSLSectionSet::Before(*sorted[1], *sorted[2]));
    EXPECT_FALSE(TQSLSectionSet::Before(*sorted[2], *sorted[0]));
    // A set does not come before itself. Sorting needs such a strict order; a comparison that is
    // true for equal elements breaks std::sort.
    EXPECT_FALSE(TQSLSectionSet::Before(*sorted[2], *sorted[2]));
}

}  // namespace
