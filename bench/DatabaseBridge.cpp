// links: databridge data moviegen
// The database bridge as the menus use it, against its floor: 10,000
// "GetValue" calls (a song's name by its path) over a songs tree of 5,000
// entries, against JSONGetStringAtPath of the same paths plus
// JSONToFlashValue of the same values; and one database message to 50 Flash
// receivers, against 50 plain virtual calls that convert the same payload.
// Rates are in calls a second; the goal is at most 1.5 times the floor's
// time (0.67x).
//
// Where it stands: Release (-O2, no sanitizers), five runs on a shared
// machine under load, median (range): GetValue 0.81x of its floor (0.62x
// to 1.20x), the message 0.77x (0.51x to 0.85x); both meet the goal at the
// median, and the spread is the machine's. The sanitized Debug build gave
// 0.66x and 0.88x.
//
// Each call and its floor run in 15 alternating rounds of 0.05 s (the order
// reversed every other round), each ratio the median of each run's rate over
// that of the floor's run beside it: run once each, the two sides met the
// shared machine's load at different moments. The fixture is made once, by
// the first run, outside any timing. Release, core 3, load 11-12.5, five
// runs each way in the same minutes against the same libraries, quiet and
// with a busy loop on the core for 40 % of the run: GetValue 0.74-0.76x in
// rounds (0.72-0.85x run once each), the message 0.77-0.79x (0.72-0.90x).
// The program takes 6-7 s at --benchmark_min_time=0.2.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProcessTemp.h"
#include "RatioReporter.h"
#include "bench/DatabaseBenchStart.h"
#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/bridge/TQGfxMessageHandler.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "tools/movie/MovieWriter.h"

