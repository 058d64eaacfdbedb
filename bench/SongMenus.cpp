// links: databridge datamodules data moviegen
// The song menus against their floors. A full scroll of a 5,000-entry song
// list the way a menu walks it through an iterable query: GetCount under a
// filter of the five tests ("true", "false", "empty", "not:" and a plain
// text), then a page of 10 visible rows at a time, each row's
// GetIndex and GetItem under the filter, and at the end a Seek back to the
// top; against a plain loop over the same array with the same five tests
// (goal: at most 2 times the floor's time, 0.5x). And the song info panel of
// one song against the least code that builds the same object from the
// same attributes and record (goal: the floor's time at most 2 times, 0.5x).
//
// The bench's thread has the small-block caches the program's main thread
// has (MemoryManager::PerThreadInit, as the libraries' start gives them):
// without them every block either side took or gave back went through its
// pool's lock, which neither pays in the program (the panel 7.4 us to 5.1
// us, reading its attributes 1.0 us to 0.83 us; the scroll's ratio moves
// within its noise: 0.61x to 0.73x with them in eight runs, 0.63x to 0.67x
// in main's build between them).
//
// How the walk grows: GetCount and the Seek back each walk the whole list
// once and the rows walk it once more, so a scroll is three list walks
// however the list is paged, linear in the list; a GetIndex with a filter
// would walk it whole again for every call (quadratic over a scroll), which
// is why the rows ask for the plain cursor.
//
// The calls pass their arguments straight from the call's list, as a movie
// passes its own (the helper copied them into a vector a call before, a
// heap block per call that no menu makes).
//
// Where it stands: Release (-O2, no sanitizers), cores 12-13 of a shared,
// loaded machine, the ratio from the medians of seven interleaved
// repetitions (see main): the scroll 0.58x to 0.78x of its floor in five
// runs at loads of 16 to 21 and 0.68x to 0.70x in three at 33 to 35
// (0.46x to 0.49x in three at the same load minutes before, with the heap
// as it was), above the goal in all, since the kit's
// heap finds a member by its length and, past a dozen members, an index of
// name hashes, keeps freed objects for the next ones made and links its
// live objects in creation order instead of a map node each (0.44x to
// 0.54x in eight runs at loads of 17 to 23 before, at the goal's edge;
// 0.47x to 0.49x at a load of 8 before an entry's first name was read as
// its member directly; 0.39x to 0.45x before that; 0.18x to 0.27x before the
// filter's paths were split once into interned names; 0.14x before a walk
// parsed its filter text once). A step finds the members below one first
// name (all five of the filter's and the unlock key's start with
// "Attributes") through one look-up of it, reads the list's entries in
// place rather than through a counted pointer each, and asks first the
// pair that has left out the most entries (here the arrangement's, which
// leaves out three in four), so most entries take one test, not three,
// and a name below an object is read as that object's member directly.
// Profiled at 0.7x (self time): the walks' passes and look-ups about 40 %,
// the kit's heap 13 % (freeing an object 6 %, member sets and look-ups
// 3 %), the kit's values 12 %, the rows' conversion 4 %. Profiled at 0.48x,
// before the heap's change: the three walks 37 % of the scroll, the rows'
// conversion 39 % and their release 12 %, nearly all of both in the kit
// (its member sets 19 %: a name compare with every member set before and
// a copy of name and value; its object making and freeing 17 %: a record
// of every kind of kit object and its place in the kit's object map), the
// calls the rest. Profiled at 0.46x, before the order was learnt: the three walks 45 % of
// the scroll, the 800 rows' conversion to kit objects 36 % (the kit's
// member sets 17 %, its object making 7 %), their release and the calls'
// values and look-ups the rest: the rows and calls alone come to 1.2 to
// 1.3 floor walks, so the walks must stay under a quarter of the floor's
// walk each for the goal to hold.
//
// The panel's floor (BM_BuildThePanelsObject) is the least code that hands
// a caller the panel's object: the song key parsed, the attributes and the
// record looked up once each and their members read by their keys (no
// path parsed, no name hashed), the career asked for an event score, the
// same texts localised and numbers formatted by the same rules, and the
// same fifteen members, two arrays and five-member score bar made with the
// JSON library's own setters, every name interned once before the loop;
// freed as the panel's is. It checks once that its tree is the panel's,
// member by member, name by name and bit by bit. A panel must do all of
// that and can do no less, so it bounds the panel. The old floor
// (BM_ReadThePanelsAttributes) reads and formats the values but builds
// nothing, plainly less work than any panel: its ratio is printed for
// information, without a goal. The panel's song has its record of three
// plays with a best score (the fixture's comment said so but none was set,
// so no record was read and the panel showed zeros).
//
// Where the panel stands: cores 5-6 of the shared machine at loads of 8 to
// 9, the medians of seven interleaved repetitions, in four runs alternated
// with main's build: 0.90x to 0.97x of its floor (3.4 to 3.5 us against 3.1
// to 3.3 us) and 0.24x to 0.27x of the old floor, where main's build takes
// 7.3 to 7.7 us, 0.13x of the old floor. Step by step with this bench, in
// three alternated runs: the caches and the record with main's panel, 5.8
// to 5.9 us against this floor's 3.6 us (0.62x); the English forms
// localised in place and thousands grouped without a format call and
// string copies (the floor's helpers too), 5.3 us against 3.1 to 3.2 us
// (0.60x); the panel's names held by the key table (JSONHeldKey: most are
// no other object's, so each panel freed and made them again, each under
// the table's lock), room for its members made once, and its attributes
// and record looked up once each rather than twice, 3.4 us against 3.1 us
// (0.90x to 0.92x). Profiled at 3.4 us (self and children): the string
// values 27 % (a text's key interned under the table's lock 16 %), freeing
// the tree 23 % (texts only the panel shows, its labels and numbers, leave
// the key table as it goes, 8 %), the record's look-up 10 % (the song
// table walked with each entry's id parsed), the member sets 12 %, the
// score bar 8 %, reading the members by their paths 7 %: all but the last
// the library's, which the floor pays alike.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ProcessTemp.h"
#include "RatioReporter.h"
#include "bench/DatabaseBenchStart.h"
#include "data/bridge/DatabaseCommandHandler.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQSongPanels.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Memory/MemoryManager.h"

