// links: application tun
// Spawning and despawning 1,000 note gems (a poolable model with ten
// properties, three of them changed while the gem is out) through the
// session's entity pool, against making and destroying the same gems through
// the entity framework; each round ends with one frame of the services, on
// both sides, so destroyed entities really go. Goal 1.2x.
//
// The two run in 21 alternating rounds of 0.05 s with a paired ratio: run
// once each, one after the other, they met the shared machine at different
// moments (0.70x in a sweep of every benchmark, seven at a time beside the
// worker rows, where 1.29x to 1.43x in the sweeps before).
//
// Where it stands (Release, shared 15-core machine, core 6): 1.41x to
// 1.47x at loads near 4, 1.27x to 1.44x at loads of 5 to 23, against 1.05x
// to 1.15x before the changes told below, run in turn in the same minutes
// (both sides near 1.4M gems/s before; now the pooled side 1.75-1.94M, the
// framework 1.31-1.39M).
// Earlier: a day before, 1.79x to 1.86x; the entity framework's property
// tables, handles and announcement changes then doubled the framework side
// (1.23x to 1.28x), and its preload check asking the model first brought
// it to 1.10x. What the pooled side spent then was mostly the property
// machinery the framework's writes use, but some fifteen times a gem
// against the framework's three: the model's descriptor look-up 19% (a
// search of the sorted slots whose steps mispredicted), reusing a reset
// property's spare 8% (the kept clone moved out of the override table and
// back every round), the changed-id insert 7%, and nine look-ups of the
// pool's own questions to the model. Now the descriptor is found through
// an index by a hash of the id, a reset's clone stays in its place in the
// table marked spare, the changed ids are counted in place, the pool asks
// the model once per model and layout, and its queued-entity map reuses
// its entries. Profiled now: the changed-id insert 14%, the descriptor
// look-up 12%, the writable-property step 8%, the resets 6%.
#include "Application/Win32/session/entities/EntityPools.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RatioReporter.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/FrameworkLibrary.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr int kGems = 1000;
constexpr tun::FlatModelID kGemModel = 4242;
constexpr tun::PropertyID kFret = 0x00F0E701;

class QuietManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

std::string GemModelXml() {
    auto prop = [](uint32_t id, const char* name, const char* type, const char* value) {
        return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
               "\"><set value=\"" + value + "\"/></property>";
    };
    std::string body = prop(0xEE542887, "Poolable", "Boolean", "true") +
                       prop(0xB7C84AFF, "PooledInstance", "Boolean", "false") +
                       prop(0xA0B6B179, "Visible", "Boolean", "true") +
                       prop(0xB9DB1CD7, "HasSpawnedFlag", "Boolean", "false") +
                       prop(0x2A681049, "Spawned", "Boolean", "false") +
                       prop(kFret, "Fret", "SInt32", "0");
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string name = "Extra" + std::to_string(i);
        body += prop(0x00F0E710 + i, name.c_str(), "Float32", "1.5");
    }
    return "<model id=\"" + std::to_string(kGemModel) + "\" name=\"Gem\">" + body + "</model>";
}

// The entity framework's services, stepped by hand.
struct GemWorld {
    GemWorld()
        : services(new QuietManager()),
          entities(new tun::EntityManager()),
          scheduler(new tun::Scheduler()),
          models(new tun::FlatModelManager()) {
        services->SetFlags(tun::kRoleClient, true);
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        services->RunUntilAllInitialized();
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(GemModelXml().c_str(), "bench");
        ready = model != nullptr && models->AddModel(model);
    }
    ~GemWorld() { services->ShutdownAndWait(); }

    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tov::SmartPointer<tun::FlatModelManager> models;
    bool ready = false;
};

// What a gem's play changes before it goes.
void PlayGem(tun::Entity* gem, int32_t fret) {
    gem->SetPropertyValue(kFret, &fret, tun::SInt32Type::kDataType);
    const float weight = 0.25f;
    gem->SetPropertyValue(0x00F0E710, &weight, tun::Float32Type::kDataType);
    const bool visible = false;
    gem->SetPropertyValue(0xA0B6B179, &visible, tun::BooleanType::kDataType);
}

void BM_PooledGems(benchmark::State& state) {
    GemWorld world;
    if (!world.ready) {
        state.SkipWithError("the gem model was refused");
        return;
    }
    TQNullEntityServices none;
    TQEntityPools pools(world.models, world.entities, world.scheduler, &none);
    std::vector<tun::EntityPtr> gems;
    gems.reserve(kGems);
    // The first round makes the gems; the pool serves every later one.
    for (int i = 0; i < kGems; ++i) gems.push_back(pools.SpawnEntity(kGemModel));
    for (auto& gem : gems) pools.DespawnEntity(gem, false);
    gems.clear();
    for (auto _ : state) {
        for (int i = 0; i < kGems; ++i) {
            gems.push_back(pools.SpawnEntity(kGemModel));
            PlayGem(gems.back(), i);
        }
        for (auto& gem : gems) pools.DespawnEntity(gem, false);
        gems.clear();
        world.services->RunOnce();
    }
    if (pools.GetPooledCount() != kGems) state.SkipWithError("gems left the pool");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGems);
    pools.ReleasePools();
}

void BM_FrameworkGems(benchmark::State& state) {
    GemWorld world;
    if (!world.ready) {
        state.SkipWithError("the gem model was refused");
        return;
    }
    std::vector<tun::EntityPtr> gems;
    gems.reserve(kGems);
    for (auto _ : state) {
        for (int i = 0; i < kGems; ++i) {
            tun::EntityPtr gem =
                world.models->FactoryEntityByModelID(kGemModel, tun::kInvalidEntityID, true);
            world.entities->AddEntity(gem, nullptr);
            PlayGem(gem, i);
            gems.push_back(gem);
        }
        for (auto& gem : gems) world.scheduler->DestroyEntity(gem);
        gems.clear();
        world.services->RunOnce();
    }
    if (world.entities->GetEntityCount() != 0) state.SkipWithError("destroyed gems stayed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGems);
}

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    tun::InitFrameworkLibrary();
    // The pool and the framework in alternating short rounds (see the top).
    const int result =
        bench::RunWithRatios(argc, argv,
                             {bench::PairedRounds({"BM_PooledGems", BM_PooledGems},
                                                  {"BM_FrameworkGems", BM_FrameworkGems}, 1.2, 21,
                                                  kRoundTime, benchmark::kMillisecond)});
    tun::ShutdownFrameworkLibrary();
    return result;
}
