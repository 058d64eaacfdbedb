// links: ui moviegen databridge uikit data
// The UI kit's frame and its conversions:
//   BM_MovieFrame            Advance, UpdateInput and RenderOverlays of 10
//                            overlay, 2 separate-pass and 4 texture movies on
//                            the simulating device; "share_of_frame" is the
//                            frame's time over a 16.7 ms frame (goal: 1 %)
//   BM_FlashToJSON, BM_JSONToFlash
//                            both conversions of a 5,000-entry song array,
//                            against JSONValue::Clone of the same array
//                            (the floor; goal: within 3x)
//   BM_CwsHeaderRead         the loader's header read of a compressed movie
//                            (which inflates the body whole), against zlib's
//                            inflate of that body (the peer; goal: 0.9x)
// Every row runs in 11 randomly interleaved repetitions; a conversion's
// ratio is the median of each of its runs' rate over that of the floor's
// run nearest it in time: run once each, a second apart, the conversion and
// its floor met different load on the shared machine (one build printed
// 0.30x to 0.57x within a minute), and the machine's speed flips twofold
// between runs, so that even the two sides' medians of interleaved
// repetitions could fall in different regimes (0.32x and 0.49x from one
// build). Short rounds registered one by one (each making the song array
// and its movie anew for a few iterations) measured the conversion lower,
// 0.33x to 0.37x, so these rows repeat instead.
// Where Flash-to-JSON stands (Release, core 3, load 10-14, paired): 0.45x
// to 0.50x in six runs, main's build alternating with it 0.40x to 0.48x;
// the gain is its objects taking their members in one hand-over, ordered
// once, instead of one sorted insertion each. Arrays handed over whole the
// same way measured 0.50x to 0.57x in half the runs and 0.36x to 0.40x in
// the rest, the small tables sized to their count slower in the heap than
// grown ones, so elements are still inserted one by one. The floor shares
// every number and text of the tree it copies; the conversion reads the
// kit's objects and interns each of its 10,000 distinct texts and numbers
// (two tables' locks, hashes and scattered reads): most of the rest.
// The bench's thread has the small-block caches the program's main thread
// has from its libraries' start (MemoryManager::PerThreadInit). Without
// them every block that the floor and the conversion to JSON took or gave
// back went through its pool's lock (14 % of the conversion's profile):
// on a quiet core the floor ran 2.2-2.3 M songs a second, the conversion
// to JSON 0.86-1.4 M and the conversion to the kit 1.8-2.0 M (which only
// reads the tree, making the kit's values on the system heap); with them
// 3.1-3.5 M, 1.0-1.7 M and 1.7-1.8 M, so the ratios read 0.31-0.55x and
// 0.50-0.56x, the floor gaining most. (The conversion to the kit lost a
// third with them until a cache handed its refilled blocks out in address
// order: the tree it walks had been laid out in saws of eight.) The objects
// of a list now make their numbers together once the list's last element
// is made, where each object made its two under a hold of the number lock
// of its own (11 % of the conversion): three runs alternating with the
// build before, 0.40-0.51x against 0.33-0.45x.
// On a later host (AMD EPYC, core 10) the conversion to the kit read 0.38-0.39x
// in four sweeps of every program, then 0.32-0.34x in the next three, the
// same build and floor (1.63 ms) with the conversion at 4.85 ms against 4.24.
// A kit object now takes room for four members with its first, where each
// song's six moved through four blocks: 0.42x in two whole runs alternating
// with the build before (0.35x and 0.37x), 0.40-0.42x in five runs of the
// conversions alone (0.35x); to JSON 0.42-0.43x against 0.44-0.45x in the
// whole runs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessTemp.h"
#include "RatioReporter.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSON.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/ui/kit/KyGFxAllocator.h"
#include "game/ui/manager/KyGFxManager.h"
#include "platform/gpu/SimulatedDevice.h"
#include "platform/uikit/standin/MovieHeader.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Strings/InternedString.h"

