// The publish/subscribe hub of the process: objects subscribe to categories,
// senders hand it messages, and it calls every subscriber of the category
// through the handler records of the message's type, at once, at its next
// tick, or when a delay has passed.
#pragma once

#include <cstdint>
#include <list>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Memory/SortedPairs.h"
#include "tov/Messages/Category.h"
#include "tov/Messages/IMessage.h"
#include "tov/Messages/INetLayer.h"
#include "tov/Messages/MessageFactory.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {

// Timing, frame by frame: the service delivers on the main thread during its
// tick, first the delayed messages that are due (in due-time order, of equal
// due times the one sent last first), then the messages posted since its
// previous tick (in posting order). A message posted in frame n therefore
// reaches its subscribers in frame n+1. Subscription changes made while a
// delivery is under way take effect after it.
//
// Threads: any thread may post, send delayed or ask for a category; the
// posted, delayed, subscription and counter data each have a recursive lock.
// Subscribing, immediate delivery and the tick belong to the main thread.
// Handlers run with none of the service's locks held, so they may wait for
// threads that post; only a release of a subscriber while its change is
// applied runs under the subscription lock.
class MessageService : public ISystemService {
    TOV_DECLARE_CLASS(MessageService, 0x07000003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 6000;
    // What every virtual (negative) quality of service maps to.
    static constexpr int32_t kDefaultQos = 6;
    // With a net layer enabled, a send of this quality is not delivered here.
    static constexpr int32_t kQosRemoteOnly = 0x4000;
    // The counter that globally unique categories draw from.
    static constexpr ClassID kGloballyUniqueCounterID = 0x07000000;

    // Picks up every handler record built so far.
    MessageService();
    ~MessageService() override;
    MessageService(const MessageService&) = delete;
    MessageService& operator=(const MessageService&) = delete;

    int32_t OnPreInit() override;
    // Complete at once unless an attached net layer has no net id yet.
    int32_t OnInit() override;
    // Picks up new handler records, applies subscription changes and delivers;
    // answers pending for good: the service ticks every frame.
    int32_t OnTick() override;
    // Releases every queued message undelivered and every subscriber.
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "MessageService"; }

    // Immediate delivery, nested when called from a handler.
    virtual void DeliverToSubscribers(IMessage* message, Category category, bool alternate);
    // Delivery at the next tick. Any thread.
    virtual void PostNextTick(IMessage* message, Category category, bool alternate);
    // Delivery at the first tick whose master time has reached now + delay
    // seconds; a delay of 0 or less means the next tick. Any thread.
    virtual void SendDelayed(IMessage* message, double delay, Category category);
    virtual void SubscribeAlternate(const Category* category, int32_t qos, IBase* subscriber);
    virtual void UnsubscribeAlternate(const Category* category, IBase* subscriber);
    virtual void ForwardRemote(IMessage* message, const Category* category, int32_t qos);
    virtual void ForwardStandard(IMessage* message, const Category* category, int32_t qos);
    // Send on the alternate table.
    virtual void SendAlternate(IMessage* message, const Category* category, int32_t qos);
    virtual void ForwardAlternate(IMessage* message, const Category* category, int32_t qos);
    // Posts for the next tick (and forwards to an enabled net layer). Any thread.
    virtual void Send(IMessage* message, const Category* category, int32_t qos);
    // The net layer's id; 0 with none attached, as always in this program.
    virtual uint32_t GetNetID() const;
    virtual uint32_t GetServiceManagerNetID() const;
    // The table holds one counted reference per distinct subscriber and counts
    // how often it subscribed; an unsubscribe takes one count away. Applied at
    // once, or after the delivery under way.
    virtual void Subscribe(IBase* subscriber, const Category* category, int32_t qos,
                           bool alternate);
    virtual void Unsubscribe(IBase* subscriber, const Category* category, bool alternate);
    virtual void SetSuppressNetSubscriptions(bool suppress);
    // Without an attached net layer nothing changes.
    virtual void SetNetEnabled(bool enabled);
    virtual bool IsNetEnabled() const { return m_netEnabled; }
    virtual void AttachNetLayer(INetLayer* netLayer);
    virtual void ApplySubscriptionChanges();
    virtual void FlushNetSubscriptions();
    virtual void DeliverDelayedAndQueued();

    // Category(private, GetNetID(), classId).
    Category GetServicePrivateCategory(ClassID classId) const;
    Category GetServicePrivateCategory(ClassID classId, uint32_t netId) const;
    // Category(process-unique, n, classId) with n = 1, 2, 3 ... per class id.
    Category GetServiceProcessUniqueCategory(ClassID classId);
    // Category(globally unique, GetNetID(), n) with n = 1, 2, 3 ...
    Category GetGloballyUniqueCategory();

