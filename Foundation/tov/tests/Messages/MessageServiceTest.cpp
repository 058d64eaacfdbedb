// Delivery, subscriptions, delayed order, category makers and shutdown of the
// message service, driven tick by tick without a manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "tov/Messages/MessageService.h"

namespace {

using messagetest::ChordMessage;
using messagetest::Listener;
using messagetest::Log;
using messagetest::NoteMessage;
using tov::Category;
using tov::SmartPointer;

const Category kStage(0, 0xFFE, 0x07011001);
const Category kBackstage(2, 0, 0x07011001);

class MessageServiceTest : public testing::Test {
protected:
    void Deliver(int tag, const Category& category = kStage) {
        tov::IMessagePtr message(new NoteMessage(tag));
        service->DeliverToSubscribers(message, category, false);
    }
    void Post(int tag, const Category& category = kStage) {
        service->Send(new NoteMessage(tag), &category, 0);
    }
    SmartPointer<Listener> Make(const char* name, bool* destroyed = nullptr) {
        return SmartPointer<Listener>(new Listener(name, &log, destroyed));
    }
    void Subscribe(Listener* listener, const Category& category = kStage) {
        service->Subscribe(listener, &category, 0, false);
    }
    void Unsubscribe(Listener* listener, const Category& category = kStage) {
        service->Unsubscribe(listener, &category, false);
    }
    Log Take() {
        Log taken;
        taken.swap(log);
        return taken;
    }

