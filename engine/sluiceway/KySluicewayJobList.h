// How a task's elements become work: the partitioner cuts them into blocks,
// each block is a workload, and the workloads are packed into job lists of at
// most 65,535. The threads that run a queued list claim its workloads one at
// a time, so the blocks of one task spread over every free worker.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayPool.h"

class KySluicewayStream;
class KySluicewayTask;
class KySluicewayWorkflow;

class KySluicewayPartitioner {
public:
    // Block size from the task (-1: unlimited); total elements = the count
    // of the first input that is not fixed and not empty, else of the first
    // output that is not empty.
    void Init(KySluicewayTask& task);
    void FillWorkload(KySluicewayWorkload& workload);
    void FillInputBlock(const KySluicewayStream& stream, KySluicewayStreamBlock& block) const;
    void FillOutputBlock(const KySluicewayStream& stream, KySluicewayStreamBlock& block) const;
    bool HasElementsLeft() const { return m_nextElement < m_totalElements; }

private:
    void FillBlock(const KySluicewayStream& stream, KySluicewayStreamBlock& block, uint32_t first,
                   uint32_t count) const;

    uint32_t m_blockSize = 0x7FFFFFFF;
    uint32_t m_nextElement = 0;
    uint32_t m_totalElements = 0;
    KySluicewayTask* m_task = nullptr;
};

class KySluicewayJobList {
public:
    // Stage of the sync task's list: always the last of its workflow.
    static constexpr uint16_t kSyncStage = 999;
    // The largest count of the 16-bit workload field.
    static constexpr uint32_t kMaxWorkloads = 0xFFFF;

    KySluicewayJobList() = default;
    ~KySluicewayJobList();
    KySluicewayJobList(const KySluicewayJobList&) = delete;
    KySluicewayJobList& operator=(const KySluicewayJobList&) = delete;

    // Fills the list from the partitioner (a sync task: one empty workload);
    // answers whether elements remain for another list.
    bool Build(KySluicewayTask& task, KySluicewayPartitioner* partitioner);
    // Every workload back to its pool.
    void ReturnWorkloads();

    uint16_t GetWorkloadCount() const { return m_workloadCount; }
    // Runs every workload's kernel in order.
    void Execute();
    // Runs one workload's kernel.
    void ExecuteWorkload(uint32_t index);