    // Takes in the handler records built since the last call and registers
    // their message classes with the factory.
    void RegisterNewHandlers();
    MessageFactory& GetMessageFactory() { return m_factory; }
    // Every virtual quality of service maps to kDefaultQos.
    static int32_t MapVirtualQos(int32_t qos);

    // How often the subscriber is subscribed to the category; 0 when not.
    int32_t GetSubscriptionCount(IBase* subscriber, const Category& category, bool alternate) const;
    bool HasSubscribers(const Category& category, bool alternate) const;
    size_t GetPostedCount() const;
    size_t GetDelayedCount() const;

private:
    enum ChangeKind : int32_t {
        kAddStandard = 0,
        kRemoveStandard = 1,
        kAddAlternate = 2,
        kRemoveAlternate = 3,
    };
    // An added subscriber is held counted until the change has been applied,
    // so an object whose holder lets go right after it subscribed cannot leave
    // a dangling pointer in the queue. A removal only compares the address and
    // holds nothing: the object cannot die while a table still holds it, and
    // one that unsubscribes from its own destructor must not be revived.
    struct ChangeRecord {
        int32_t kind;
        Category category;
        IBase* subscriber;
        IBasePtr heldSubscriber;  // adds only
        int32_t qos;
    };
    struct PostedRecord {
        IMessagePtr message;
        Category category;
        bool alternate;
    };
    struct DelayedRecord {
        IMessagePtr message;
        Category category;
        double dueTime;  // seconds of the master time
        bool alternate;
    };
    struct Subscription {
        IBasePtr subscriber;
        int32_t count;
    };

    template <typename T>
    using List = std::list<T, StdAllocator<T>>;
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<K>, StdAllocator<std::pair<const K, V>>>;
    // Keyed by the subscriber's IBase address: deliveries go in ascending
    // pointer order. Most categories have one subscriber (every entity
    // subscribes to its own id's category as it is added), which is kept in
    // the set itself; a second moves them all into a sorted block of its own.
    class SubscriberSet {
    public:
        using Pairs = SortedPairs<IBase*, Subscription>;
        using Entry = Pairs::Entry;
        SubscriberSet() = default;
        SubscriberSet(const SubscriberSet&) = delete;
        SubscriberSet& operator=(const SubscriberSet&) = delete;
        ~SubscriberSet();
        Entry* begin() { return m_many != nullptr ? m_many->begin() : &m_one; }
        Entry* end() { return begin() + size(); }
        const Entry* begin() const { return const_cast<SubscriberSet*>(this)->begin(); }
        const Entry* end() const { return const_cast<SubscriberSet*>(this)->end(); }
        size_t size() const {
            return m_many != nullptr ? m_many->size() : (m_one.first != nullptr ? 1 : 0);
        }
        bool empty() const { return m_many == nullptr && m_one.first == nullptr; }
        Entry* find(IBase* subscriber) {
            if (m_many != nullptr) return m_many->find(subscriber);
            return subscriber != nullptr && m_one.first == subscriber ? &m_one : end();
        }
        const Entry* find(IBase* subscriber) const {
            return const_cast<SubscriberSet*>(this)->find(subscriber);
        }
        // The subscriber (not null) is not in the set.
        void insert(IBase* subscriber, Subscription&& subscription);
        // A spilled set keeps its block down to one subscriber and lets it go
        // with the last.
        void erase(Entry* at);

    private:
        Entry m_one{nullptr, Subscription{nullptr, 0}};  // a null key: none
        Pairs* m_many = nullptr;                         // the entries, once spilled
    };
    // No node a category: every entity has a category of its own, subscribed
    // as it is added and dropped as it goes, so the table grows with the
    // entities, and a node made and freed for each of them cost more than
    // the rest of the subscription. The sets live in pages of sixteen
    // consecutive category values, found through a directory of pages (open
    // addressing, linear probing; an erase moves the later doors of its run
    // back, so a search ends at the first free door). Entities made one
    // after the other have consecutive ids, so their sets fill a page in
    // order instead of lines spread over a large block; a page goes with its
    // last subscribed category. A set without a subscriber is never kept.
    // Only subscription changes move or free sets: no pointer into the table
    // outlives one.
    class SubscriptionTable {
    public:
        SubscriptionTable() = default;
        SubscriptionTable(const SubscriptionTable&) = delete;
        SubscriptionTable& operator=(const SubscriptionTable&) = delete;
        ~SubscriptionTable();
        void swap(SubscriptionTable& other) noexcept;
        // Null when the category has no subscribers.
        SubscriberSet* find(const Category& category);
        const SubscriberSet* find(const Category& category) const {
            return const_cast<SubscriptionTable*>(this)->find(category);
        }
        // The category's set; an empty one (fresh) when it had none, which
        // the caller gives a subscriber (or erases) before it calls anything
        // else. Null when there is no memory for a newcomer.
        SubscriberSet* FindOrAdd(const Category& category, bool& fresh);
        // The category's set has no subscriber left.
        void erase(const Category& category);