    messagetest::ManualTime time;
    Log log;
    SmartPointer<tov::MessageService> service{new tov::MessageService()};
};

TEST_F(MessageServiceTest, IsASystemServiceOfPriority6000ThatKeepsTicking) {
    EXPECT_EQ(service->GetPriority(), 6000);
    EXPECT_STREQ(service->GetDisplayName(), "MessageService");
    EXPECT_EQ(service->OnPreInit(), tov::kPreInitSucceeded);
    EXPECT_EQ(service->OnInit(), tov::kStepComplete);
    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    EXPECT_NE(tov::QueryInterfaceAs<tov::ISystemService>(service.Get()), nullptr);
}

TEST_F(MessageServiceTest, FactoryKnowsEveryTypeThatAHandlerRecordServes) {
    struct Case {
        uint32_t type;
        tov::ClassID madeClass;
    };
    const Case cases[] = {
        {NoteMessage::kClassID, NoteMessage::kClassID},
        // A type served by the handler of its base class makes that class.
        {messagetest::LoudNoteMessage::kClassID, NoteMessage::kClassID},
        {ChordMessage::kClassID, ChordMessage::kClassID},
        // Declared in a file that no test refers to.
        {0xE0F20020, 0xE0F20020},
    };
    for (const Case& c : cases) {
        tov::IBasePtr made = service->GetMessageFactory().Create(c.type);
        ASSERT_NE(made.Get(), nullptr) << std::hex << c.type;
        EXPECT_EQ(made->GetClassID(), c.madeClass) << std::hex << c.type;
    }
    EXPECT_EQ(service->GetMessageFactory().Create(messagetest::SilentMessage::kClassID).Get(),
              nullptr);
}

TEST_F(MessageServiceTest, SubscriptionsAreCountedAndTheCategoryGoesWithItsLastSubscriber) {
    SmartPointer<Listener> a = Make("a");
    Subscribe(a);
    Subscribe(a);
    EXPECT_EQ(service->GetSubscriptionCount(a, kStage, false), 2);
    EXPECT_EQ(a->GetRefCount(), 2);  // one reference however often it subscribed
    Unsubscribe(a);
    Deliver(1);
    EXPECT_EQ(Take(), Log{"a:1"});
    Unsubscribe(a);
    Deliver(2);
    EXPECT_EQ(Take(), Log{});
    EXPECT_FALSE(service->HasSubscribers(kStage, false));
    EXPECT_EQ(a->GetRefCount(), 1);
    // Removing what is not there changes nothing.
    Unsubscribe(a);
    service->Unsubscribe(nullptr, &kStage, false);
    service->Subscribe(nullptr, &kStage, 0, false);
    EXPECT_FALSE(service->HasSubscribers(kStage, false));
}

// A category's first subscriber is kept apart from the rest until a second
// joins: joining in any order, leaving from the front, the middle and the
// back, and the category made again after its last one left all keep the
// delivery in address order and each listener held once.
TEST_F(MessageServiceTest, SubscribersOfOneCategoryHearInAddressOrderThroughJoinsAndLeaves) {
    std::vector<SmartPointer<Listener>> listeners;
    for (const char* name : {"a", "b", "c", "d", "e"}) listeners.push_back(Make(name));
    std::sort(listeners.begin(), listeners.end(),
              [](const SmartPointer<Listener>& x, const SmartPointer<Listener>& y) {
                  return std::less<const tov::IBase*>()(x.Get(), y.Get());
              });
    auto heard = [&](std::initializer_list<size_t> order, int tag) {
        Log expected;
        for (size_t index : order)
            expected.push_back(listeners[index]->name + ":" + std::to_string(tag));
        return expected;
    };
    // Highest address first, so each newcomer goes before the others.
    for (size_t i = listeners.size(); i-- > 0;) Subscribe(listeners[i]);
    Deliver(1);
    EXPECT_EQ(Take(), heard({0, 1, 2, 3, 4}, 1));
    Unsubscribe(listeners[0]);
    Unsubscribe(listeners[2]);
    Unsubscribe(listeners[4]);
    Deliver(2);
    EXPECT_EQ(Take(), heard({1, 3}, 2));
    Subscribe(listeners[2]);
    Subscribe(listeners[3]);
    EXPECT_EQ(service->GetSubscriptionCount(listeners[3], kStage, false), 2);
    Deliver(3);
    EXPECT_EQ(Take(), heard({1, 2, 3}, 3));
    Unsubscribe(listeners[1]);
    Unsubscribe(listeners[2]);
    Unsubscribe(listeners[3]);
    Deliver(4);
    EXPECT_EQ(Take(), heard({3}, 4));
    Unsubscribe(listeners[3]);
    EXPECT_FALSE(service->HasSubscribers(kStage, false));
    for (const SmartPointer<Listener>& listener : listeners) EXPECT_EQ(listener->GetRefCount(), 1);
    // Made again: the lower address joining second still hears first.
    Subscribe(listeners[4]);
    Deliver(5);
    EXPECT_EQ(Take(), heard({4}, 5));
    Subscribe(listeners[0]);
    Deliver(6);
    EXPECT_EQ(Take(), heard({0, 4}, 6));
    Unsubscribe(listeners[4]);
    Deliver(7);
    EXPECT_EQ(Take(), heard({0}, 7));
    Unsubscribe(listeners[0]);
    EXPECT_FALSE(service->HasSubscribers(kStage, false));
}

// Categories of every shape side by side: runs of consecutive values (an
// entity's own category follows the one made before it) across the
// boundaries of sixteen, values sharing their low bits, spread ones, and a
// value of 0. Each keeps its own subscriber while others join and leave in
// an order unlike the one they came in, and a category left and taken again
// reaches its new subscriber only.
TEST_F(MessageServiceTest, EveryCategoryKeepsItsOwnSubscriberAmongManyThatComeAndGo) {
    std::vector<Category> categories;
    for (uint64_t i = 0; i < 90; ++i) categories.emplace_back(0xF000000000000007ull + i);
    for (uint64_t i = 0; i < 40; ++i) categories.emplace_back((i << 24) | 0x5u);
    for (uint64_t i = 0; i < 40; ++i) categories.emplace_back(i * 0x9E3779B97F4A7C15ull);
    categories.emplace_back(uint64_t{0});
    categories.push_back(kStage);
    std::sort(categories.begin(), categories.end());
    categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
    const size_t count = categories.size();

    std::vector<SmartPointer<Listener>> listeners(count);
    std::vector<bool> subscribed(count, false);
    auto join = [&](size_t i, const std::string& name) {
        listeners[i] = Make(name.c_str());
        Subscribe(listeners[i], categories[i]);
        subscribed[i] = true;
    };
    auto leave = [&](size_t i) {
        Unsubscribe(listeners[i], categories[i]);
        subscribed[i] = false;
    };
    // Each category reaches its own subscriber, and nobody once left.
    auto check = [&](int round) {
        for (size_t i = 0; i < count; ++i) {
            Deliver(round, categories[i]);
            const Log heard = Take();
            EXPECT_EQ(service->HasSubscribers(categories[i], false), subscribed[i]) << i;
            if (subscribed[i]) {
                EXPECT_EQ(heard, Log{listeners[i]->name + ":" + std::to_string(round)}) << i;
                EXPECT_EQ(service->GetSubscriptionCount(listeners[i], categories[i], false), 1);
            } else {
                EXPECT_EQ(heard, Log{}) << i;
            }
        }
    };

    for (size_t i = 0; i < count; ++i) join((i * 7) % count, "first" + std::to_string(i));
    check(1);
    // Every third, from the back; then the rest of the first half.
    for (size_t i = count; i-- > 0;) {
        if (i % 3 == 0) leave(i);
    }
    check(2);
    for (size_t i = 0; i < count / 2; ++i) {
        if (subscribed[i]) leave(i);
    }
    check(3);
    // Taken again by others: a released subscriber hears nothing more.
    for (size_t i = 0; i < count; ++i) {
        if (subscribed[i]) continue;
        SmartPointer<Listener> gone = listeners[i];
        join(i, "again" + std::to_string(i));
        EXPECT_EQ(gone->GetRefCount(), 1);
    }
    check(4);
    for (size_t i = 0; i < count; ++i) leave(i);
    check(5);
    for (const SmartPointer<Listener>& listener : listeners) EXPECT_EQ(listener->GetRefCount(), 1);
}

// An entity's category sits next to its neighbours' in the table: one that
// other subscribers join still calls them all in address order, and its
// neighbours keep their own single subscriber while it fills and empties.
TEST_F(MessageServiceTest, ACategoryJoinedByOthersKeepsAddressOrderBesideItsNeighbours) {
    const Category own(0xF000000000000020ull);
    const Category before(0xF00000000000001Full);
    const Category after(0xF000000000000021ull);
    SmartPointer<Listener> owner = Make("owner");
    SmartPointer<Listener> left = Make("left");
    SmartPointer<Listener> right = Make("right");
    SmartPointer<Listener> watcher = Make("watcher");
    Subscribe(left, before);
    Subscribe(owner, own);
    Subscribe(right, after);
    Subscribe(watcher, own);
    Subscribe(left, own);
    Deliver(1, own);
    std::vector<const Listener*> all{owner.Get(), watcher.Get(), left.Get()};
    std::sort(all.begin(), all.end(), std::less<const Listener*>());
    Log expected;
    for (const Listener* listener : all) expected.push_back(listener->name + ":1");
    EXPECT_EQ(Take(), expected);
    Deliver(2, before);
    Deliver(3, after);
    EXPECT_EQ(Take(), (Log{"left:2", "right:3"}));
    // The owner goes first; the others still hear, in order.
    Unsubscribe(owner, own);
    Deliver(4, own);
    EXPECT_EQ(Take(), (messagetest::InDeliveryOrder(watcher, left) == Log{"watcher", "left"}
                           ? Log{"watcher:4", "left:4"}
                           : Log{"left:4", "watcher:4"}));
    Unsubscribe(watcher, own);
    Unsubscribe(left, own);
    EXPECT_FALSE(service->HasSubscribers(own, false));
    EXPECT_EQ(service->GetSubscriptionCount(left, before, false), 1);
    EXPECT_EQ(service->GetSubscriptionCount(right, after, false), 1);
    Deliver(5, before);
    Deliver(6, after);
    EXPECT_EQ(Take(), (Log{"left:5", "right:6"}));
    // A newcomer on the emptied category is the only one it reaches.
    Subscribe(watcher, own);
    Deliver(7, own);
    EXPECT_EQ(Take(), Log{"watcher:7"});
    Unsubscribe(watcher, own);
    EXPECT_EQ(owner->GetRefCount(), 1);
    EXPECT_EQ(watcher->GetRefCount(), 1);
}

// Whole neighbourhoods of categories leave during a delivery to one of them
// and others arrive in their places: the delivery under way reaches whom it
// had, and the next one the newcomers only.
TEST_F(MessageServiceTest, NeighboursLeavingAndArrivingDuringADeliveryTakeEffectAfterIt) {
    constexpr uint64_t kFirst = 0xF000000000000100ull;
    std::vector<SmartPointer<Listener>> residents;
    for (uint64_t i = 0; i < 16; ++i) {
        residents.push_back(Make(("resident" + std::to_string(i)).c_str()));
        Subscribe(residents.back(), Category(kFirst + i));
    }
    std::vector<SmartPointer<Listener>> newcomers;
    residents[5]->onNote = [&](NoteMessage* message) {
        if (message->tag != 1) return;
        for (uint64_t i = 0; i < 16; ++i) Unsubscribe(residents[i], Category(kFirst + i));
        for (uint64_t i = 0; i < 16; ++i) {
            newcomers.push_back(Make(("newcomer" + std::to_string(i)).c_str()));
            Subscribe(newcomers.back(), Category(kFirst + 16 - i));
        }
        Deliver(2, Category(kFirst + 5));  // nested: the changes still wait
    };
    Deliver(1, Category(kFirst + 5));
    EXPECT_EQ(Take(), (Log{"resident5:1", "resident5:2"}));
    for (uint64_t i = 1; i <= 16; ++i) Deliver(int(i), Category(kFirst + i));
    Log expected;
    for (uint64_t i = 1; i <= 16; ++i)
        expected.push_back("newcomer" + std::to_string(16 - i) + ":" + std::to_string(i));
    EXPECT_EQ(Take(), expected);
    Deliver(0, Category(kFirst));
    EXPECT_EQ(Take(), Log{});
    for (const SmartPointer<Listener>& resident : residents) EXPECT_EQ(resident->GetRefCount(), 1);
}

TEST_F(MessageServiceTest, RoutesByCategoryTableAndTypeOnly) {
    SmartPointer<Listener> a = Make("a");
    SmartPointer<Listener> b = Make("b");
    Subscribe(a, kStage);
    service->SubscribeAlternate(&kBackstage, 0, b);

    Deliver(1, kBackstage);  // b is on the alternate table only
    service->DeliverToSubscribers(tov::IMessagePtr(new NoteMessage(2)), kBackstage, true);
    Deliver(3, Category(0, 0xFFE, 0x07011002));  // nobody listens
    // A type with no handler record reaches nobody.
    tov::IMessagePtr silent(new messagetest::SilentMessage());
    service->DeliverToSubscribers(silent, kStage, false);
    service->DeliverToSubscribers(nullptr, kStage, false);
    // A type served through its class record: the handler of its base class.
    tov::IMessagePtr loud(new messagetest::LoudNoteMessage(4));
    service->DeliverToSubscribers(loud, kStage, false);
    EXPECT_EQ(Take(), (Log{"b:2", "a:4"}));

    service->UnsubscribeAlternate(&kBackstage, b);
    EXPECT_FALSE(service->HasSubscribers(kBackstage, true));
}

TEST_F(MessageServiceTest, EachRecordCallsEverySubscriberInAddressOrder) {
    SmartPointer<Listener> a = Make("a");
    SmartPointer<Listener> b = Make("b");
    Subscribe(a);
    Subscribe(b);
    tov::IMessagePtr chord(new ChordMessage(7));
    service->DeliverToSubscribers(chord, kStage, false);

    Log expected;
    for (const char* record : messagetest::kChordRecordOrder) {
        for (const std::string& name : messagetest::InDeliveryOrder(a, b)) {
            expected.push_back(name + ":" + record + ":7");
        }
    }
    EXPECT_EQ(Take(), expected);
}

TEST_F(MessageServiceTest, SubscribingInsideAHandlerTakesEffectAfterTheDelivery) {
    SmartPointer<Listener> a = Make("a");
    SmartPointer<Listener> late = Make("late");
    Subscribe(a);
    a->onNote = [&](NoteMessage* message) {
        if (message->tag == 1) Subscribe(late);
    };
    Deliver(1);
    EXPECT_EQ(Take(), Log{"a:1"});
    Deliver(2);
    EXPECT_EQ(Take(), (messagetest::InDeliveryOrder(a, late)[0] == "a" ? Log{"a:2", "late:2"}
                                                                       : Log{"late:2", "a:2"}));
}

TEST_F(MessageServiceTest, WhoHearsATypeFollowsEveryChangeOfTheCategoryAndTable) {
    SmartPointer<Listener> a = Make("a");
    SmartPointer<Listener> b = Make("b");
    // A subscriber that no note record reaches, between the listeners.
    SmartPointer<tov::MessageService> deaf(new tov::MessageService());
    Subscribe(a);
    service->Subscribe(deaf, &kStage, 0, false);
    Deliver(1);
    // Joining another table, or another category, leaves this one alone.
    service->SubscribeAlternate(&kStage, 0, b);
    Subscribe(b, kBackstage);
    Deliver(2);
    Subscribe(b);
    Deliver(3);
    Unsubscribe(a);
    Deliver(4);
    Subscribe(a);
    Deliver(5);
    const Log both = messagetest::InDeliveryOrder(a, b);
    EXPECT_EQ(Take(), (Log{"a:1", "a:2", both[0] + ":3", both[1] + ":3", "b:4", both[0] + ":5",
                           both[1] + ":5"}));

    // Changes applied from inside a handler, with a delivery nested in it:
    // the outer delivery finishes with the subscribers it started with.
    SmartPointer<Listener> late = Make("late");
    bool changed = false;
    auto change = [&](NoteMessage* message) {
        if (message->tag != 6 || changed) return;
        changed = true;
        Subscribe(late);
        service->Unsubscribe(deaf, &kStage, false);
        service->ApplySubscriptionChanges();
        Deliver(60);
    };
    a->onNote = change;
    b->onNote = change;
    Deliver(6);
    a->onNote = nullptr;
    b->onNote = nullptr;
    Deliver(7);
    std::vector<const Listener*> all{a.Get(), b.Get(), late.Get()};
    std::sort(all.begin(), all.end(), std::less<const Listener*>());
    Log expected{both[0] + ":6"};
    for (const Listener* listener : all) expected.push_back(listener->name + ":60");
    expected.push_back(both[1] + ":6");
    for (const Listener* listener : all) expected.push_back(listener->name + ":7");
    EXPECT_EQ(Take(), expected);
}

TEST_F(MessageServiceTest, UnsubscribingInsideAHandlerLetsTheDeliveryFinish) {
    SmartPointer<Listener> a = Make("a");
    SmartPointer<Listener> b = Make("b");
    Subscribe(a);
    Subscribe(b);
    // Whoever is called first takes both out during the first record.
    auto leave = [&](const char*) {
        Unsubscribe(a);
        Unsubscribe(b);
    };
    a->onChord = leave;
    b->onChord = leave;
    tov::IMessagePtr chord(new ChordMessage(1));
    service->DeliverToSubscribers(chord, kStage, false);
    EXPECT_EQ(Take().size(), 4u);  // both records reached both subscribers
    // Applied as the next delivery starts.
    service->DeliverToSubscribers(chord, kStage, false);
    EXPECT_EQ(Take(), Log{});
    EXPECT_FALSE(service->HasSubscribers(kStage, false));
}

// A subscription change made during a delivery waits in the queue; it holds
// the subscriber, so an object whose holder lets go at once is not lost.
TEST_F(MessageServiceTest, QueuedSubscriberIsHeldUntilTheChangeIsApplied) {
    SmartPointer<Listener> a = Make("a");
    bool tempDestroyed = false;
    Subscribe(a);
    a->onNote = [&](NoteMessage* message) {
        if (message->tag != 1) return;
        SmartPointer<Listener> temp = Make("temp", &tempDestroyed);
        Subscribe(temp);
        // Only the queued change refers to it now.
    };
    Deliver(1);
    EXPECT_FALSE(tempDestroyed);
    EXPECT_EQ(Take(), Log{"a:1"});
    Deliver(2);
    Log second = Take();
    EXPECT_EQ(second.size(), 2u);
    EXPECT_NE(std::find(second.begin(), second.end(), "temp:2"), second.end());

    // The table is the only holder: an unsubscribe queued during a delivery
    // releases it only once applied, after the delivery.
    bool bDestroyed = false;
    SmartPointer<Listener> b = Make("b", &bDestroyed);
    Subscribe(b);
    Listener* rawB = b.Get();
    b = nullptr;
    a->onNote = [&](NoteMessage*) {
        Unsubscribe(rawB);
        EXPECT_FALSE(bDestroyed);
    };
    Deliver(3);
    EXPECT_FALSE(bDestroyed);
    service->OnTick();
    EXPECT_TRUE(bDestroyed);

    // "temp" is still subscribed and reports to a flag of this test body: the
    // table goes before the flag does.
    service = nullptr;
    EXPECT_TRUE(tempDestroyed);
}

TEST_F(MessageServiceTest, PostedMessagesArriveAtTheNextTickInPostingOrder) {
    SmartPointer<Listener> a = Make("a");
    Subscribe(a);
    a->onNote = [&](NoteMessage* message) {
        if (message->tag == 1) Post(10);  // waits one more tick
    };
    Post(1);
    Post(2);
    EXPECT_EQ(Take(), Log{});
    EXPECT_EQ(service->GetPostedCount(), 2u);
    service->OnTick();
    EXPECT_EQ(Take(), (Log{"a:1", "a:2"}));
    service->OnTick();
    EXPECT_EQ(Take(), Log{"a:10"});
    service->OnTick();
    EXPECT_EQ(Take(), Log{});
}

TEST_F(MessageServiceTest, ChangeFromAPostedDeliveryAppliesBeforeTheNextPostedMessage) {
    SmartPointer<Listener> a = Make("a");
    SmartPointer<Listener> late = Make("late");
    Subscribe(a);
    a->onNote = [&](NoteMessage* message) {
        if (message->tag == 1) Subscribe(late);
    };
    Post(1);
    Post(2);
    service->OnTick();
    Log log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "late:1"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "late:2"), 1);
}

