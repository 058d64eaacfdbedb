// links: tun worldgen
// The entity loader's per-frame work: making 40 entities of a block, with
// ten property values each, and handing them to the entity manager, against
// the 16.7 ms of a frame at 60 Hz (the loader should stay under 2 ms); and
// the model reference scan of a large block, in MB/s against TinyXML's own
// parse of the same text, which the scan builds on (so the ratio stays below
// one).
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "RatioReporter.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/FrameworkLibrary.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/World/EntitySetBuilder.h"
#include "tools/worldgen/WorldWriter.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

class QuietServices : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

std::string BenchCrateModel() {
    worldgen::FlatModelText model{"Crate", 91, {}, {}, {}};
    for (uint32_t i = 0; i < 10; ++i) {
        std::string name = "P";
        name += std::to_string(i);
        model.properties.push_back({name, 900 + i, "SInt32", "0", ""});
    }
    model.properties.push_back({"Link", 910, "EntityRef", "", ""});
    return worldgen::WriteFlatModel(model);
}

void BM_LoaderFrame(benchmark::State& state) {
    const uint32_t perFrame = static_cast<uint32_t>(state.range(0));
    tov::SmartPointer<tov::ServiceManager> services(new QuietServices());
    tov::SmartPointer<tun::EntityManager> entities(new tun::EntityManager());
    tov::SmartPointer<tun::FlatModelManager> models(new tun::FlatModelManager());
    services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                           new tov::MessageService());
    services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
    services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, new tun::Scheduler());
    services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
    services->RunUntilAllInitialized();
    tun::FlatModelReader reader(models);
    models->AddModel(reader.LoadText(BenchCrateModel().c_str(), "bench"));
    // Nine values and a reference each: ten property writes per entity.
    const std::string text =
        worldgen::WriteBlock(worldgen::MakeEntityRow("Crate", perFrame, 9, "Link"));

    for (auto _ : state) {
        tun::EntitySetBuilder builder(text.c_str(), "bench", 0, models, entities, nullptr);
        builder.Begin();
        builder.SetStepLimit(perFrame);
        while (builder.Step() == tun::kBuildMore) {
        }
        for (const tun::EntityPtr& entity : builder.CreatedEntities()) {
            entities->AddEntity(entity, nullptr);
        }
        state.PauseTiming();
        for (const tun::EntityPtr& entity : builder.CreatedEntities()) {
            entities->RemoveEntity(entity);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * perFrame);
    // The part of a 60 Hz frame one loader frame takes.
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameMs * 1e-3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    services->ShutdownAndWait();
}
BENCHMARK(BM_LoaderFrame)->Arg(40)->Unit(benchmark::kMillisecond);

const std::string& LargeBlock() {
    static const std::string text =
        worldgen::WriteBlock(worldgen::MakeEntityRow("Crate", 5000, 10, "Link"));
    return text;
}

void BM_BlockScan(benchmark::State& state) {
    const std::string& text = LargeBlock();
    for (auto _ : state) {
        tun::ModelNameSet models;
        if (tun::ScanModelReferences("bench", text.c_str(), models) != 0) {
            state.SkipWithError("the block was refused");
            break;
        }
        benchmark::DoNotOptimize(models);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_BlockScan)->Unit(benchmark::kMillisecond);

void BM_TinyXmlParse(benchmark::State& state) {
    const std::string& text = LargeBlock();
    for (auto _ : state) {
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(document.RootElement());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TinyXmlParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tun::InitFrameworkLibrary();
    const int result = bench::RunWithRatios(argc, argv, {{"BM_BlockScan", "BM_TinyXmlParse", 0.8}});
    tun::ShutdownFrameworkLibrary();
    return result;
}