namespace {

constexpr int kSongs = 5000;
constexpr int kRowsPerPage = 10;
constexpr const char* kFilter =
    "Attributes.Flag;true;Attributes.Tags;empty;Attributes.ArrangementName;not:Lead;"
    "Attributes.Kind;Vocals;Attributes.Owned;false";
constexpr const char* kPanelSong = "{50000000-0000-0000-0000-000000000007}";

struct Movie {
    uikit::Loader loader;
    uikit::Ptr<uikit::MovieDef> definition;
    uikit::Ptr<uikit::MovieView> view;
    std::string path;
    bool Open() {
        if (view) return true;
        path = bench::ProcessTempPath("fv_bench_songmenus", ".swf").string();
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
    JSONArrayPtr songs;
    int32_t passing = 0;  // entries the filter passes, counted by the floor
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// Every fourth entry is a lead, every seventh flagged, every ninth vocals,
// every eleventh without tags, every thirteenth not owned, and pairs of
// entries share a song key.
JSONObjectPtr MakeEntry(int i) {
    JSONObjectPtr entry(new JSONObject());
    JSONObjectPtr attributes = entry->SetNewObjectMember(JSONKey::Intern("Attributes"));
    attributes->SetStringMember(JSONKey::Intern("SongKey"), ("K" + std::to_string(i / 2)).c_str());
    attributes->SetStringMember(JSONKey::Intern("SongName"), ("Song " + std::to_string(i)).c_str());
    attributes->SetStringMember(JSONKey::Intern("ArrangementName"), i % 4 == 0 ? "Lead" : "Rhythm");
    attributes->SetStringMember(JSONKey::Intern("Kind"), i % 9 == 0 ? "Vocals" : "Guitar");
    attributes->SetBoolMember(JSONKey::Intern("Flag"), i % 7 == 0);
    attributes->SetBoolMember(JSONKey::Intern("Owned"), i % 13 != 0);
    JSONArrayPtr tags = attributes->SetNewArrayMember(JSONKey::Intern("Tags"));
    if (i % 11 != 0) tags->Append(JSONValuePtr(new JSONString("t")));
    return entry;
}

// The five tests written out, as a menu without the query would.
int32_t FloorCount(const JSONArray& songs) {
    int32_t passing = 0;
    for (uint32_t i = 0; i < songs.GetCount(); ++i) {
        const JSONValuePtr element = songs.GetAt(i);
        JSONObject* entry = element != nullptr ? element->AsObject() : nullptr;
        if (entry == nullptr) continue;
        bool flag = false;
        if (!JSONGetBoolAtPath("Attributes.Flag", entry, flag) || flag) continue;
        const JSONArray* tags = JSONGetArrayAtPath("Attributes.Tags", entry);
        if (tags == nullptr || tags->GetCount() == 0) continue;
        tov::utf8string text;
        if (!JSONGetStringAtPath("Attributes.ArrangementName", entry, text) ||
            std::strcmp(text.c_str(), "Lead") != 0)
            continue;
        if (JSONGetStringAtPath("Attributes.Kind", entry, text) &&
            std::strcmp(text.c_str(), "Vocals") == 0)
            continue;
        bool owned = false;
        if (!JSONGetBoolAtPath("Attributes.Owned", entry, owned) || !owned) continue;
        ++passing;
    }
    return passing;
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    if (!f.movie.Open()) return false;
    if (!benchdb::StartDatabase(f.harness, f.database)) return false;
    JSONObjectPtr transient = f.database->GetTransientRoot();
    if (transient == nullptr) return false;
    f.songs = new JSONArray();
    for (int i = 0; i < kSongs; ++i) f.songs->Append(JSONValuePtr(MakeEntry(i).Get()));
    transient->SetMember(JSONKey::Intern("Songs"), JSONValuePtr(f.songs.Get()));
    f.passing = FloorCount(*f.songs);

    // One arrangement with a record of three plays for the panel.
    const tov::ID128 song = TQSongIdFromKey(kPanelSong);
    const std::string id = song.ToString().c_str();
    const std::string json = R"({")" + id + R"(":{"Attributes":{"SongKey":"p1",
        "ArrangementName":"Lead","SongName":"Panel Song","ArtistName":"Band","AlbumName":"Album",
        "Tuning":"E Standard","SongPartition":1,"PluckedType":"Picked","TargetScore":150000}}})";
    const char* cursor = json.c_str();
    JSONValuePtr entries = JSONParseText(&cursor, nullptr);
    if (entries == nullptr) return false;
    f.database->GetRoot()->SetPath("Songs.Entries", entries);
    const JSONObjectPtr profile = f.database->GetProfile(0);
    if (profile == nullptr) return false;
    const std::string save =
        std::string(R"({"SongTable":[{"Song_DataFileIdStr":")") + kPanelSong +
        R"(","PlayedCount":3,"Scores":[98000,123456,110500],"HighScore":123456}]})";
    cursor = save.c_str();
    JSONValuePtr songsSave = JSONParseText(&cursor, nullptr);
    if (songsSave == nullptr) return false;
    profile->SetPath("SongsSave", songsSave);

    if (!DatabaseCommandHandler::Attach(f.database.Get(), f.movie.view.Get(),
                                        DatabaseCommandHandler::kBridgePath))
        return false;
    f.movie.view->GetVariable(&f.bridge, DatabaseCommandHandler::kBridgePath);
    f.ready = f.bridge.IsObject() && f.passing > kRowsPerPage;
    return f.ready;
}

