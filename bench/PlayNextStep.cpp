// links: career play tun worldgen
// Play Next after a song.
//
// BM_ResultsPlayNextStep: what the results step asks of Play Next after a
// 20-phrase song on a profile holding 300 items and 1,000 song saves: the
// song's save entity found among the 1,000, its suggestions of the play
// emptied, then 20 phrase and 4 section recommendations made into it, the
// play's points booked on the event song items and the clean-up sweeps of
// a successful song over the profile's 300 items. Counter
// frame_share_of_60Hz: one step over a 16.7 ms frame; goal at most 0.05.
//
// BM_FindItemKeyByCommand against BM_PlainCommandCompares: a command no
// item carries looked up in the list of 300 (as every builder does before
// it makes an item), against a plain loop of 300 byte compares of the same
// texts (the floor). Goal: the look-up at most
// 20 times slower (a ratio of at least 0.05).
//
// Where it stands (Release, a shared machine under load, three repetitions):
// the step takes 640 to 770 us, 0.038 to 0.046 of a frame; the look-up runs
// at 0.18x of the plain loop (6.6 us), within the goal (it took 45 us, 0.003x
// against an honest floor, while it copied the list's keys, found each item
// by its key and copied every command it compared).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CareerBenchWorld.h"
#include "RatioReporter.h"
#include "game/career/playnext/TQCareerRecordModels.h"
#include "game/career/playnext/TQPlayNextItems.h"
#include "game/play/SongData.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tools/worldgen/WorldWriter.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

namespace ids = playnextids;

constexpr int kItems = 300;
constexpr int kEventSongItems = 40;  // of the 300, unqualified event songs
constexpr int kSongSaves = 1000;
constexpr int kPhrases = 20;
constexpr int kSections = 4;

using careerbench::AddModel;
using careerbench::QuietManager;

tov::ID128 SongId(uint32_t n) {
    char text[33];
    std::snprintf(text, sizeof(text), "5F0A0004%08X0000000000000000", n);
    tov::ID128 id;
    id.FromGUIDString(text);
    return id;
}

// The session's side of the items: entities, models, the song saves found
// by a walk over them (as the profile's song saves are), display names.
class BenchWorld final : public careerbench::PlayNextWorldBase {
public:
    tun::Entity* GetSongSaveEntity(int32_t player, const tov::ID128& song) override {
        if (player != 0) return nullptr;
        for (const auto& save : saves)
            if (save.first == song) return save.second.Get();
        return nullptr;
    }

    std::vector<std::pair<tov::ID128, tun::EntityPtr>> saves;
};

