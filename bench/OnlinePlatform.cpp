// links: online platformsteam tov
// The online platform over its stand-in client: one dispatch of 100 pending
// answers, one of them a 1,000-row board download turned into rows with
// names, as a share of a 16.7 ms frame (goal: at most 5 %); and a keep-best
// upload with its commit through the store against the same statements on
// raw SQLite (goal: at least 1 / 1.3 of its rate). The two uploads run in 15
// alternating rounds of 0.1 s, their ratio the median of each store run's
// rate over that of the raw run beside it: run once each, one after the
// other, each met the disk's and the machine's state of its own moment, and
// the ratio read 0.64-1.16x in three runs of the same build.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "RatioReporter.h"
#include "game/online/platform/SteamLeaderboards.h"
#include "game/online/platform/SteamService.h"
#include "platform/steam/SteamStandInControl.h"
#include "platform/steam/SteamStandInStore.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kRows = 1000;
constexpr int kAnswers = 100;

// A new folder "<temporary>/<name>", made.
std::string ScratchFolder(const char* name) {
    char pattern[] = "/tmp/fv-online-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::string folder = std::string(made != nullptr ? made : "/tmp") + "/" + name;
    mkdir(folder.c_str(), 0755);
    return folder;
}

void RemoveFolder(const std::string& folder) {
    const std::string command = "rm -rf '" + folder.substr(0, folder.find_last_of('/')) + "'";
    if (std::system(command.c_str()) != 0) {
    }
}

class Ignore final : public platformsteam::CallbackBase {
public:
    void Run(void*) override {}
    void Run(void*, bool, platformsteam::CallHandle) override {}
    int32_t GetCallbackSizeBytes() const override { return 0; }
};

int s_rowsSeen = 0;
void Count(const char*, void*, const TQPlatformLeaderboardResult& result) {
    s_rowsSeen += static_cast<int>(result.Entries.size());
}

void BM_DispatchOf100AnswersWithA1000RowDownload(benchmark::State& state) {
    const std::string folder = ScratchFolder("platform");
    {
        platformsteam::StandInStore store;
        store.Open(folder + "/PlatformStandIn.sqlite");
        const int64_t board = store.FindOrCreateBoard("game_Bench", 2, 1);
        for (int user = 1; user <= kRows; ++user) {
            bool changed = false;
            store.AddUser(static_cast<uint64_t>(user), ("Player " + std::to_string(user)).c_str());
            store.Upload(board, static_cast<uint64_t>(user), user * 10, nullptr, 0, 1, changed);
        }
    }
    tov::SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    tov::SmartPointer<TQSteamService_Win32> service(new TQSteamService_Win32());
    manager->RegisterSystemService(TQSteamService::kClassID, service.Get(), 2000);
    if (!service->Configure(1, folder.c_str(), false)) {
        state.SkipWithError("the platform stand-in did not start");
        return;
    }
    std::vector<Ignore> bindings(kAnswers - 1);
    s_rowsSeen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TQPlatformLeaderboardRequest order;
        order.BoardName = "game_Bench";
        order.FilterKind = 1;
        order.RangeStart = 1;
        order.RangeEnd = kRows;
        order.Completion = &Count;
        service->DownloadLeaderboardEntries(order);
        platformsteam::testing::WaitIdle();
        platformsteam::SteamAPI_RunCallbacks();  // the board found: the download goes out
        for (Ignore& binding : bindings)
            platformsteam::SteamAPI_RegisterCallResult(
                &binding, platformsteam::SteamUserStats()->FindLeaderboard("game_Bench"));
        platformsteam::testing::WaitIdle();
        state.ResumeTiming();
        platformsteam::SteamAPI_RunCallbacks();
        state.PauseTiming();
        service->GetLeaderboards()->Update(0.0);
        state.ResumeTiming();
    }
    state.counters["rows"] = benchmark::Counter(double(s_rowsSeen) / double(state.iterations()));
    // Seconds a dispatch over the 16.7 ms of one frame at 60 Hz.
    state.counters["frame_share"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    service->OnShutdown();
    RemoveFolder(folder);
}
BENCHMARK(BM_DispatchOf100AnswersWithA1000RowDownload)->Unit(benchmark::kMillisecond);

void BM_KeepBestUploadThroughTheStore(benchmark::State& state) {
    const std::string folder = ScratchFolder("store");
    platformsteam::StandInStore store;
    if (store.Open(folder + "/PlatformStandIn.sqlite") == platformsteam::StandInStore::OpenResult::kFailed) {
        state.SkipWithError("no store");
        return;
    }
    const int64_t board = store.FindOrCreateBoard("game_Bench", 2, 1);
    int32_t score = 0;
    for (auto _ : state) {
        bool changed = false;
        benchmark::DoNotOptimize(store.Upload(board, 7, ++score, nullptr, 0, 1, changed));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    store.Close();
    RemoveFolder(folder);
}

// The peer: the same pragmas, transaction and statements on raw SQLite.
void BM_KeepBestUploadOnRawSqlite(benchmark::State& state) {
    const std::string folder = ScratchFolder("raw");
    sqlite3* db = nullptr;
    if (sqlite3_open((folder + "/raw.sqlite").c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("no database");
        sqlite3_close(db);
        return;
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                 "CREATE TABLE entries(board INTEGER NOT NULL, user INTEGER NOT NULL, score INTEGER NOT NULL,"
                 " details BLOB, time INTEGER NOT NULL, PRIMARY KEY(board, user));"
                 "CREATE INDEX entries_by_rank ON entries(board, score DESC, time);",
                 nullptr, nullptr, nullptr);
    int32_t score = 0;
    for (auto _ : state) {
        ++score;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT score FROM entries WHERE board = ? AND user = ?", -1, &select, nullptr);
        sqlite3_bind_int64(select, 1, 1);
        sqlite3_bind_int64(select, 2, 7);
        const bool better = sqlite3_step(select) != SQLITE_ROW || score > sqlite3_column_int(select, 0);
        sqlite3_finalize(select);
        if (better) {
            sqlite3_stmt* write = nullptr;
            sqlite3_prepare_v2(db,
                               "INSERT INTO entries(board, user, score, details, time) VALUES(?, ?, ?, ?, ?) "
                               "ON CONFLICT(board, user) DO UPDATE SET score = excluded.score, "
                               "details = excluded.details, time = excluded.time",
                               -1, &write, nullptr);
            sqlite3_bind_int64(write, 1, 1);
            sqlite3_bind_int64(write, 2, 7);
            sqlite3_bind_int64(write, 3, score);
            sqlite3_bind_blob(write, 4, nullptr, 0, SQLITE_TRANSIENT);
            sqlite3_bind_int64(write, 5, score);
            sqlite3_step(write);
            sqlite3_finalize(write);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    sqlite3_close(db);
    RemoveFolder(folder);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_KeepBestUploadThroughTheStore", BM_KeepBestUploadThroughTheStore},
                             {"BM_KeepBestUploadOnRawSqlite", BM_KeepBestUploadOnRawSqlite}, 1.0 / 1.3,
                             15, 0.1, benchmark::kMicrosecond)});
}