namespace {

std::string Folder() {
    const std::filesystem::path folder = bench::ProcessTempPath("bench_ui_movies");
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string WriteMovie(const std::string& name, uint32_t width, uint32_t height, const char* script) {
    moviegen::MovieDescription movie;
    movie.width = width;
    movie.height = height;
    movie.frameRate = 30;
    movie.frameCount = 120;
    const std::string path = Folder() + "/" + name;
    std::string reason;
    moviegen::WriteMovieFiles(path, movie, script, &reason);
    return path;
}

void BM_MovieFrame(benchmark::State& state) {
    KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
    KyDX9CreationParameters settings;
    settings.m_uiWidth = 1280;
    settings.m_uiHeight = 720;
    settings.m_uiDeviceKind = 1;
    KyPointer<KyDX9Renderer> renderer = KyDX9Renderer::Create(settings);
    KyGFxSysAlloc allocator;
    KyPointer<KyGFxManager> manager = KyGFxManager::Create(renderer, Folder().c_str(), false, nullptr, &allocator, nullptr);
    if (!manager) {
        state.SkipWithError("no movie manager");
        return;
    }
    const char* script = "_root.n = 0\n_root.onEnterFrame = function(self) _root.n = _root.n + 1 end\n";
    const std::string overlay = WriteMovie("overlay.swf", 1280, 720, script);
    const std::string texture = WriteMovie("texture.swf", 256, 256, script);
    for (int i = 0; i < 10; ++i) manager->AddOverlayMovie(overlay.c_str(), true, true);
    for (int i = 0; i < 2; ++i) manager->AddSeparateMovie(overlay.c_str(), true, true);
    for (int i = 0; i < 4; ++i)
        manager->AddTextureMovie(texture.c_str(), true, 0, 0, 1.0f, 1.0f, nullptr, nullptr);
    uint32_t now = 1000;
    for (auto _ : state) {
        now += 16;
        manager->Advance(now);
        manager->UpdateInput();
        manager->RenderOverlays();
    }
    state.counters["share_of_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (1.0 / 60.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MovieFrame)->Unit(benchmark::kMicrosecond);

// ---- Conversions -------------------------------------------------------------

constexpr int kSongCount = 5000;

JSONPtr<JSONArray> SongArray() {
    JSONPtr<JSONArray> songs(new JSONArray());
    for (int i = 0; i < kSongCount; ++i) {
        JSONPtr<JSONObject> song(new JSONObject());
        song->SetStringMember(JSONKey::Intern("Name"), ("Song " + std::to_string(i)).c_str());
        song->SetStringMember(JSONKey::Intern("Artist"), "The Band");
        song->SetNumberMember(JSONKey::Intern("Year"), 1970 + i % 50);
        song->SetNumberMember(JSONKey::Intern("Score"), i * 13.5);
        song->SetBoolMember(JSONKey::Intern("Owned"), i % 3 == 0);
        JSONPtr<JSONArray> arrangements = song->SetNewArrayMember(JSONKey::Intern("Arrangements"));
        for (const char* name : {"Lead", "Rhythm", "Bass"}) arrangements->Append(JSONValuePtr(new JSONString(name)));
        songs->Append(JSONValuePtr(song.Get()));
    }
    return songs;
}

struct MovieFixture {
    MovieFixture() {
        const std::string path = WriteMovie("convert.swf", 640, 360, "");
        definition = uikit::Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        if (definition)
            view = uikit::Ptr<uikit::MovieView>::Adopt(definition->CreateInstance(uikit::MemoryParams(), true));
    }
    uikit::Loader loader;
    uikit::Ptr<uikit::MovieDef> definition;
    uikit::Ptr<uikit::MovieView> view;
};

void BM_JSONClone(benchmark::State& state) {
    JSONPtr<JSONArray> songs = SongArray();
    for (auto _ : state) benchmark::DoNotOptimize(songs->Clone());
    state.SetItemsProcessed(int64_t(state.iterations()) * kSongCount);
    bench::NoteRunOrder(state);
}
BENCHMARK(BM_JSONClone)->Unit(benchmark::kMillisecond);

void BM_JSONToFlash(benchmark::State& state) {
    MovieFixture movie;
    JSONPtr<JSONArray> songs = SongArray();
    for (auto _ : state) {
        uikit::Value value;
        JSONToFlashValue(&value, movie.view.Get(), songs.Get());
        benchmark::DoNotOptimize(value.GetArraySize());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSongCount);
    bench::NoteRunOrder(state);
}
BENCHMARK(BM_JSONToFlash)->Unit(benchmark::kMillisecond);

void BM_FlashToJSON(benchmark::State& state) {
    MovieFixture movie;
    JSONPtr<JSONArray> songs = SongArray();
    uikit::Value value;
    JSONToFlashValue(&value, movie.view.Get(), songs.Get());
    for (auto _ : state) benchmark::DoNotOptimize(FlashValueToJSON(value));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSongCount);
    bench::NoteRunOrder(state);
}
BENCHMARK(BM_FlashToJSON)->Unit(benchmark::kMillisecond);

// ---- The header of a compressed movie ------------------------------------------

// A CWS file of 4 MB of body (the header's fields, then tag bytes).
std::vector<uint8_t> CompressedMovie(std::vector<uint8_t>* body) {
    moviegen::MovieDescription movie;
    const std::vector<uint8_t> plain = moviegen::WriteMovie(movie);
    body->assign(plain.begin() + 8, plain.end());
    for (uint32_t i = 0; body->size() < (4u << 20); ++i) body->push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
    uLongf packedSize = compressBound(static_cast<uLong>(body->size()));
    std::vector<uint8_t> file(8 + packedSize);
    const uint32_t length = static_cast<uint32_t>(body->size() + 8);
    file[0] = 'C';
    file[1] = 'W';
    file[2] = 'S';
    file[3] = 10;
    for (int shift = 0; shift < 32; shift += 8) file[4 + shift / 8] = static_cast<uint8_t>(length >> shift);
    compress2(file.data() + 8, &packedSize, body->data(), static_cast<uLong>(body->size()), 6);
    file.resize(8 + packedSize);
    return file;
}

void BM_CwsHeaderRead(benchmark::State& state) {
    std::vector<uint8_t> body;
    const std::vector<uint8_t> file = CompressedMovie(&body);
    for (auto _ : state) {
        uikit::MovieInfo info;
        std::string reason;
        if (!uikit::standin::ReadMovieHeader(file.data(), file.size(), false, &info, &reason)) {
            state.SkipWithError(reason.c_str());
            return;
        }
        benchmark::DoNotOptimize(info.frameCount);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_CwsHeaderRead)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateBody(benchmark::State& state) {
    std::vector<uint8_t> body;
    const std::vector<uint8_t> file = CompressedMovie(&body);
    std::vector<uint8_t> out(body.size());
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, file.data() + 8, static_cast<uLong>(file.size() - 8));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_ZlibInflateBody)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tov::InternedStringTable::Init();
    // Set up like the program's main thread, which its libraries' start
    // gives its allocation caches (see the top).
    tov::MemoryManager::PerThreadInit();
    JSONLibraryStartup();
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyDX9Direct3D::Init();
    const int result = bench::RunInterleavedWithRatios(argc, argv, 11, 0.1,
                                            {{"BM_JSONToFlash", "BM_JSONClone", 0.33, true},
                                             {"BM_FlashToJSON", "BM_JSONClone", 0.33, true},
                                             {"BM_CwsHeaderRead", "BM_ZlibInflateBody", 0.9}});
    KyDX9Direct3D::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::MemoryManager::PerThreadShutdown();
    JSONLibraryShutdown();
    tov::InternedStringTable::Shutdown();
    std::filesystem::remove_all(bench::ProcessTempPath("bench_ui_movies"));
    return result;
}