TEST_F(MessageServiceTest, DelayedMessagesGoByDueTimeNewestFirstOnTiesAndBeforePosted) {
    SmartPointer<Listener> a = Make("a");
    Subscribe(a);
    messagetest::ManualTime::Set(10.0);
    service->SendDelayed(new NoteMessage(1), 0.5, kStage);
    service->SendDelayed(new NoteMessage(2), 0.25, kStage);
    service->SendDelayed(new NoteMessage(3), 0.5, kStage);  // same due time as 1: first
    service->SendDelayed(new NoteMessage(4), 0.0, kStage);
    service->SendDelayed(new NoteMessage(5), -1.0, kStage);
    service->SendDelayed(nullptr, 0.0, kStage);
    Post(6);
    EXPECT_EQ(service->GetDelayedCount(), 5u);

    service->OnTick();
    EXPECT_EQ(Take(), (Log{"a:5", "a:4", "a:6"}));
    messagetest::ManualTime::Set(10.25);
    service->OnTick();
    EXPECT_EQ(Take(), Log{"a:2"});
    messagetest::ManualTime::Set(10.4);
    service->OnTick();
    EXPECT_EQ(Take(), Log{});
    messagetest::ManualTime::Set(10.5);
    service->OnTick();
    EXPECT_EQ(Take(), (Log{"a:3", "a:1"}));
}

