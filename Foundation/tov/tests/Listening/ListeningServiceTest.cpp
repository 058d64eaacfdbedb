// The listening service base: its three subscriptions over the message
// service, their move to a new net id, and the net messages' stream form.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <vector>

#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/Listening/ListeningService.h"
#include "tov/Services/Listening/NetMessage.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace {

using tov::Category;
using tov::ListeningService;
using tov::SmartPointer;

// Category base ids have 27 bits, so a listening class id stays below 0x08000000.
constexpr tov::ClassID kEchoID = 0x07E30001;

// Adds nothing to its base class. The tests look only at the category a request arrives on.
class RequestMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(RequestMessage, 0xE0F30010)
};
TOV_IMPLEMENT_CLASS(RequestMessage, tov::IMessage)

// A listening service that records the category of every request it hears.
class EchoService : public ListeningService {
    TOV_DECLARE_CLASS(EchoService, kEchoID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The class id doubles as the category base id, so the expected categories below are built
    // from the same constant.
    EchoService() : ListeningService(kEchoID) {}
    // Appends in order of arrival, which lets a test check both which categories were heard and
    // their sequence.
    void OnRequest(RequestMessage*, const Category& category) { heard.push_back(category); }
    std::vector<Category> heard;
};
TOV_IMPLEMENT_CLASS(EchoService, ListeningService)

const tov::MessageHandler<RequestMessage, EchoService> s_requestHandler(RequestMessage::kClassID,
                                                                        &EchoService::OnRequest);

// Never pauses between frames; a run that never ends stops the test program.
class FrameManager : public tov::ServiceManager {
public:
    void RunOnce() override {
        // The count covers the whole life of the manager. The 1001st frame aborts, so a
        // ShutdownAndWait that never completes ends the program instead of hanging it.
        if (++m_frames > 1000) std::abort();
        ServiceManager::RunOnce();
    }

protected:
    // Overridden to do nothing, so frames follow one another without waiting.
    void SystemSleep(uint32_t) override {}

private:
    int m_frames = 0;
};

// The middle argument is the net id, 0 until one is assigned. It is the only part that changes
// when the service moves.
const Category kPrivate(2, 0, kEchoID);
// The public category holds a fixed 0xFFE where the private one holds the net id, so an assignment
// leaves it alone.
const Category kPublic(0, 0xFFE, kEchoID);
// Built without the echo id: this category does not depend on which listening service subscribes.
const Category kShared(0, 0xFFE, 0x07000002);

class Listening : public testing::Test {
protected:
    void AddMessageService() {
        // A failed ASSERT returns from this helper only. The calling test would carry on after it.
        ASSERT_EQ(manager->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages),
                  2);
    }
    void AddEcho() { ASSERT_EQ(manager->RegisterSystemServiceDefault(kEchoID, echo), 2); }
    int32_t Count(const Category& category) {
        // Counts only the subscriptions held by the echo service, so those of other subscribers
        // cannot disturb the numbers.
        return messages->GetSubscriptionCount(echo.Get(), category, false);
    }

    // The test framework builds a new fixture for each test, so subscriptions, net ids and the
    // frame count do not carry over.
    SmartPointer<FrameManager> manager{new FrameManager()};
    SmartPointer<tov::MessageService> messages{new tov::MessageService()};
    SmartPointer<EchoService> echo{new EchoService()};
};

TEST_F(Listening, ConstructionKeepsTheBaseIdAndTheDefaultPriority) {
    EXPECT_EQ(echo->GetCategoryBaseID(), kEchoID);
    EXPECT_EQ(echo->GetPriority(), 2000);
    EXPECT_EQ(echo->GetNetID(), 0u);
    EXPECT_EQ(echo->GetPrivateCategory(), kPrivate);
    EXPECT_EQ(echo->GetPublicCategory(), kPublic);
    EXPECT_EQ(ListeningService::GetSharedCategory(), kShared);
}

TEST_F(Listening, WithoutAMessageServiceThePreInitFailsAndTheProgramStops) {
    AddEcho();
    // One frame is enough for the failure: the service finds no message service in its pre-init
    // step, and the manager is already shutting down when RunOnce returns.
    manager->RunOnce();
    EXPECT_TRUE(manager->HasFailure());
    EXPECT_EQ(manager->GetState(), tov::kManagerShuttingDown);
    // Nothing to unsubscribe from: the shutdown step still completes.
    EXPECT_EQ(echo->OnShutdown(), tov::kStepComplete);
}

