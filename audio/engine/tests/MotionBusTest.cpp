// Motion buses: the master motion bus slot, children that take the bus as
// their feedback bus, and the bus layout read from a written item 16.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "NodeFakes.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/objects/MotionBus.h"
#include "tools/bankgen/MotionItems.h"

namespace {

// Makes motion buses directly, without an engine or a bank, and checks the master slot, the child
// links and the reading of a written bus item. Each bus made through the fixture is kept in a list
// that holds its creation reference until TearDown. The slot is filled by the first bus made and
// emptied when that bus goes, so the order of making and releasing matters.
class MotionBuses : public NodeServicesTest {
protected:
    void TearDown() override {
        for (CAuMotionBus* bus : buses) bus->Release();
        NodeServicesTest::TearDown();
    }
    // The list owns the reference Create returns. A test that releases a bus itself first takes it
    // off the list, or TearDown would release it a second time.
    CAuMotionBus* MotionBus(AuUniqueID id) {
        CAuMotionBus* bus = CAuMotionBus::Create(id);
        buses.push_back(bus);
        return bus;
    }
    static CAuAudioNode* Master() {
        CAuAudioNode* master = AuGetDefaultMotionBusAndAddRef();
        if (master != nullptr) master->Release();
        return master;
    }
    std::vector<CAuMotionBus*> buses;
};

TEST_F(MotionBuses, TheFirstMadeStaysMasterUntilItGoes) {
    CAuMotionBus* first = MotionBus(300);
    CAuMotionBus* second = MotionBus(301);
    EXPECT_EQ(first->NodeType(), AuNodeMotionBus);
    EXPECT_EQ(Master(), first);
    buses.erase(buses.begin());
    first->Release();
    EXPECT_EQ(Master(), nullptr) << "the slot empties; the second does not step in";
    (void)second;
}

TEST_F(MotionBuses, ChildrenTakeTheBusAsTheirFeedbackBus) {
    CAuMotionBus* bus = MotionBus(300);
    TestActor* actor = Actor(40);
    TestActor* other = Actor(41);
    const struct {
        AuUniqueID child;
        AURESULT result;
    } rows[] = {{0, AU_InvalidID},
                {999, AU_IDNotFound},
                {300, AU_CannotAddItselfAsAChild},
                {40, AU_Success},
                {40, AU_AlreadyConnected},
                {41, AU_Success}};
    // The rows run in order on one bus: 40 connects first and is then refused as already
    // connected. 300 is the bus's own id and 999 belongs to no node. Two successes leave two
    // children.
    for (const auto& row : rows) EXPECT_EQ(bus->AddChild(row.child), row.result) << row.child;
    EXPECT_EQ(actor->FeedbackBus(), bus);
    EXPECT_EQ(actor->OutputBus(), nullptr) << "motion leaves the audio routing alone";
    EXPECT_EQ(bus->ChildCount(), 2u);

    EXPECT_EQ(bus->RemoveChild(41), AU_Success);
    EXPECT_EQ(other->FeedbackBus(), nullptr);
    EXPECT_EQ(bus->ChildCount(), 1u);
}

TEST_F(MotionBuses, TheWrittenItemReadsAsABus) {
    bankgen::BusDescription description;
    description.id = 300;
    description.params.volume = -6.0f;
    const bankgen::Item item = bankgen::MotionBusItem(description, false);
    EXPECT_EQ(item.type, 16);
    CAuMotionBus* bus = MotionBus(300);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[item.body.size()]);
    std::copy(item.body.begin(), item.body.end(), copy.get());
    AuItemCursor cursor(copy.get(), static_cast<uint32_t>(item.body.size()));
    EXPECT_EQ(bus->SetInitialValues(cursor, false), AU_Success);
    EXPECT_FLOAT_EQ(bus->GetVolume(0), -6.0f);

    // Six bytes end inside the item, so the read has to report a short bank instead of running on.
    AuItemCursor shortCursor(copy.get(), 6);
    EXPECT_EQ(MotionBus(301)->SetInitialValues(shortCursor, false), AU_BankReadShort);
}

}  // namespace
