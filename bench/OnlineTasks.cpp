// links: online
// The online task scheduler against its yardstick: oneTBB's concurrent
// queue carrying the same tasks to a worker thread and back. Measured: the
// round trip of one task (queue, release, run on the worker, retire) and
// the throughput of batches of 32 tasks spread over 1 to 4 levels, with the
// heap blocks taken on the scheduler's road per task (goal: none; the tasks
// are made once and reused). And the leaderboard cache's work when a page
// arrives (store with the own row's merge, preview, publish of a 100-row
// page) as a share of a 16.7 ms frame (goal: at most 3 %).
//
// Each row and its yardstick run in 11 alternating rounds of 0.05 s, the
// order reversed every other round, the ratio the median of each round's
// over the yardstick round beside it. Run once each, one after the other,
// the two sides met the machine at different moments, and both are
// bimodal by the moment: unpinned on a quiet 15-core machine, six runs of
// one build read oneTBB's batches at 1.4-1.7 M tasks a second or 6.1-7.0
// and ours at 3.3-4.8 or 6.9-8.7, the fast reading coming to both in the
// same seconds, so that a slow run of ours beside a fast one of oneTBB's
// printed 0.55-0.66x (the other rows of such a run 0.98-1.30x). Paired,
// a run whose rounds met both states read 1.51x where its rows' medians
// stood at 4.6 and 5.4 M.
//
// The scheduler's counters sit on lines by writer: one line held the four
// counters of a level, so each task's run (the worker's write) and its
// retirement (the main thread's) moved it back and forth, and a look at
// the ring from either side fetched what the other had just written.
// Pinned to processors 8 and 12, three runs alternating with the build
// before, in the slow state: batches over two to four levels 4.1-4.7 M
// tasks a second against 3.2-3.8, one level 4.7-4.8 against 4.1-4.3, the
// round trip unchanged (0.69-0.74 M against 0.70-0.78). In the fast state
// (the counters then kept apart by padding, as now): one level 8.4-9.3
// against 9.7-10.0, two to four levels 9.1-11.6 against 10.3-11.1.
#include <benchmark/benchmark.h>
#include <tbb/concurrent_queue.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "RatioReporter.h"
#include "data/json/JSON.h"
#include "game/online/service/LeaderboardCache.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlineService.h"
#include "game/online/service/OnlineTask.h"
#include "game/online/service/OnlineTaskScheduler.h"

namespace {

constexpr int kBatch = 32;
constexpr double kFrameSeconds = 1.0 / 60.0;

// A task that adds one to a counter; the bench holds a reference of its own
// so that retiring does not destroy it and it can be queued again.
class CountTask final : public TQOnlineTask {
public:
    bool Accept() override { return true; }
    bool Run() override {
        ++runs;
        return true;
    }
    void Finish() override {}
    uint64_t runs = 0;
};

void Retired(TQOnlineTask*, void* argument) {
    ++*static_cast<uint64_t*>(argument);
}

// The callbacks are the one allocation of a request; they are made by the
// caller before it queues, outside the road measured.
struct Pool {
    std::vector<CountTask*> tasks;
    explicit Pool(int count) {
        for (int i = 0; i < count; ++i) {
            tasks.push_back(new CountTask());
            tasks.back()->AddRef();
        }
    }
    ~Pool() {
        for (CountTask* task : tasks) task->Release();
    }
};

void Arm(CountTask* task, uint64_t* retired) {
    TQOnlineTask::AddCallback(task, &Retired, retired);
}

void BM_OnlineRoundTrip(benchmark::State& state) {
    TQOnlineTaskScheduler scheduler;
    if (!scheduler.Start()) {
        state.SkipWithError("no worker thread");
        return;
    }
    Pool pool(1);
    uint64_t retired = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        Arm(pool.tasks[0], &retired);
        const uint64_t before = retired;
        const int64_t heap = bench::HeapBlocks();
        scheduler.Enqueue(pool.tasks[0], 0);
        while (retired == before) scheduler.Update();
        blocks += bench::HeapBlocks() - heap;
    }
    state.counters["heap_blocks_per_task"] = double(blocks) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The same hand-over through two oneTBB queues and a polling worker.
void BM_TbbQueueRoundTrip(benchmark::State& state) {
    tbb::concurrent_queue<CountTask*> toWorker;
    tbb::concurrent_queue<CountTask*> back;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        CountTask* task = nullptr;
        while (!stop.load(std::memory_order_acquire)) {
            if (toWorker.try_pop(task)) {
                task->Run();
                back.push(task);
            } else {
                std::this_thread::yield();
            }
        }
    });
    Pool pool(1);
    for (auto _ : state) {
        CountTask* task = pool.tasks[0];
        toWorker.push(task);
        while (!back.try_pop(task)) {
        }
    }
    stop.store(true, std::memory_order_release);
    worker.join();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void OnlineBatches(benchmark::State& state, int levels) {
    TQOnlineTaskScheduler scheduler;
    if (!scheduler.Start()) {
        state.SkipWithError("no worker thread");
        return;
    }
    Pool pool(kBatch);
    uint64_t retired = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (CountTask* task : pool.tasks) Arm(task, &retired);
        state.ResumeTiming();
        const uint64_t target = retired + kBatch;
        const int64_t heap = bench::HeapBlocks();
        for (int i = 0; i < kBatch; ++i) scheduler.Enqueue(pool.tasks[size_t(i)], i % levels);
        while (retired != target) scheduler.Update();
        blocks += bench::HeapBlocks() - heap;
    }
    state.counters["heap_blocks_per_task"] = double(blocks) / double(state.iterations() * kBatch);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