// The arguments straight from the list, as a movie passes its own: no
// vector of copies a call.
uikit::Value Invoke(uikit::Value& object, const char* name,
                    std::initializer_list<uikit::Value> list) {
    uikit::Value result;
    object.Invoke(name, &result, list.begin(), static_cast<uint32_t>(list.size()));
    return result;
}

void BM_ScrollIterableQuery(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Fixture& f = GetFixture();
    uikit::Value description;
    f.movie.view->CreateObject(&description);
    description.SetMember("get", uikit::Value("Transient.Songs"));
    uikit::Value query = Invoke(f.bridge, "CreateIterableQuery", {description});
    if (!query.IsObject()) return state.SkipWithError("no iterable query");
    const uikit::Value filter(kFilter);
    int64_t rows = 0;
    for (auto _ : state) {
        const double count = Invoke(query, "GetCount", {filter}).GetNumber();
        if (static_cast<int32_t>(count) != f.passing)
            return state.SkipWithError("the query and the floor disagree");
        for (int32_t row = 0; row < static_cast<int32_t>(count); ++row) {
            benchmark::DoNotOptimize(Invoke(query, "GetIndex", {}).GetNumber());
            const uikit::Value item = Invoke(query, "GetItem", {uikit::Value(false), filter});
            benchmark::DoNotOptimize(item.IsObject());
            ++rows;
        }
        // Back to the top for the next scroll.
        Invoke(query, "Seek", {uikit::Value(-count), filter});
    }
    state.SetItemsProcessed(state.iterations() * kSongs);
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

void BM_PlainLoopWithTheFiveTests(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Fixture& f = GetFixture();
    for (auto _ : state) benchmark::DoNotOptimize(FloorCount(*f.songs));
    state.SetItemsProcessed(state.iterations() * kSongs);
}

void BM_SongInfoPanel(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        JSONObjectPtr panel = TQBuildSongInfoPanel(*f.database, kPanelSong, 0);
        benchmark::DoNotOptimize(panel.Get());
    }
    state.SetItemsProcessed(state.iterations());
}