TEST_F(Listening, AfterTheFirstFrameRequestsOnItsCategoriesArrive) {
    AddMessageService();
    AddEcho();
    manager->RunOnce();
    ASSERT_FALSE(manager->HasFailure());
    // A control with a base id one higher than the echo service's. Nobody subscribes to it, so its
    // request must not be heard.
    const Category other(0, 0xFFE, kEchoID + 1);
    for (const Category& category : {kPublic, kPrivate, kShared, other}) {
        messages->Send(new RequestMessage(), &category, 0);
    }
    // The loop stops at the first frame in which anything was heard. All three requests must
    // therefore arrive in that one frame, in the order they were sent, for the comparison below to
    // hold.
    for (int frame = 0; frame < 3 && echo->heard.empty(); ++frame) manager->RunOnce();
    EXPECT_EQ(echo->heard, (std::vector<Category>{kPublic, kPrivate, kShared}));
    manager->ShutdownAndWait();
}

TEST_F(Listening, ShutdownUnsubscribesAllThree) {
    AddMessageService();
    AddEcho();
    // The steps are called directly, without running a frame, so the subscriptions can be counted
    // right before and right after the shutdown.
    ASSERT_EQ(echo->OnPreInit(), tov::kPreInitSucceeded);
    for (const Category& category : {kPrivate, kPublic, kShared}) EXPECT_EQ(Count(category), 1);
    EXPECT_EQ(echo->OnShutdown(), tov::kStepComplete);
    for (const Category& category : {kPrivate, kPublic, kShared}) EXPECT_EQ(Count(category), 0);
}

TEST_F(Listening, ANewNetIdMovesOnlyThePrivateSubscription) {
    AddMessageService();
    AddEcho();
    ASSERT_EQ(echo->OnPreInit(), tov::kPreInitSucceeded);
    // Differs from kPrivate only in the net id, 5 instead of 0.
    const Category moved(2, 5, kEchoID);

    // Assigning the id the service already has must change nothing. The count stays at exactly 1,
    // so the subscription is neither dropped nor made twice.
    SmartPointer<tov::AssignNetIDMessage> same(new tov::AssignNetIDMessage(0));
    echo->HandleAssignNetID(same, kPrivate);
    EXPECT_EQ(echo->GetNetID(), 0u);
    EXPECT_EQ(Count(kPrivate), 1);

    SmartPointer<tov::AssignNetIDMessage> assigned(new tov::AssignNetIDMessage(5));
    // The old private subscription has to go as the new one is made. Otherwise the service would
    // go on hearing requests sent to net id 0.
    echo->HandleAssignNetID(assigned, kPrivate);
    EXPECT_EQ(echo->GetNetID(), 5u);
    EXPECT_EQ(Count(kPrivate), 0);
    EXPECT_EQ(Count(moved), 1);
    EXPECT_EQ(Count(kPublic), 1);
    EXPECT_EQ(Count(kShared), 1);

    // Shutdown leaves the category it is on now.
    EXPECT_EQ(echo->OnShutdown(), tov::kStepComplete);
    EXPECT_EQ(Count(moved), 0);
}

TEST_F(Listening, AnAssignmentPostedToTheServiceIsNotHandedToIt) {
    AddMessageService();
    AddEcho();
    manager->RunOnce();
    // The message type is known to the factory through its handler record.
    EXPECT_TRUE(messages->GetMessageFactory().IsRegistered(tov::AssignNetIDMessage::kClassID));
    // The test above calls HandleAssignNetID directly. Here the same kind of message goes through
    // the message service, on a category the echo service subscribes to, and its net id must still
    // be 0 afterwards.
    messages->Send(new tov::AssignNetIDMessage(9), &kPrivate, 0);
    // Nothing is expected to happen, so there is no event to stop at. Running three full frames
    // gives a wrong delivery time to show.
    for (int frame = 0; frame < 3; ++frame) manager->RunOnce();
    EXPECT_EQ(echo->GetNetID(), 0u);
    EXPECT_EQ(Count(kPrivate), 1);
    manager->ShutdownAndWait();
}