template <int levels>
void BM_OnlineBatches(benchmark::State& state) {
    OnlineBatches(state, levels);
}

// Batches through oneTBB: one queue per level, the worker taking the highest
// level first, as the scheduler's worker does.
void TbbQueueBatches(benchmark::State& state, int levels) {
    std::vector<tbb::concurrent_queue<CountTask*>> toWorker(static_cast<size_t>(levels));
    tbb::concurrent_queue<CountTask*> back;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        CountTask* task = nullptr;
        while (!stop.load(std::memory_order_acquire)) {
            bool ran = false;
            for (int level = levels - 1; level >= 0 && !ran; --level) {
                if (toWorker[size_t(level)].try_pop(task)) {
                    task->Run();
                    back.push(task);
                    ran = true;
                }
            }
            if (!ran) std::this_thread::yield();
        }
    });
    Pool pool(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) toWorker[size_t(i % levels)].push(pool.tasks[size_t(i)]);
        CountTask* task = nullptr;
        for (int done = 0; done < kBatch;) {
            if (back.try_pop(task)) ++done;
        }
    }
    stop.store(true, std::memory_order_release);
    worker.join();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
template <int levels>
void BM_TbbQueueBatches(benchmark::State& state) {
    TbbQueueBatches(state, levels);
}

// A port over a tree of the bench's own.
class BenchPort final : public ITQOnlinePort {
public:
    BenchPort() : transient(new JSONObject()) {}
    JSONObject* GetTransientRoot() override { return transient.Get(); }
    int32_t GetDatabaseState() override { return 4; }
    void SendMessage(const char*, const char*, JSONValue*) override {}
    void RegisterHandler(const char*, IDatabaseMessageHandler*) override {}
    void UnregisterHandler(const char*, IDatabaseMessageHandler*) override {}
    JSONObjectPtr GetSongAttributes(const tov::ID128&) override { return {}; }
    double GetSystemTime() override { return 1.0e9; }
    JSONObjectPtr transient;
};

constexpr const char* kBoard = "0123456789ABCDEF0123456789ABCDEF";