// Whether two trees are the same: the same members in the same order under
// the same names, the same texts, the same bits of every number.
bool SameTree(const JSONValue* left, const JSONValue* right) {
    if (left == nullptr || right == nullptr) return left == right;
    if (left->GetType() != right->GetType()) return false;
    if (const JSONObject* object = left->AsObject()) {
        const JSONObject::MemberVector& ours = object->GetMembers();
        const JSONObject::MemberVector& theirs = right->AsObject()->GetMembers();
        if (ours.size() != theirs.size()) return false;
        for (size_t i = 0; i < ours.size(); ++i) {
            // One key per text: the same name is the same key.
            if (ours[i].key != theirs[i].key || !SameTree(ours[i].value, theirs[i].value))
                return false;
        }
        return true;
    }
    if (const JSONArray* array = left->AsArray()) {
        if (array->GetCount() != right->AsArray()->GetCount()) return false;
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            if (!SameTree(array->GetAt(i).Get(), right->AsArray()->GetAt(i).Get())) return false;
        }
        return true;
    }
    if (const JSONString* text = left->AsString())
        return text->GetKey() == right->AsString()->GetKey();
    if (const JSONNumber* number = left->AsNumber()) {
        const double ours = number->GetValue();
        const double theirs = right->AsNumber()->GetValue();
        return std::memcmp(&ours, &theirs, sizeof(ours)) == 0;
    }
    if (const JSONBoolean* boolean = left->AsBoolean())
        return boolean->GetValue() == right->AsBoolean()->GetValue();
    return left->GetType() == kJSONTypeNull;
}

