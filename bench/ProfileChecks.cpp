// links: career play tun worldgen datamodules
// The checks after a profile load.
//
// BM_DestroyExpiredData: a profile with 50 open events (4 set-list songs,
// an encore and a double encore each, at an unlocked venue) and 300 Play
// Next items (event items, untried and unqualified event songs, new songs
// and unlocks), 3 equipped tone slots per class and 10 custom tones over a
// catalog of 60 pedals and 40 presets, everything valid: every event, song
// and item looked at and kept, as a profile that is up to date is. Counter
// frame_share_of_60Hz: one pass over a 16.7 ms frame (it runs when a
// profile is loaded); goal at most 0.30.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>

#include "CareerBenchWorld.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "game/career/events/TQEventRecords.h"
#include "game/career/events/TQEventSetList.h"
#include "game/career/playnext/TQProfileChecks.h"
#include "runtime/tun/Entities/Entity.h"

namespace {

namespace ids = playnextids;
// The id Prepare registers its own profile model under; spawning by it works only after that.
constexpr uint32_t kProfileModel = 0x7E7A0C02;
constexpr int kEvents = 50;
// As many items as there are event songs (50 events of 6), so an item's number is also a song's
// number. More items than songs would wrap round to the first songs.
constexpr int kItems = 300;

// The parser moves the cursor it is given, so it gets a local one and the caller's string stays as
// it was. Prepare tests the larger results for null before it uses them.
JSONObjectPtr ParseObject(const std::string& text) {
    const char* cursor = text.c_str();
    return JSONObject::ParseText(&cursor, nullptr);
}

// A song's id as 32 upper-case hexadecimal digits, counted from 1: index 0 ends in 1 and index 299
// ends in 12C. The same index gives the same text, which is how a Play Next item names a song that
// an event also holds.
std::string SongText(int index) {
    char text[40];
    std::snprintf(text, sizeof(text), "%032X", index + 1);
    return text;
}

// The world the checks ask, answering from objects Prepare made beforehand, so no lookup parses
// text during the timed loop.
class ChecksWorld final : public careerbench::PlayNextWorldBase {
public:
    // The map is keyed by SongText's strings, so a song is found only if the id prints back in
    // exactly that form. An unknown id gives null.
    JSONObjectPtr GetSongAttributes(const tov::ID128& song) override {
        const auto found = songs.find(song.ToString().c_str());
        return found != songs.end() ? found->second : nullptr;
    }
    JSONObjectPtr FindVenue(const char*) override { return venue; }
    bool IsUnlockKeyLocked(int32_t, const char*) override { return false; }
    JSONObjectPtr GetProfileObject(int32_t player) override {
        return player == 0 ? profileObject : nullptr;
    }
    JSONObjectPtr GetDatabaseRoot() override { return root; }
    // The answer depends on the class last set through SetCachedGuitarClass: 2 gives the bass
    // slots and any other value, the starting 255 included, the other array.
    JSONValuePtr GetEquippedTones(int32_t) override {
        return JSONValuePtr(cached == 2 ? bassTones.Get() : tones.Get());
    }
    uint32_t GetCachedGuitarClass(int32_t) override { return cached; }
    void SetCachedGuitarClass(int32_t, uint32_t guitarClass) override { cached = guitarClass; }
    bool IsBassContentLoaded() override { return true; }