TEST_F(MessageServiceTest, HandlerMessagesSentDuringTheDelayedPassAreDeliveredInTheSameTick) {
    SmartPointer<Listener> a = Make("a");
    Subscribe(a);
    a->onNote = [&](NoteMessage* message) {
        if (message->tag != 1) return;
        service->SendDelayed(new NoteMessage(2), 0.0, kStage);  // already due
        Post(3);                                                // posted pass of this tick
        service->SendDelayed(new NoteMessage(4), 1.0, kStage);  // not yet due
    };
    service->SendDelayed(new NoteMessage(1), 0.0, kStage);
    service->OnTick();
    EXPECT_EQ(Take(), (Log{"a:1", "a:2", "a:3"}));
    EXPECT_EQ(service->GetDelayedCount(), 1u);
}

TEST_F(MessageServiceTest, CategoryMakersCountPerClassAndShareTheGlobalCounter) {
    EXPECT_EQ(service->GetServicePrivateCategory(0x07000004), Category(2, 0, 0x07000004));
    EXPECT_EQ(service->GetServicePrivateCategory(0x07000004, 9), Category(2, 9, 0x07000004));
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(service->GetServiceProcessUniqueCategory(0x0700000E), Category(1, n, 0x0700000E));
    }
    EXPECT_EQ(service->GetServiceProcessUniqueCategory(0x07000023), Category(1, 1, 0x07000023));
    EXPECT_EQ(service->GetGloballyUniqueCategory(), Category(3, 0, 1));
    EXPECT_EQ(service->GetGloballyUniqueCategory(), Category(3, 0, 2));
    // Process-unique categories of 0x07000000 draw from the same counter.
    EXPECT_EQ(service->GetServiceProcessUniqueCategory(0x07000000), Category(1, 3, 0x07000000));
    EXPECT_EQ(service->GetGloballyUniqueCategory(), Category(3, 0, 4));
}