// The least code that makes the panel's object: the key parsed, the same
// attributes and record looked up once each and their members read by
// name, the career asked for the event's score, the same texts localised
// and numbers formatted by the same rules, and the fifteen members, two
// arrays and score bar made with the library's own setters, every name
// (read or made) interned once before the loop; freed as the panel's is.
// Checked once against the panel's object.
void BM_BuildThePanelsObject(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Fixture& f = GetFixture();
    // clang-format off
    enum Name {
        kType, kSongName, kArrangementName, kArtistLabel, kArtistName, kAlbumLabel, kAlbumName,
        kTuningLabel, kTuning, kPluckingStyle, kPlaycountLabel, kPlaycount, kEventMarker,
        kProgressMarker, kScoreBar, kPercent, kLabelName, kLabelValue, kIsMastered, kMasterMode,
        // The names read, besides the five texts whose members keep their names.
        kPluckedType, kEffectChainName, kSongPartition, kTargetScore, kTargetScoreUnplugged,
        kUnplugged, kPlayedCount, kScores, kHighScore, kNameCount
    };
    static const char* const kNames[kNameCount] = {
        "Type", "SongName", "ArrangementName", "ArtistLabel", "ArtistName", "AlbumLabel",
        "AlbumName", "TuningLabel", "Tuning", "PluckingStyle", "PlaycountLabel", "Playcount",
        "EventMarker", "ProgressMarker", "ScoreBar", "Percent", "LabelName", "LabelValue",
        "IsMastered", "MasterMode",
        "PluckedType", "EffectChainName", "SongPartition", "TargetScore", "TargetScoreUnplugged",
        "Unplugged", "PlayedCount", "Scores", "HighScore"};
    // clang-format on
    JSONKeyPtr names[kNameCount];
    for (int i = 0; i < kNameCount; ++i) names[i] = JSONKey::Intern(kNames[i]);
    DatabaseService& database = *f.database;
    auto build = [&]() {
        const tov::ID128 song = TQSongIdFromKey(kPanelSong);
        const JSONObjectPtr attributes = database.GetSongAttributes(song);
        if (attributes == nullptr)
            return JSONObjectPtr();  // not this floor's song: the check fails
        const JSONObject* record = TQFindSongRecord(database, 0, song);
        bool unplugged = false;
        int32_t playCount = 0;
        int32_t best = 0;
        if (record != nullptr) {
            record->GetBoolMember(names[kUnplugged], unplugged);
            record->GetIntMember(names[kPlayedCount], playCount);
            const JSONValue* scores = record->FindMemberValue(names[kScores]);
            if (scores != nullptr && scores->AsArray() != nullptr &&
                scores->AsArray()->GetCount() != 0)
                record->GetIntMember(names[kHighScore], best);
        }
        const JSONObject& read = *attributes;
        int32_t target = unplugged ? 200000 : 100000;
        read.GetIntMember(names[unplugged ? kTargetScoreUnplugged : kTargetScore], target);
        int32_t partition = 0;
        read.GetIntMember(names[kSongPartition], partition);
        tov::utf8string songName, arrangement, artist, album, tuning, plucked, chain;
        read.GetStringMember(names[kSongName], songName);
        read.GetStringMember(names[kArrangementName], arrangement);
        read.GetStringMember(names[kArtistName], artist);
        read.GetStringMember(names[kAlbumName], album);
        read.GetStringMember(names[kTuning], tuning);
        const bool hasPlucking = read.GetStringMember(names[kPluckedType], plucked);
        // No effect chain, no tone to unlock: the song has no progress marker.
        read.GetStringMember(names[kEffectChainName], chain);
        // A song that qualifies for an event is not this floor's: null, and
        // the check fails.
        uint32_t qualifying = 0;
        if (TQCareer().FindSongQualificationScore(0, song.ToString().c_str(), nullptr, qualifying))
            return JSONObjectPtr();

        JSONObjectPtr panel(new JSONObject());
        panel->ReserveMembers(15);
        auto text = [](JSONObject& object, const JSONKeyPtr& name, const tov::utf8string& value) {
            object.SetStringMember(name, value.c_str());
        };
        panel->SetNumberMember(names[kType], 0);
        text(*panel, names[kSongName], TQLocalizeText(songName.c_str()));
        text(*panel, names[kArrangementName],
             TQGetArrangementFullName(arrangement.c_str(), partition));
        text(*panel, names[kArtistLabel], TQLocalizeText("$[4078]ARTIST"));
        text(*panel, names[kArtistName], TQLocalizeText(artist.c_str()));
        text(*panel, names[kAlbumLabel], TQLocalizeText("$[4079]ALBUN"));
        text(*panel, names[kAlbumName], TQLocalizeText(album.c_str()));
        text(*panel, names[kTuningLabel], TQLocalizeText("$[4208]Tuning"));
        text(*panel, names[kTuning],
             TQLocalizeText(TQGetTuningKey(TQGetTuningCode(tuning.c_str()))));
        text(*panel, names[kPluckingStyle],
             !hasPlucking ? tov::utf8string()
                          : TQLocalizeText(std::strcmp(plucked.c_str(), "Not Picked") == 0
                                               ? "$[91284]Fingered"
                                               : "$[91283]Picked"));
        text(*panel, names[kPlaycountLabel], TQLocalizeText("$[4088]Played Count"));
        text(*panel, names[kPlaycount], TQFormatGrouped(playCount));
        panel->SetNewArrayMember(names[kEventMarker]);
        panel->SetNewArrayMember(names[kProgressMarker]);
        const JSONObjectPtr bar = panel->SetNewObjectMember(names[kScoreBar]);
        bar->ReserveMembers(5);
        bar->SetNumberMember(names[kPercent], TQPanelPercent(best, target));
        text(*bar, names[kLabelName], tov::utf8string());
        text(*bar, names[kLabelValue], TQFormatGrouped(best));
        bar->SetBoolMember(names[kIsMastered], unplugged);
        bar->SetBoolMember(names[kMasterMode], unplugged);
        return panel;
    };
    if (!SameTree(build().Get(), TQBuildSongInfoPanel(database, kPanelSong, 0).Get()))
        return state.SkipWithError("the floor's object is not the panel's");
    for (auto _ : state) {
        JSONObjectPtr panel = build();
        benchmark::DoNotOptimize(panel.Get());
    }
    state.SetItemsProcessed(state.iterations());
}