JSONObjectPtr WorldReply() {
    JSONObjectPtr reply(new JSONObject());
    TQSetJSONText(reply, "LeaderboardType", "song");
    TQSetJSONText(reply, "LeaderboardID", kBoard);
    TQSetJSONText(reply, "Filter", "World");
    JSONObjectPtr page(new JSONObject());
    TQSetJSONNumber(page, "PlatformLeaderboardID", 5);
    TQSetJSONNumber(page, "StartingRowIndex", 1);
    TQSetJSONNumber(page, "AvailableRows", 100);
    TQSetJSONNumber(page, "TotalRows", 1000);
    JSONPtr<JSONArray> rows = page->SetNewArrayMember(JSONKey::Intern("Entries"));
    for (int i = 0; i < 100; ++i) {
        JSONObjectPtr row(new JSONObject());
        const std::string name = "Rockstar" + std::to_string(i + 1);
        TQSetJSONNumber(row, "Rank", i + 1);
        TQSetJSONNumber(row, "Score", 1000000 - i * 10);
        TQSetJSONText(row, "Name", name.c_str());
        TQSetJSONText(row, "Gamertag", name.c_str());
        TQSetJSONText(row, "GamerID", std::to_string(i + 1).c_str());
        rows->Append(JSONValuePtr(row.Get()));
    }
    JSONPtr<JSONObject> boards = reply->SetNewObjectMember(JSONKey::Intern("Leaderboards"));
    boards->SetMember(JSONKey::Intern(kBoard), JSONValuePtr(page.Get()));
    return reply;
}

void BM_LeaderboardPageArrives(benchmark::State& state) {
    BenchPort port;
    TQOnlineService service(&port);
    // The player's own row, merged into every world page.
    JSONObjectPtr mine(new JSONObject());
    JSONPtr<JSONArray> entries = mine->SetNewArrayMember(JSONKey::Intern("Entries"));
    JSONObjectPtr own(new JSONObject());
    TQSetJSONNumber(own, "Score", 999555);
    TQSetJSONText(own, "Gamertag", "Alice");
    entries->Append(JSONValuePtr(own.Get()));
    service.GetOnlineRoot()->SetPath(TQLeaderboardCachePath("MyScore", kBoard).c_str(),
                                     JSONValuePtr(mine.Get()));
    TQSetCurrentLeaderboardData(service, "song", kBoard, "World");
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        JSONObjectPtr reply = WorldReply();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        TQStoreLeaderboardInCache(service, reply);
        TQUpdateLeaderboardPreviewCache(service, reply);
        TQPublishCurrentLeaderboardData(service, reply);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frame_share_percent"] =
        100.0 * seconds / double(state.iterations()) / kFrameSeconds;
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Each row and its yardstick in alternating rounds, paired (see the top).
constexpr int kRounds = 11;
constexpr double kRoundTime = 0.05;

bench::RatioPair Paired(const char* ours, bench::BenchmarkFunction oursFunction, const char* theirs,
                        bench::BenchmarkFunction theirsFunction) {
    // Goal: at most 1.5 times oneTBB's time, so at least 0.67 of its rate.
    return bench::PairedRounds({ours, oursFunction, false, true},
                               {theirs, theirsFunction, false, true}, 0.67, kRounds, kRoundTime,
                               benchmark::kNanosecond);
}

}  // namespace

int main(int argc, char** argv) {
    JSONLibraryStartup();
    benchmark::RegisterBenchmark("BM_LeaderboardPageArrives", BM_LeaderboardPageArrives)
        ->UseRealTime();
    const int code = bench::RunWithRatios(argc, argv,
                                          {Paired("BM_OnlineRoundTrip", BM_OnlineRoundTrip,
                                                  "BM_TbbQueueRoundTrip", BM_TbbQueueRoundTrip),
                                           Paired("BM_OnlineBatches/1", BM_OnlineBatches<1>,
                                                  "BM_TbbQueueBatches/1", BM_TbbQueueBatches<1>),
                                           Paired("BM_OnlineBatches/2", BM_OnlineBatches<2>,
                                                  "BM_TbbQueueBatches/2", BM_TbbQueueBatches<2>),
                                           Paired("BM_OnlineBatches/3", BM_OnlineBatches<3>,
                                                  "BM_TbbQueueBatches/3", BM_TbbQueueBatches<3>),
                                           Paired("BM_OnlineBatches/4", BM_OnlineBatches<4>,
                                                  "BM_TbbQueueBatches/4", BM_TbbQueueBatches<4>)});
    JSONLibraryShutdown();
    return code;
}
