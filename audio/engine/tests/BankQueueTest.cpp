// The bank manager's bookkeeping around requests: the cookie table and what
// becomes of requests that never run.
#include <gtest/gtest.h>

#include <vector>

#include "BankTestSupport.h"
#include "PoolFixture.h"
#include "audio/engine/bank/CookieTable.h"

namespace {

using namespace fv_bank_test;

// The cookie tests pass the address of an int that serves only as a table key, so the callback
// cannot report through its cookie. It gathers the ids here instead, and SetUp clears them so that
// no test sees another's deliveries.
std::vector<AuBankID> g_delivered;
void RecordDelivery(AuBankID bankId, AURESULT, AuMemPoolId, void*) {
    g_delivered.push_back(bankId);
}

class CookieTable : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        g_delivered.clear();
    }
    void TearDown() override {
        table.Term();
        DefaultPoolTest::TearDown();
    }
    CAuCookieTable table;
};

TEST_F(CookieTable, ACancelSilencesThePendingAndNotTheLater) {
    int cookie = 0;
    ASSERT_EQ(table.AddRef(&cookie), AU_Success);
    ASSERT_EQ(table.AddRef(&cookie), AU_Success);
    table.Cancel(&cookie);
    ASSERT_EQ(table.AddRef(&cookie), AU_Success);
    // Ids 1 and 2 use up the two references that the cancel covered and stay silent. Id 3 belongs
    // to the AddRef made after the cancel and is delivered. That was the last reference, so the
    // entry goes too.
    for (AuBankID id : {1u, 2u, 3u}) table.DoCallback(RecordDelivery, id, AU_Success, -1, &cookie);
    EXPECT_EQ(g_delivered, std::vector<AuBankID>{3});
    EXPECT_EQ(table.NumEntries(), 0u);
    // Unknown cookies: no delivery, and a cancel changes nothing.
    int stranger = 0;
    table.Cancel(&stranger);
    table.DoCallback(RecordDelivery, 4, AU_Success, -1, &stranger);
    EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(CookieTable, ARequestDroppedUnheardUsesUpItsCancel) {
    int cookie = 0;
    ASSERT_EQ(table.AddRef(&cookie), AU_Success);
    ASSERT_EQ(table.AddRef(&cookie), AU_Success);
    table.Cancel(&cookie);
    table.Release(&cookie);  // one of the two is dropped from the queue
    ASSERT_EQ(table.AddRef(&cookie), AU_Success);
    // The Release used up one of the two cancels, so id 1 takes the other and is silent. If
    // Release left the count alone, id 2 would be silenced as well.
    table.DoCallback(RecordDelivery, 1, AU_Success, -1, &cookie);
    table.DoCallback(RecordDelivery, 2, AU_Success, -1, &cookie);
    EXPECT_EQ(g_delivered, std::vector<AuBankID>{2});
}

TEST_F(BankManagerTest, RequestsThatNeverRunAreAnsweredWithAFailure) {
    // With the thread stopped, nothing takes the requests off the queue before Term does.
    g_pBankMgr->StopThread();
    Outcome load;
    AuBankRequest request;
    request.kind = AuBankRequest_Load;
    request.bankId = 99;
    Queue(request, load);
    // Several ids of a request that never ran are freed with it.
    request.kind = AuBankRequest_PrepareEvents;
    request.count = 2;
    request.ids = static_cast<AuUniqueID*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, 8));
    Outcome events;
    Queue(request, events);
    const uint32_t used = UsedBytes();
    // Both callbacks must run inside this call, since the outcomes they write to are locals of the
    // test. TearDown calls Term once more, so a second call has to be harmless.
    g_pBankMgr->Term();
    EXPECT_TRUE(load.done.WaitFor(0));
    EXPECT_EQ(load.result, AU_Fail);
    EXPECT_EQ(load.bankId, 99u);
    EXPECT_TRUE(events.done.WaitFor(0));
    EXPECT_EQ(events.result, AU_Fail);
    EXPECT_LT(UsedBytes(), used);
}

}  // namespace