TEST_F(MessageServiceTest, ShutdownReleasesQueuedMessagesUndeliveredAndDropsSubscribers) {
    bool aDestroyed = false;
    SmartPointer<Listener> a = Make("a", &aDestroyed);
    Subscribe(a);
    service->SubscribeAlternate(&kBackstage, 0, a);
    EXPECT_EQ(a->GetRefCount(), 3);
    std::atomic<int> destroyed{0};
    service->Send(new NoteMessage(1, &destroyed), &kStage, 0);
    service->SendDelayed(new NoteMessage(2, &destroyed), 5.0, kStage);

    EXPECT_EQ(service->OnShutdown(), tov::kStepComplete);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_FALSE(service->HasSubscribers(kStage, false));
    EXPECT_FALSE(service->HasSubscribers(kBackstage, true));
    messagetest::ManualTime::Set(100.0);
    service->OnTick();
    EXPECT_EQ(Take(), Log{});
}

TEST_F(MessageServiceTest, SubscriberThatUnsubscribesAsItDiesIsReleasedCleanly) {
    // Only the tables hold them; each leaves its categories from its destructor.
    bool destroyed[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        SmartPointer<Listener> listener = Make(i == 0 ? "a" : "b", &destroyed[i]);
        Listener* raw = listener.Get();
        Subscribe(listener, kStage);
        Subscribe(listener, kBackstage);
        listener->onDestroy = [this, raw] {
            Unsubscribe(raw, kStage);
            Unsubscribe(raw, kBackstage);
        };
    }
    EXPECT_EQ(service->OnShutdown(), tov::kStepComplete);
    EXPECT_TRUE(destroyed[0]);
    EXPECT_TRUE(destroyed[1]);

    // The same while the service itself is destroyed.
    SmartPointer<Listener> c = Make("c", &destroyed[0]);
    destroyed[0] = false;
    Listener* raw = c.Get();
    Subscribe(c);
    tov::MessageService* rawService = service.Get();
    c->onDestroy = [rawService, raw] { rawService->Unsubscribe(raw, &kStage, false); };
    c = nullptr;
    service = nullptr;
    EXPECT_TRUE(destroyed[0]);
}

}  // namespace
