// links: tiv kymain kydx9
// The shader service's start-up with 500 located files for one library's
// tag, answered on the next frame by a locator: the longest single OnInit call
// (counter "longest_ms") against the 10 ms budget each call keeps to, and
// the whole start-up's time per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "KyEngineScope.h"
#include "runtime/tiv/shaders/ShaderService.h"
#include "tov/Assets/AssetLocatorDefaults.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr int kFiles = 500;

class SteppedManager : public tov::ServiceManager {
protected:
    // The manager's own sleeps return at once, so the measured time holds the services' work and
    // no waiting made through this call.
    void SystemSleep(uint32_t) override {}
};

// Answers every query on the next frame with kFiles paths.
class InstantLocator : public tov::AssetLocatorDefaults {
    TOV_DECLARE_CLASS(InstantLocator, 0xE0F3A059)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit InstantLocator(tov::MessageService* messages) : m_messages(messages) {}
    bool Locate(tov::utf8string uri, tov::Category reply, int32_t) override {
        tov::SmartPointer<tov::AssetLocatorResponse> response(
            new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
        response->SetURI(uri);
        for (int i = 0; i < kFiles; ++i) {
            tov::AssetLocation location;
            location.path = ("C:\\content\\shaders\\Shader" + std::to_string(i) + ".fx").c_str();
            // The index as text gives each location its own name, "0" to "499", to go with the
            // paths Shader0.fx to Shader499.fx.
            response->AddLocation(std::to_string(i).c_str(), location);
        }
        // Posted, not delivered here: Locate returns true before the answer arrives, so the
        // start-up has to span more than one frame.
        m_messages->PostNextTick(response, reply, false);
        return true;
    }

private:
    // A plain pointer that holds no reference. The benchmark declares its message service before
    // the locator, so its own reference to the service is released after the one to the locator.
    tov::MessageService* m_messages;
};
TOV_IMPLEMENT_CLASS(InstantLocator, tov::IAssetLocatorService)

class CountingLibrary : public KyShaderLibrary {
public:
    CountingLibrary() : KyShaderLibrary("Counting") {}
    KyShader* GetShader(KyRenderer*, const char*, uint32_t) override { return nullptr; }
    uint32_t GetAssetTagCount() const override { return 1; }
    const char* GetAssetTag(uint32_t) const override { return "fx-shader"; }
    bool LoadShader(const char* path) override {
        // The comparison adds 0 or 1: a path such as Shader0.fx counts one, an empty path none. No
        // file is opened, so the timings leave out disk reads and shader compiles.
        loaded += path[0] != '\0';
        return true;
    }
    int loaded = 0;
};

// Times each initialisation call the manager makes.
class TimedShaderService : public ShaderService {
public:
    // The base's answer goes back unchanged, so the manager steps the service just as it would
    // untimed. Calls of 2, 9 and 4 ms leave 9 in longest: the budget holds for each call, not for
    // their sum.
    int32_t OnInit() override {
        const auto start = std::chrono::steady_clock::now();
        const int32_t answer = ShaderService::OnInit();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        longest = std::max(longest, took.count());
        return answer;
    }
    double longest = 0.0;
};

bool CreateCounting(KyRenderer*, uint32_t, const char* const*, bool, KyShaderLibrary*& out) {
    out = new CountingLibrary();
    return true;
}

void BM_ShaderServiceStartUp(benchmark::State& state) {
    // Factory and creator are set up once, outside the timed loop, and undone in reverse order
    // after it.
    KyD3DShaderFactory::CreateShaderFactory();
    KyShaderFactory::RegisterLibraryCreator("Counting", &CreateCounting);
    double longest = 0.0;
    for (auto _ : state) {
        tov::SmartPointer<SteppedManager> services(new SteppedManager());
        tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
        tov::SmartPointer<InstantLocator> locator(new InstantLocator(messages));
        tov::SmartPointer<TimedShaderService> shaders(new TimedShaderService());
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
        services->RegisterSystemService(ShaderService::kClassID, shaders, shaders->GetPriority());
        services->RunUntilInitialized(ShaderService::kClassID);
        // An unfinished start-up would pass for a fast one, so it fails the run. The break still
        // reaches the clean-up below the loop.
        if (shaders->GetState() != ShaderService::kDone) {
            state.SkipWithError("the start-up did not finish");
            break;
        }
        // Each iteration makes a new service whose longest starts at 0, so the maximum over all
        // iterations is kept here.
        longest = std::max(longest, shaders->longest);
        // This runs inside the timed loop: the time per iteration includes the shutdown and the
        // making of the services, while longest_ms covers OnInit alone.
        services->ShutdownAndWait();
    }
    state.counters["longest_ms"] = longest;
    // The budget is held in seconds: 0.01 is shown as 10.
    state.counters["budget_ms"] = ShaderService::kDefaultTimeBudget * 1000.0;
    KyShaderFactory::UnregisterLibraryCreator(&CreateCounting);
    KyD3DShaderFactory::DestroyShaderFactory();
}
BENCHMARK(BM_ShaderServiceStartUp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