    std::unordered_map<std::string, JSONObjectPtr> songs;
    JSONObjectPtr venue;
    JSONObjectPtr profileObject;
    JSONObjectPtr root;
    JSONArrayPtr tones;
    JSONArrayPtr bassTones;
    uint32_t cached = 255;
};

// Members are destroyed from the last to the first, so the held entities and the world's pointers
// go before the managers they came from. Keep the managers declared first.
struct Fixture {
    tov::SmartPointer<careerbench::QuietManager> services;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::FlatModelManager> models;
    ChecksWorld world;
    std::vector<tun::EntityPtr> held;
};

// Makes an entity and registers it with the entity manager. The pointer returned is borrowed: the
// reference that keeps it good is the one in held. Null means that the model made nothing or the
// manager refused the entity.
tun::Entity* Spawn(Fixture& f, uint32_t model) {
    tun::EntityPtr entity = f.models->FactoryEntityByModelID(model, 0, true);
    if (entity == nullptr || !f.entities->AddEntity(entity, nullptr)) return nullptr;
    f.held.push_back(entity);
    return entity.Get();
}

// The value is passed by address with its type beside it, so the type must be the one that belongs
// to T.
template <typename T>
void Set(tun::Entity* entity, uint32_t property, const T& value, uint32_t type) {
    entity->SetPropertyValue(property, &value, type);
}

// With a key the target becomes one entry of a keyed property; with a null key it is the single
// value of a plain one. The target is read at once and must not be null.
void Link(tun::Entity* owner, uint32_t property, tun::Entity* target, const char* key) {
    const tun::EntityID id = target->GetID();
    if (key != nullptr)
        owner->SetPropertyValueByKey(property, tov::utf8string(key), &id, tun::kEntityRefDataType);
    else
        owner->SetPropertyValue(property, &id, tun::kEntityRefDataType);
}

// Builds the whole profile in dependency order: managers, the profile's model, the profile, its
// events and songs, its items, then the tone data. It gives up with false at the first entity it
// can't make, and the benchmark then reports an error instead of timing half a profile.
bool Prepare(Fixture& f) {
    f.services = new careerbench::QuietManager();
    f.entities = new tun::EntityManager();
    f.models = new tun::FlatModelManager();
    if (!careerbench::StartCareerWorld(*f.services, f.entities.Get(), f.models.Get())) return false;
    worldgen::FlatModelText text;
    text.name = "BenchChecksProfile";
    text.id = kProfileModel;
    text.properties.push_back({"EventsSave", eventids::kEventsSave, "EntityRef", "", "Mutable"});
    text.properties.push_back({"NextPlayNextId", ids::kNextPlayNextId, "UInt32", "0", "Mutable"});
    text.properties.push_back(
        {"PlayNextSaveData", ids::kPlayNextSaveData, "AssocEntityRef", "", "Mutable"});
    if (!careerbench::AddModel(*f.models, worldgen::WriteFlatModel(text))) return false;
    ChecksWorld& w = f.world;
    w.entities = f.entities.Get();
    w.models = f.models.Get();
    w.profile = Spawn(f, kProfileModel);
    if (w.profile == nullptr) return false;
    w.venue = ParseObject(R"({"VenueKey": "Club", "UnlockKey": "VenueClub"})");
    tun::Entity* save = TQEvents::GetOrCreateEventsSave(w, 0);
    if (save == nullptr) return false;
    int song = 0;
    for (int e = 1; e <= kEvents; ++e) {
        tun::Entity* event = Spawn(f, eventids::kEventModel);
        if (event == nullptr) return false;
        Set(event, ids::kEventId, uint32_t(e), tun::UInt32Type::kDataType);
        Set(event, eventids::kIsClosed, false, tun::BooleanType::kDataType);
        Set(event, eventids::kVenueKey, tov::utf8string("Club"), tun::StringType::kDataType);
        // The song number runs on across events: event 1 gets 0 to 5, event 2 gets 6 to 11, and it
        // ends at 300. Places 0 to 3 are the set list, keyed by song id; 4 and 5 are single
        // references and take no key.
        for (int s = 0; s < 6; ++s, ++song) {
            const std::string id = SongText(song);
            w.songs[id] = ParseObject(R"({"Shipping": true, "SongKey": "Key)" + std::to_string(song) + "\"}");
            tun::Entity* eventSong = Spawn(f, eventids::kEventSongModel);
            if (eventSong == nullptr) return false;
            Set(eventSong, eventids::kDataAssetIdStr, tov::utf8string(id.c_str()), tun::StringType::kDataType);
            Link(event, s < 4 ? eventids::kSongs : s == 4 ? eventids::kENCSong : eventids::kDENSong,
                 eventSong, s < 4 ? id.c_str() : nullptr);
        }
        // The temporary string lives until the call returns, and Link copies the key into a string
        // of its own.
        Link(save, eventids::kEvents, event, std::to_string(e).c_str());
    }
    for (int i = 0; i < kItems; ++i) {
        // The kinds take turns, 75 items of each. Kinds 1 and 2 are both of type Song and differ
        // in model and subtype.
        const int kind = i % 4;
        const uint32_t model = kind == 0 ? ids::kEventItemModel
                               : kind == 1 ? ids::kUnqualifiedEventSongItemModel
                               : kind == 2 ? ids::kSongItemModel
                                           : ids::kUnlockItemModel;
        tun::Entity* item = TQPlayNext::CreateItem(w, w.profile.Get(), model);
        if (item == nullptr) return false;
        const char* type = kind == 0 ? "Event" : kind == 3 ? "Unlock" : "Song";
        const char* subtype = kind == 0 ? "Normal" : kind == 1 ? "UnqualifiedEvent" : kind == 2 ? "Untried" : "GameStrumfair";
        Set(item, ids::kPlayNextType, tov::utf8string(type), tun::StringType::kDataType);
        Set(item, ids::kPlayNextSubType, tov::utf8string(subtype), tun::StringType::kDataType);
        // Event ids start at 1, so the remainder is moved up by one: item 0 names event 1, item 49
        // event 50 and item 50 event 1 again.
        Set(item, ids::kEventId, uint32_t(1 + i % kEvents), tun::UInt32Type::kDataType);
        if (kind == 1 || kind == 2)
            Set(item, ids::kSongDataFileIdStr, tov::utf8string(SongText(i % song).c_str()),
                tun::StringType::kDataType);
        if (kind == 3) Set(item, ids::kUnlockKey, tov::utf8string("Game"), tun::StringType::kDataType);
    }
    std::string pedals;
    for (int p = 0; p < 60; ++p) pedals += std::string(p ? ", " : "") + "{\"Key\": \"Pedal" + std::to_string(p) + "\"}";
    // The remainders keep every pedal within the 60 of the catalogue: seed 39 gives pedals 39, 33,
    // 27 and 57. Two of the four names differ in case from the catalogue's keys, so finding them
    // takes a comparison that ignores case.
    const auto pedalList = [](int seed) {
        return "{\"PrePedal1\": {\"PedalKey\": \"pedal" + std::to_string(seed % 60) +
               "\"}, \"Amp\": {\"PedalKey\": \"Pedal" + std::to_string((seed * 7) % 60) +
               "\"}, \"Cabinet\": {\"PedalKey\": \"PEDAL" + std::to_string((seed * 13) % 60) +
               "\"}, \"PostPedal3\": {\"PedalKey\": \"Pedal" + std::to_string((seed * 3) % 60) + "\"}}";
    };
    std::string presets;
    for (int p = 0; p < 40; ++p)
        presets += std::string(p ? ", " : "") + "{\"Key\": \"Preset" + std::to_string(p) +
                   "\", \"PedalList\": " + pedalList(p) + "}";
    w.root = ParseObject("{\"Tones\": {\"Pedals\": {\"Entries\": [" + pedals +
                         "]}, \"Presets\": {\"Entries\": [" + presets +
                         "]}}, \"Guitars\": {\"Entries\": [{\"Key\": \"Halden\"}]}}");
    std::string custom;
    for (int c = 0; c < 10; ++c)
        custom += std::string(c ? ", " : "") + "{\"Key\": \"Mine" + std::to_string(c) +
                  "\", \"PedalList\": " + pedalList(c + 5) + "}";
    // The guitar key is the one entry of the Guitars list above; the custom tones use seeds 5 to
    // 14.
    w.profileObject = ParseObject("{\"Options\": {\"GuitarKey\": \"Halden\"}, \"CustomTones\": [" +
                                  custom + "]}");
    // Each class mixes presets with a custom tone, and the names stay inside the 40 presets and 10
    // custom tones made above. Some again differ in case.
    const JSONObjectPtr slots = ParseObject(
        R"({"a": [{"Key": "preset39"}, {"Key": "Mine9", "IsCustom": true}, {"Key": "Preset20"}],
            "b": [{"Key": "Preset1"}, {"Key": "Preset2"}, {"Key": "MINE3", "IsCustom": true}]})");
    if (w.root == nullptr || w.profileObject == nullptr || slots == nullptr) return false;
    // The object holding both arrays is local, so the world takes its own pointer to each. The
    // members are used without a test because the literal above has both.
    w.tones = JSONArrayPtr(slots->GetMember(JSONKey::Intern("a"))->AsArray());
    w.bassTones = JSONArrayPtr(slots->GetMember(JSONKey::Intern("b"))->AsArray());
    return true;
}

