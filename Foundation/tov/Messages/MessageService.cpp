// The message service: subscription tables, posted and delayed queues, the
// category makers and the net-layer hooks.
#include "tov/Messages/MessageService.h"

#include <new>
#include <utility>

#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"

namespace tov {

TOV_IMPLEMENT_CLASS(MessageService, ISystemService)

MessageService::MessageService() {
    m_priority = kPriority;
    RegisterNewHandlers();
}

MessageService::~MessageService() {
    ReleaseQueuesAndTables();
    // A released subscriber may have queued a last change on its way out.
    List<ChangeRecord> changes;
    List<ChangeRecord> netSubscriptions;
    while (!m_changeQueue.empty() || !m_netSubscriptions.empty()) {
        {
            ScopedLock lock(m_subscriptionLock);
            changes.swap(m_changeQueue);
        }
        netSubscriptions.swap(m_netSubscriptions);
        changes.clear();
        netSubscriptions.clear();
    }
    m_netLayer = nullptr;
}

int32_t MessageService::OnPreInit() {
    return kPreInitSucceeded;
}

int32_t MessageService::OnInit() {
    if (m_netLayer == nullptr || m_netLayer->GetNetID() != 0) return kStepComplete;
    return OnTick();
}

int32_t MessageService::OnTick() {
    RegisterNewHandlers();
    ApplySubscriptionChanges();
    DeliverDelayedAndQueued();
    return kStepPending;
}

int32_t MessageService::OnShutdown() {
    if (m_netLayer != nullptr) m_netLayer->DropCallback(this);
    ReleaseQueuesAndTables();
    m_netLayer = nullptr;
    m_netEnabled = false;
    return kStepComplete;
}

void MessageService::ReleaseQueuesAndTables() {
    List<PostedRecord> posting;
    List<PostedRecord> delivering;
    List<DelayedRecord> delayed;
    SubscriptionTable standardTable;
    SubscriptionTable alternateTable;
    {
        ScopedLock lock(m_postLock);
        posting.swap(m_posting);
    }
    delivering.swap(m_delivering);
    {
        ScopedLock lock(m_delayLock);
        delayed.swap(m_delayed);
    }
    standardTable.swap(m_standardTable);
    alternateTable.swap(m_alternateTable);
    ForgetDeliveries(nullptr, false);
    // The locals go out of scope here, releasing messages and subscribers.
}

void MessageService::DeliverToSubscribers(IMessage* message, Category category, bool alternate) {
    if (m_deliveryDepth == 0 && m_changesPending) ApplySubscriptionChanges();
    if (message == nullptr) return;
    const DeliveryList* deliveries = FindDeliveries(category, message->GetClassID(), alternate);
    if (deliveries == nullptr) return;

    // No lock: the set cannot change during the loop, because every change
    // made meanwhile is queued until the depth is back at 0 (and a list
    // dropped meanwhile is kept until then).
    ++m_deliveryDepth;
    for (const Delivery& delivery : *deliveries) {
        delivery.record->Invoke(delivery.subscriber, message, category);
    }
    if (--m_deliveryDepth == 0 && !m_retiredDeliveries.empty()) m_retiredDeliveries.clear();
}

const MessageService::DeliveryList* MessageService::FindDeliveries(const Category& category,
                                                                   uint32_t messageType,
                                                                   bool alternate) {
    const DeliveryKey key{alternate, category, messageType};
    auto known = m_deliveries.find(key);
    if (known != m_deliveries.end()) return &known->second;
    const SubscriptionTable& table = GetTable(alternate);
    const SubscriberSet* subscribers = table.find(category);
    if (subscribers == nullptr) return nullptr;
    auto handlers = m_handlers.find(messageType);
    if (handlers == m_handlers.end()) return nullptr;
    DeliveryList pairs;
    for (const MessageHandlerRecord* record : handlers->second) {
        for (const auto& entry : *subscribers) {
            if (record->Reaches(entry.first)) pairs.push_back(Delivery{record, entry.first});
        }
    }
    return &m_deliveries.emplace(key, std::move(pairs)).first->second;
}

void MessageService::ForgetDeliveries(const Category* category, bool alternate) {
    if (m_deliveries.empty()) return;
    if (m_deliveryDepth > 0) {
        // A delivery may be walking one of the lists: they move whole (the
        // nodes stay where they are) and go once the outermost delivery ends.
        m_retiredDeliveries.emplace_back();
        m_retiredDeliveries.back().swap(m_deliveries);
        return;
    }
    if (category == nullptr) {
        m_deliveries.clear();
        return;
    }
    const auto first = m_deliveries.lower_bound(DeliveryKey{alternate, *category, 0});
    auto last = first;
    while (last != m_deliveries.end() && last->first.alternate == alternate &&
           last->first.category == *category) {
        ++last;
    }
    m_deliveries.erase(first, last);
}

void MessageService::PostNextTick(IMessage* message, Category category, bool alternate) {
    if (message == nullptr) return;
    ScopedLock lock(m_postLock);
    m_posting.push_back(PostedRecord{message, category, alternate});
}

void MessageService::SendDelayed(IMessage* message, double delay, Category category) {
    if (message == nullptr) return;
    const double due = RealTimeClock::GetPreciseTime() + delay;
    ScopedLock lock(m_delayLock);
    // Before every queued record of the same due time: the newest goes first.
    auto position = m_delayed.begin();
    while (position != m_delayed.end() && position->dueTime < due) ++position;
    m_delayed.insert(position, DelayedRecord{message, category, due, false});
}

void MessageService::SubscribeAlternate(const Category* category, int32_t qos, IBase* subscriber) {
    Subscribe(subscriber, category, qos, true);
}

void MessageService::UnsubscribeAlternate(const Category* category, IBase* subscriber) {
    Unsubscribe(subscriber, category, true);
}

void MessageService::ForwardRemote(IMessage* message, const Category* category, int32_t qos) {
    if (m_netEnabled && m_netLayer != nullptr && category != nullptr) {
        m_netLayer->ForwardRemote(message, *category, qos);
    }
}

void MessageService::ForwardStandard(IMessage* message, const Category* category, int32_t qos) {
    if (m_netEnabled && m_netLayer != nullptr && category != nullptr) {
        m_netLayer->ForwardStandard(message, *category, qos);
    }
}

void MessageService::ForwardAlternate(IMessage* message, const Category* category, int32_t qos) {
    if (m_netEnabled && m_netLayer != nullptr && category != nullptr) {
        m_netLayer->ForwardAlternate(message, *category, qos);
    }
}

void MessageService::Send(IMessage* message, const Category* category, int32_t qos) {
    if (category == nullptr) return;
    const int32_t effective = qos >= 0 ? qos : MapVirtualQos(qos);
    if (!(m_netEnabled && (effective & kQosRemoteOnly) != 0)) {
        PostNextTick(message, *category, false);
    }
    if (m_netEnabled) ForwardStandard(message, category, qos);
}

void MessageService::SendAlternate(IMessage* message, const Category* category, int32_t qos) {
    if (category == nullptr) return;
    const int32_t effective = qos >= 0 ? qos : MapVirtualQos(qos);
    if (!(m_netEnabled && (effective & kQosRemoteOnly) != 0)) {
        PostNextTick(message, *category, true);
    }
    if (m_netEnabled) ForwardAlternate(message, category, qos);
}

int32_t MessageService::MapVirtualQos(int32_t) {
    return kDefaultQos;
}

uint32_t MessageService::GetNetID() const {
    return m_netLayer != nullptr ? m_netLayer->GetNetID() : 0;
}

uint32_t MessageService::GetServiceManagerNetID() const {
    return m_manager != nullptr ? m_manager->GetNetID() : 0;
}

void MessageService::Subscribe(IBase* subscriber, const Category* category, int32_t qos,
                               bool alternate) {
    if (category == nullptr) return;
    IBase* view = QueryInterfaceAs<IBase>(subscriber);
    ChangeRecord record{alternate ? kAddAlternate : kAddStandard, *category, view, view, qos};
    // Independently of the local table: a null subscriber still reaches the net.
    const bool toNet =
        m_netLayer != nullptr && !m_suppressNetSubscriptions && *category != InvalidCategory;
    if (view != nullptr) QueueChange(toNet ? ChangeRecord(record) : std::move(record));
    if (toNet) {
        m_netSubscriptions.push_back(std::move(record));
        FlushNetSubscriptions();
    }
}

void MessageService::Unsubscribe(IBase* subscriber, const Category* category, bool alternate) {
    if (category == nullptr) return;
    IBase* view = QueryInterfaceAs<IBase>(subscriber);
    // Queued even without a view: such a record removes nothing.
    QueueChange(
        ChangeRecord{alternate ? kRemoveAlternate : kRemoveStandard, *category, view, nullptr, 0});
    if (m_netLayer != nullptr && *category != InvalidCategory) {
        if (alternate) {
            m_netLayer->UnsubscribeAlternate(*category, this);
        } else {
            m_netLayer->Unsubscribe(*category, this);
        }
    }
}

void MessageService::QueueChange(ChangeRecord&& record) {
    if (m_deliveryDepth == 0) {
        ScopedLock lock(m_subscriptionLock);
        // With nothing queued before it, the change is applied as the queue
        // would apply it, without a trip through the list (an entity
        // subscribes to its own category as it is added).
        if (m_changeQueue.empty()) {
            ApplyChange(record);
            return;
        }
    }
    {
        ScopedLock lock(m_subscriptionLock);
        m_changeQueue.push_back(std::move(record));
    }
    if (m_deliveryDepth == 0) {
        ApplySubscriptionChanges();
    } else {
        m_changesPending = true;
    }
}

void MessageService::ApplySubscriptionChanges() {
    ScopedLock lock(m_subscriptionLock);
    while (!m_changeQueue.empty()) {
        // Taken off the queue before it is applied: the last reference to a
        // subscriber may go with it, and its destructor may queue changes.
        List<ChangeRecord> taken;
        taken.splice(taken.begin(), m_changeQueue, m_changeQueue.begin());
        ApplyChange(taken.front());
    }
    m_changesPending = false;
}

MessageService::SubscriberSet::~SubscriberSet() {
    if (m_many != nullptr) DeleteObject(m_many);
}

void MessageService::SubscriberSet::insert(IBase* subscriber, Subscription&& subscription) {
    if (m_many == nullptr && m_one.first == nullptr) {
        m_one = Entry{subscriber, std::move(subscription)};
        return;
    }
    if (m_many == nullptr) {
        // Without memory for the block the newcomer is not subscribed.
        m_many = NewObject<Pairs>();
        if (m_many == nullptr) return;
        m_many->insert(m_one.first, std::move(m_one.second), 2);
        m_one = Entry{nullptr, Subscription{nullptr, 0}};
    }
    m_many->insert(subscriber, std::move(subscription));
}

void MessageService::SubscriberSet::erase(Entry* at) {
    if (m_many == nullptr) {
        m_one = Entry{nullptr, Subscription{nullptr, 0}};
        return;
    }
    m_many->erase(at);
    if (!m_many->empty()) return;
    DeleteObject(m_many);
    m_many = nullptr;
}

MessageService::SubscriptionTable::~SubscriptionTable() {
    if (m_doors == nullptr) return;
    const size_t count = m_mask + 1;
    for (size_t i = 0; i < count; ++i) {
        if (m_doors[i].page != nullptr) DeleteObject(m_doors[i].page);
    }
    StdAllocator<Door>().deallocate(m_doors, count);
}

void MessageService::SubscriptionTable::swap(SubscriptionTable& other) noexcept {
    std::swap(m_doors, other.m_doors);
    std::swap(m_mask, other.m_mask);
    std::swap(m_pages, other.m_pages);
    std::swap(m_categories, other.m_categories);
    std::swap(m_shift, other.m_shift);
    std::swap(m_lastNumber, other.m_lastNumber);
    std::swap(m_lastPage, other.m_lastPage);
}

bool MessageService::SubscriptionTable::Page::empty() const {
    static_assert(sizeof(Page) == 512);
    for (const SubscriberSet& set : sets) {
        if (!set.empty()) return false;
    }
    return true;
}

MessageService::SubscriptionTable::Door& MessageService::SubscriptionTable::FindDoor(
    uint64_t number) const {
    for (size_t i = Home(number);; i = (i + 1) & m_mask) {
        Door& door = m_doors[i];
        if (door.page == nullptr || door.number == number) return door;
    }
}

MessageService::SubscriptionTable::Page* MessageService::SubscriptionTable::FindPage(
    uint64_t number) const {
    if (m_lastPage != nullptr && m_lastNumber == number) return m_lastPage;
    if (m_pages == 0) return nullptr;
    Page* page = FindDoor(number).page;
    if (page != nullptr) {
        m_lastNumber = number;
        m_lastPage = page;
    }
    return page;
}

MessageService::SubscriberSet* MessageService::SubscriptionTable::find(const Category& category) {
    if (m_categories == 0) return nullptr;
    const uint64_t key = category.GetValue();
    Page* page = FindPage(key >> kPageBits);
    if (page == nullptr) return nullptr;
    SubscriberSet& set = page->sets[key & (kPageSlots - 1)];
    return set.empty() ? nullptr : &set;
}

MessageService::SubscriberSet* MessageService::SubscriptionTable::FindOrAdd(
    const Category& category, bool& fresh) {
    const uint64_t key = category.GetValue();
    const uint64_t number = key >> kPageBits;
    Page* page = FindPage(number);
    if (page == nullptr) {
        // At most half the doors taken: the runs of taken doors stay short.
        // A directory that cannot grow takes pages while a quarter is free.
        if (m_doors == nullptr || (m_pages + 1) * 2 > m_mask + 1) {
            if (!Grow() && (m_doors == nullptr || (m_pages + 1) * 4 > (m_mask + 1) * 3)) {
                return nullptr;
            }
        }
        page = NewObject<Page>();
        if (page == nullptr) return nullptr;
        FindDoor(number) = Door{number, page};
        ++m_pages;
        m_lastNumber = number;
        m_lastPage = page;
        // The entities made next fill this page and then want the next one:
        // its door's line is asked for now, not when they arrive.
        __builtin_prefetch(&m_doors[Home(number + 1)]);
    }
    SubscriberSet& set = page->sets[key & (kPageSlots - 1)];
    fresh = set.empty();
    if (fresh) ++m_categories;
    return &set;
}

void MessageService::SubscriptionTable::erase(const Category& category) {
    const uint64_t number = category.GetValue() >> kPageBits;
    Page* page = FindPage(number);
    if (page == nullptr) return;
    --m_categories;
    if (!page->empty()) return;
    Door* door = &FindDoor(number);
    if (m_lastPage == page) m_lastPage = nullptr;
    DeleteObject(page);
    door->page = nullptr;
    --m_pages;
    // Each later door of the run whose home is not between the hole and
    // itself would no longer be found past the hole: it moves into it.
    size_t hole = static_cast<size_t>(door - m_doors);
    for (size_t i = (hole + 1) & m_mask; m_doors[i].page != nullptr; i = (i + 1) & m_mask) {
        const size_t home = Home(m_doors[i].number);
        const bool reachable = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (reachable) continue;
        m_doors[hole] = m_doors[i];
        m_doors[i].page = nullptr;
        hole = i;
    }
}

bool MessageService::SubscriptionTable::Grow() {
    const size_t oldCount = m_doors != nullptr ? m_mask + 1 : 0;
    const size_t count = oldCount != 0 ? oldCount * 2 : 16;
    Door* const doors = StdAllocator<Door>().allocate(count);
    if (doors == nullptr) return false;
    for (size_t i = 0; i < count; ++i) new (&doors[i]) Door();
    Door* const old = m_doors;
    m_doors = doors;
    m_mask = count - 1;
    uint32_t bits = 0;
    while ((size_t{1} << bits) < count) ++bits;
    m_shift = 64 - bits;
    for (size_t i = 0; i < oldCount; ++i) {
        if (old[i].page != nullptr) FindDoor(old[i].number) = old[i];
    }
    if (old != nullptr) StdAllocator<Door>().deallocate(old, oldCount);
    return true;
}

void MessageService::ApplyChange(const ChangeRecord& record) {
    const bool alternate = record.kind == kAddAlternate || record.kind == kRemoveAlternate;
    SubscriptionTable& table = GetTable(alternate);
    IBase* subscriber = record.subscriber;
    if (record.kind == kAddStandard || record.kind == kAddAlternate) {
        if (subscriber == nullptr) return;
        // One probe of the table: a category met for the first time (each
        // entity's own, as it is added) needs no search of its set.
        bool fresh = false;
        SubscriberSet* set = table.FindOrAdd(record.category, fresh);
        if (set == nullptr) return;
        auto found = fresh ? set->end() : set->find(subscriber);
        if (found != set->end()) {
            ++found->second.count;
        } else {
            set->insert(subscriber, Subscription{record.heldSubscriber, 1});
            // Without memory for a first subscriber's set it was not kept.
            if (fresh && set->empty()) table.erase(record.category);
            // A category without subscribers has no delivery lists: they are
            // made only for a category that has some, and dropped when its
            // last one leaves.
            if (!fresh) ForgetDeliveries(&record.category, alternate);
        }
        return;
    }

    SubscriberSet* set = table.find(record.category);
    if (set == nullptr) return;
    auto found = set->find(subscriber);
    if (found == set->end()) return;
    if (--found->second.count > 0) return;
    // Released only once the table is consistent again.
    IBasePtr leaving = std::move(found->second.subscriber);
    set->erase(found);
    if (set->empty()) table.erase(record.category);
    ForgetDeliveries(&record.category, alternate);
}

void MessageService::SetSuppressNetSubscriptions(bool suppress) {
    m_suppressNetSubscriptions = suppress;
    if (suppress) m_netSubscriptions.clear();
}

void MessageService::SetNetEnabled(bool enabled) {
    if (m_netLayer == nullptr) return;
    m_netEnabled = enabled;
    if (m_manager != nullptr) m_manager->SetNetID(m_netLayer->GetNetID());
}

void MessageService::AttachNetLayer(INetLayer* netLayer) {
    if (netLayer == nullptr) return;
    m_netLayer = netLayer;
    m_netLayer->Subscribe(NetMessageServiceCategory, this);
    FlushNetSubscriptions();
}

void MessageService::FlushNetSubscriptions() {
    if (m_netLayer == nullptr) return;
    List<ChangeRecord> records;
    records.swap(m_netSubscriptions);
    for (const ChangeRecord& record : records) {
        if (record.kind == kAddStandard) {
            m_netLayer->Subscribe(record.category, this);
        } else if (record.kind == kAddAlternate) {
            m_netLayer->SubscribeAlternate(record.category, record.qos, this);
        }
    }
}

double MessageService::GetDeliveryTime() const {
    if (m_manager == nullptr) return RealTimeClock::GetPreciseTime();
    // The frame's sample of the precise time, whatever offset the master
    // clock shows, so that due times and this reading share one base.
    const RealTimeClock& master = m_manager->GetMasterClock();
    return master.GetCurrentTime() - master.GetOffset();
}

void MessageService::DeliverDelayedAndQueued() {
    const double now = GetDeliveryTime();
    // The front is taken under the lock and delivered without it: a handler
    // may wait for a thread that is sending delayed messages, or hold a lock
    // of its own that such a thread holds while it sends. A delayed message
    // that a handler sends with a due time already reached is still
    // delivered in this same loop.
    for (;;) {
        {
            List<DelayedRecord> taken;
            {
                ScopedLock lock(m_delayLock);
                if (m_delayed.empty() || m_delayed.front().dueTime > now) break;
                taken.splice(taken.begin(), m_delayed, m_delayed.begin());
            }
            const DelayedRecord& record = taken.front();
            DeliverToSubscribers(record.message, record.category, record.alternate);
        }
        if (m_changesPending) ApplySubscriptionChanges();
    }
    {
        ScopedLock lock(m_postLock);
        m_posting.swap(m_delivering);
    }
    // Posts made from here on wait for the next tick.
    while (!m_delivering.empty()) {
        {
            List<PostedRecord> taken;
            taken.splice(taken.begin(), m_delivering, m_delivering.begin());
            const PostedRecord& record = taken.front();
            DeliverToSubscribers(record.message, record.category, record.alternate);
        }
        if (m_changesPending) ApplySubscriptionChanges();
    }
}

Category MessageService::GetServicePrivateCategory(ClassID classId) const {
    return Category(Category::kUsagePrivate, GetNetID(), classId);
}

Category MessageService::GetServicePrivateCategory(ClassID classId, uint32_t netId) const {
    return Category(Category::kUsagePrivate, netId, classId);
}

Category MessageService::GetServiceProcessUniqueCategory(ClassID classId) {
    ScopedLock lock(m_counterLock);
    const uint32_t count = ++m_counters[classId];
    return Category(Category::kUsageProcessUnique, count, classId);
}

Category MessageService::GetGloballyUniqueCategory() {
    ScopedLock lock(m_counterLock);
    const uint32_t count = ++m_counters[kGloballyUniqueCounterID];
    return Category(Category::kUsageGloballyUnique, GetNetID(), count);
}

void MessageService::RegisterNewHandlers() {
    const MessageHandlerRecord* head = MessageHandlerRecord::GetListHead();
    for (const MessageHandlerRecord* record = head;
         record != nullptr && record != m_lastHandlerHead; record = record->GetNext()) {
        HandlerList& list = m_handlers[record->GetMessageType()];
        record->RegisterFactory(&m_factory);
        list.push_back(record);
    }
    if (head != m_lastHandlerHead) ForgetDeliveries(nullptr, false);
    m_lastHandlerHead = head;
}

int32_t MessageService::GetSubscriptionCount(IBase* subscriber, const Category& category,
                                             bool alternate) const {
    const SubscriptionTable& table = GetTable(alternate);
    const SubscriberSet* set = table.find(category);
    if (set == nullptr) return 0;
    auto found = set->find(QueryInterfaceAs<IBase>(subscriber));
    return found != set->end() ? found->second.count : 0;
}

bool MessageService::HasSubscribers(const Category& category, bool alternate) const {
    return GetTable(alternate).find(category) != nullptr;
}

size_t MessageService::GetPostedCount() const {
    ScopedLock lock(m_postLock);
    return m_posting.size();
}

size_t MessageService::GetDelayedCount() const {
    ScopedLock lock(m_delayLock);
    return m_delayed.size();
}

}  // namespace tov