    private:
        static constexpr uint32_t kPageBits = 4;
        static constexpr uint64_t kPageSlots = uint64_t{1} << kPageBits;
        // Sixteen sets of 32 bytes: 512, the pools' largest blocks, not the
        // heap's.
        struct Page {
            SubscriberSet sets[kPageSlots];
            bool empty() const;
        };
        struct Door {
            uint64_t number = 0;   // the category value's bits above a page's
            Page* page = nullptr;  // null: a free door
        };
        size_t Home(uint64_t number) const {
            return static_cast<size_t>((number * 0x9E3779B97F4A7C15ull) >> m_shift);
        }
        // The door of the page, or the free door that ends its search.
        Door& FindDoor(uint64_t number) const;
        // The page, null when there is none. The page found last is kept
        // (pages stay where they are until they go): the next entity's
        // category is most often on it, and its door need not be read.
        Page* FindPage(uint64_t number) const;
        // False, and the directory unchanged, without memory for its new block.
        bool Grow();

        Door* m_doors = nullptr;
        size_t m_mask = 0;  // the door count less one
        size_t m_pages = 0;
        size_t m_categories = 0;  // sets with a subscriber
        uint32_t m_shift = 60;  // 64 less the bits of the door count
        mutable uint64_t m_lastNumber = 0;
        mutable Page* m_lastPage = nullptr;
    };
    using HandlerList =
        std::vector<const MessageHandlerRecord*, StdAllocator<const MessageHandlerRecord*>>;

    // The (record, subscriber) pairs a delivery calls, in the order the
    // loops over records and subscribers give: the pairs whose subscriber
    // answers the record's target class, found once per category, table and
    // message type rather than asked of every subscriber at every delivery
    // (most handlers of a busy type belong to services that are not there).
    struct Delivery {
        const MessageHandlerRecord* record;
        IBase* subscriber;
    };
    using DeliveryList = std::vector<Delivery, StdAllocator<Delivery>>;
    struct DeliveryKey {
        bool alternate;
        Category category;
        uint32_t messageType;
        friend bool operator<(const DeliveryKey& a, const DeliveryKey& b) {
            if (a.alternate != b.alternate) return a.alternate < b.alternate;
            if (a.category != b.category) return a.category < b.category;
            return a.messageType < b.messageType;
        }
    };
    using DeliveryMap = Map<DeliveryKey, DeliveryList>;

    void QueueChange(ChangeRecord&& record);
    void ApplyChange(const ChangeRecord& record);
    // Null when the category has no subscribers or the type no handlers.
    const DeliveryList* FindDeliveries(const Category& category, uint32_t messageType,
                                       bool alternate);
    // Drops the pairs of one category of one table, or of all (a null
    // category). A delivery under way keeps the lists it walks until the
    // outermost delivery ends.
    void ForgetDeliveries(const Category* category, bool alternate);
    SubscriptionTable& GetTable(bool alternate) {
        return alternate ? m_alternateTable : m_standardTable;
    }
    const SubscriptionTable& GetTable(bool alternate) const {
        return alternate ? m_alternateTable : m_standardTable;
    }
    // The master time of the current frame, on the time base of the precise
    // time that SendDelayed reads.
    double GetDeliveryTime() const;
    // Empties every table and queue; what they held is released after the
    // members are consistent again, so releases may call back into the service.
    void ReleaseQueuesAndTables();

    MessageFactory m_factory;

    mutable CriticalSection m_subscriptionLock;
    List<ChangeRecord> m_changeQueue;  // guarded by m_subscriptionLock
    List<ChangeRecord> m_netSubscriptions;

    mutable CriticalSection m_postLock;
    List<PostedRecord> m_posting;     // guarded by m_postLock
    List<PostedRecord> m_delivering;  // main thread only

    mutable CriticalSection m_delayLock;
    List<DelayedRecord> m_delayed;  // ascending due time; guarded by m_delayLock

    SmartPointer<INetLayer> m_netLayer;
    // Main thread only.
    int32_t m_deliveryDepth = 0;
    bool m_netEnabled = false;
    bool m_changesPending = false;
    bool m_suppressNetSubscriptions = false;
    SubscriptionTable m_standardTable;
    SubscriptionTable m_alternateTable;
    Map<uint32_t, HandlerList> m_handlers;
    DeliveryMap m_deliveries;  // main thread only
    List<DeliveryMap> m_retiredDeliveries;
    const MessageHandlerRecord* m_lastHandlerHead = nullptr;

    mutable CriticalSection m_counterLock;
    Map<uint32_t, uint32_t> m_counters;  // guarded by m_counterLock
};

}  // namespace tov