// What the panel shows, read and formatted without building it.
void BM_ReadThePanelsAttributes(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database or the movie did not start");
    Fixture& f = GetFixture();
    const tov::ID128 song = TQSongIdFromKey(kPanelSong);
    static const char* const kTexts[] = {"SongName",        "ArtistName", "AlbumName",
                                         "ArrangementName", "Tuning",     "PluckedType"};
    for (auto _ : state) {
        const JSONObjectPtr attributes = f.database->GetSongAttributes(song);
        for (const char* name : kTexts) {
            tov::utf8string text;
            JSONGetStringAtPath(name, attributes.Get(), text);
            benchmark::DoNotOptimize(TQLocalizeText(text.c_str()).c_str());
        }
        int32_t partition = 0;
        int32_t target = 0;
        JSONGetIntAtPath("SongPartition", attributes.Get(), partition);
        JSONGetIntAtPath("TargetScore", attributes.Get(), target);
        benchmark::DoNotOptimize(TQFindSongRecord(*f.database, 0, song));
        benchmark::DoNotOptimize(TQFormatGrouped(target).c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ScrollIterableQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopWithTheFiveTests)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SongInfoPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildThePanelsObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadThePanelsAttributes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    tov::MemoryManager::PerThreadInit();
    JSONLibraryStartup();
    // Interleaved repetitions (the ratio from the medians): run one after
    // the other, the two sides met the shared machine's load at different
    // moments.
    const int result = bench::RunInterleavedWithRatios(
        argc, argv, 7, 0.2,
        {{"BM_ScrollIterableQuery", "BM_PlainLoopWithTheFiveTests", 0.5},
         {"BM_SongInfoPanel", "BM_BuildThePanelsObject", 0.5},
         // The old floor, which builds nothing, for information.
         {"BM_SongInfoPanel", "BM_ReadThePanelsAttributes", 0.0}});
    {
        Fixture& f = GetFixture();
        f.bridge.SetUndefined();
        if (f.movie.view) DatabaseCommandHandler::Detach(f.movie.view.Get());
        f.songs = nullptr;
        f.movie.view.Reset();
        f.movie.definition.Reset();
        if (!f.movie.path.empty()) std::filesystem::remove(f.movie.path);
        f.harness.reset();
        f.database = nullptr;
    }
    JSONLibraryShutdown();
    tov::MemoryManager::PerThreadShutdown();
    return result;
}
