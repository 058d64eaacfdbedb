// One behaviour invocation of one entity: the behaviours to run (one, or the
// list of a virtual behaviour's invocation order), the arguments, who to
// reply to and the flags of its waits.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Scheduler/ScheduledTask.h"
#include "tov/Streams/DataStream.h"

namespace tun {

class Entity;
class IBuiltinModel;

// Flags of a pending behaviour.
enum PendingBehaviorFlag : uint8_t {
    kPendingCounted = 0x01,   // the entity counts it as running
    kPendingBlocking = 0x02,  // a behaviour of its list lacks BehaviorTrait_NoBlock
    kPendingImmediate = 0x04,
    kPendingInSleep = 0x08,
    kPendingWaitingForReply = 0x10,
    kPendingReservedWait = 0x20,  // counted by the waiting test; set by nothing
    kPendingWaitingForEntity = 0x40,
};
constexpr uint8_t kPendingWaitMask = 0x78;

class PendingBehavior final : public ScheduledTask {
    TOV_DECLARE_CLASS(PendingBehavior, 0xE0010016)
public:
    // A zero id is replaced by a fresh event id.
    PendingBehavior(Entity* entity, tov::DataStream* arguments, double dueTime, EventID id,
                    EntityID replyTo, int32_t lifecycleStep, bool immediate);
    ~PendingBehavior() override;

    // An empty record, for Reinit.
    PendingBehavior() = default;

    // Makes a kept record stand for a new invocation, as the constructor
    // would (the record must hold no entity: fresh or Recycle'd). An
    // immediate call's record leaves its id uncounted, and a fresh one
    // undrawn until it is asked for (ScheduledTask).
    void Reinit(Entity* entity, tov::DataStream* arguments, double dueTime, EventID id,
                EntityID replyTo, int32_t lifecycleStep, bool immediate, bool countedId = true);
    // Lets go of everything the invocation held (entity, arguments, the
    // behaviours, the event id), so the record can be kept for another.
    void Recycle();

    // Appends the descriptor, or for one with an invocation order the
    // behaviour of the same name of each listed model (unknown ones skipped).
    void AddBehavior(BehaviorDescriptor* descriptor);

    // Admitted by the entity, runs its behaviours; ends unless one waits.
    void Execute(Scheduler* scheduler) override;
    // An immediate call of one builtin behaviour on a record that holds no
    // behaviour yet: what AddBehavior and Execute would do for it, in one
    // step (admission, the running stack, the run, the wait or the end).
    void RunBuiltin(BehaviorDescriptor* descriptor, IBuiltinModel* component);
    // The record of such a call that the entity admitted and that runs
    // already without one (Scheduler::CallImmediate): it holds the behaviour
    // and counts as running, as RunBuiltin's record does at that point.
    void AdoptAdmittedBuiltin(BehaviorDescriptor* descriptor);
    // RunBuiltin's end of the run: the wait, or the behaviour done (on
    // success) and the entity's end.
    void EndBuiltin(bool success);
    // Runs the entity's end step.
    void Abort(Scheduler* scheduler) override;
    // True: back in the queue, due now (the resume of a blocking call).
    bool HandleReply(Scheduler* scheduler, EventMessage* reply) override { return true; }
    void HandleEntityCreated(EntityFactoryResponse* response) override {}

    // Runs the list front to back until it is empty, a behaviour fails or
    // one waits (the waiting behaviour stays at the front).
    bool ExecuteBehaviors(Scheduler* scheduler);
    // The end of a run, or the resume after a wait: with success the waiting
    // front behaviour is done and the rest run; the entity's end step runs
    // once nothing waits any more.
    void Finish(bool success);