struct Fixture {
    tov::SmartPointer<QuietManager> services;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::FlatModelManager> models;
    BenchWorld world;
    TQSongData chart;
    tov::ID128 played;
    std::vector<std::string> commands;  // the profile's items, key order
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

std::string ContainerModel() {
    worldgen::FlatModelText text;
    text.name = "BenchContainer";
    text.id = 0x7E7A0B01;
    text.properties.push_back({"NextPlayNextId", ids::kNextPlayNextId, "UInt32", "0", "Mutable"});
    text.properties.push_back(
        {"PlayNextSaveData", ids::kPlayNextSaveData, "AssocEntityRef", "", "Mutable"});
    return worldgen::WriteFlatModel(text);
}

void FillChart(TQSongData& chart) {
    for (int32_t p = 0; p < kPhrases; ++p) {
        TQChartPhrase phrase;
        phrase.maxDifficulty = 5;
        std::snprintf(phrase.name, sizeof(phrase.name), "phrase%d", p);
        chart.phrases.push_back(phrase);
        TQChartPhraseIteration iteration;
        iteration.phrase = p;
        iteration.startTime = 4.0f * float(p);
        iteration.endTime = iteration.startTime + 4.0f;
        chart.phraseIterations.push_back(iteration);
    }
    for (int32_t s = 0; s < kSections; ++s) {
        TQChartSection section;
        std::snprintf(section.name, sizeof(section.name), "section%d", s);
        section.number = s + 1;
        section.firstIteration = s * (kPhrases / kSections);
        section.lastIteration = section.firstIteration + kPhrases / kSections - 1;
        section.startTime = 4.0f * float(section.firstIteration);
        section.endTime = 4.0f * float(section.lastIteration + 1);
        chart.sections.push_back(section);
    }
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    f.services = new QuietManager();
    f.entities = new tun::EntityManager();
    f.models = new tun::FlatModelManager();
    if (!careerbench::StartCareerWorld(*f.services, f.entities.Get(), f.models.Get())) return false;
    if (!AddModel(*f.models, ContainerModel())) return false;
    BenchWorld& w = f.world;
    w.entities = f.entities.Get();
    w.models = f.models.Get();
    const auto spawn = [&] {
        tun::EntityPtr entity = f.models->FactoryEntity(tov::utf8string("BenchContainer"), 0, true);
        if (entity != nullptr && !f.entities->AddEntity(entity, nullptr)) entity = nullptr;
        return entity;
    };
    w.profile = spawn();
    if (w.profile == nullptr) return false;
    for (int i = 0; i < kSongSaves; ++i) {
        tun::EntityPtr save = spawn();
        if (save == nullptr) return false;
        w.saves.emplace_back(SongId(uint32_t(i)), save);
    }
    // The played song is the last save of the walk.
    f.played = SongId(uint32_t(kSongSaves - 1));
    FillChart(f.chart);
    // 260 new-song items, 40 event song items of the played and other songs.
    tun::EntityPtr eventSong = f.models->FactoryEntity(tov::utf8string("EventSong"), 0, true);
    tun::EntityPtr event = f.models->FactoryEntity(tov::utf8string("Event"), 0, true);
    if (eventSong == nullptr || event == nullptr || !f.entities->AddEntity(eventSong, nullptr) ||
        !f.entities->AddEntity(event, nullptr))
        return false;
    for (int i = 0; i < kItems - kEventSongItems; ++i)
        TQPlayNext::AddNewSong(w, SongId(uint32_t(i + 2000)), w.profile.Get(), w.profile.Get());
    constexpr uint32_t kDataAssetIdStr = 0x9FD0B55D;
    for (int i = 0; i < kEventSongItems; ++i) {
        const uint32_t eventId = uint32_t(i + 1);
        event->SetPropertyValue(ids::kEventId, &eventId, tun::UInt32Type::kDataType);
        const tov::utf8string song =
            (i % 8 == 0 ? f.played : SongId(uint32_t(3000 + i))).ToString();
        eventSong->SetPropertyValue(kDataAssetIdStr, &song, tun::StringType::kDataType);
        TQPlayNext::AddEventUnqualifiedSong(w, eventSong.Get(), w.profile.Get(), event.Get());
    }
    TQPlayNext::ForEachActiveItem(w.profile.Get(), w.entities,
                                  [&](const tov::utf8string&, tun::Entity& item) {
                                      tov::utf8string command;
                                      TQPlayNext::ReadText(item, ids::kCompareStr, command);
                                      f.commands.push_back(command.c_str());
                                  });
    f.ready = f.commands.size() == size_t(kItems);
    return f.ready;
}

// The results step's start: the song's suggestions of the last play go.
void EmptySongSave(Fixture& f, tun::Entity& save) {
    tun::PropertyKeyList keys;
    save.GetPropertyKeys(ids::kPlayNextSaveData, keys);
    for (const tov::utf8string& key : keys)
        if (tun::Entity* item = TQPlayNext::ItemAtKey(&save, f.entities.Get(), key))
            f.entities->RemoveEntity(item);
    save.ResetProperty(ids::kPlayNextSaveData);
}

void BM_ResultsPlayNextStep(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the play-next world was not made");
    Fixture& f = GetFixture();
    BenchWorld& w = f.world;
    size_t made = 0;
    for (auto _ : state) {
        tun::Entity* save = w.GetSongSaveEntity(0, f.played);
        if (save == nullptr) return state.SkipWithError("the song's save was not found");
        EmptySongSave(f, *save);
        for (int32_t p = 0; p < kPhrases; ++p)
            TQPlayNext::AddPhrase(w, TQPlayNext::RiffKind::Accelerator, f.chart.phrases[size_t(p)],
                                  f.played, w.profile.Get(), save, uint32_t(p), 3);
        for (int32_t s = 0; s < kSections; ++s) {
            TQPlayNext::TQSectionParameters parameters;
            parameters.counter = w.profile.Get();
            parameters.sectionIndex = uint32_t(s);
            parameters.section = &f.chart.sections[size_t(s)];
            parameters.levels.assign(size_t(kPhrases / kSections), 3);
            parameters.mastery = 80.0f;
            TQPlayNext::AddSection(w, TQPlayNext::RiffKind::Leveller, f.played, save, parameters);
        }
        TQPlayNext::SetEventSongPoints(w, w.profile.Get(), f.played, 5);
        TQPlayNext::CleanAfterSong(w, w.profile.Get(), f.played);
        tun::PropertyKeyList keys;
        save->GetPropertyKeys(ids::kPlayNextSaveData, keys);
        made = keys.size();
    }
    if (made != size_t(kPhrases + kSections))
        return state.SkipWithError("the song's suggestions were not all made");
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

void BM_FindItemKeyByCommand(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the play-next world was not made");
    Fixture& f = GetFixture();
    // A command no active item carries walks the whole list, as the
    // builders' look-up does before each new item.
    const std::string missing = f.commands.back() + "x";
    tov::utf8string key;
    for (auto _ : state) {
        const bool found = TQPlayNext::FindItemKeyByCommand(f.world.profile.Get(), f.entities.Get(),
                                                            key, missing.c_str());
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_PlainCommandCompares(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the play-next world was not made");
    Fixture& f = GetFixture();
    const std::string missing = f.commands.back() + "x";
    for (auto _ : state) {
        int equal = 0;
        for (const std::string& command : f.commands)
            equal += std::strcmp(command.c_str(), missing.c_str()) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

}  // namespace

BENCHMARK(BM_ResultsPlayNextStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindItemKeyByCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCommandCompares)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int result = bench::RunWithRatios(
        argc, argv, {{"BM_FindItemKeyByCommand", "BM_PlainCommandCompares", 0.05}});
    {
        Fixture& f = GetFixture();
        f.world.saves.clear();
        f.world.profile = nullptr;
        if (f.services != nullptr) f.services->ShutdownAndWait();
        f.entities = nullptr;
        f.models = nullptr;
        f.services = nullptr;
    }
    return result;
}