namespace {

constexpr int kSongs = 5000;
constexpr int kCalls = 10000;
constexpr int kReceivers = 50;

// A movie of the stand-in kit, written once beside the benchmark.
struct Movie {
    uikit::Loader loader;
    uikit::Ptr<uikit::MovieDef> definition;
    uikit::Ptr<uikit::MovieView> view;
    std::string path;
    bool Open() {
        if (view) return true;
        path = bench::ProcessTempPath("fv_bench_bridge", ".swf").string();
        std::string reason;
        if (!moviegen::WriteMovieFiles(path, moviegen::MovieDescription(), "", &reason))
            return false;
        definition = uikit::Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        if (!definition) return false;
        view = uikit::Ptr<uikit::MovieView>::Adopt(
            definition->CreateInstance(uikit::MemoryParams(), true));
        return static_cast<bool>(view);
    }
};

struct Fixture {
    std::unique_ptr<assetloadtest::LoadingHarness> harness;
    tov::SmartPointer<DatabaseService> database;
    Movie movie;
    uikit::Value bridge;
    std::vector<std::string> paths;
    std::vector<const JSONValue*> values;  // what each path finds, for the floor's conversions
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    if (!f.movie.Open()) return false;
    if (!benchdb::StartDatabase(f.harness, f.database)) return false;
    JSONObjectPtr transient = f.database->GetTransientRoot();
    if (transient == nullptr) return false;
    JSONObjectPtr songs(new JSONObject());
    JSONObjectPtr entries(new JSONObject());
    for (int i = 0; i < kSongs; ++i) {
        JSONObjectPtr entry(new JSONObject());
        JSONObjectPtr attributes(new JSONObject());
        attributes->SetStringMember(JSONKey::Intern("SongName"),
                                    ("Song " + std::to_string(i)).c_str());
        entry->SetMember(JSONKey::Intern("Attributes"), attributes);
        entries->SetMember(JSONKey::Intern(("S" + std::to_string(i)).c_str()), entry);
    }
    songs->SetMember(JSONKey::Intern("Entries"), entries);
    transient->SetMember(JSONKey::Intern("Songs"), songs);
    for (int i = 0; i < kCalls; ++i) {
        f.paths.push_back("Transient.Songs.Entries.S" + std::to_string((i * 7919) % kSongs) +
                          ".Attributes.SongName");
        f.values.push_back(f.database->GetTree()->FindPathConst(f.paths.back().c_str()));
    }
    if (!DatabaseCommandHandler::Attach(f.database.Get(), f.movie.view.Get(),
                                        DatabaseCommandHandler::kBridgePath))
        return false;
    f.movie.view->GetVariable(&f.bridge, DatabaseCommandHandler::kBridgePath);
    f.ready = f.bridge.IsObject();
    return f.ready;
}

void BM_BridgeGetValue(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        for (const std::string& path : f.paths) {
            uikit::Value argument(path.c_str());
            uikit::Value result;
            f.bridge.Invoke("GetValue", &result, &argument, 1);
            benchmark::DoNotOptimize(result.GetString());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_PathReadAndConversion(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Fixture& f = GetFixture();
    JSONObject* tree = f.database->GetTree();
    for (auto _ : state) {
        for (size_t i = 0; i < f.paths.size(); ++i) {
            tov::utf8string text;
            JSONGetStringAtPath(f.paths[i].c_str(), tree, text);
            uikit::Value result;
            JSONToFlashValue(&result, f.movie.view.Get(), f.values[i]);
            benchmark::DoNotOptimize(result.GetString());
            benchmark::DoNotOptimize(text.c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// ---- Messages.

class PlainReceiver {
public:
    virtual ~PlainReceiver() = default;
    virtual void Receive(const JSONValue* payload) = 0;
};

class ConvertingReceiver final : public PlainReceiver {
public:
    ConvertingReceiver(uikit::MovieView* movie, uikit::Value object)
        : m_movie(movie), m_object(std::move(object)) {}
    void Receive(const JSONValue* payload) override {
        uikit::Value argument;
        JSONToFlashValue(&argument, m_movie, payload);
        m_object.Invoke("hello", nullptr, &argument, 1);
    }

private:
    uikit::MovieView* m_movie;
    uikit::Value m_object;
};

// The receivers' method: a native function that does nothing.
class Nothing final : public uikit::FunctionHandler {
public:
    void Call(const Params&) override {}
};

struct Receivers {
    DatabaseMessageSystemPtr messages = new DatabaseMessageSystem();
    std::vector<uikit::Value> objects;
    std::vector<std::unique_ptr<PlainReceiver>> plain;
    JSONObjectPtr payload;
    explicit Receivers(uikit::MovieView* movie) {
        uikit::Ptr<Nothing> nothing = uikit::Ptr<Nothing>::Adopt(new Nothing());
        payload = new JSONObject();
        payload->SetStringMember(JSONKey::Intern("Name"), "Demo");
        payload->SetStringMember(JSONKey::Intern("Text"), "A message to every receiver");
        for (int i = 0; i < kReceivers; ++i) {
            uikit::Value object;
            movie->CreateObject(&object);
            uikit::Value function;
            movie->CreateFunction(&function, nothing.Get());
            object.SetMember("hello", function);
            auto* handler = new TQGfxMessageHandler(movie, object, "UI", messages.Get());
            handler->Release();
            plain.push_back(std::make_unique<ConvertingReceiver>(movie, object));
            objects.push_back(object);
        }
    }
};

void BM_MessageToFlashReceivers(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Receivers receivers(GetFixture().movie.view.Get());
    const tov::utf8string method("hello");
    for (auto _ : state) receivers.messages->SendMessage("UI", method, receivers.payload.Get());
    state.SetItemsProcessed(state.iterations() * kReceivers);
}

void BM_PlainVirtualCalls(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Receivers receivers(GetFixture().movie.view.Get());
    for (auto _ : state)
        for (const auto& receiver : receivers.plain) receiver->Receive(receivers.payload.Get());
    state.SetItemsProcessed(state.iterations() * kReceivers);
}

// The rounds each compared row runs and the least time of each run (see the
// top).
constexpr int kRounds = 15;
constexpr double kRoundTime = 0.05;

}  // namespace

int main(int argc, char** argv) {
    JSONLibraryStartup();
    // Each call and its floor in alternating short rounds (see the top).
    const bench::RatioPair getValue = bench::PairedRounds(
        {"BM_BridgeGetValue", BM_BridgeGetValue}, {"BM_PathReadAndConversion", BM_PathReadAndConversion},
        0.67, kRounds, kRoundTime, benchmark::kMillisecond);
    const bench::RatioPair messages = bench::PairedRounds(
        {"BM_MessageToFlashReceivers", BM_MessageToFlashReceivers},
        {"BM_PlainVirtualCalls", BM_PlainVirtualCalls}, 0.67, kRounds, kRoundTime,
        benchmark::kMicrosecond);
    const int result = bench::RunWithRatios(argc, argv, {getValue, messages});
    {
        Fixture& f = GetFixture();
        f.bridge.SetUndefined();
        f.movie.view.Reset();
        f.movie.definition.Reset();
        if (!f.movie.path.empty()) std::filesystem::remove(f.movie.path);
        f.harness.reset();
        f.database = nullptr;
    }
    JSONLibraryShutdown();
    return result;
}