    // ---- Running a queued list on several threads.
    // Before the list is queued: nothing claimed, nothing finished.
    void ResetClaims() {
        m_done.store(0, std::memory_order_relaxed);
        m_nextClaim.store(0, std::memory_order_relaxed);
        m_claimed.store(0, std::memory_order_relaxed);
        m_finished.store(0, std::memory_order_relaxed);
        m_finishedMask.store(0, std::memory_order_relaxed);
        m_followedCount = 0;
        m_hasFollowers.store(false, std::memory_order_relaxed);
    }
    // Claims to run the list: one per workload, and one for a list that
    // could not get its workloads, so that it still ends (a sync list
    // reports its workflow's end).
    uint32_t GetRunCount() const { return m_workloadCount > 0 ? m_workloadCount : 1; }
    // A workload nobody runs yet, `preferred` when it is still free (the
    // one the claiming thread ran the last time: its outputs are still in
    // that thread's cache), else the first free one; the run count or more
    // once every workload is taken. `last` says this claim took the last.
    // Lists of more than 64 runs hand them out in order. A list that
    // follows blocks (see Follow) hands out only the workloads whose blocks
    // the lists it follows have finished: none (the run count) while every
    // free one still waits for them.
    // `favoured`: the workloads taken before the others when `preferred`
    // is not free.
    uint32_t Claim(uint32_t preferred, bool& last, uint64_t favoured = 0) {
        const uint32_t count = GetRunCount();
        if (count > kMaskedRuns) {
            const uint32_t workload = m_nextClaim.fetch_add(1, std::memory_order_acq_rel);
            last = workload + 1 == count;
            return workload;
        }
        const uint64_t all = AllRuns();
        const uint64_t ready = ReadyMask();
        uint64_t claimed = m_claimed.load(std::memory_order_acquire);
        for (;;) {
            const uint64_t free = all & ~claimed & ready;
            if (free == 0) {
                last = false;
                return count;
            }
            const uint64_t pick = (free & favoured) != 0 ? free & favoured : free;
            const uint32_t workload = preferred < count && ((free >> preferred) & 1) != 0
                                          ? preferred
                                          : static_cast<uint32_t>(__builtin_ctzll(pick));
            const uint64_t now = claimed | (uint64_t{1} << workload);
            if (m_claimed.compare_exchange_weak(claimed, now, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
                last = now == all;
                return workload;
            }
        }
    }
    // Claims `workload` itself when it is free and its blocks are ready (a
    // list of up to 64 runs); `last` says this claim took the last.
    bool ClaimExactly(uint32_t workload, bool& last) {
        if (GetRunCount() > kMaskedRuns || workload >= GetRunCount()) return false;
        const uint64_t bit = uint64_t{1} << workload;
        if ((ReadyMask() & bit) == 0) return false;
        uint64_t claimed = m_claimed.load(std::memory_order_acquire);
        while ((claimed & bit) == 0) {
            if (m_claimed.compare_exchange_weak(claimed, claimed | bit, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
                last = (claimed | bit) == AllRuns();
                return true;
            }
        }
        return false;
    }
    // Workloads not yet claimed (true or false only for lists of up to 64
    // runs; a longer list answers by its next claim).
    bool HasUnclaimed() const {
        if (GetRunCount() > kMaskedRuns)
            return m_nextClaim.load(std::memory_order_acquire) < GetRunCount();
        return (m_claimed.load(std::memory_order_acquire) & AllRuns()) != AllRuns();
    }
    // A claimed workload ran; the last one sets the done flag.
    void FinishWorkload(uint32_t workload) {
        if (workload < kMaskedRuns)
            m_finishedMask.fetch_or(uint64_t{1} << workload, std::memory_order_acq_rel);
        if (m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == GetRunCount())
            m_done.store(1, std::memory_order_release);
    }

    // ---- Blocks that follow blocks. A task whose every block reads only
    // the same block of what the earlier tasks of its workflow wrote (the
    // particle steps: each particle's inputs are its own) need not wait for
    // the whole of the stages before it: its workload i may run once
    // workload i of each list of a lower stage has run. The launching
    // thread, after ResetClaims and before the list is queued, names those
    // lists; it does so only when each of them cuts the same elements into
    // the same blocks (SameBlocks) and their tasks say the same of
    // themselves. Up to kMaxFollowed lists of up to 64 workloads.
    static constexpr uint32_t kMaxFollowed = 8;
    bool SameBlocks(const KySluicewayJobList& other) const;
    bool Follow(KySluicewayJobList* earlier) {
        if (m_followedCount == kMaxFollowed || GetRunCount() > kMaskedRuns) return false;
        m_followed[m_followedCount++] = earlier;
        earlier->m_hasFollowers.store(true, std::memory_order_relaxed);
        return true;
    }
    void ClearFollowed() { m_followedCount = 0; }
    bool FollowsBlocks() const { return m_followedCount > 0; }
    // Whether this list follows the blocks of `earlier` (compared, never
    // read: it may be a list since returned).
    bool Follows(const KySluicewayJobList* earlier) const {
        for (uint32_t i = 0; i < m_followedCount; ++i)
            if (m_followed[i] == earlier) return true;
        return false;
    }
    // Whether a later list named this one to follow (a hint: set while the
    // lists are queued, so possibly after this one went out when a workflow
    // queues more lists than one batch, and left set when that list then
    // followed none).
    bool HasFollowers() const { return m_hasFollowers.load(std::memory_order_relaxed); }
    // The workloads whose blocks every followed list has run (all of them
    // for a list that follows none).
    uint64_t ReadyMask() const {
        uint64_t ready = ~uint64_t{0};
        for (uint32_t i = 0; i < m_followedCount; ++i)
            ready &= m_followed[i]->m_finishedMask.load(std::memory_order_acquire);
        return ready;
    }
    // Nanoseconds a workload of this list took, a running mean over its
    // runs (the list and its blocks stay while the task keeps its
    // analysis); 0 before the first. Any thread that ran one notes it.
    uint32_t GetWorkloadTime() const { return m_workloadTime.load(std::memory_order_relaxed); }
    void NoteWorkloadTime(uint32_t nanoseconds) {
        const uint32_t mean = GetWorkloadTime();
        m_workloadTime.store(mean == 0 ? nanoseconds : mean - mean / 4 + nanoseconds / 4,
                             std::memory_order_relaxed);
    }

    // Set when the list is queued (the launching thread); read by workers.
    KySluicewayWorkflow* m_workflow = nullptr;
    uint32_t m_workflowId = 0;  // the sync task's id
    uint16_t m_stage = 0;
    std::atomic<uint8_t> m_done{0};  // set after the last workload ran

private:
    bool AddWorkload(KySluicewayTask& task, KySluicewayPartitioner* partitioner, uint32_t index);

    KySluicewayArray<KySluicewayWorkload*> m_workloads;  // the first m_workloadCount are in use
    uint16_t m_workloadCount = 0;
    static constexpr uint32_t kMaskedRuns = 64;
    uint64_t AllRuns() const {
        const uint32_t count = GetRunCount();
        return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    }
    std::atomic<uint32_t> m_nextClaim{0};
    // Lists of up to kMaskedRuns runs: a bit for each claimed one.
    std::atomic<uint64_t> m_claimed{0};
    std::atomic<uint32_t> m_finished{0};
    // A bit for each workload of up to 64 that has run.
    std::atomic<uint64_t> m_finishedMask{0};
    std::atomic<uint32_t> m_workloadTime{0};
    // The lists whose blocks this one's follow (set before it is queued).
    const KySluicewayJobList* m_followed[kMaxFollowed] = {};
    uint32_t m_followedCount = 0;
    std::atomic<bool> m_hasFollowers{false};
};