    // The wait flags; a Begin succeeds only on a blocking pending behaviour.
    bool BeginSleep() { return BeginWait(kPendingInSleep); }
    bool BeginWaitForReply() { return BeginWait(kPendingWaitingForReply); }
    bool BeginWaitForEntity() { return BeginWait(kPendingWaitingForEntity); }
    // Clear the bit; true when it was set.
    bool EndSleep() { return EndWait(kPendingInSleep); }
    bool EndWaitForReply() { return EndWait(kPendingWaitingForReply); }
    bool EndWaitForEntity() { return EndWait(kPendingWaitingForEntity); }
    bool IsWaiting() const { return (m_flags & kPendingWaitMask) != 0; }

    Entity* GetEntity() const { return m_entity; }
    tov::DataStream* GetArguments() const { return m_arguments.Get(); }
    EntityID GetReplyTo() const { return m_replyTo; }
    int32_t GetLifecycleStep() const { return m_lifecycleStep; }
    uint8_t GetFlags() const { return m_flags; }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) {
        m_flags = on ? static_cast<uint8_t>(m_flags | flag) : static_cast<uint8_t>(m_flags & ~flag);
    }
    bool IsBlocking() const { return HasFlag(kPendingBlocking); }
    // The behaviour that runs now (or waits), or null when the list is empty.
    BehaviorDescriptor* GetCurrentBehavior() const {
        return m_behaviors.empty() ? nullptr : m_behaviors.front().Get();
    }

private:
    bool BeginWait(uint8_t flag);
    bool EndWait(uint8_t flag);
    // Runs one behaviour by its type; false on failure.
    bool RunBehavior(Scheduler* scheduler, BehaviorDescriptor* behavior);

    // The behaviours still to run, the current one at the front. Nearly every
    // call runs one behaviour (a virtual one a few), and a pending behaviour
    // is made for every immediate call: the first two live inline, so such a
    // call allocates no list.
    class BehaviorQueue {
    public:
        bool empty() const { return m_head == m_size; }
        const BehaviorDescriptorPtr& front() const { return At(m_head); }
        void emplace_back(BehaviorDescriptor* behavior) {
            if (m_size < kInline) {
                m_inline[m_size] = behavior;
            } else {
                m_more.emplace_back(behavior);
            }
            ++m_size;
        }
        void pop_front() {
            At(m_head) = nullptr;
            ++m_head;
        }
        void clear() {
            for (BehaviorDescriptorPtr& behavior : m_inline) behavior = nullptr;
            m_more.clear();
            m_head = 0;
            m_size = 0;
        }

    private:
        static constexpr size_t kInline = 2;
        const BehaviorDescriptorPtr& At(size_t index) const {
            return index < kInline ? m_inline[index] : m_more[index - kInline];
        }
        BehaviorDescriptorPtr& At(size_t index) {
            return index < kInline ? m_inline[index] : m_more[index - kInline];
        }

        BehaviorDescriptorPtr m_inline[kInline];
        std::vector<BehaviorDescriptorPtr, tov::StdAllocator<BehaviorDescriptorPtr>> m_more;
        size_t m_head = 0;
        size_t m_size = 0;
    };

    BehaviorQueue m_behaviors;
    Entity* m_entity = nullptr;  // held: one reference from Reinit to Recycle or destruction
    tov::DataStreamPtr m_arguments;
    EntityID m_replyTo = 0;
    int32_t m_lifecycleStep = 0;
    uint8_t m_flags = 0;
};

using PendingBehaviorPtr = tov::SmartPointer<PendingBehavior>;

// Waits for the reply to an event, then queues the named callback behaviour
// on the sending entity; reports the ScheduledTask class record.
class ReplyCallbackTask : public ScheduledTask {
public:
    // A fresh event id; due time 0.
    ReplyCallbackTask(Entity* entity, const tov::utf8string& callbackName);
    ~ReplyCallbackTask() override;

    void Execute(Scheduler*) override {}
    void Abort(Scheduler*) override {}
    // Queues the callback when the entity is still managed; false, so the
    // task is dropped.
    bool HandleReply(Scheduler* scheduler, EventMessage* reply) override;

private:
    Entity* m_entity;  // held
    tov::utf8string m_callbackName;
};

}  // namespace tun