// Big-endian bytes of the value, most significant first.
void PutBigEndian(std::vector<uint8_t>& bytes, uint64_t value, int size) {
    // For a size of 4 the shifts are 24, 16, 8 and 0, and the cast keeps the lowest byte of each
    // result. 0x0A0B0C0D thus becomes 0A, 0B, 0C, 0D.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

TEST(NetMessage, StreamFormCarriesTheDestinationButNotTheSender) {
    // The values are chosen with differing bytes, so a swapped field or a wrong byte order shows
    // up in the comparison.
    SmartPointer<tov::AssignNetIDMessage> written(new tov::AssignNetIDMessage(0x0A0B0C0D));
    written->SetSenderCategory(Category(2, 3, 4));
    written->SetDestinationCategory(Category(0, 0xFFE, 0x07000002));
    written->SetRecord(0x1122334455667788ull, 0x99AABBCC);
    written->SetTrailer(0xDDEEFF00);
    tov::DataStream stream(0);
    // Big-endian whatever the host.
    stream.GetStreamInfo()->SetByteOrder(
        std::endian::native == std::endian::little ? tov::kByteOrderOther : tov::kByteOrderHost);
    written->ToStream(stream);

    std::vector<uint8_t> expected;
    PutBigEndian(expected, written->GetMessageID(), 4);
    // A word of zero follows the message id in the stream. The sender set above appears nowhere in
    // the expected bytes.
    PutBigEndian(expected, 0, 4);
    PutBigEndian(expected, Category(0, 0xFFE, 0x07000002).GetValue(), 8);
    PutBigEndian(expected, 0x1122334455667788ull, 8);
    PutBigEndian(expected, 0x99AABBCC, 4);
    PutBigEndian(expected, 0xDDEEFF00, 4);
    // The net id comes last, after the 32 bytes that every net message writes: 4 + 4 + 8 + 8 + 4 +
    // 4. With it the form is 36 bytes long.
    PutBigEndian(expected, 0x0A0B0C0D, 4);
    EXPECT_EQ(std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()),
              expected);

    // Goes back to the start for reading. The content and the byte order chosen above stay in
    // force.
    stream.Reset();
    SmartPointer<tov::AssignNetIDMessage> read(new tov::AssignNetIDMessage());
    ASSERT_TRUE(read->FromStream(stream));
    EXPECT_EQ(stream.GetPosition(), 36u);
    EXPECT_EQ(read->GetMessageID(), written->GetMessageID());
    EXPECT_EQ(read->GetDestinationCategory(), written->GetDestinationCategory());
    // The writer's sender was (2, 3, 4). The reader keeps its default, because the stream does not
    // carry that field.
    EXPECT_EQ(read->GetSenderCategory(), Category());
    EXPECT_EQ(read->GetRecordValue(), 0x1122334455667788ull);
    EXPECT_EQ(read->GetRecordWord(), 0x99AABBCCu);
    EXPECT_EQ(read->GetTrailer(), 0xDDEEFF00u);
    EXPECT_EQ(read->GetNetID(), 0x0A0B0C0Du);
}

TEST(NetMessage, NewMessagesAreAllZero) {
    SmartPointer<tov::AssignNetIDMessage> message(new tov::AssignNetIDMessage());
    EXPECT_EQ(message->GetClassID(), 0x1006u);
    EXPECT_EQ(message->GetSenderCategory().GetValue(), 0u);
    EXPECT_EQ(message->GetDestinationCategory().GetValue(), 0u);
    EXPECT_EQ(message->GetRecordValue(), 0u);
    EXPECT_EQ(message->GetRecordWord(), 0u);
    EXPECT_EQ(message->GetTrailer(), 0u);
    EXPECT_EQ(message->GetNetID(), 0u);
    // The interface query must also find both base types, not just the message's own class.
    EXPECT_NE(tov::QueryInterfaceAs<tov::NetMessage>(message.Get()), nullptr);
    EXPECT_NE(tov::QueryInterfaceAs<tov::DirectedMessage>(message.Get()), nullptr);
}

TEST(NetMessage, ShortStreamIsRefusedAndChangesNothing) {
    SmartPointer<tov::AssignNetIDMessage> source(new tov::AssignNetIDMessage(7));
    // A destination other than the default, so the check below would notice a field stored from a
    // stream that was then refused.
    source->SetDestinationCategory(Category(0, 1, 2));
    tov::DataStream full(0);
    source->ToStream(full);
    struct Case {
        bool assign;
        uint32_t bytes;
    };
    // The lengths sit at the edges of the form. 31 is one byte short of a plain net message, 32
    // holds that part but no net id, and 35 is one byte short of the full 36.
    for (const Case& c : {Case{false, 0}, Case{false, 31}, Case{true, 32}, Case{true, 35}}) {
        SCOPED_TRACE(c.bytes);
        tov::DataStream stream(0);
        stream.WriteRawBuffer(full.GetBuffer(), c.bytes);
        stream.Reset();
        SmartPointer<tov::NetMessage> target(c.assign ? new tov::AssignNetIDMessage()
                                                      : new tov::NetMessage());
        // Taken before the read, because a partly accepted stream would replace it with the
        // source's id.
        const uint32_t id = target->GetMessageID();
        // With 32 or 35 bytes the base part is complete and could be read. The refusal must still
        // leave the target as it was and the stream at position 0.
        EXPECT_FALSE(target->FromStream(stream));
        EXPECT_EQ(target->GetMessageID(), id);
        EXPECT_EQ(target->GetDestinationCategory(), Category());
        EXPECT_EQ(stream.GetPosition(), 0u);
    }
}

}  // namespace
