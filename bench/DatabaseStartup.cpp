// links: data contentgen
// The content database's start-up with a generated content folder: from the
// first frame to a ticking service with every document in its tree (the
// songs manifest read, parsed and merged on the main thread, the deferred
// manifests through the loader thread), for 500 and 5,000 songs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONLibrary.h"
#include "tools/contentgen/ContentWriter.h"

namespace {

// A generated content folder that is the working directory while it lives.
class ContentFolder {
public:
    explicit ContentFolder(uint32_t songs) {
        char pattern[] = "/tmp/fv_bench_database_XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_root = pattern;
        ContentOptions options;
        options.songCount = songs;
        m_written = !m_root.empty() && WriteContentFolder(m_root, options);
        m_previous = std::filesystem::current_path();
        if (m_written) std::filesystem::current_path(m_root);
    }
    ~ContentFolder() {
        std::filesystem::current_path(m_previous);
        if (!m_root.empty()) std::filesystem::remove_all(m_root);
    }
    bool IsWritten() const { return m_written; }

private:
    std::string m_root;
    std::filesystem::path m_previous;
    bool m_written = false;
};

void BM_DatabaseStartup(benchmark::State& state) {
    ContentFolder folder(static_cast<uint32_t>(state.range(0)));
    if (!folder.IsWritten()) {
        state.SkipWithError("cannot write the content folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto harness = std::make_unique<assetloadtest::LoadingHarness>(1);
        tov::SmartPointer<DatabaseService> database = new DatabaseService();
        harness->services->RegisterSystemServiceDefault(DatabaseService::kClassID, database);
        if (!harness->Start()) {
            state.SkipWithError("the asset factory manager did not start");
            return;
        }
        state.ResumeTiming();
        const bool loaded = harness->RunUntil([&] {
            return harness->services->GetSystemServiceState(DatabaseService::kClassID) >=
                       tov::kServiceTicking &&
                   database->GetPendingLoads().empty();
        });
        state.PauseTiming();
        if (!loaded) {
            state.SkipWithError("the database did not finish loading");
            return;
        }
        benchmark::DoNotOptimize(database->GetSongs());
        harness.reset();
        database = nullptr;
        state.ResumeTiming();
    }
    state.counters["songs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DatabaseStartup)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    JSONLibraryStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JSONLibraryShutdown();
    return 0;
}