void BM_DestroyExpiredData(benchmark::State& state) {
    Fixture f;
    if (!Prepare(f)) return state.SkipWithError("the profile was not made");
    bool changed = false;
    // The call stands left of the or so that it runs in every iteration; the other way round, one
    // change would stop all later calls and the loop would time nothing.
    for (auto _ : state) changed = TQDestroyExpiredData(f.world, 0) || changed;
    tun::PropertyKeyList events;
    TQEvents::GetEventsSave(f.world, 0)->GetPropertyKeys(eventids::kEvents, events);
    tun::PropertyKeyList items;
    f.world.profile->GetPropertyKeys(ids::kPlayNextSaveData, items);
    // The counts are compared as well as the returned flag, so a time is reported only if all 50
    // events and 300 items are still there.
    if (changed || events.size() != size_t(kEvents) || items.size() != size_t(kItems))
        return state.SkipWithError("the checks removed something of a valid profile");
    // Iterations over 60, taken as a rate and inverted, is the seconds of one pass times 60. A
    // pass of 1 ms shows 0.06, and the goal of 0.30 is 5 ms.
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DestroyExpiredData)->Unit(benchmark::kMicrosecond);

}  // namespace

// The fixture is local to the benchmark, so its JSON objects are released before the library shuts
// down.
int main(int argc, char** argv) {
    JSONLibraryStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JSONLibraryShutdown();
    return 0;
}
